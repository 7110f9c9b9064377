/*
 * Turns the back office's cash management JSON into the typed cash values. Most readers first
 * require a map and then fill a default struct from a key table through record::readFields, which
 * throws RecordReadError naming the key. Hand-written checks cover what the tables do not express:
 * the drawer's whole-number counts, a transaction type nested one map deep, money that may arrive
 * as text, and times the back office writes in UTC, which storeTimeText turns into the store's.
 * readCashOutSlip uses no table; each of its values goes through slipText to become printable
 * text.
 */
#include "app/model/cash/cash_records.h"
#include "app/model/common/record_fields.h"
#include "core/clock.h"
#include "core/json.h"

#include "core/money.h"

#include <algorithm>

namespace {

using record::Field;
using record::Rule;

const Field<SafeRecord> kSafeFields[] = {
    {"id", Rule::TextEmpty, &SafeRecord::id},
    {"name", Rule::TextEmpty, &SafeRecord::name},
    {"isOpen", Rule::BooleanFalse, &SafeRecord::isOpen},
};

const Field<DrawerModelData> kDrawerFields[] = {
    {"name", Rule::Text, &DrawerModelData::name},
    {"pos_profile_name", Rule::Text, &DrawerModelData::posProfileName},
    {"button_name", Rule::Text, &DrawerModelData::buttonName},
    {"openedByDeviceId", Rule::TextEmpty, &DrawerModelData::openedByDeviceId},
    {"openedByUserId", Rule::TextEmpty, &DrawerModelData::openedByUserId},
    {"id", Rule::Text, &DrawerModelData::id},
    {"description", Rule::Text, &DrawerModelData::description},
    {"isOpen", Rule::Boolean, &DrawerModelData::isOpen},
};

// The drawer's keys that are only type-tested: each is read into one scratch member of its kind.
struct DrawerCheckedKinds {
  std::optional<QString> text;
  Json number;
  std::optional<bool> flag;
};
// Many keys point at the same scratch member, so each read overwrites the previous one. The values
// are thrown away; only each rule's type test has any effect.
const Field<DrawerCheckedKinds> kDrawerCheckedFields[] = {
    {"creation", Rule::Text, &DrawerCheckedKinds::text},
    {"modified", Rule::Text, &DrawerCheckedKinds::text},
    {"modified_by", Rule::Text, &DrawerCheckedKinds::text},
    {"owner", Rule::Text, &DrawerCheckedKinds::text},
    {"docstatus", Rule::Number, &DrawerCheckedKinds::number},
    {"parent", Rule::Text, &DrawerCheckedKinds::text},
    {"parentfield", Rule::Text, &DrawerCheckedKinds::text},
    {"parenttype", Rule::Text, &DrawerCheckedKinds::text},
    {"idx", Rule::Number, &DrawerCheckedKinds::number},
    {"period_start_date", Rule::Text, &DrawerCheckedKinds::text},
    {"period_end_date", Rule::Text, &DrawerCheckedKinds::text},
    {"status", Rule::Text, &DrawerCheckedKinds::text},
    {"posting_date", Rule::Text, &DrawerCheckedKinds::text},
    {"set_posting_date", Rule::Number, &DrawerCheckedKinds::number},
    {"company", Rule::Text, &DrawerCheckedKinds::text},
    {"pos_profile", Rule::Text, &DrawerCheckedKinds::text},
    {"pos_closing_entry", Rule::Text, &DrawerCheckedKinds::text},
    {"user", Rule::Text, &DrawerCheckedKinds::text},
    {"amended_from", Rule::Text, &DrawerCheckedKinds::text},
    {"_user_tags", Rule::Text, &DrawerCheckedKinds::text},
    {"_comments", Rule::Text, &DrawerCheckedKinds::text},
    {"_assign", Rule::Text, &DrawerCheckedKinds::text},
    {"_liked_by", Rule::Text, &DrawerCheckedKinds::text},
    {"openedByDeviceName", Rule::Text, &DrawerCheckedKinds::text},
    {"openedByUserName", Rule::Text, &DrawerCheckedKinds::text},
    {"warehouseId", Rule::Text, &DrawerCheckedKinds::text},
    {"cashManagementEnabled", Rule::Boolean, &DrawerCheckedKinds::flag},
    {"totalAmount", Rule::Number, &DrawerCheckedKinds::number},
    {"totalCashAmount", Rule::Number, &DrawerCheckedKinds::number},
    {"totalNonCashAmount", Rule::Number, &DrawerCheckedKinds::number},
    {"lastClosedAt", Rule::Text, &DrawerCheckedKinds::text},
    {"lastOpenedAt", Rule::Text, &DrawerCheckedKinds::text},
    {"createdAt", Rule::Text, &DrawerCheckedKinds::text},
    {"updatedAt", Rule::Text, &DrawerCheckedKinds::text},
};
// Counts: an integer, or a real without a fraction.
const char *const kDrawerWholeKeys[] = {"totalSales", "totalTransactions"};

// "totalAmount" is ConvertedReal, which reads null as 0.0. readTransaction refuses a non-number
// before this table is reached.
const Field<TransactionData> kTransactionFields[] = {
    {"formatted_date", Rule::TextEmpty, &TransactionData::formattedDate},
    {"name", Rule::RequiredText, &TransactionData::name},
    {"modified_by", Rule::TextEmpty, &TransactionData::modifiedBy},
    {"totalAmount", Rule::ConvertedReal, &TransactionData::amount},
    {"expectedAmount", Rule::ConvertedReal, &TransactionData::expectedAmount},
};

const Field<SafeDrawerDetails> kDetailsFields[] = {
    {"id", Rule::TextEmpty, &SafeDrawerDetails::id},
    {"name", Rule::TextEmpty, &SafeDrawerDetails::name},
    {"isOpen", Rule::BooleanFalse, &SafeDrawerDetails::isOpen},
    {"openedByDeviceId", Rule::TextEmpty, &SafeDrawerDetails::openedByDeviceId},
    {"lastClosedAtFormatted", Rule::TextEmpty, &SafeDrawerDetails::lastClosedAtFormatted},
};

const Field<ModeAmount> kModeAmountFields[] = {
    {"modeOfPaymentName", Rule::TextEmpty, &ModeAmount::modeOfPaymentName},
};

// Only the id is read through the table, because "value" may be a text or a number and is handled
// by hand in readExpectedAmount.
const Field<DrawerAmount> kExpectedFields[] = {
    {"modeOfPaymentId", Rule::RequiredText, &DrawerAmount::modeOfPaymentId},
};

// The message is the key, then the reason, for example "value: the text is not a number".
[[noreturn]] void cashRecordReject(const char *key, const char *what) {
  throw RecordReadError(std::string(key) + ": " + what);
}

void requireMap(const Json &record, const char *what) {
  if (!record.is_object()) throw RecordReadError(std::string(what) + ": a map is required");
}

// A value the cashier reads as money: a number, or a text holding one.
double cashAmountOf(const Json &v, const char *key) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    try {
      return money::convertToDouble(json::toQ(v.get_ref<const std::string &>()));
    } catch (const money::NotANumber &) {
      cashRecordReject(key, "the text is not a number");
    }
  }
  cashRecordReject(key, "a number is required");
}

