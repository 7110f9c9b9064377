#pragma once
// One transaction row of a safe or drawer, as the back office lists it; read by cash_records::readTransaction.
#include <QString>

struct TransactionData {
  QString formattedDate;  // "formatted_date"; absent or null: ""
  QString name;           // "name": the transaction number (required text)
  QString type;           // "safe_drawer_transaction_type"."name" (required text)
  QString modifiedBy;     // "modified_by"; absent or null: ""
  double amount = 0;      // "totalAmount" (required number)
  double expectedAmount = 0; // "expectedAmount"; absent or null: 0

  bool operator==(const TransactionData &) const = default;
};
