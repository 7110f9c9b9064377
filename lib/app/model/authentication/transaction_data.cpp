/*
 * Reads one safe or drawer transaction map into TransactionData and throws std::invalid_argument
 * on the first field of the wrong type. optionalText turns an absent or null value into "" but
 * still rejects a non-text value; requiredText rejects anything that is not text, null included.
 * The amount is required, while a missing expected amount becomes 0.
 */
#include "app/model/authentication/transaction_data.h"

#include "core/json.h"

#include <stdexcept>

namespace {
QString optionalText(const Json &json, const char *key) {
  const Json &v = json::at(json, key);
  if (v.is_null()) return {};
  if (!v.is_string()) throw std::invalid_argument(std::string("transaction: \"") + key + "\" is not a text");
  return QString::fromStdString(v.get<std::string>());
}
QString requiredText(const Json &v, const char *what) {
  if (!v.is_string()) throw std::invalid_argument(std::string("transaction: no text ") + what);
  return QString::fromStdString(v.get<std::string>());
}
} // namespace

TransactionData TransactionData::fromJson(const Json &json) {
  if (!json.is_object()) throw std::invalid_argument("transaction: not a map");
  TransactionData t;
  t.formattedDate = optionalText(json, "formatted_date");
  t.name = requiredText(json::at(json, "name"), "name");
  // The type is the "name" of the nested "safe_drawer_transaction_type" map; when that is not
  // text, the read throws.
  t.type = requiredText(json::at(json::at(json, "safe_drawer_transaction_type"), "name"), "type name");
  t.modifiedBy = optionalText(json, "modified_by");
  const Json &amount = json::at(json, "totalAmount");
  if (!amount.is_number()) throw std::invalid_argument("transaction: \"totalAmount\" is not a number");
  t.amount = amount.get<double>();
  const Json &expected = json::at(json, "expectedAmount");
  if (!expected.is_null() && !expected.is_number())
    throw std::invalid_argument("transaction: \"expectedAmount\" is not a number");
  // A null or absent expected amount becomes 0.0; check above has already thrown for any other
  // non-number value.
  t.expectedAmount = expected.is_number() ? expected.get<double>() : 0.0;
  return t;
}
