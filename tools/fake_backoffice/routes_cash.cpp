// The cash management routes: payment modes, safes and drawers, their transactions, counts, moves and audits.
#include "catalogue.h"
#include "route_helpers.h"
#include "routes.h"

#include <QDate>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace fbo {

// Seeds the run's drawers from the "safe_drawers" fixture on the first call and hands back a
// reference into the run's state, so every route's edits to a drawer last for the rest of the run.
// A state entry set to null is seeded again.
Json &drawers(BackOffice &office, const Data &d) {
  Json &st = office.state();
  if (st.value("drawers", Json()).is_null()) {
    Json list = Json::array();
    for (const auto &dr : d.fixture("safe_drawers").value("drawers", Json::array())) {
      Json x = dr;
      // Missing money totals start at 0.0 and missing counters at 0, so the routes can read and
      // add to them without checking whether they exist.
      for (const char *k : {"totalAmount", "totalCashAmount", "totalNonCashAmount"})
        if (!x.contains(k)) x[k] = 0.0;
      if (!x.contains("totalSales")) x["totalSales"] = 0;
      if (!x.contains("totalTransactions")) x["totalTransactions"] = 0;
      list.push_back(x);
    }
    st["drawers"] = list;
  }
  return st["drawers"];
}

namespace {

// Returns the first drawer whose id, read as text, equals `id`, as a pointer into the run's state,
// or null when none matches.
Json *findDrawer(BackOffice &office, const Data &d, const QString &id) {
  for (auto &dr : drawers(office, d))
    if (qs(dr.value("id", Json())) == id) return &dr;
  return nullptr;
}

// The safes as records of the run: opened and closed with counts, cash moved in and out.
Json &safes(BackOffice &office, const Data &d) {
  Json &st = office.state();
  // The fixture's safes are an object keyed by warehouse id (the safe-drawers route and the skim
  // look them up by that key). A safe counts as open unless the fixture says otherwise, while a
  // drawer keeps whatever the fixture gives it.
  if (st.value("safes", Json()).is_null()) {
    Json map = d.fixture("safe_drawers").value("safes", Json::object());
    for (auto it = map.begin(); it != map.end(); ++it) {
      Json &x = it.value();
      if (!x.contains("isOpen")) x["isOpen"] = true;
      for (const char *k : {"totalAmount", "totalCashAmount", "totalNonCashAmount"})
        if (!x.contains(k)) x[k] = 0.0;
    }
    st["safes"] = map;
  }
  return st["safes"];
}

// Matches on each safe's own "id" field, not on the warehouse key that the map is stored under.
Json *findSafe(BackOffice &office, const Data &d, const QString &id) {
  Json &map = safes(office, d);
  for (auto it = map.begin(); it != map.end(); ++it)
    if (qs(it.value().value("id", Json())) == id) return &it.value();
  return nullptr;
}

// A safe or a drawer by id.
Json *findSafeOrDrawer(BackOffice &office, const Data &d, const QString &id) {
  // Drawers are searched first, so an id that names both a drawer and a safe resolves to the
  // drawer.
  if (Json *dr = findDrawer(office, d, id)) return dr;
  return findSafe(office, d, id);
}

// Only each line's "value" is summed; the bill counts are not used. A body that is not an array
// totals 0. Example: lines with values 20 and 5.5 give 25.5.
double linesTotal(const Json &lines) {
  double total = 0;
  if (lines.is_array())
    for (const auto &l : lines) total += number(l.value("value", Json()));
  return cents(total);
}

// Counts are whole and not negative: the first offending key, or empty.
QString badCount(const Json &lines) {
  // Only keys ending in "_count" are checked, lines that are not objects are skipped, and a body
  // that is not an array passes. Example: {"cash_20_bill_count": 2.5} returns
  // "cash_20_bill_count", and so does a count sent as the text "3". An empty result means every
  // count is valid.
  if (!lines.is_array()) return {};
  for (const auto &l : lines) {
    if (!l.is_object()) continue;
    for (auto it = l.begin(); it != l.end(); ++it) {
      if (!QString::fromStdString(it.key()).endsWith("_count")) continue;
      const Json &v = it.value();
      if (!v.is_number()) return QString::fromStdString(it.key());
      const double c = v.get<double>();
      if (!std::isfinite(c) || c < 0 || std::floor(c) != c) return QString::fromStdString(it.key());
    }
  }
  return {};
}

Reply countRefused(const QString &key) {
  return messageReply(422, "Counts must be whole numbers of zero or more (" + key + ")");
}

// Non-cash money is left as it is, and the overall total is kept equal to cash plus non-cash.
// Example: cash 40 with non-cash 12.5 gives totalAmount 52.5.
void setCash(Json &record, double cash) {
  record["totalCashAmount"] = cents(cash);
  record["totalAmount"] = cents(cash + record.value("totalNonCashAmount", 0.0));
}

} // namespace

