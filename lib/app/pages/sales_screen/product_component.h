#pragma once
// The card of one catalogue item in the sales list: display name, price and the information icon on the
// first line; weight variants (or the volume), SKU and group on the second, with the stock pill at the right.
// Every text from the back office is shown as plain text.
#include "app/components/elided_label.h"

#include <QLabel>
#include <QList>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <functional>

struct ProductCardRow;

class ProductComponent : public QWidget {
  Q_OBJECT
public:
  // A weight variant of the item: its weight in grams (0 when not a number) and the item code it opens.
  struct Variant {
    double grams = 0;
    QString itemCode;
  };
  struct Fields {
    QString catalogSku;
    QString itemCode;
    QString itemGroup;
    QString itemName;
    QString priceText; // the price list rate written as text
    std::function<void(const QString &itemCode)> openDetails;
    double actualQuantity = 0;
    QString supplierSku;
    QList<Variant> variants;
    QString volume;
    double weight = 0; // the item's equivalent_to, 0 when absent or not a number
  };

  static constexpr int kHeight = 85;
  static constexpr int kWidth = 648;
  static constexpr int kMaxVariantLabels = 3;

  explicit ProductComponent(Fields fields, QWidget *parent = nullptr);
  // The fields of the sales list's row of an item.
  static Fields fieldsOf(const ProductCardRow &row, std::function<void(const QString &)> openDetails);

  // The name after its first "-", trimmed, when it holds one; the whole name otherwise.
  static QString displayName(const QString &itemName);
  // "$ " and the price with two decimals (0.00 when absent or unreadable).
  static QString priceLabel(const QString &priceText);

  const Fields &fields() const { return m_fields; }
  ElidedLabel *nameLabel() const { return m_name; }
  QLabel *priceLabelWidget() const { return m_price; }
  QToolButton *infoButton() const { return m_info; }
  QList<QToolButton *> variantButtons() const { return m_variantButtons; }
  QLabel *volumeLabel() const { return m_volume; }
  QLabel *skuLabel() const { return m_sku; }
  QLabel *groupLabel() const { return m_group; }
  QLabel *stockPill() const { return m_stock; }

  QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
  void paintEvent(QPaintEvent *) override;

private:
  Fields m_fields;
  ElidedLabel *m_name = nullptr;
  QLabel *m_price = nullptr;
  QToolButton *m_info = nullptr;
  QList<QToolButton *> m_variantButtons;
  QLabel *m_volume = nullptr;
  QLabel *m_sku = nullptr;
  QLabel *m_group = nullptr;
  QLabel *m_stock = nullptr;
};
