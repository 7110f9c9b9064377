#pragma once
// Readers of the cash management documents, each driven by one table of keys (common/record_fields.h)
// where the document is a record: the safe, a drawer, a transaction row, one safe or drawer with its
// amounts, an expected amount. A value of the wrong kind throws RecordReadError naming the key. The last
// cash-out slip is read leniently: every value is printed as the text it came as.
#include "app/model/cash/cash_values.h"
#include "core/json_fwd.h"

namespace cash_records {

// {"id", "name" (texts), "isOpen" (true or false)}; absent or null: "" / false.
SafeRecord readSafe(const Json &record);
// One drawer of the list. Every known key is type-tested, kept or not: the texts, the numbers
// ("docstatus", "idx", "set_posting_date", "totalAmount", "totalCashAmount", "totalNonCashAmount"), the whole
// numbers ("totalSales", "totalTransactions") and the flags ("cashManagementEnabled", "isOpen").
DrawerModelData readDrawer(const Json &record);
// One transaction row: "name" and "safe_drawer_transaction_type"."name" texts and "totalAmount" a number are
// required.
TransactionData readTransaction(const Json &record);
// One safe or drawer ("result") with the amounts of its payment modes ("drawerAmounts": a list, absent or
// null: none), sorted by mode name.
SafeDrawerDetails readDetails(const Json &record, const Json &amounts);
// One expected amount: "modeOfPaymentId" (text) and "value" (a text kept as it is, a number as its JSON text).
DrawerAmount readExpectedAmount(const Json &record);
// The slip's values: texts as they are, whole JSON numbers without a point, other numbers in their shortest
// form with a point (0.25, 60.0), a missing value as "null"; "notes" absent or null: no notes.
sale::CashOutSlip readCashOutSlip(const Json &transaction);

} // namespace cash_records
