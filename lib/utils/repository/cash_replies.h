#pragma once
// The readers of the cash management replies: each takes the transport's result map of one call
// ({"statusCode", "body", "error_description"}, or null when the call gave nothing) and returns the call's
// typed value or a typed failure. Nothing else looks into these maps.
#include "app/model/back_office_reply.h"
#include "app/model/cash/cash_values.h"
#include "core/json_fwd.h"

// The expected amounts of a safe or drawer about to be counted out or audited. A row that cannot be read
// ends the list: the rows before it are kept and `complete` is false.
struct ExpectedAmounts {
  QList<DrawerAmount> rows;
  bool complete = true;
};

namespace cash_replies {

// safe-drawers: "childDrawers" (a list of drawers, each type-tested) and "safe" (a map, or none).
Reply<DrawerList> readDrawerList(const Json &reply);
// safe-drawers/{id}: the safe or drawer under "result", its amounts under "drawerAmounts".
Reply<SafeDrawerDetails> readDetails(const Json &reply);
// safe-drawer-transactions: the rows under "result".
Reply<SafeDrawerTransactions> readTransactions(const Json &reply);
// safe-drawer-transactions, for the look-up of a cash move sent without an answer: each row under "result" that
// names its kind, an amount and a time it was booked, with the device ("deviceId", else "device_id") and the user
// ("owner", else "modified_by") where it names them; a row without a kind, an amount or a time is left out
// (logged).
Reply<QList<BookedCashMove>> readBookedMoves(const Json &reply);
// safe-drawers/{id}/expected-amounts: the rows under "result".
Reply<ExpectedAmounts> readExpectedAmounts(const Json &reply);
// safe-drawers/{id}/last-transaction: a map whose "result" is the slip's document, or null when there was
// no cash-out yet.
Reply<LastCashOut> readLastCashOut(const Json &reply);
// cash-in, cash-out, link-device, cash moves and audits: 200 or 201 means done; the body is not read.
Reply<Accepted> readCashRequest(const Json &reply);

} // namespace cash_replies
