#pragma once
// The sale in progress: the local cart document and its lines, the named carts, the sale's customer, the
// discount-dialog and reward values, and the totals run (promotions, discounts, tax, deposits, reward).
//
// Every change of the lines starts a totals run without waiting for it. A run is queued behind the
// caller's synchronous code, waits on the back office twice (promotions, tax), and only the newest run
// writes its totals; `waitForTotals` lets checkout wait until no run is pending.
#include "app/model/cart_model/total_cart_data.h"
#include "app/model/customer/get_customer_data.h"
#include "app/model/items_model/main_item_data.h"
#include "core/json_fwd.h"
#include "core/observable.h"
#include "core/money.h"
#include "core/sale/cart/cart_totals.h"
#include "core/sale/cart/cart_weight.h"
#include "core/sale/cart/shown_figures.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <coroutine>
#include <memory>
#include <optional>

class SalesController : public QObject {
  Q_OBJECT
public:
  explicit SalesController(QObject *parent = nullptr);
  ~SalesController() override;

  // The legal purchase limit of one sale, in grams; a cart of exactly this weight is allowed.
  static constexpr double kCartWeightLimit = double(sale::kCartWeightLimit) / 100.0;

  // --- cart --------------------------------------------------------------------------------------------
  Rx<GetAllCartDataModel> activeCartData;
  // After getCartData it shares the document of activeCartData; the cart discount is read from it.
  Rx<GetAllCartDataModel> storedCartData;
  Rx<QList<ProductItem>> activeCartItems;
  Rx<QList<MainItemData>> scannedItems;
  double latestSetMrp = 0;
  Rx<QString> quantityController{QStringLiteral("1")};
  Rx<double> totalBaseAmount{0.0};

  // --- named carts (memory only; the system has the one cart "Default") ----------------------------------
  Rx<QStringList> cartNames{QStringList{QStringLiteral("Default")}};
  Rx<int> activeCartIndex{0};
  QList<QList<ProductItem>> cartLineLists{QList<ProductItem>()};

  // --- customer ------------------------------------------------------------------------------------------
  Rx<std::optional<GetCustomerData>> selectedCustomer;
  Rx<QString> selectedCustomerName;
  Rx<QString> selectedCustomerTier;
  Rx<bool> isGuestCustomer{true};

  // --- discount dialogs ----------------------------------------------------------------------------------
  Rx<int> discountTypeIndex{0}; // 1 = percent, any other value = amount
  Rx<bool> isDiscountPercent{false};
  Rx<double> dialogDiscountValue{0.0};
  Rx<double> dialogTotalAmount{0.0};
  Rx<QList<double>> dialogDiscountAmounts;
  Rx<std::optional<ProductItem>> dialogProduct;
  Rx<QString> unitPriceController{QStringLiteral("0.0")};
  Rx<QString> totalPriceController{QStringLiteral("0.0")};
  Rx<QString> discountInputController;
  Rx<QString> discountNotesController;

  // --- reward --------------------------------------------------------------------------------------------
  Rx<Json> appliedReward; // null: none
  Rx<double> rewardValue{0.0};
  Rx<QString> rewardType; // "%": rewardValue is a percentage
  Rx<double> rewardDiscount{0.0};

  // --- tax and promotions (written by the totals run) ----------------------------------------------------
  Json taxBreakdown = Json::array();
  double totalTax = 0.0;
  QStringList appliedPromotions;
  // Where the tax of the current lines came from: the back office; this terminal's tables because the back
  // office's tax call failed ("Tax worked out on this terminal"); or nowhere (no tax could be worked out).
  enum class TaxState { BackOffice, WorkedOutHere, Failed };
  TaxState taxState = TaxState::BackOffice;
  // The note the cart and the checkout show under the tax (empty when the back office worked it out).
  QString taxNote() const;

  // --- checkout ------------------------------------------------------------------------------------------
  // The cart panel is shown beside the product list.
  Rx<bool> isCartPanelOpen{true};

