#pragma once
// The typed values of cash management: the safe and drawers of the store, one safe or drawer with its amounts,
// its transactions, the expected amounts of a count, the last cash-out and a move of cash the safe's dialogs
// ask for. Plain structs without JSON: controllers hold them and screens read them. Their readers are in
// cash_records.h (documents) and utils/repository/cash_replies.h (replies).
#include "app/model/authentication/drawer_amount.h"
#include "app/model/authentication/drawer_model.h"
#include "app/model/authentication/transaction_data.h"
#include "core/sale/cash/cash_out_slip.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// The store's safe as the drawer list names it ("safe").
struct SafeRecord {
  QString id;          // "id"; absent or null: ""
  QString name;        // "name"; absent or null: ""
  bool isOpen = false; // "isOpen"; absent or null: false
  bool operator==(const SafeRecord &) const = default;
};

// The drawer list of the saved warehouse: the safe (none when the back office names none) and every drawer.
struct DrawerList {
  std::optional<SafeRecord> safe;
  QList<DrawerModelData> drawers;
  bool operator==(const DrawerList &) const = default;
};

// One payment mode's amount in a safe or drawer ("drawerAmounts").
struct ModeAmount {
  QString modeOfPaymentName; // absent or null: ""
  double value = 0;          // a number, or a text holding one
  bool operator==(const ModeAmount &) const = default;
};

// One safe or drawer with its amounts, as its page shows it.
struct SafeDrawerDetails {
  QString id;
  QString name;
  bool isOpen = false;
  QString openedByDeviceId;      // "": no device holds it
  QString lastClosedAtFormatted; // "": never cashed out (or no date came)
  QList<ModeAmount> amounts;     // sorted by mode name
  bool operator==(const SafeDrawerDetails &) const = default;
};

// The transactions of a safe or drawer. A row that cannot be read ends the list: the rows before it are kept
// and `complete` is false.
struct SafeDrawerTransactions {
  QList<TransactionData> rows;
  bool complete = true;
  bool operator==(const SafeDrawerTransactions &) const = default;
};

// A transaction of a safe or drawer as the look-up for a cash move sent without an answer reads it: what was
// booked, how much, when, and where the back office names them, from which device and by whom.
struct BookedCashMove {
  QString name;     // "name": the transaction number, as it came ("" when none)
  QString kind;     // "safe_drawer_transaction_type" "name": "Cash In", "Cash Skim", ...
  qint64 cents = 0; // "totalAmount", read as money
  QDateTime at;     // "creation", else "formatted_date", on the back office's clock
  QString deviceId; // "deviceId", else "device_id" ("" when it names none)
  QString madeBy;   // the user who made it: "owner", else "modified_by" ("" when it names none)
  bool operator==(const BookedCashMove &) const = default;
};

// The last cash-out of a safe or drawer: its slip, or none when it was never cashed out.
struct LastCashOut {
  std::optional<sale::CashOutSlip> slip;
};

// What the safe's "Manage Cash" dialogs and the drawer's "Cash Skim" ask for: a transfer to a drawer, an
// addition or removal of cash, or (no amount typed) a skim of the counted cash row.
struct CashMove {
  QString safeId;
  bool transferMode = false;
  bool addRemoveMode = false;
  bool removeMode = false;
  QString drawerId;                  // "": none chosen
  std::optional<QString> amountInput; // the counted total with two decimals; none: a skim
  bool operator==(const CashMove &) const = default;
};
