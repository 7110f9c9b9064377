/*
 * Reads a whole cart document from JSON and writes it back. The document's own keys go through one
 * field table, and its two nested lists, the lines and the payment rows, go through each row
 * type's own fromJson and toJson. Reading also checks a few keys that have no field and then drops
 * them, so they never come back on writing. One bad value anywhere, including in a single line or
 * payment row, throws RecordReadError and makes the whole cart unreadable. GetAllCartDataModel
 * wraps the document under "data", where null means no cart.
 */
#include "app/model/cart_model/total_cart_data.h"
#include "core/json.h"

#include "app/model/common/record_fields.h"

using record::Field;
using record::Rule;
using D = TotalCartData;

namespace {
// Loyalty and reward values are carried as Rule::Any, the totals as Rule::CoercedReal, and the
// taxes, packed items, pricing rules and lost reasons as Rule::List. "items" and
// "payment_schedule" are Rule::Skip because readList and the write callback handle them.
const Field<D> k_total_cart_data_fields[] = {
    {"loyalty_points", Rule::Any, &D::loyalty_points},
    {"loyalty_amount", Rule::Any, &D::loyalty_amount},
    {"reward_redeem_points", Rule::Any, &D::reward_redeem_points},
    {"reward_redeem_amount", Rule::Any, &D::reward_redeem_amount},
    {"reward_redeem_id", Rule::Any, &D::reward_redeem_id},
    {"redeem_loyalty_points", Rule::Any, &D::redeem_loyalty_points},
    {"name", Rule::Text, &D::name},
    {"owner", Rule::Text, &D::owner},
    {"creation", Rule::DateTime, &D::creation},
    {"modified", Rule::DateTime, &D::modified},
    {"modified_by", Rule::Text, &D::modified_by},
    {"deposit", Rule::StrictReal, &D::deposit},
    {"idx", Rule::Number, &D::idx},
    {"docstatus", Rule::Number, &D::docstatus},
    {"title", Rule::Text, &D::title},
    {"naming_series", Rule::Text, &D::naming_series},
    {"quotation_to", Rule::Text, &D::quotation_to},
    {"company", Rule::Text, &D::company},
    {"transaction_date", Rule::DateOnly, &D::transaction_date},
    {"order_type", Rule::Text, &D::order_type},
    {"customer_group", Rule::Text, &D::customer_group},
    {"territory", Rule::Text, &D::territory},
    {"currency", Rule::Text, &D::currency},
    {"conversion_rate", Rule::CoercedReal, &D::conversion_rate},
    {"selling_price_list", Rule::Text, &D::selling_price_list},
    {"price_list_currency", Rule::Text, &D::price_list_currency},
    {"plc_conversion_rate", Rule::CoercedReal, &D::plc_conversion_rate},
    {"ignore_pricing_rule", Rule::Number, &D::ignore_pricing_rule},
    {"total_qty", Rule::CoercedReal, &D::total_qty},
    {"base_total", Rule::CoercedReal, &D::base_total},
    {"base_net_total", Rule::CoercedReal, &D::base_net_total},
    {"total", Rule::CoercedReal, &D::total},
    {"net_total", Rule::CoercedReal, &D::net_total},
    {"total_net_weight", Rule::CoercedReal, &D::total_net_weight},
    {"base_total_taxes_and_charges", Rule::CoercedReal, &D::base_total_taxes_and_charges},
    {"total_taxes_and_charges", Rule::CoercedReal, &D::total_taxes_and_charges},
    {"apply_discount_on", Rule::Text, &D::apply_discount_on},
    {"base_discount_amount", Rule::CoercedReal, &D::base_discount_amount},
    {"additional_discount_percentage", Rule::CoercedReal, &D::additional_discount_percentage},
    {"discount_amount", Rule::CoercedReal, &D::discount_amount},
    {"base_grand_total", Rule::CoercedReal, &D::base_grand_total},
    {"base_rounding_adjustment", Rule::CoercedReal, &D::base_rounding_adjustment},
    {"base_in_words", Rule::Text, &D::base_in_words},
    {"base_rounded_total", Rule::CoercedReal, &D::base_rounded_total},
    {"grand_total", Rule::CoercedReal, &D::grand_total},
    {"rounding_adjustment", Rule::CoercedReal, &D::rounding_adjustment},
    {"rounded_total", Rule::CoercedReal, &D::rounded_total},
    {"in_words", Rule::Text, &D::in_words},
    {"group_same_items", Rule::Number, &D::group_same_items},
    {"volume", Rule::Any, &D::volume},
    {"status", Rule::Text, &D::status},
    {"doctype", Rule::Text, &D::doctype},
    {"items", Rule::Skip, {}},
    {"packed_items", Rule::List, &D::packed_items},
    {"pricing_rules", Rule::List, &D::pricing_rules},
    {"taxes", Rule::List, &D::taxes},
    {"payment_schedule", Rule::Skip, {}},
    {"lost_reasons", Rule::List, &D::lost_reasons},
    {"customer", Rule::Text, &D::customer},
    {"customer_name", Rule::TextEmpty, &D::customer_name},
    {"mark_order_status", Rule::Text, &D::mark_order_status},
    {"company_address", Rule::Text, &D::company_address},
    {"company_address_display", Rule::Text, &D::company_address_display},
    {"containsDeliveryReceipt", Rule::BooleanFalse, &D::containsDeliveryReceipt},
    {"formatted_date", Rule::TextEmpty, &D::formatted_date},
    {"isOpenProduct", Rule::Boolean, &D::isOpenProduct},
    {"approverUserRoleId", Rule::Any, &D::approverUserRoleId},
    {"id", Rule::Text, &D::id, false},
    {"discountNotes", Rule::TextEmpty, &D::discountNotes, false},
    {"failed_invoice_order", Rule::BooleanFalse, &D::failed_invoice_order, false},
};

// Reads one nested list. Null gives an empty list, anything other than an array is refused, and
// each element is read by T::fromJson, whose error on any one element ends the whole read.
template <class T> QList<T> readList(const Json &j, const char *key) {
  QList<T> out;
  const Json &v = json::at(j, key);
  if (v.is_null()) return out;
  if (!v.is_array()) throw RecordReadError(std::string(key) + ": a list is required");
  for (const auto &e : v) out.append(T::fromJson(e));
  return out;
}

// Keys that are checked and then dropped: the document has no field for them.
void checkTestedKeys(const Json &j) {
  // Each of these keys must be null or a text; any other value refuses the cart, even though the
  // value is thrown away afterwards.
  for (const char *key : {"customer_mobile_no", "customer_email_id", "customer_address", "related_invoice_id",
                          "temp_order_id"}) {
    const Json &v = json::at(j, key);
    if (!v.is_null() && !v.is_string()) throw RecordReadError(std::string(key) + ": a text is required");
  }
  // invoice_paid is held to true, false or null in the same way.
  const Json &paid = json::at(j, "invoice_paid");
  if (!paid.is_null() && !paid.is_boolean()) throw RecordReadError("invoice_paid: true or false is required");
}
} // namespace