bool isCashMode(const Data &d, const Json &name, const Json &id) {
  // A name equal to "cash", in any case, decides the question before any id lookup.
  if (qs(name).compare("cash", Qt::CaseInsensitive) == 0) return true;
  for (const auto &m : d.fixture("modes_of_payment"))
    if (!id.is_null() && m.value("id", Json()) == id) return qs(m.value("name", Json())).compare("cash", Qt::CaseInsensitive) == 0;
  return false;
}

// Cash taken (a sale) or paid back (a refund) at the counter goes into the drawer that is open, as a back office
// books it: the drawer's expected cash follows its sales, refunds and moves. With several open, the one opened
// last; with none, nothing is booked.
void bookCounterCash(BackOffice &office, const Data &d, double amount) {
  // A zero amount books nothing and does not look for a drawer.
  if (amount == 0) return;
  Json *chosen = nullptr;
  for (auto &dr : drawers(office, d)) {
    if (!dr.value("isOpen", false)) continue;
    // "lastOpenedAt" holds ISO text from the cash-in route, so comparing the strings compares the
    // times. A drawer without the field reads as empty text and loses to any drawer that has one.
    // On a tie, the drawer found first is kept.
    if (!chosen || qs(dr.value("lastOpenedAt", Json())) > qs(chosen->value("lastOpenedAt", Json()))) chosen = &dr;
  }
  // The amount is added as given, so a refund (negative) lowers the drawer's expected cash.
  if (chosen) setCash(*chosen, chosen->value("totalCashAmount", 0.0) + amount);
}

