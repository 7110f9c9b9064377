#pragma once
// One line of the cart document.
#include "app/model/cart_model/discount_data.h"
#include "app/model/cart_model/kept_number.h"
#include "app/model/kept_value.h"

#include <QDateTime>
#include <QString>
#include <optional>

// Values the terminal only carries are kept as they came: a number as a KeptNumber (its exact decimal read
// once), anything else as a KeptValue.
struct ProductItem {
  // The promotional price of the last totals run, as the back office sent it (a number or a text).
  KeptNumber discountedSellingPrice;
  std::optional<double> deposit;
  std::optional<QString> id;
  std::optional<QString> name;
  std::optional<QString> owner;
  std::optional<QDateTime> creation;
  std::optional<QDateTime> modified;
  std::optional<QString> modified_by;
  std::optional<QString> parent;
  std::optional<QString> parentfield;
  std::optional<QString> parenttype;
  KeptNumber idx;
  KeptNumber docstatus;
  std::optional<QString> item_code;
  std::optional<QString> item_name;
  std::optional<QString> description;
  std::optional<QString> item_group;
  std::optional<QString> brand;
  std::optional<QString> image;
  KeptValue volume;
  double qty = 0.0;
  std::optional<QString> stock_uom;
  std::optional<QString> uom;
  KeptNumber conversion_factor;
  std::optional<double> stock_qty;
  std::optional<double> price_list_rate;
  std::optional<double> base_price_list_rate;
  std::optional<QString> margin_type;
  KeptNumber margin_rate_or_amount;
  KeptNumber rate_with_margin;      // written as 0 while none
  std::optional<double> discount_percentage;
  std::optional<double> discount_amount;
  std::optional<double> product_discount_amount;
  std::optional<double> invoice_discount_amount;
  KeptNumber base_rate_with_margin; // written as 0 while none
  std::optional<double> rate;
  std::optional<double> net_rate;
  double amount = 0.0;
  std::optional<double> amount_with_invoice_discount;
  std::optional<double> net_amount;
  std::optional<double> base_rate;
  std::optional<double> base_net_rate;
  double base_amount = 0.0;
  std::optional<double> base_net_amount;
  std::optional<double> stock_uom_rate;
  KeptNumber is_free_item;
  KeptNumber valuation_rate;
  KeptNumber gross_profit;
  std::optional<double> weight_per_unit;
  std::optional<double> total_weight;
  std::optional<QString> warehouse;
  KeptNumber against_blanket_order;
  KeptNumber blanket_order_rate;
  KeptNumber projected_qty;
  KeptNumber actual_qty;
  std::optional<QString> item_tax_rate;
  KeptNumber page_break;
  std::optional<QString> doctype;
  double discount = 0.0;
  std::optional<DiscountData> discountData;
  std::optional<QString> discountType;
  std::optional<QString> totaldiscountType;
  std::optional<QString> catalog_sku;
  std::optional<QString> supplier_sku;
  std::optional<QString> batch_no;
  std::optional<QString> upc;
  // A price label's line: the label's code and its place in the cart ("212345007495#2"). Such a line sells
  // one package at the label's price: it is never merged with another line of its item.
  std::optional<QString> price_label;
  // Read, never written.
  std::optional<QString> batch_tracking;
  // Not part of the JSON: false when the line is made.
  bool scanned = false;

  // Throws RecordReadError when a key breaks its rule.
  static ProductItem fromJson(const Json &j);
  Json toJson() const;

  // Accessors by name for views that hold a line without its type.
  double baseAmount() const { return base_amount; }
  QString itemCode() const { return item_code.value_or(QString()); }
  // What names this line in the cart: its item code, or for a price label's line the item code and the label.
  QString lineKey() const { return price_label ? itemCode() + QLatin1Char('|') + *price_label : itemCode(); }
  bool isPriceLabel() const { return price_label.has_value(); }
  bool sameLine(const ProductItem &o) const { return item_code == o.item_code && price_label == o.price_label; }
  QString itemName() const { return item_name.value_or(QString()); }
  QString itemGroup() const { return item_group.value_or(QString()); }
  std::optional<double> baseRate() const { return base_rate; }
  std::optional<double> totalWeight() const { return total_weight; }
  std::optional<double> weightPerUnit() const { return weight_per_unit; }
  QString catalogSku() const { return catalog_sku.value_or(QString()); }
  std::optional<QString> batchTracking() const { return batch_tracking; }
};
