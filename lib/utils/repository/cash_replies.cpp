/*
 * Turns the transport's result maps for safe and drawer calls into typed cash values or failures.
 * Each reader first passes the reply through cashNotOk, which accepts only 200 or 201. It then
 * checks the body's shape and hands the rows to cash_records, turning a RecordReadError into an
 * Unreadable failure. The lists differ in how they treat a bad row: the drawer list fails whole,
 * transactions and expected amounts stop at it, and booked moves skip it.
 */
#include "utils/repository/cash_replies.h"
#include "core/json.h"
#include "core/log.h"

#include "app/model/cash/cash_records.h"
#include "app/model/common/record_fields.h"
#include "app/model/record_read_error.h"
#include "core/clock.h"
#include "utils/repository/sign_in_replies.h"

#include <QDebug>
#include <initializer_list>

namespace {

using CashFailureKind = BackOfficeFailure::Kind;

std::optional<int> cashStatusOf(const Json &reply) {
  const Json &s = json::at(reply, "statusCode");
  // A status that is not an integer counts as none, so such a reply is classed as NoReply.
  if (s.is_number_integer()) return int(s.get<qint64>());
  return std::nullopt;
}

const Json &cashBodyOf(const Json &reply) { return json::at(reply, "body"); }

// The failure of a reply whose status does not carry the value; none when it does (200 or 201).
std::optional<BackOfficeFailure> cashNotOk(const Json &reply) {
  const std::optional<int> status = cashStatusOf(reply);
  // Only 200 and 201 pass. A 204 or 302 is Refused, and a reply with no status is NoReply.
  if (status == 200 || status == 201) return std::nullopt;
  return sign_in_replies::failureOf(reply, status ? CashFailureKind::Refused : CashFailureKind::NoReply);
}

BackOfficeFailure cashUnreadable(const Json &reply, const char *what) {
  qCWarning(lcBackOffice).noquote() << "Unreadable cash reply:" << what;
  return sign_in_replies::failureOf(reply, CashFailureKind::Unreadable);
}

// The first of `keys` in a transaction whose value names something: a text or a number; blank and "null" name
// nothing.
QString bookingNamed(const Json &transaction, std::initializer_list<const char *> keys) {
  for (const char *key : keys) {
    const Json &v = json::at(transaction, key);
    if (!v.is_string() && !v.is_number()) continue;
    const QString named = json::text(v).trimmed();
    if (!named.isEmpty() && named != QLatin1String("null")) return named;
  }
  return QString();
}

} // namespace