namespace {

// Who made a request, as a back office knows it from the session's token: the user's name (its e-mail with the
// setting "cashBookedBy": "email"); "Administrator" (the back office's own user) for a token it does not know.
// With "cashBookedBy" set to any other text, every move is booked as made by that one user (a service user).
std::string madeBy(const BackOffice &office, const Data &d, const Request &r) {
  const Json by = office.settings().value("cashBookedBy", Json());
  const bool byEmail = by == Json("email");
  // Any text other than "email" is returned before the token is read, so every request is
  // attributed to that one name.
  if (by.is_string() && !byEmail) return by.get<std::string>();
  QString token = QString::fromUtf8(r.header("Authorization")).trimmed();
  // The "Bearer " prefix (7 characters) is removed in any case; a header without the prefix is
  // used whole as the token.
  if (token.startsWith(QLatin1String("Bearer "), Qt::CaseInsensitive)) token = token.mid(7).trimmed();
  if (!token.isEmpty())
    for (const auto &user : d.fixture("users"))
      if (qs(user.value("token", Json())) == token)
        return qs(byEmail ? user.value("email", Json()) : user.value("name", user.value("username", Json()))).toStdString();
  return "Administrator";
}

// A transaction as a back office books it: its number, kind and amounts, when and by whom it was made, and the
// device where the request names one ("deviceId": a count in or out).
Json recordTransaction(BackOffice &office, const Data &d, const QString &drawerId, const char *type, double total,
                       double expected, const Json &details, const Request &r) {
  Json t = Json::object();
  // The transaction's "name" is its booking number; the routes look transactions up by
  // "safe_drawer_id", not by this number.
  t["name"] = newId("SDT", office);
  t["safe_drawer_id"] = drawerId.toStdString();
  // As a back office shows a time: on its own clock, UTC (the terminal shows the store's).
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // This is the form that cashOutSlip copies into "cashedOutDate". "creation" keeps the full ISO
  // time, and "modified" starts equal to it.
  t["formatted_date"] = now.toString("MMM d, yyyy h:mm AP").toStdString();
  t["creation"] = now.toString(Qt::ISODateWithMs).toStdString();
  t["modified"] = t["creation"];
  t["safe_drawer_transaction_type"] = Json{{"name", type}};
  const std::string user = madeBy(office, d, r);
  t["owner"] = user;
  t["modified_by"] = user;
  // The device is copied only when the body is an object with a non-empty text "deviceId". A
  // missing or empty one leaves the key out.
  if (const auto body = r.json(); body && body->is_object()) {
    const Json device = body->value("deviceId", Json());
    if (device.is_string() && !device.get<std::string>().empty()) t["deviceId"] = device;
  }
  t["totalAmount"] = total;
  t["expectedAmount"] = expected;
  t["details"] = details;
  // Transactions are appended, so the newest is last. The readers walk the list backwards to put
  // the newest first. The caller receives a copy.
  stateList(office, "drawerTransactions").push_back(t);
  return t;
}

// The last cash-out of a safe or drawer as the slip reads it.
Json cashOutSlip(const Data &d, const Json &record, const Json &transaction) {
  // Each count key in a line maps to its face value; a line's other keys are ignored here.
  static const std::pair<const char *, Json> faces[] = {
      {"cash_100_bill_count", 100}, {"cash_50_bill_count", 50}, {"cash_20_bill_count", 20},
      {"cash_10_bill_count", 10},   {"cash_5_bill_count", 5},   {"cash_2_bill_count", 2},
      {"cash_1_bill_count", 1},     {"cash_25_cent_count", 0.25}, {"cash_10_cent_count", 0.1},
      {"cash_5_cent_count", 0.05},  {"cash_1_cent_count", 0.01}};
  const Json details = transaction.value("details", Json::object());
  const Json lines = details.value("data", Json::array());
  Json bills = Json::array();
  Json modes = Json::array();
  for (const auto &line : lines) {
    QString title = qs(line.value("modeOfPaymentId", Json()));
    for (const auto &m : d.fixture("modes_of_payment"))
      if (qs(m.value("id", Json())) == title) title = qs(m.value("name", Json()));
    modes.push_back({{"title", title.toStdString()}, {"amount", number(line.value("value", Json()))}});
    for (const auto &[key, face] : faces) {
      const double qty = number(line.value(key, Json()));
      // Zero, negative or missing counts add no bill row. The count shown as "qty" is truncated to
      // a whole number.
      if (qty <= 0) continue;
      const double total = cents(face.get<double>() * qty);
      const Json totalJson = std::floor(total) == total ? Json(qint64(total)) : Json(total); // 60, 3.25
      bills.push_back({{"amount", face}, {"qty", qint64(qty)}, {"total", totalJson}});
    }
  }
  QString location;
  // The location stays empty when no warehouse in the fixture has the record's warehouseId.
  for (const auto &w : d.fixture("warehouses"))
    if (w.value("id", Json()) == record.value("warehouseId", Json())) location = qs(w.value("name", Json()));
  return Json{{"isSafe", record.value("isSafe", false)},
              {"cashedOutDate", transaction.value("formatted_date", Json())},
              {"cashedOutBy", transaction.value("modified_by", Json())},
              {"location", location.toStdString()},
              {"safeDrawerName", record.value("name", Json())},
              {"billValues", bills},
              {"paymentModes", modes},
              {"safeDrawerTotal", transaction.value("totalAmount", Json())},
              {"notes", details.value("notes", Json(""))}};
}

} // namespace