TotalCartData TotalCartData::fromJson(const Json &j) {
  if (!j.is_object()) throw RecordReadError("cart: an object is required");
  TotalCartData d;
  record::readFields(d, k_total_cart_data_fields, j);
  // The lists are read after the table's fields and before the extra keys are checked, so an error
  // in a line is reported before one in those keys.
  d.items = readList<ProductItem>(j, "items");
  d.payment_schedule = readList<PaymentSchedule>(j, "payment_schedule");
  checkTestedKeys(j);
  return d;
}

Json TotalCartData::toJson() const {
  Json out = Json::object();
  // Called with a key's name, the callback builds the list for one of the two skipped keys:
  // "items" from the lines, and any other key from the payment rows. An empty list is written as
  // [] rather than null.
  record::writeFields(*this, k_total_cart_data_fields, out, [this](const char *key) {
    Json list = Json::array();
    if (std::string_view(key) == "items") {
      for (const auto &l : items) list.push_back(l.toJson());
    } else {
      for (const auto &p : payment_schedule) list.push_back(p.toJson());
    }
    return list;
  });
  return out;
}

GetAllCartDataModel GetAllCartDataModel::fromJson(const Json &j) {
  GetAllCartDataModel m;
  const Json &d = json::at(j, "data");
  // A null "data" leaves data empty, the model of no cart; toJson then writes "data": null, so the
  // pair reads back the same.
  if (d.is_null()) return m;
  // A non-null value that is not an object is refused rather than taken as no cart.
  if (!d.is_object()) throw RecordReadError("data: an object is required");
  // The document is held through make_shared, so copies of the model share one TotalCartData.
  m.data = std::make_shared<TotalCartData>(TotalCartData::fromJson(d));
  return m;
}

Json GetAllCartDataModel::toJson() const {
  Json out = Json::object();
  out["data"] = data ? data->toJson() : Json();
  return out;
}
