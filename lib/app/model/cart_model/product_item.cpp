/*
 * Reads one cart line from JSON and writes it back through one field table, so a key is read and
 * written by the same rule. Two keys fall outside the plain table. The saved-cart snapshot
 * "discountData" is read only from a line without "discount" and written from the snapshot field.
 * "price_label" is written only when the line has one. The in-memory scanned flag has no key and
 * is neither read nor written here.
 */
#include "app/model/cart_model/product_item.h"
#include "core/json.h"

#include "app/model/common/record_fields.h"

using record::Field;
using record::Rule;
using L = ProductItem;

namespace {
// Quantities, rates and amounts use Rule::CoercedReal and the four discount figures
// Rule::ConvertedReal. Counts and rates the terminal only carries use Rule::Number into a
// KeptNumber, so they come back exactly as written.
const Field<L> k_product_item_fields[] = {
    {"discountedSellingPrice", Rule::Any, &L::discountedSellingPrice},
    {"deposit", Rule::StrictReal, &L::deposit},
    {"id", Rule::Text, &L::id},
    {"name", Rule::Text, &L::name},
    {"owner", Rule::Text, &L::owner},
    {"creation", Rule::DateTime, &L::creation},
    {"modified", Rule::DateTime, &L::modified},
    {"modified_by", Rule::Text, &L::modified_by},
    {"parent", Rule::Text, &L::parent},
    {"parentfield", Rule::Text, &L::parentfield},
    {"parenttype", Rule::Text, &L::parenttype},
    {"idx", Rule::Number, &L::idx},
    {"docstatus", Rule::Number, &L::docstatus},
    {"item_code", Rule::Text, &L::item_code},
    {"item_name", Rule::Text, &L::item_name},
    {"description", Rule::Text, &L::description},
    {"item_group", Rule::Text, &L::item_group},
    {"brand", Rule::Text, &L::brand},
    {"image", Rule::Text, &L::image},
    {"volume", Rule::Any, &L::volume},
    {"qty", Rule::CoercedReal, &L::qty},
    {"stock_uom", Rule::Text, &L::stock_uom},
    {"uom", Rule::Text, &L::uom},
    {"conversion_factor", Rule::Number, &L::conversion_factor},
    {"stock_qty", Rule::CoercedReal, &L::stock_qty},
    {"price_list_rate", Rule::CoercedReal, &L::price_list_rate},
    {"base_price_list_rate", Rule::CoercedReal, &L::base_price_list_rate},
    {"margin_type", Rule::Text, &L::margin_type},
    {"margin_rate_or_amount", Rule::Number, &L::margin_rate_or_amount},
    {"rate_with_margin", Rule::NumberZero, &L::rate_with_margin},
    {"discount_percentage", Rule::ConvertedReal, &L::discount_percentage},
    {"discount_amount", Rule::ConvertedReal, &L::discount_amount},
    {"product_discount_amount", Rule::ConvertedReal, &L::product_discount_amount},
    {"invoice_discount_amount", Rule::ConvertedReal, &L::invoice_discount_amount},
    {"base_rate_with_margin", Rule::NumberZero, &L::base_rate_with_margin},
    {"rate", Rule::CoercedReal, &L::rate},
    {"net_rate", Rule::CoercedReal, &L::net_rate},
    {"amount", Rule::CoercedReal, &L::amount},
    {"amount_with_invoice_discount", Rule::CoercedReal, &L::amount_with_invoice_discount},
    {"net_amount", Rule::CoercedReal, &L::net_amount},
    {"base_rate", Rule::CoercedReal, &L::base_rate},
    {"base_net_rate", Rule::CoercedReal, &L::base_net_rate},
    {"base_amount", Rule::CoercedReal, &L::base_amount},
    {"base_net_amount", Rule::CoercedReal, &L::base_net_amount},
    {"stock_uom_rate", Rule::CoercedReal, &L::stock_uom_rate},
    {"is_free_item", Rule::Number, &L::is_free_item},
    {"valuation_rate", Rule::Number, &L::valuation_rate},
    {"gross_profit", Rule::Number, &L::gross_profit},
    {"weight_per_unit", Rule::CoercedReal, &L::weight_per_unit},
    {"total_weight", Rule::CoercedReal, &L::total_weight},
    {"warehouse", Rule::Text, &L::warehouse},
    {"against_blanket_order", Rule::Number, &L::against_blanket_order},
    {"blanket_order_rate", Rule::Number, &L::blanket_order_rate},
    {"projected_qty", Rule::Number, &L::projected_qty},
    {"actual_qty", Rule::Number, &L::actual_qty},
    {"item_tax_rate", Rule::Text, &L::item_tax_rate},
    {"page_break", Rule::Number, &L::page_break},
    {"doctype", Rule::Text, &L::doctype},
    {"discount", Rule::StrictRealZero, &L::discount},
    {"discountData", Rule::Skip, {}},
    {"discountType", Rule::Text, &L::discountType},
    {"totaldiscountType", Rule::Text, &L::totaldiscountType},
    {"catalog_sku", Rule::Text, &L::catalog_sku},
    {"supplier_sku", Rule::Text, &L::supplier_sku},
    {"batch_no", Rule::Text, &L::batch_no},
    {"upc", Rule::Text, &L::upc},
    {"price_label", Rule::Text, &L::price_label, false}, // written only on a label's line (toJson)
    {"batch_tracking", Rule::Text, &L::batch_tracking, false},
};
} // namespace

ProductItem ProductItem::fromJson(const Json &j) {
  // A line that is not an object makes the whole cart unreadable, since the cart's readList lets
  // this error through.
  if (!j.is_object()) throw RecordReadError("items: each line must be an object");
  ProductItem l;
  record::readFields(l, k_product_item_fields, j);
  // The snapshot is read only from a line that carries no "discount" (the writer always writes one).
  const Json &disc = json::at(j, "discount");
  const Json &dd = json::at(j, "discountData");
  // For example, {"discount": 0, "discountData": {...}} leaves the snapshot empty, while
  // {"discountData": {...}} with no "discount" reads it. A null snapshot is left empty either way.
  if (disc.is_null() && !dd.is_null()) {
    // A non-null snapshot that is not an object is refused here, with the same message
    // DiscountData::fromJson would give.
    if (!dd.is_object()) throw RecordReadError("discountData: an object is required");
    l.discountData = DiscountData::fromJson(dd);
  }
  return l;
}

Json ProductItem::toJson() const {
  Json out = Json::object();
  // The callback gives the value for the one skipped key, "discountData": the snapshot as JSON, or
  // null when the line has none.
  record::writeFields(*this, k_product_item_fields, out, [this](const char *) {
    return discountData ? discountData->toJson() : Json();
  });
  // Added after the table, whose own writing leaves price_label out, so a line without a label
  // carries no "price_label" key at all.
  if (price_label) out["price_label"] = price_label->toStdString();
  return out;
}