namespace cash_replies {

Reply<DrawerList> readDrawerList(const Json &reply) {
  if (auto failure = cashNotOk(reply)) return *failure;
  const Json &body = cashBodyOf(reply);
  const Json &children = json::at(body, "childDrawers");
  if (!children.is_array()) return cashUnreadable(reply, "the drawer list reply has no drawer list");
  DrawerList list;
  try {
    // Each drawer is copied, so the fields added below do not change the reply map.
    for (Json element : children) {
      if (element.is_object()) {
        // The drawer's POS profile is its name; its button says what a tap does.
        element["pos_profile_name"] = json::at(element, "name");
        const Json &open = json::at(element, "isOpen");
        // An isOpen of true shows "Close"; false, missing or not a boolean shows "Open".
        element["button_name"] = (open.is_boolean() && open.get<bool>()) ? "Close" : "Open";
      }
      list.drawers.append(cash_records::readDrawer(element));
    }
    const Json &safe = json::at(body, "safe");
    if (safe.is_object()) list.safe = cash_records::readSafe(safe);
  } catch (const RecordReadError &e) {
    return cashUnreadable(reply, e.what());
  }
  return list;
}

Reply<SafeDrawerDetails> readDetails(const Json &reply) {
  if (auto failure = cashNotOk(reply)) return *failure;
  const Json &body = cashBodyOf(reply);
  const Json &result = json::at(body, "result");
  if (!result.is_object()) return cashUnreadable(reply, "the reply has no safe or drawer");
  try {
    return cash_records::readDetails(result, json::at(body, "drawerAmounts"));
  } catch (const RecordReadError &e) {
    return cashUnreadable(reply, e.what());
  }
}

Reply<SafeDrawerTransactions> readTransactions(const Json &reply) {
  if (auto failure = cashNotOk(reply)) return *failure;
  const Json &result = json::at(cashBodyOf(reply), "result");
  if (!result.is_array()) return cashUnreadable(reply, "the reply has no transaction list");
  SafeDrawerTransactions out;
  for (const Json &element : result) {
    try {
      out.rows.append(cash_records::readTransaction(element));
    } catch (const RecordReadError &e) {
      qCWarning(lcBackOffice).noquote() << "A transaction row cannot be read; the list ends before it:" << e.what();
      // The rows already read are kept, and complete being false tells the caller the list was cut
      // short.
      out.complete = false;
      break;
    }
  }
  return out;
}

Reply<QList<BookedCashMove>> readBookedMoves(const Json &reply) {
  if (auto failure = cashNotOk(reply)) return *failure;
  const Json &result = json::at(cashBodyOf(reply), "result");
  if (!result.is_array()) return cashUnreadable(reply, "the reply has no transaction list");
  QList<BookedCashMove> out;
  int unread = 0;
  for (const Json &element : result) {
    BookedCashMove move;
    const Json &kind = json::at(json::at(element, "safe_drawer_transaction_type"), "name");
    const Json &name = json::at(element, "name");
    const Json &creation = json::at(element, "creation");
    const Json &shown = json::at(element, "formatted_date");
    move.kind = kind.is_string() ? json::text(kind) : QString();
    move.name = name.is_string() || name.is_number() ? json::text(name) : QString();
    if (creation.is_string()) move.at = backOfficeInstant(json::text(creation));
    // When "creation" is missing or is not a time, "formatted_date" is tried instead.
    if (!move.at.isValid() && shown.is_string()) move.at = backOfficeInstant(json::text(shown));
    move.deviceId = bookingNamed(element, {"deviceId", "device_id"});
    move.madeBy = bookingNamed(element, {"owner", "modified_by"});
    std::optional<qint64> cents;
    try {
      // An amount that cannot be read leaves cents unset, so the row is counted as unread below
      // instead of failing the whole reply.
      cents = record::readCents(json::at(element, "totalAmount"), "totalAmount");
    } catch (const RecordReadError &) {
    }
    // For example, a row with a kind and a valid creation but a totalAmount of "abc" is dropped
    // and counted. A single warning after the loop gives the count of all dropped rows.
    if (move.kind.isEmpty() || !cents || !move.at.isValid()) {
      ++unread;
      continue;
    }
    move.cents = *cents;
    out.append(move);
  }
  if (unread) qCWarning(lcBackOffice) << unread << "transaction rows without a kind, an amount or a time are left out";
  return out;
}

Reply<ExpectedAmounts> readExpectedAmounts(const Json &reply) {
  if (auto failure = cashNotOk(reply)) return *failure;
  const Json &result = json::at(cashBodyOf(reply), "result");
  if (!result.is_array()) return cashUnreadable(reply, "the reply has no expected amounts");
  ExpectedAmounts out;
  for (const Json &element : result) {
    try {
      out.rows.append(cash_records::readExpectedAmount(element));
    } catch (const RecordReadError &e) {
      qCWarning(lcBackOffice).noquote() << "An expected amount cannot be read; the list ends before it:" << e.what();
      out.complete = false;
      break;
    }
  }
  return out;
}

Reply<LastCashOut> readLastCashOut(const Json &reply) {
  if (auto failure = cashNotOk(reply)) return *failure;
  const Json &body = cashBodyOf(reply);
  if (!body.is_object()) return cashUnreadable(reply, "the last transaction reply is not a map");
  const Json &result = json::at(body, "result");
  // A null result means there has been no cash-out yet, and gives an empty LastCashOut rather than
  // a failure.
  if (result.is_null()) return LastCashOut{};
  // A result that is neither null nor a map is Unreadable.
  if (!result.is_object()) return cashUnreadable(reply, "the last transaction is not a map");
  return LastCashOut{cash_records::readCashOutSlip(result)};
}

Reply<Accepted> readCashRequest(const Json &reply) {
  // Uses the sign-in readers' done test, so the status rule here is that of
  // sign_in_replies::notDone, not cashNotOk.
  if (auto failure = sign_in_replies::notDone(reply)) return *failure;
  return Accepted{};
}

} // namespace cash_replies
