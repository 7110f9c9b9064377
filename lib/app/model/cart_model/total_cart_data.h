#pragma once
// The cart document: header, totals, lines, tax rows and payment rows.
#include "app/model/cart_model/payment_schedule.h"
#include "app/model/cart_model/kept_number.h"
#include "app/model/cart_model/product_item.h"
#include "app/model/kept_value.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

struct TotalCartData {
  KeptValue loyalty_points;
  KeptValue loyalty_amount;
  KeptValue reward_redeem_points;
  KeptNumber reward_redeem_amount; // the redeemed amount as written (a number or a text)
  KeptValue reward_redeem_id;
  KeptValue redeem_loyalty_points;
  std::optional<QString> name;
  std::optional<QString> owner;
  std::optional<QDateTime> creation;
  std::optional<QDateTime> modified;
  std::optional<QString> modified_by;
  std::optional<double> deposit;
  KeptNumber idx;
  KeptNumber docstatus;
  std::optional<QString> title;
  std::optional<QString> naming_series;
  std::optional<QString> quotation_to;
  std::optional<QString> company;
  std::optional<QDateTime> transaction_date;
  std::optional<QString> order_type;
  std::optional<QString> customer_group;
  std::optional<QString> territory;
  std::optional<QString> currency;
  std::optional<double> conversion_rate;
  std::optional<QString> selling_price_list;
  std::optional<QString> price_list_currency;
  std::optional<double> plc_conversion_rate;
  KeptNumber ignore_pricing_rule;
  std::optional<double> total_qty;
  std::optional<double> base_total;
  std::optional<double> base_net_total;
  std::optional<double> total;
  std::optional<double> net_total;
  double total_net_weight = 0.0;
  std::optional<double> base_total_taxes_and_charges;
  std::optional<double> total_taxes_and_charges;
  std::optional<QString> apply_discount_on;
  std::optional<double> base_discount_amount;
  std::optional<double> additional_discount_percentage;
  std::optional<double> discount_amount;
  std::optional<double> base_grand_total;
  std::optional<double> base_rounding_adjustment;
  std::optional<QString> base_in_words;
  std::optional<double> base_rounded_total;
  std::optional<double> grand_total;
  std::optional<double> rounding_adjustment;
  std::optional<double> rounded_total;
  std::optional<QString> in_words;
  KeptNumber group_same_items;
  KeptValue volume;
  std::optional<QString> status;
  std::optional<QString> doctype;
  QList<ProductItem> items;
  KeptValue packed_items; // a list as it came; written as [] while none
  KeptValue pricing_rules; // a list as it came; written as [] while none
  KeptValue taxes; // a list as it came; written as [] while none
  QList<PaymentSchedule> payment_schedule;
  KeptValue lost_reasons; // a list as it came; written as [] while none
  std::optional<QString> customer;
  QString customer_name;
  std::optional<QString> mark_order_status;
  std::optional<QString> company_address;
  std::optional<QString> company_address_display;
  bool containsDeliveryReceipt = false;
  QString formatted_date;
  std::optional<bool> isOpenProduct;
  KeptValue approverUserRoleId;
  // Read, never written.
  std::optional<QString> id;
  QString discountNotes;
  bool failed_invoice_order = false;
  // The invoice a return invoice refunds ("return_against"), as the receipt names it; set by the receipt's
  // reader only, never read from or written to the cart document.
  std::optional<QString> returnAgainst;

  TotalCartData() = default;
  // A document with these lines and this weight; everything else at its default.
  TotalCartData(QList<ProductItem> lines, double totalNetWeight)
      : total_net_weight(totalNetWeight), items(std::move(lines)) {}

  // Throws RecordReadError when a key breaks its rule; no partial document is ever returned.
  static TotalCartData fromJson(const Json &j);
  Json toJson() const;
};

// The wrapper under "data": no document means no cart. Copies of a model share its document, so the
// sale controller's live and stored models can hold the same one.
struct GetAllCartDataModel {
  std::shared_ptr<TotalCartData> data;

  static GetAllCartDataModel fromJson(const Json &j);
  Json toJson() const;
};