  // --- cart lifecycle ------------------------------------------------------------------------------------
  // Reads the stored cart into activeCartData and rebuilds the lines. Throws when the stored cart is
  // unreadable (the records held before stay as they were).
  QCoro::Task<void> getCartData(QObject *context = nullptr);
  // A new cart document whose only line is this item (quantity 1); replaces the stored one.
  // `priceLabel`: the line is a price label's line (ProductItem::price_label).
  QCoro::Task<void> createCart(QObject *context, QString itemCode, Json catalogSku, Json deposit, Json price,
                               Json supplierSku, Json upc, Json priceLabel = Json());
  // Writes the lines (plus a new line for the item unless `inCart`) into the stored document and reloads.
  // Throws when there is no cart document.
  QCoro::Task<void> updateCart(QObject *context, Json conversionFactor, Json description, bool inCart,
                               QString itemCode, Json sellingPrice, Json itemName, Json uom, Json catalogSku = Json(),
                               Json upc = Json(), Json deposit = Json(), Json priceLabel = Json());
  // The full line map for `given`: defaults from the scanned item, the cart's line, then `given`.
  Json formatCartItem(const Json &given) const;
  // Raise / lower the quantity of the document's line with the line's item code by one. Throw when the
  // line is not in the document (nothing changes).
  QCoro::Task<void> incrementCart(ProductItem line);
  void decrementCart(ProductItem line);
  // Stores an empty document and drops the live one.
  QCoro::Task<void> deleteCArt(QObject *context = nullptr);
  // After a sale: no lines (in memory and in the stored document), no discounts or reward.
  void clearCartData();
  void saveCartInList();
  void clearSelectedCustomer();
  // The pick dialog's choice: session keys, the document and the observables; the reward is cleared.
  void selectCustomer(const GetCustomerData &customer);
  void clearDiscountsAndRewards();
  // The loyalty panel's reward: the record, its discount_type and its discount_amount as a real number (0 when
  // it does not read as one); the totals follow.
  void applyReward(const Json &reward);
  // No reward: the four reward values go back to their start; the totals follow.
  void removeReward();
  // Sign-out: the sale in memory (document, lines, named-cart lists, scanned items, customer, discount,
  // reward, tax and promotion values) goes back to its initial state, and a totals run still waiting on the
  // back office writes nothing. The session keys are left to the sign-out's own clearing.
  void onSignOut();

  // --- add-to-cart and quantity buttons ------------------------------------------------------------------
  // The cart's weight from its lines at this moment: sum of total_weight x qty, to the cent.
  double cartWeight() const;
  // True when `extraWeight` more keeps the cart within the limit (exactly the limit passes).
  bool fitsWeightLimit(double extraWeight) const;
  bool fitsWeightLimitExact(const money::Decimal &extraWeight) const;
  // Adds one unit of a catalogue item at `price` (new cart, raised line or new line). Refused with the
  // overweight dialog when it would pass the limit. True when added. With `priceLabel` (the scanned label's
  // code) the unit is always a new line of its own at that price, and no later add raises it.
  QCoro::Task<bool> addItemToCart(QObject *context, MainItemData item, double price,
                                  std::optional<QString> priceLabel = std::nullopt);
  // The plus button of a cart line (named by ProductItem::lineKey: the item code of an ordinary line);
  // refused with the overweight dialog past the limit, and for a price label's line (one label, one
  // package); a tap while the line's previous change runs does nothing. True when raised.
  QCoro::Task<bool> increaseLineQuantity(QObject *context, QString lineKey);
  // The minus button: lowers by one, or removes the line at quantity 1 or less (the cart when it is the
  // only line).
  QCoro::Task<void> decreaseLineQuantity(QObject *context, QString lineKey);
  QCoro::Task<void> removeLine(QObject *context, QString lineKey);

  // --- totals --------------------------------------------------------------------------------------------
  // Queues a totals run behind the caller's synchronous code; returns at once.
  void refreshallAmounts(const QString &reason = QString());
  QCoro::Task<void> getPromotions();
  QCoro::Task<void> getTax(QObject *context = nullptr);
  // The figures of the last totals run, in cents (the cart summary and the checkout show these).
  const sale::CartTotals &totals() const { return m_totals; }
  // Why this sale cannot be tendered or posted: its total is below zero, above what a sale can hold, or could
  // not be worked out ("This sale's total cannot be right: ..."); std::nullopt when it can.
  std::optional<QString> totalRefusal() const;
  // The amount a line is charged, by the totals' rule (before or between totals runs); 0 when it cannot be
  // worked out.
  static money::Cents lineAmountCents(const ProductItem &line);
  // The promotional unit price of a line, read by one rule wherever it is read: a number, or a text that is a
  // number, taken as the decimal it was written as; std::nullopt when there is none (absent, 0, not a number).
  // Throws sale::LineError for a number too large to work out.
  static std::optional<money::Decimal> promotionalPrice(const ProductItem &line);
  // What the cart panel and the checkout show, in cents, from the last totals run: the screens format these.
  struct SaleFigures {
    QList<sale::LineFigures> lines;    // one per line of activeCartItems
    QList<QStringList> linePromotions; // the promotions that priced each line (none for most lines)
    money::Cents subTotal = 0;         // base_total: the lines after the cart discount
    money::Cents discount = 0;         // the cart discount, included in the Sub Total
    QList<sale::TaxRowFigures> taxes;  // the tax rows, adding up to `tax`
    money::Cents tax = 0;
    money::Cents deposit = 0;
    money::Cents reward = 0;
    money::Cents grand = 0;
    QStringList promotions; // the promotions that priced a line of this sale
  };
  SaleFigures figures() const;
  // One line's figures: with its share of the cart discount once a totals run priced it, before that its
  // amount by the totals' rule. All 0 when a number of the line cannot be worked out.
  sale::LineFigures lineFigures(const ProductItem &line) const;
  // The promotions that priced this line (empty when no promotion prices it).
  QStringList linePromotions(const ProductItem &line) const;
  // Completes when no totals run is queued or running.
  QCoro::Task<void> waitForTotals();
  bool totalsPending() const { return m_runsInFlight > 0; }

