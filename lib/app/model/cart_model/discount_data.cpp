/*
 * Reads and writes a cart line's saved-cart snapshot through one field table, so each key is read
 * by the same rule it is written back with. The two base prices take any value (Rule::Any into a
 * KeptNumber), the four totals must be reals, and the names and times are texts.
 */
#include "app/model/cart_model/discount_data.h"
#include "core/json.h"

#include "app/model/common/record_fields.h"

using record::Field;
using record::Rule;

namespace {
const Field<DiscountData> k_discount_data_fields[] = {
    {"itemCode", Rule::Text, &DiscountData::itemCode},
    {"basePrice", Rule::Any, &DiscountData::basePrice},
    {"discountBasePrice", Rule::Any, &DiscountData::discountBasePrice},
    {"subtotal", Rule::StrictReal, &DiscountData::subtotal},
    {"invoiceDiscount", Rule::StrictReal, &DiscountData::invoiceDiscount},
    {"totalTax", Rule::StrictReal, &DiscountData::totalTax},
    {"finalTotal", Rule::StrictReal, &DiscountData::finalTotal},
    {"cartName", Rule::Text, &DiscountData::cartName},
    {"createdAt", Rule::Text, &DiscountData::createdAt},
    {"cartId", Rule::Text, &DiscountData::cartId},
};
} // namespace

DiscountData DiscountData::fromJson(const Json &j) {
  // A value that is null or not an object is refused whole rather than read as an empty snapshot.
  if (!j.is_object()) throw RecordReadError("discountData: an object is required");
  DiscountData d;
  record::readFields(d, k_discount_data_fields, j);
  return d;
}

Json DiscountData::toJson() const {
  Json out = Json::object();
  record::writeFields(*this, k_discount_data_fields, out, [](const char *) { return Json(); });
  return out;
}
