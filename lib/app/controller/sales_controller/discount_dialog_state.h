#pragma once
// One visit of the discount dialog: the line it discounts (none: the whole cart), the "$"/"%" choice, the input
// and the unit and total price fields as typed, the price after the discount, and why Submit is refused. Made by
// the dialog for its life, not registered; Submit writes the discount into the sale controller's cart.
#include "app/model/cart_model/product_item.h"
#include "app/model/customer/customer_values.h"
#include "core/money.h"
#include "core/observable.h"
#include "core/sale/cart/discount_math.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class SalesController;

class DiscountDialogState : public QObject {
  Q_OBJECT
public:
  explicit DiscountDialogState(SalesController *sale, QObject *parent = nullptr);

  Rx<int> discountTypeIndex{0}; // 1 = percent, any other value = amount
  Rx<double> dialogDiscountValue{0.0};
  Rx<double> dialogTotalAmount{0.0};
  Rx<std::optional<ProductItem>> dialogProduct;
  Rx<QString> unitPriceController{QStringLiteral("0.0")};
  Rx<QString> totalPriceController{QStringLiteral("0.0")};
  Rx<QString> discountInputController;
  // The preset tab's choices: "No Discount" first, then the customer groups once loadPresets has read them.
  Rx<QList<DiscountPreset>> presets;

  // Fetches the customer groups as presets. False when the call raised (the repository has shown its toast);
  // on any failure the presets stay as they are.
  QCoro::Task<bool> loadPresets();
  // The preset with that id, or std::nullopt.
  std::optional<DiscountPreset> presetById(const QString &id) const;

  // The opening: the line (none: the whole cart), its values, the clear of every discount of the cart at once;
  // once that totals run has ended, the line again as the clear left it, "%" and the input "0". False when the
  // line (or the cart) is gone by then: the dialog has nothing to discount.
  QCoro::Task<bool> prepareDiscountDialog(std::optional<ProductItem> line);
  // The price after the discount typed (`refreshPriceFields`: the line's unit and total price fields follow).
  double calcDialogTotalAmount(bool refreshPriceFields = false);
  // The manual input's edit.
  void handleInputChange(const QString &text);
  // The price fields' edits (`fromField` false: the dialog wrote the total itself).
  void productDiscount_handleTotalPriceChange(const QString &text, bool fromField = true);
  void productDiscount_handleUnitPriceChange(const QString &text);
  // The "$" (0) and "%" (1) buttons: the input converted against the undiscounted price. The type already
  // chosen changes nothing.
  void selectDiscountType(int index);
  // A preset's percentage (the preset tab).
  void applyPresetDiscount(double percent);
  // The price the dialog discounts, before any discount: the line's list amount or the cart's total.
  double dialogBase() const;
  // True when a promotion prices the dialog's line: the totals keep the promotional price.
  bool dialogLinePromoted() const;
  // Why Submit does nothing now (empty: it can submit).
  QString discountRefusal() const;
  // Has the sale write the discount into the line or the cart. `manualTab`: the manual page is shown. False
  // when refused (nothing changes).
  QCoro::Task<bool> submitDiscount(bool manualTab);

Q_SIGNALS:
  void changed();

private:
  void initProductDiscountValues(const ProductItem &line);
  void initCartDiscountValues();
  void updateTotalPriceAsDiscountPrice();
  // Every line discount and the cart discount removed; a totals run follows.
  void clearDiscounts();
  // The discount written into the cart's line matching `line` (stored, then a totals run); false when the line
  // is gone or its numbers cannot be worked out.
  QCoro::Task<bool> discountLine(ProductItem line, sale::DiscountKind kind, money::Decimal value);
  // The cart discount, an amount or a percentage (a totals run follows); false without a cart.
  bool discountCart(sale::DiscountKind kind, const money::Decimal &value);

  QPointer<SalesController> m_sale;
};
