#pragma once
// The one reader and writer of a payment mode's map: the back office's list of modes and the cash mode kept
// for offline sign-ins are both read here.
#include "app/model/payment_model/payment_mode.h"
#include "core/json_fwd.h"

#include <QList>
#include <optional>

namespace payment_mode_records {

// A map: "id", "name" and "type" by their text forms (see PaymentMode) and the map itself. Anything that is
// not a map, or a map without an id or without a readable name (shown_text::isReadable), is no mode: a mode is
// offered by its name and named in an invoice by its id. Never throws.
std::optional<PaymentMode> read(const Json &mode);
// The modes of a list in their order; entries that are no mode are left out (each logged). Not a list: no modes.
QList<PaymentMode> readList(const Json &modes);
// The mode's map as it came (null for a mode that was never read).
Json write(const PaymentMode &mode);
Json writeList(const QList<PaymentMode> &modes);
// {"id": "redeem_points_id", "name": "Redeem Points", "type": "redeem"}: the loyalty points, offered while the
// sale has a customer.
PaymentMode redeemPoints();

} // namespace payment_mode_records