// The lambdas capture raw pointers to `office` and `data`, so both must outlive every route
// registered here.
void registerCashRoutes(BackOffice &office, Data &data) {
  [[maybe_unused]] BackOffice *bo = &office;
  [[maybe_unused]] Data *d = &data;

  office.route("CASHMANAGEMENT", "GET", "mode-of-payments/for-mobile", [d](Request &) {
    return jsonReply(okBody(d->fixture("modes_of_payment")));
  });
  // A store's safe and drawers: a request that names no store, or one this back office does not know, is refused.
  office.route("CASHMANAGEMENT", "GET", "safe-drawers", [bo, d](Request &r) {
    const QString warehouse = r.q("warehouseId");
    // The store id is checked before anything is read, so an unknown store never yields an empty
    // list.
    if (auto refused = refuseWithoutWarehouse(*d, warehouse, "warehouseId", nullptr)) return *refused;
    Json child = Json::array();
    for (const auto &dr : drawers(*bo, *d))
      if (qs(dr.value("warehouseId", Json())) == warehouse) child.push_back(dr);
    const Json safe = safes(*bo, *d).value(warehouse.toStdString(), Json());
    Json result = Json::array();
    // "result" puts the store's safe first and then its drawers; "childDrawers" and "safe" give
    // the same records split apart.
    if (!safe.is_null()) result.push_back(safe);
    for (const auto &c : child) result.push_back(c);
    return jsonReply(Json{{"statusCode", 200}, {"result", result}, {"childDrawers", child}, {"safe", safe}});
  });
  office.route("CASHMANAGEMENT", "GET", "safe-drawers/*", [bo, d](Request &r) {
    const Json *found = findSafeOrDrawer(*bo, *d, r.param(0));
    if (!found) return messageReply(404, "Safe or drawer not found");
    // The record is copied, so the fields added below for display are not written back into the
    // run's state.
    Json record = *found;
    Json amounts = Json::array();
    // A closed safe or drawer reports what its last close counted; an open one what it holds now.
    const bool closedWithCount = !record.value("isOpen", false) && record.contains("lastClosingAmount");
    const double cashShown =
        closedWithCount ? record.value("lastClosingAmount", 0.0) : record.value("totalCashAmount", 0.0);
    for (const auto &m : d->fixture("modes_of_payment")) {
      const bool cash = qs(m.value("name", Json())).compare("cash", Qt::CaseInsensitive) == 0;
      // Only the mode named cash carries an amount; every other mode reports 0.
      amounts.push_back({{"modeOfPaymentId", m["id"]}, {"modeOfPaymentName", m["name"]}, {"value", cash ? cashShown : 0.0}});
    }
    // The key is always present in the answer, as null when no device opened the record.
    if (!record.contains("openedByDeviceId")) record["openedByDeviceId"] = nullptr;
    if (record.contains("lastClosedAt"))
      record["lastClosedAtFormatted"] =
          QDateTime::fromString(qs(record["lastClosedAt"]), Qt::ISODateWithMs).toString("MMM d, yyyy h:mm AP").toStdString();
    return jsonReply(Json{{"statusCode", 200}, {"result", record}, {"drawerAmounts", amounts}});
  });
  office.route("CASHMANAGEMENT", "GET", "safe-drawer-transactions", [bo](Request &r) {
    // A request without "safe_drawer_id" asks for an empty id and so matches only transactions
    // booked under an empty id.
    const std::string id = r.q("safe_drawer_id").toStdString();
    Json list = Json::array();
    const Json &all = stateList(*bo, "drawerTransactions");
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if ((*it)["safe_drawer_id"] == id) list.push_back(*it);
    return jsonReply(okBody(list));
  });
  office.route("CASHMANAGEMENT", "GET", "safe-drawers/*/last-transaction", [bo, d](Request &r) {
    // The record is looked up first, so an unknown id answers 404 even if transactions exist under
    // that id.
    const Json *record = findSafeOrDrawer(*bo, *d, r.param(0));
    if (!record) return messageReply(404, "Drawer not found");
    const Json &all = stateList(*bo, "drawerTransactions");
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if ((*it)["safe_drawer_id"] == r.param(0).toStdString() &&
          (*it)["safe_drawer_transaction_type"].value("name", std::string()) == "Cash Out")
        return jsonReply(okBody(cashOutSlip(*d, *record, *it)));
    // No cash-out yet: nothing to print.
    return jsonReply(Json{{"statusCode", 200}, {"result", nullptr}, {"message", "No cash-out for this safe or drawer"}});
  });
  office.route("CASHMANAGEMENT", "GET", "safe-drawers/*/expected-amounts", [bo, d](Request &r) {
    const Json *record = findSafeOrDrawer(*bo, *d, r.param(0));
    if (!record) return messageReply(404, "Drawer not found");
    // "openingAmount" is the total counted at the last cash-in, and 0 for a record that has never
    // been opened in this run.
    const double open = record->value("openingAmount", 0.0);
    const double cashNow = record->value("totalCashAmount", 0.0);
    Json expected = Json::array();
    Json opening = Json::array();
    for (const auto &m : d->fixture("modes_of_payment")) {
      const bool cash = qs(m.value("name", Json())).compare("cash", Qt::CaseInsensitive) == 0;
      expected.push_back({{"modeOfPaymentId", m["id"]}, {"value", cash ? cashNow : 0.0}});
      opening.push_back({{"modeOfPaymentId", m["id"]}, {"value", cash ? open : 0.0}});
    }
    return jsonReply(Json{{"statusCode", 200}, {"result", expected}, {"result_open_amounts", opening}});
  });
  // The checks run in a fixed order: a bad body (400), an unknown record (404), invalid counts
  // (422), already open (409). A request failing several of them gets the first.
  office.route("CASHMANAGEMENT", "POST", "safe-drawers/cash-in", [bo, d](Request &r) {
    const auto body = r.json();
    if (!body || !body->is_object()) return messageReply(400, "Invalid request body");
    Json *dr = findSafeOrDrawer(*bo, *d, qs(body->value("safeDrawerId", Json())));
    if (!dr) return messageReply(404, "Drawer not found");
    if (const QString bad = badCount(body->value("data", Json())); !bad.isEmpty()) return countRefused(bad);
    if (dr->value("isOpen", false)) return messageReply(409, "Drawer is already open");
    const double total = linesTotal(body->value("data", Json()));
    (*dr)["isOpen"] = true;
    if (!dr->value("isSafe", false)) {
      (*dr)["openedByDeviceId"] = body->value("deviceId", Json());
      (*dr)["openedByDeviceName"] = body->value("deviceName", Json());
    }
    (*dr)["openingAmount"] = total;
    // Opening replaces whatever cash the record held with the counted total. Example: counts worth
    // 200 give cash 200 and totalAmount 200 plus non-cash.
    setCash(*dr, total);
    (*dr)["lastOpenedAt"] = nowIso();
    // The counted total is booked as both the amount and the expected amount.
    recordTransaction(*bo, *d, qs((*dr)["id"]), "Cash In", total, total, body->value("data", Json()), r);
    return jsonReply(okBody(*dr, dr->value("isSafe", false) ? "Safe opened successfully" : "Drawer opened successfully"));
  });
  office.route("CASHMANAGEMENT", "POST", "safe-drawers/cash-out", [bo, d](Request &r) {
    const auto body = r.json();
    if (!body || !body->is_object()) return messageReply(400, "Invalid request body");
    Json *dr = findSafeOrDrawer(*bo, *d, qs(body->value("safeDrawerId", Json())));
    if (!dr) return messageReply(404, "Drawer not found");
    if (const QString bad = badCount(body->value("data", Json())); !bad.isEmpty()) return countRefused(bad);
    if (!dr->value("isOpen", false)) return messageReply(409, "Drawer is not open");
    const double total = linesTotal(body->value("data", Json()));
    // The expected figure is read before the cash is cleared. Example: holding 250 and counting
    // 245 books a total of 245 against an expected 250.
    const double expected = dr->value("totalCashAmount", 0.0);
    (*dr)["isOpen"] = false;
    if (!dr->value("isSafe", false)) (*dr)["openedByDeviceId"] = nullptr;
    setCash(*dr, 0.0);
    (*dr)["lastClosedAt"] = nowIso();
    (*dr)["lastClosingAmount"] = total;
    // The slip reads "data" and "notes" from these details.
    Json details = Json{{"data", body->value("data", Json())}, {"notes", body->value("notes", Json())}};
    recordTransaction(*bo, *d, qs((*dr)["id"]), "Cash Out", total, expected, details, r);
    return jsonReply(okBody(*dr, dr->value("isSafe", false) ? "Safe closed successfully" : "Drawer closed successfully"));
  });
  // Only drawers can be linked, so a safe's id answers 404.
  office.route("CASHMANAGEMENT", "POST", "safe-drawers/*/link-device", [bo, d](Request &r) {
    const auto body = r.json();
    if (!body || !body->is_object() || qs(body->value("deviceId", Json())).isEmpty())
      return messageReply(400, "deviceId is required");
    Json *dr = findDrawer(*bo, *d, r.param(0));
    if (!dr) return messageReply(404, "Drawer not found");
    (*dr)["openedByDeviceId"] = (*body)["deviceId"];
    return jsonReply(okBody(*dr, "Device linked to drawer successfully"));
  });
  for (const char *action : {"add-or-remove", "cash-transfer", "cash-skim"}) {
    // Each route gets its own copy of the action name, which picks its branch below.
    const QString name = action;
    office.route("CASHMANAGEMENT", "POST", QString("safe-drawers/") + action, [bo, d, name](Request &r) {
      const auto body = r.json();
      if (!body || !body->is_object()) return messageReply(400, "Invalid request body");
      if (const QString bad = badCount(body->value("denominations", Json())); !bad.isEmpty()) return countRefused(bad);
      bool ok = false;
      // The amount is parsed as text. Anything that does not parse, and zero or negative amounts,
      // are refused before any safe or drawer is looked up.
      const double amount = qs(body->value("amount", Json())).toDouble(&ok);
      if (!ok || amount <= 0) return messageReply(422, "Amount must be a positive number");
      Json *safe = findSafe(*bo, *d, qs(body->value("safe_id", Json())));
      Json *dr = findDrawer(*bo, *d, qs(body->value("drawer_id", Json())));
      const char *type = nullptr;
      Json *record = nullptr;
      if (name == "add-or-remove") {
        // Cash put into or taken out of the safe.
        if (!safe) return messageReply(404, "Safe not found");
        const bool remove = body->value("remove_mode", false);
        const double cash = safe->value("totalCashAmount", 0.0);
        // The 1e-9 margin lets the exact amount held be removed despite rounding in the stored
        // doubles.
        if (remove && amount > cash + 1e-9) return messageReply(422, "Not enough cash in the safe");
        setCash(*safe, cash + (remove ? -amount : amount));
        type = remove ? "Cash Remove" : "Cash Add";
        record = safe;
      } else if (name == "cash-transfer") {
        // From the safe into a drawer.
        if (!safe) return messageReply(404, "Safe not found");
        if (!dr) return messageReply(404, "Drawer not found");
        const double cash = safe->value("totalCashAmount", 0.0);
        if (amount > cash + 1e-9) return messageReply(422, "Not enough cash in the safe");
        setCash(*safe, cash - amount);
        setCash(*dr, dr->value("totalCashAmount", 0.0) + amount);
        type = "Cash Transfer";
        record = dr;
        // A transfer is booked twice: here under the safe and again below under the drawer, with
        // the same type and amount.
        recordTransaction(*bo, *d, qs((*safe)["id"]), type, amount, amount, *body, r);
      } else {
        // A skim takes cash out of a drawer into the store's safe.
        if (!dr) return messageReply(404, "Drawer not found");
        const double cash = dr->value("totalCashAmount", 0.0);
        if (amount > cash + 1e-9) return messageReply(422, "Not enough cash in the drawer");
        setCash(*dr, cash - amount);
        // The drawer's store safe is found by the drawer's warehouseId. With no safe for that
        // store, the skimmed cash leaves the drawer and is added nowhere.
        if (Json *storeSafe = safes(*bo, *d).contains(qs((*dr)["warehouseId"]).toStdString())
                                  ? &safes(*bo, *d)[qs((*dr)["warehouseId"]).toStdString()]
                                  : nullptr)
          setCash(*storeSafe, storeSafe->value("totalCashAmount", 0.0) + amount);
        type = "Cash Skim";
        record = dr;
      }
      // The transaction is booked under the record the branch chose, and the whole request body is
      // kept as its details.
      recordTransaction(*bo, *d, qs((*record)["id"]), type, amount, amount, *body, r);
      return jsonReply(okBody(*record, "Cash updated successfully"));
    });
  }
  office.route("CASHMANAGEMENT", "POST", "safe-drawers/*/cash-audit", [bo, d](Request &r) {
    const auto body = r.json();
    // Counts are validated before the record is looked up, so invalid counts for an unknown id
    // answer 422, not 404.
    if (!body || !body->is_object() || !body->value("data", Json()).is_array())
      return messageReply(400, "data is required");
    if (const QString bad = badCount((*body)["data"]); !bad.isEmpty()) return countRefused(bad);
    const Json *record = findSafeOrDrawer(*bo, *d, r.param(0));
    if (!record) return messageReply(404, "Safe or drawer not found");
    const double counted = linesTotal((*body)["data"]);
    const double expected = record->value("totalCashAmount", 0.0);
    // An audit only records what was counted against what was expected; the record's cash is not
    // changed. The transaction is booked under the id exactly as given in the path.
    recordTransaction(*bo, *d, r.param(0), "Cash Audit", counted, expected, *body, r);
    return jsonReply(okBody(Json{{"counted", counted}, {"expected", expected}}, "Cash audit saved"));
  });
}

} // namespace fbo
