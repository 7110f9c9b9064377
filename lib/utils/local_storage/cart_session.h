#pragma once
// The session keys the sale's cart reads beside its document: the customer's name and the saved cart's
// snapshot values that every line of a freshly read cart carries.
#include "app/model/cart_model/discount_data.h"
#include "app/model/kept_value.h"

#include <QString>
#include <optional>

namespace cart_session {

// "customer_name" as text; none when absent or not a text.
std::optional<QString> customerName();
// The saved-cart snapshot: "subTotal", "invoiceDiscount", "totalTax", "totalAmount" (numbers), "cartName",
// "createdAt", "cartId" (texts); each none when absent or of another kind.
DiscountData snapshot();
// True when "discountedBasePrice" holds something (neither absent, null nor an empty list).
bool hasDiscountedPrices();
// Stores the sale's customer: "customer" (its id, "" for a guest), "customer_name" ("guest" for a guest) and
// "loyaltyTier" (the customer's tier as received; the text "" for a guest).
void storeCustomer(const QString &id, const QString &name, const KeptValue &tier);

} // namespace cart_session