  // --- discount dialog arithmetic ------------------------------------------------------------------------
  double calcDialogTotalAmount(bool refreshPriceFields = false);
  void calcdialogDiscount();
  double calctotalDiscountedAmount();
  void productDiscount_handleTotalPriceChange(const QString &text, bool fromField = true);
  void productDiscount_handleUnitPriceChange(const QString &text);
  void productDiscount_updateTotalPriceAsDiscountPrice();

  // --- discount dialog operations (sales_controller_discounts.cpp) ----------------------------------------
  // The dialog's starting values from the discount the line (or the cart) holds.
  void initDiscounts();
  void initProductDiscountValues(const ProductItem &line);
  void initCartDiscountValues();
  // Removes every line discount and the cart discount, then starts a totals run.
  void clearDiscounts();
  // The dialog's opening: the line (none: the whole cart), its values, the clear at once; once that totals
  // run has ended, the line again as the clear left it, "%" and the input "0". False when the line (or the
  // cart) is gone by then: the dialog has nothing to discount.
  QCoro::Task<bool> prepareDiscountDialog(std::optional<ProductItem> line);
  // The manual input's edit.
  void handleInputChange(const QString &text);
  // The "$" (0) and "%" (1) buttons: the input converted against the undiscounted price. The type already
  // chosen changes nothing.
  void selectDiscountType(int index);
  // A preset's percentage (the preset tab).
  void applyPresetDiscount(double percent);
  // The price the dialog discounts, before any discount: the line's amount or the cart's total.
  double dialogBase() const;
  // True when a promotion prices the dialog's line: the totals keep the promotional price.
  bool dialogLinePromoted() const;
  // Why Submit does nothing now (empty: it can submit).
  QString discountRefusal() const;
  // Writes the discount into the line (stored, then a totals run) or the cart document (then a totals run).
  // `manualTab`: the manual page is shown. False when refused (nothing changes).
  QCoro::Task<bool> submitDiscount(bool manualTab);

  // The two fixed tax rows every stored cart carries.
  static Json fixedTaxRows();

Q_SIGNALS:
  // The document, its lines or the totals changed.
  void changed();
  // A totals run ended (written, dropped as outdated, or failed).
  void totalsRunEnded();

private:
  QCoro::Task<void> runTotals(quint64 run);
  QCoro::Task<bool> fetchPromotions(quint64 run);
  QCoro::Task<bool> fetchTax(QObject *context, Json request, quint64 run);
  Json taxRequest(bool fromDialog) const;
  sale::CartTotalsInput totalsInput() const;
  void applyTotals();
  void setLines(QList<ProductItem> lines);
  void updateNetWeight();
  void clearReward();
  void notifyCart();
  bool storeable(const Json &doc, const QString &title) const;
  TotalCartData *document() const;

  void runEnded();

  QList<money::Decimal> m_taxRows; // the exact taxAmount of each row of taxBreakdown
  // The name of the promotion that priced each item code, from the promotions reply.
  QHash<QString, QString> m_promotionOfItem;
  sale::CartTotals m_totals;
  QString m_totalsError;
  quint64 m_latestRun = 0;
  QList<std::coroutine_handle<>> m_totalsWaiters;
  int m_runsInFlight = 0;
  QSet<QString> m_busyLines;
  // Weight of items being added whose line is not in the lines yet, in grams.
  money::Decimal m_pendingAddWeight;
};
