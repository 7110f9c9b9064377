#pragma once
// What the back office configured for the receipt, as the store keeps it (the invoice configuration): the
// return policy and the logo's address. Both throw when the store cannot be read.
#include <QString>
#include <optional>

namespace receipt_settings {

// The return policy (INVOICE_CONFIG_REFUND_POLICY) when it is a text that is not empty; none otherwise.
std::optional<QString> refundPolicy();
// The logo's address (INVOICE_CONFIG_LOGO) as written, a value of another kind as its text form; "" when none.
QString logoAddress();

} // namespace receipt_settings