// Texts come out without quotes and null comes out as "null". Anything else is its JSON text: 5
// gives "5", true gives "true", and a list gives its bracketed form.
QString slipText(const Json &value) {
  if (value.is_string()) return json::toQ(value.get_ref<const std::string &>());
  if (value.is_null()) return QStringLiteral("null");
  return QString::fromStdString(value.dump());
}

} // namespace

namespace cash_records {

SafeRecord readSafe(const Json &record) {
  requireMap(record, "safe");
  SafeRecord s;
  record::readFields(s, kSafeFields, record);
  return s;
}

// Two passes over the same record. The first fills the kept members, the second only type-tests
// the other known keys, and then the count keys are checked by hand.
DrawerModelData readDrawer(const Json &record) {
  requireMap(record, "drawer");
  DrawerModelData d;
  record::readFields(d, kDrawerFields, record);
  DrawerCheckedKinds scratch;
  record::readFields(scratch, kDrawerCheckedFields, record);
  // Null and JSON integers pass. A real must equal itself after truncation through qint64, so 12.0
  // passes, while 12.5 and the text "12" are refused.
  for (const char *key : kDrawerWholeKeys) {
    const Json &v = json::at(record, key);
    if (v.is_null() || v.is_number_integer()) continue;
    if (!v.is_number_float() || v.get<double>() != double(qint64(v.get<double>())))
      cashRecordReject(key, "a whole number is required");
  }
  return d;
}

TransactionData readTransaction(const Json &record) {
  requireMap(record, "transaction");
  // Checked before the table because ConvertedReal alone would take a null total as 0.0; here it
  // is refused.
  if (!json::at(record, "totalAmount").is_number()) cashRecordReject("totalAmount", "a number is required");
  TransactionData t;
  record::readFields(t, kTransactionFields, record);
  // The type's name sits one map deep. Anything but a text there is refused under the outer key.
  const Json &type = json::at(json::at(record, "safe_drawer_transaction_type"), "name");
  if (!type.is_string()) cashRecordReject("safe_drawer_transaction_type", "a name text is required");
  t.type = json::toQ(type.get_ref<const std::string &>());
  // The back office writes its own clock's time (UTC); the store reads its own.
  t.formattedDate = storeTimeText(t.formattedDate);
  return t;
}

// `amounts` is passed separately from the record, so it is checked on its own: null means no
// amounts, and any other non-list is refused.
SafeDrawerDetails readDetails(const Json &record, const Json &amounts) {
  requireMap(record, "safe or drawer");
  SafeDrawerDetails d;
  record::readFields(d, kDetailsFields, record);
  // The back office writes its own clock's time (UTC); the store reads its own. The instant ("lastClosedAt")
  // is read first; the shown text where the instant is missing or in no form the terminal reads.
  const Json &closedAt = json::at(record, "lastClosedAt");
  const QString instant = closedAt.is_string() ? json::toQ(closedAt.get_ref<const std::string &>()) : QString();
  const QString fromInstant = storeTimeText(instant);
  // storeTimeText giving back its input unchanged is taken to mean the instant was not read. Only
  // in that case, or when no instant came, is the back office's shown text converted instead.
  d.lastClosedAtFormatted = !instant.isEmpty() && fromInstant != instant ? fromInstant : storeTimeText(d.lastClosedAtFormatted);
  if (!amounts.is_null() && !amounts.is_array()) cashRecordReject("drawerAmounts", "a list is required");
  if (amounts.is_array()) {
    for (const Json &a : amounts) {
      // Each entry must be a map, and a non-map entry is refused under "drawerAmounts". A missing
      // or null "value" in an entry is refused by cashAmountOf.
      requireMap(a, "drawerAmounts");
      ModeAmount m;
      record::readFields(m, kModeAmountFields, a);
      m.value = cashAmountOf(json::at(a, "value"), "value");
      d.amounts.append(m);
    }
  }
  // The sort is stable, so entries with equal names keep the back office's order. QString's <
  // compares code units, so "Zelle" sorts before "cash".
  std::stable_sort(d.amounts.begin(), d.amounts.end(),
                   [](const ModeAmount &a, const ModeAmount &b) { return a.modeOfPaymentName < b.modeOfPaymentName; });
  return d;
}

DrawerAmount readExpectedAmount(const Json &record) {
  requireMap(record, "expected amount");
  DrawerAmount row;
  record::readFields(row, kExpectedFields, record);
  const Json &value = json::at(record, "value");
  // A text is kept exactly as written. A number is kept as its JSON text, so 10 gives "10" and
  // 12.5 gives "12.5". Null or any other kind is refused.
  if (value.is_string()) row.amount = json::toQ(value.get_ref<const std::string &>());
  else if (value.is_number()) row.amount = QString::fromStdString(value.dump());
  else cashRecordReject("value", "a text or a number is required");
  return row;
}

sale::CashOutSlip readCashOutSlip(const Json &t) {
  requireMap(t, "last cash-out");
  sale::CashOutSlip slip;
  const Json &isSafe = json::at(t, "isSafe");
  // Only a JSON true counts; the text "true" or the number 1 reads as false.
  slip.isSafe = isSafe.is_boolean() && isSafe.get<bool>();
  // The back office writes its own clock's time (UTC); the slip shows the store's, as receipts do.
  slip.cashedOutDate = storeTimeText(slipText(json::at(t, "cashedOutDate")));
  slip.cashedOutBy = slipText(json::at(t, "cashedOutBy"));
  slip.location = slipText(json::at(t, "location"));
  slip.safeDrawerName = slipText(json::at(t, "safeDrawerName"));
  const Json &bills = json::at(t, "billValues");
  // A "billValues" that is not a list gives no bills. Each bill keeps its three values as slipText
  // prints them.
  if (bills.is_array())
    for (const Json &b : bills)
      slip.bills.append({slipText(json::at(b, "amount")), slipText(json::at(b, "qty")), slipText(json::at(b, "total"))});
  const Json &modes = json::at(t, "paymentModes");
  if (modes.is_array())
    for (const Json &m : modes) slip.paymentModes.append({slipText(json::at(m, "title")), slipText(json::at(m, "amount"))});
  slip.total = slipText(json::at(t, "safeDrawerTotal"));
  const Json &notes = json::at(t, "notes");
  // A null note gives an empty text rather than slipText's "null". A number note reads as its
  // digits.
  slip.notes = notes.is_null() ? QString() : slipText(notes);
  return slip;
}

} // namespace cash_records
