/*
 * Reads and writes the sale's session keys in the dataStorages() key-value store. Each reader
 * turns a value of the wrong kind into none rather than failing.
 */
#include "utils/local_storage/cart_session.h"

#include "core/json.h"
#include "utils/local_storage/key_value_store.h"

namespace cart_session {

namespace {
// A number or any other non-text value gives none, not its text form.
std::optional<QString> text(const char *key) {
  const Json v = dataStorages().read(QString::fromUtf8(key));
  if (!v.is_string()) return std::nullopt;
  return json::toQ(v.get<std::string>());
}

// Integers count as numbers too and are read as double.
std::optional<double> real(const char *key) {
  const Json v = dataStorages().read(QString::fromUtf8(key));
  return v.is_number() ? std::optional<double>(v.get<double>()) : std::nullopt;
}
} // namespace

std::optional<QString> customerName() { return text("customer_name"); }

DiscountData snapshot() {
  DiscountData snap;
  snap.subtotal = real("subTotal");
  snap.invoiceDiscount = real("invoiceDiscount");
  snap.totalTax = real("totalTax");
  snap.finalTotal = real("totalAmount");
  snap.cartName = text("cartName");
  snap.createdAt = text("createdAt");
  snap.cartId = text("cartId");
  return snap;
}

bool hasDiscountedPrices() {
  const Json discounted = dataStorages().read(QStringLiteral("discountedBasePrice"));
  // Only a null value or an empty list count as nothing; an empty object or "" counts as holding
  // something.
  return !(discounted.is_null() || (discounted.is_array() && discounted.empty()));
}

} // namespace cart_session

namespace cart_session {

// The tier is written as given, whatever its JSON kind.
void storeCustomer(const QString &id, const QString &name, const KeptValue &tier) {
  dataStorages().write(QStringLiteral("customer"), Json(json::toStd(id)));
  dataStorages().write(QStringLiteral("customer_name"), Json(json::toStd(name)));
  dataStorages().write(QStringLiteral("loyaltyTier"), Json(tier));
}

} // namespace cart_session
