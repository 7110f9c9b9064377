// The readers of the cash management replies and of the payment terminal settings' terminal list: each
// well-formed reply gives its typed value, each malformed one
// a typed failure that carries the status and the back office's message (a well-formed status with a body of
// the wrong shape is unreadable, never a value of zeros and empty texts). The result maps are shaped as the
// transport hands them over ({"body", "headers", "statusCode", "error_description"}, or null for no reply).
#include <QtTest>
#include "core/json.h"

#include "app/model/back_office_reply.h"
#include "support/reply_table.h"
#include "app/model/cash/cash_records.h"
#include "utils/repository/cash_replies.h"
#include "utils/repository/settings_replies.h"

#include <ctime>

using namespace reply_table;

namespace {

// Flattens a drawer list into one comparable text. Absent optionals print "-", and the safe is
// shown with its open state or as "no safe".
QString describeDrawers(const DrawerList &list) {
  QStringList out;
  out << (list.safe ? list.safe->id + (list.safe->isOpen ? "(open)" : "(closed)") : QStringLiteral("no safe"));
  for (const DrawerModelData &d : list.drawers)
    out << d.id.value_or("-") + "=" + d.name.value_or("-") + "/" + d.posProfileName.value_or("-") + "/" +
               d.buttonName.value_or("-") + "/" + d.openedByDeviceId;
  return out.join(", ");
}

// Joins the fields with '|' and the amounts with '+', in the order the reader returns them, so any
// sorting the reader does shows up in the expected text.
QString describeDetails(const SafeDrawerDetails &d) {
  QStringList amounts;
  for (const ModeAmount &a : d.amounts) amounts << a.modeOfPaymentName + "=" + QString::number(a.value);
  return QStringList{d.id, d.name, d.isOpen ? "open" : "closed", d.openedByDeviceId, d.lastClosedAtFormatted,
                     amounts.join('+')}
      .join('|');
}

// " (cut)" marks a list whose reader stopped at a bad row instead of failing the whole reply.
QString describeTransactions(const SafeDrawerTransactions &t) {
  QStringList out;
  for (const TransactionData &r : t.rows)
    out << r.name + ":" + r.type + ":" + QString::number(r.amount) + ":" + QString::number(r.expectedAmount);
  return out.join(", ") + (t.complete ? "" : " (cut)");
}

QString describeBooked(const QList<BookedCashMove> &rows) {
  QStringList out;
  for (const BookedCashMove &m : rows)
    out << QStringList{m.name, m.kind, QString::number(m.cents), m.at.toUTC().toString(Qt::ISODate), m.deviceId, m.madeBy}
               .join('|');
  return out.join(", ");
}

QString describeExpected(const ExpectedAmounts &e) {
  QStringList out;
  for (const DrawerAmount &r : e.rows) out << r.modeOfPaymentId + "=" + r.amount;
  return out.join(", ") + (e.complete ? "" : " (cut)");
}

QString describeLast(const LastCashOut &l) {
  // A reply that says nothing was cashed out reads as a value with no slip, which prints as
  // "none".
  if (!l.slip) return QStringLiteral("none");
  return QStringList{l.slip->isSafe ? "safe" : "drawer", l.slip->safeDrawerName, l.slip->total,
                     QString::number(l.slip->bills.size())}
      .join('|');
}

// A fixture shared by the drawer-list rows. Its isOpen and openedByDeviceId drive the button name
// and device shown in the expected text.
const Json kDrawerTwo{{"id", "DRW-002"}, {"name", "Till 2"}, {"isOpen", true}, {"openedByDeviceId", "dev-1"},
                      {"totalSales", 3.0}, {"cashManagementEnabled", true}, {"totalAmount", 12.5}};
const Json kDrawerOne{{"id", "DRW-001"}, {"name", "Till 1"}, {"isOpen", false}, {"openedByDeviceId", nullptr}};

} // namespace

Json replyValue(const SafeRecord &r) {
  // The structured binding must name every member of the struct, so adding a member fails to
  // compile until it is listed here. The key list and the values have to stay in the same order.
  const auto &[id, name, isOpen] = r;
  return replyFields({"id", "name", "isOpen"}, id, name, isOpen);
}
Json replyValue(const DrawerModelData &d) {
  const auto &[name, posProfileName, buttonName, openedByDeviceId, openedByUserId, id, description, isOpen] = d;
  return replyFields({"name", "posProfileName", "buttonName", "openedByDeviceId", "openedByUserId", "id",
                      "description", "isOpen"},
                     name, posProfileName, buttonName, openedByDeviceId, openedByUserId, id, description, isOpen);
}
Json replyValue(const DrawerList &l) {
  const auto &[safe, drawers] = l;
  return replyFields({"safe", "drawers"}, safe, drawers);
}
Json replyValue(const ModeAmount &a) {
  const auto &[modeOfPaymentName, value] = a;
  return replyFields({"modeOfPaymentName", "value"}, modeOfPaymentName, value);
}
Json replyValue(const SafeDrawerDetails &d) {
  const auto &[id, name, isOpen, openedByDeviceId, lastClosedAtFormatted, amounts] = d;
  return replyFields({"id", "name", "isOpen", "openedByDeviceId", "lastClosedAtFormatted", "amounts"}, id, name,
                     isOpen, openedByDeviceId, lastClosedAtFormatted, amounts);
}
Json replyValue(const DrawerAmount &a) {
  const auto &[modeOfPaymentId, amount, counts] = a;
  return replyFields({"modeOfPaymentId", "amount", "counts"}, modeOfPaymentId, amount, counts);
}
Json replyValue(const ExpectedAmounts &e) {
  const auto &[rows, complete] = e;
  return replyFields({"rows", "complete"}, rows, complete);
}
Json replyValue(const PaymentTerminalRecord &t) {
  const auto &[name, terminalId, processorId, idJson, record] = t;
  return replyFields({"name", "terminalId", "processorId", "idJson", "record"}, name, terminalId, processorId, idJson,
                     record);
}

class TestCashReplies : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // Sets a zone that is neither UTC nor the store's. Any conversion that fell back to the
  // process's local zone would then show a wrong time.
  void initTestCase() {
    // Neither the back office's zone nor the store's: the terminal's own zone plays no part.
    qputenv("TZ", "Asia/Tokyo");
    // Makes the C library reread TZ after qputenv, so the new zone takes effect in this process.
    tzset();
  }

  // The back office writes times on its own clock (UTC); the transaction list, the page's last cash-out and the
  // cash-out slip show the store's (America/New_York, as receipts), a night's time on the store's day before.
  void timesShownInTheStoresZone_data() {
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("shown");
    // The store is on Eastern time: UTC-5 in winter, so 2:35 AM UTC is 9:35 PM on the store's day
    // before.
    QTest::newRow("a winter night: the store's day before") << "Dec 16, 2026 2:35 AM" << "Dec 15, 2026 9:35 PM";
    QTest::newRow("a winter morning") << "Dec 16, 2026 7:35 AM" << "Dec 16, 2026 2:35 AM";
    // In summer it is UTC-4, so 1:05 AM UTC on Jul 4 is 9:05 PM on Jul 3.
    QTest::newRow("summer time") << "Jul 4, 2026 1:05 AM" << "Jul 3, 2026 9:05 PM";
    // Summer time starts at 2 AM local, which is 7 AM UTC, so 7:30 AM UTC is already 3:30 AM local
    // summer time.
    QTest::newRow("the morning summer time starts") << "Mar 8, 2026 7:30 AM" << "Mar 8, 2026 3:30 AM";
    QTest::newRow("a new year's night") << "Jan 1, 2027 12:10 AM" << "Dec 31, 2026 7:10 PM";
    // Seconds are accepted in the sent text but dropped from the shown text.
    QTest::newRow("with seconds") << "Dec 16, 2026 7:35:59 AM" << "Dec 16, 2026 2:35 AM";
    QTest::newRow("an instant in UTC") << "2026-12-16T02:35:00.000Z" << "Dec 15, 2026 9:35 PM";
    // 04:35 at +02:00 is 02:35 UTC, so it shows as 9:35 PM the day before.
    QTest::newRow("an instant at an offset") << "2026-12-16T04:35:00+02:00" << "Dec 15, 2026 9:35 PM";
    QTest::newRow("an instant without a zone: UTC") << "2026-12-16T02:35:00" << "Dec 15, 2026 9:35 PM";
    // Text that parses as no known form passes through unchanged, and empty text stays empty.
    QTest::newRow("another form: as sent") << "yesterday" << "yesterday";
    QTest::newRow("no time") << "" << "";
  }
  void timesShownInTheStoresZone() {
    QFETCH(QString, sent);
    QFETCH(QString, shown);
    // The same sent text goes through three readers: a transaction's formatted_date, the details'
    // lastClosedAtFormatted and the slip's cashedOutDate. All three must convert it alike.
    const Json transaction{{"name", "SDT-1"}, {"safe_drawer_transaction_type", {{"name", "Cash Out"}}},
                           {"totalAmount", 12.5}, {"formatted_date", sent.toStdString()}};
    const Reply<SafeDrawerTransactions> rows = cash_replies::readTransactions(replyOf(200, Json{{"result", Json::array({transaction})}}));
    QVERIFY(rows);
    // QList::value(0) returns an empty row if none was read, so a missing row fails the comparison
    // instead of crashing.
    QCOMPARE(rows.value().rows.value(0).formattedDate, shown);

    const Reply<SafeDrawerDetails> page =
        cash_replies::readDetails(replyOf(200, Json{{"result", Json{{"id", "DRW-1"}, {"lastClosedAtFormatted", sent.toStdString()}}}}));
    QVERIFY(page);
    QCOMPARE(page.value().lastClosedAtFormatted, shown);

    const Reply<LastCashOut> slip = cash_replies::readLastCashOut(
        replyOf(200, Json{{"result", Json{{"isSafe", false}, {"cashedOutDate", sent.toStdString()}, {"safeDrawerName", "Till 2"}}}}));
    QVERIFY(slip && slip.value().slip);
    QCOMPARE(slip.value().slip->cashedOutDate, shown);
  }

  // The page's last cash-out: the instant ("lastClosedAt") where the back office sends one, else its text.
  void lastCashOutFromItsInstant() {
    // Returns "unreadable" when the reply fails, so a failed read is never mistaken for an empty
    // time.
    auto shown = [](const Json &record) {
      const Reply<SafeDrawerDetails> d = cash_replies::readDetails(replyOf(200, Json{{"result", record}}));
      return d ? d.value().lastClosedAtFormatted : QStringLiteral("unreadable");
    };
    // The instant takes precedence over the formatted text. The text alone would have given 9:35
    // PM only by its own conversion.
    QCOMPARE(shown(Json{{"id", "D"}, {"lastClosedAt", "2026-12-16T02:35:00.000Z"}, {"lastClosedAtFormatted", "Dec 16, 2026 2:35 AM"}}),
             QStringLiteral("Dec 15, 2026 9:35 PM"));
    QCOMPARE(shown(Json{{"id", "D"}, {"lastClosedAt", "2026-07-04T01:05:00.000Z"}}), QStringLiteral("Jul 3, 2026 9:05 PM"));
    // An instant that does not parse falls back to the formatted text, which is then converted to
    // the store's zone.
    QCOMPARE(shown(Json{{"id", "D"}, {"lastClosedAt", "soon"}, {"lastClosedAtFormatted", "Dec 16, 2026 2:35 AM"}}),
             QStringLiteral("Dec 15, 2026 9:35 PM"));
    // With neither an instant nor a text, the time is empty.
    QCOMPARE(shown(Json{{"id", "D"}}), QString());
  }

  // The local back office's replies, recorded, each read whole by its reader.
  void recordedRepliesWhole_data() {
    wholeColumns();
    wholeRow("safe-drawers", "DrawerList", [](const Json &r) { return whole(cash_replies::readDrawerList(r)); });
    wholeRow("safe-drawers-details", "SafeDrawerDetails", [](const Json &r) { return whole(cash_replies::readDetails(r)); });
    wholeRow("safe-drawers-expected-amounts", "ExpectedAmounts",
             [](const Json &r) { return whole(cash_replies::readExpectedAmounts(r)); });
    wholeRow("payment-hardware", "PaymentTerminalRecord",
             [](const Json &r) { return whole(settings_replies::readPaymentTerminals(r)); });
  }
  void recordedRepliesWhole() { checkWhole(); }

  void drawerList_data() {
    columns();
    // The button name comes from the open state: the open DRW-002 shows "Close", the closed
    // DRW-001 shows "Open". A null device id becomes empty text, and the profile name equals the
    // drawer name here.
    okRow("safe and drawers",
          replyOf(200, Json{{"statusCode", 200},
                            {"safe", Json{{"id", "SAFE-001"}, {"name", "Downtown Safe"}, {"totalAmount", 5000.0}}},
                            {"childDrawers", Json::array({kDrawerTwo, kDrawerOne})}}),
          "SAFE-001(closed), DRW-002=Till 2/Till 2/Close/dev-1, DRW-001=Till 1/Till 1/Open/");
    // A null safe with an empty drawer list is readable, not a failure.
    okRow("no safe named", replyOf(200, Json{{"safe", nullptr}, {"childDrawers", Json::array()}}), "no safe");
    // A 200 reply without childDrawers is unreadable. The body has no message, so the failure
    // carries the "<fallback>" message.
    failRow("no drawer list", replyOf(200, Json{{"statusCode", 200}, {"safe", nullptr}}), Kind::Unreadable, 200,
            "<fallback>");
    // One drawer with a flag of the wrong type makes the whole reply unreadable, not just that
    // drawer.
    failRow("a flag of another kind",
            replyOf(200, Json{{"childDrawers", Json::array({kDrawerOne, Json{{"id", "DRW-010"}, {"isOpen", "yes"}}})}}),
            Kind::Unreadable, 200, "<fallback>");
    // A count field must be a whole number, so 2.5 fails the reply.
    failRow("a count with a fraction",
            replyOf(200, Json{{"childDrawers", Json::array({Json{{"id", "DRW-010"}, {"totalTransactions", 2.5}}})}}),
            Kind::Unreadable, 200, "<fallback>");
    failRow("a checked key of another kind",
            replyOf(200, Json{{"childDrawers", Json::array({Json{{"id", "DRW-010"}, {"warehouseId", 7}}})}}),
            Kind::Unreadable, 200, "<fallback>");
    failRow("a drawer that is not a map", replyOf(200, Json{{"childDrawers", Json::array({"DRW-010"})}}),
            Kind::Unreadable, 200, "<fallback>");
    failRow("a safe whose id is a number",
            replyOf(200, Json{{"safe", Json{{"id", 1}}}, {"childDrawers", Json::array()}}), Kind::Unreadable, 200,
            "<fallback>");
    // Adds the rows shared by every reader, with this reader's expected message.
    commonFailures(QStringLiteral("Drawer not found"));
  }
  void drawerList() {
    QFETCH(Json, reply);
    check(cash_replies::readDrawerList(reply), describeDrawers);
  }

  void details_data() {
    columns();
    const Json amounts = Json::array({Json{{"modeOfPaymentName", "Debit"}, {"value", 0.0}},
                                      Json{{"modeOfPaymentName", "Cash"}, {"value", 250.5}},
                                      Json{{"modeOfPaymentName", "Gift Card"}, {"value", "12"}}});
    // The amounts come out sorted by mode name: Cash, Debit, Gift Card. The text "12" is read as
    // the number 12, and 0.0 prints as "0".
    okRow("a drawer with its amounts, sorted by mode",
          replyOf(200, Json{{"result", Json{{"id", "DRW-002"}, {"name", "Till 2"}, {"isOpen", true},
                                            {"openedByDeviceId", "dev-1"}}},
                            {"drawerAmounts", amounts}}),
          "DRW-002|Till 2|open|dev-1||Cash=250.5+Debit=0+Gift Card=12");
    // A missing isOpen reads as closed, a null device id as empty text, and missing amounts as
    // none.
    okRow("never cashed out, no amounts",
          replyOf(200, Json{{"result", Json{{"id", "SAFE-001"}, {"openedByDeviceId", nullptr}}}}),
          "SAFE-001||closed|||");
    // 9:00 AM UTC on Dec 1 is 4:00 AM on Eastern winter time.
    okRow("last cash-out date",
          replyOf(200, Json{{"result", Json{{"id", "DRW-1"}, {"lastClosedAtFormatted", "Dec 1, 2024 9:00 AM"}}},
                            {"drawerAmounts", Json::array()}}),
          "DRW-1||closed||Dec 1, 2024 4:00 AM|");
    // With no result record the reply is unreadable, and the failure carries the body's own
    // message "ok".
    failRow("no record", replyOf(200, Json{{"statusCode", 200}, {"message", "ok"}}), Kind::Unreadable, 200, "ok");
    // A text amount is accepted only when it reads as a number, so "12" passes but "lots" fails
    // the reply.
    failRow("an amount that is not a number",
            replyOf(200, Json{{"result", Json{{"id", "D"}}},
                              {"drawerAmounts", Json::array({Json{{"modeOfPaymentName", "Cash"}, {"value", "lots"}}})}}),
            Kind::Unreadable, 200, "<fallback>");
    failRow("an amount without a value",
            replyOf(200, Json{{"result", Json{{"id", "D"}}},
                              {"drawerAmounts", Json::array({Json{{"modeOfPaymentName", "Cash"}}})}}),
            Kind::Unreadable, 200, "<fallback>");
    failRow("amounts a map", replyOf(200, Json{{"result", Json{{"id", "D"}}}, {"drawerAmounts", Json::object()}}),
            Kind::Unreadable, 200, "<fallback>");
    failRow("open flag a text", replyOf(200, Json{{"result", Json{{"id", "D"}, {"isOpen", "true"}}}}), Kind::Unreadable,
            200, "<fallback>");
    commonFailures(QStringLiteral("Drawer not found"));
  }
  void details() {
    QFETCH(Json, reply);
    check(cash_replies::readDetails(reply), describeDetails);
  }

  void transactions_data() {
    columns();
    // Has no expectedAmount, which reads as 0.
    const Json row1{{"name", "SDT-1"}, {"safe_drawer_transaction_type", {{"name", "Cash In"}}}, {"totalAmount", 100}};
    const Json row2{{"name", "SDT-2"}, {"safe_drawer_transaction_type", {{"name", "Cash Out"}}},
                    {"totalAmount", 12.5}, {"expectedAmount", 13.0}, {"formatted_date", nullptr}};
    okRow("every row", replyOf(200, Json{{"result", Json::array({row1, row2})}}),
          "SDT-1:Cash In:100:0, SDT-2:Cash Out:12.5:13");
    okRow("empty", replyOf(200, Json{{"result", Json::array()}}), "");
    // Reading stops at the row without a name. The rows after it are dropped, even a well-formed
    // one, and the list is marked incomplete.
    okRow("a row without its number ends the list",
          replyOf(200, Json{{"result", Json::array({row1, Json{{"totalAmount", 1}}, row2})}}), "SDT-1:Cash In:100:0 (cut)");
    // When the first row lacks an amount, the list is empty but still marked cut, so it is told
    // apart from an empty reply.
    okRow("a row without an amount ends the list",
          replyOf(200, Json{{"result", Json::array({Json{{"name", "X"}, {"safe_drawer_transaction_type", {{"name", "A"}}}}})}}),
          " (cut)");
    failRow("no list", replyOf(200, Json{{"statusCode", 200}}), Kind::Unreadable, 200, "<fallback>");
    commonFailures(QStringLiteral("Drawer not found"));
  }
  void transactions() {
    QFETCH(Json, reply);
    check(cash_replies::readTransactions(reply), describeTransactions);
  }

  // The transactions as the look-up for a cash move reads them: who made each, where the back office names it
  // (the creator before the last editor, a device by either key), and a row without a kind, an amount or a time
  // left out.
  void bookedMoves_data() {
    columns();
    // The amount comes as text: "40.00" reads as 4000 cents.
    const Json base{{"name", "SDT-1"}, {"safe_drawer_transaction_type", {{"name", "Cash Add"}}}, {"totalAmount", "40.00"},
                    {"creation", "2026-12-16T02:35:00.000Z"}};
    const auto with = [&base](const Json &more) {
      Json row = base;
      for (auto it = more.begin(); it != more.end(); ++it) row[it.key()] = it.value();
      return replyOf(200, Json{{"result", Json::array({row})}});
    };
    // Expected text shared by every row: name, kind, cents and UTC time. The device id and the
    // maker follow it.
    const QString at = "SDT-1|Cash Add|4000|2026-12-16T02:35:00Z|";
    okRow("no device or user named", with(Json::object()), at + "|");
    okRow("device and owner", with(Json{{"deviceId", "dev-1"}, {"owner", "cashier"}}), at + "dev-1|cashier");
    okRow("the creator before the last editor", with(Json{{"owner", "cashier"}, {"modified_by", "Administrator"}}),
          at + "|cashier");
    okRow("the last editor when no creator is named", with(Json{{"owner", nullptr}, {"modified_by", "supervisor"}}),
          at + "|supervisor");
    // A numeric device id under the other key reads as its digits.
    okRow("the other device key", with(Json{{"device_id", 42}}), at + "42|");
    // The text "null" and blank text both count as no name.
    okRow("blank and null name nobody", with(Json{{"deviceId", "null"}, {"owner", " "}, {"modified_by", "null"}}), at + "|");
    okRow("a name of another kind names nobody", with(Json{{"deviceId", Json::object()}, {"owner", true}}), at + "|");
    // Without creation, the formatted date is read as a UTC instant: 2:35 AM gives 02:35Z.
    okRow("the display time when no instant", with(Json{{"creation", nullptr}, {"formatted_date", "Dec 16, 2026 2:35 AM"}}),
          at + "|");
    // A row with no instant and no display time is dropped, leaving an empty list rather than a
    // failure.
    okRow("a row without a time is left out", with(Json{{"creation", nullptr}}), "");
    failRow("no list", replyOf(200, Json{{"statusCode", 200}}), Kind::Unreadable, 200, "<fallback>");
    commonFailures(QStringLiteral("Safe or drawer not found"));
  }
  void bookedMoves() {
    QFETCH(Json, reply);
    check(cash_replies::readBookedMoves(reply), describeBooked);
  }

  void expectedAmounts_data() {
    columns();
    // Numbers and numeric text are kept as they read: 250, 250.5 and "12".
    okRow("texts and numbers as sent",
          replyOf(200, Json{{"result", Json::array({Json{{"modeOfPaymentId", "MOP-CASH"}, {"value", 250}},
                                                    Json{{"modeOfPaymentId", "MOP-DEBIT"}, {"value", 250.5}},
                                                    Json{{"modeOfPaymentId", "MOP-GIFT"}, {"value", "12"}}})}}),
          "MOP-CASH=250, MOP-DEBIT=250.5, MOP-GIFT=12");
    // A row without a value ends the list, and the list is marked cut.
    okRow("a row without a value ends the list",
          replyOf(200, Json{{"result", Json::array({Json{{"modeOfPaymentId", "MOP-CASH"}, {"value", 1}},
                                                    Json{{"modeOfPaymentId", "MOP-DEBIT"}}})}}),
          "MOP-CASH=1 (cut)");
    failRow("no list", replyOf(200, Json{{"result", "none"}}), Kind::Unreadable, 200, "<fallback>");
    commonFailures(QStringLiteral("Drawer not found"));
  }
  void expectedAmounts() {
    QFETCH(Json, reply);
    check(cash_replies::readExpectedAmounts(reply), describeExpected);
  }

  void lastCashOut_data() {
    columns();
    // Reads a drawer slip whose total 70.35 prints as "70.35", with its one bill row.
    okRow("a cash-out",
          replyOf(200, Json{{"result", Json{{"isSafe", false}, {"safeDrawerName", "Till 2"}, {"safeDrawerTotal", 70.35},
                                            {"billValues", Json::array({Json{{"amount", 20}, {"qty", 3}, {"total", 60}}})}}}}),
          "drawer|Till 2|70.35|1");
    // A null result means the drawer was never cashed out. It is a readable value, not a failure.
    okRow("never cashed out", replyOf(200, Json{{"statusCode", 200}, {"result", nullptr}, {"message", "No cash-out"}}),
          "none");
    failRow("body not a map", replyOf(200, Json("done")), Kind::Unreadable, 200, "<fallback>");
    failRow("result a list", replyOf(200, Json{{"result", Json::array()}}), Kind::Unreadable, 200, "<fallback>");
    // A 400 status is Refused, and it carries the transport's error description as its message.
    failRow("refused", replyOf(400, Json(), "Something Went Wrong"), Kind::Refused, 400, "Something Went Wrong");
    commonFailures(QStringLiteral("Drawer not found"));
  }
  void lastCashOut() {
    QFETCH(Json, reply);
    check(cash_replies::readLastCashOut(reply), describeLast);
  }

  void cashRequest_data() {
    columns();
    // Status 200 or 201 means done whatever the body holds. Another 2xx status, such as 202, is
    // unreadable and keeps the body's message.
    okRow("done", replyOf(200, Json{{"statusCode", 200}, {"message", "Drawer opened"}}), "done");
    okRow("done whatever the body", replyOf(200, Json("")), "done");
    okRow("201 is done", replyOf(201, Json{{"message", "Cash updated"}}), "done");
    failRow("another success status is not done", replyOf(202, Json{{"message", "queued"}}), Kind::Unreadable, 202,
            "queued");
    // 409 is refused, with the back office's message.
    failRow("count refused", replyOf(409, Json{{"message", "Drawer is already open"}}), Kind::Refused, 409,
            "Drawer is already open");
    commonFailures(QStringLiteral("Drawer not found"));
  }
  void cashRequest() {
    QFETCH(Json, reply);
    check(cash_replies::readCashRequest(reply), [](const Accepted &) { return QStringLiteral("done"); });
  }

  void paymentTerminals_data() {
    columns();
    const Json one{{"id", "PT-001"}, {"name", "Counter 1"}, {"terminalId", "TID-1"}, {"processorId", 77}, {"port", "9100"}};
    // The id is kept as JSON text, so the quoted "PT-001" stays quoted and a missing id becomes
    // null. The record keeps the whole object as compact JSON, including the unread port key. The
    // number 77 reads as "77", and absent fields print "-".
    okRow("terminals with their record kept as sent",
          replyOf(200, Json{{"result", Json::array({one, Json{{"name", "Bare"}}})}}),
          "\"PT-001\" Counter 1 TID-1 77 {\"id\":\"PT-001\",\"name\":\"Counter 1\",\"terminalId\":\"TID-1\","
          "\"processorId\":77,\"port\":\"9100\"}, null Bare - - {\"name\":\"Bare\"}");
    okRow("none", replyOf(200, Json{{"result", Json::array()}}), "");
    failRow("no list", replyOf(200, Json{{"statusCode", 200}}), Kind::Unreadable, 200, "<fallback>");
    // One entry that is not a map makes the whole list unreadable.
    failRow("a terminal that is not a map", replyOf(200, Json{{"result", Json::array({"PT-1"})}}), Kind::Unreadable,
            200, "<fallback>");
    commonFailures(QStringLiteral("Drawer not found"));
  }
  void paymentTerminals() {
    QFETCH(Json, reply);
    check(settings_replies::readPaymentTerminals(reply), [](const QList<PaymentTerminalRecord> &list) {
      QStringList out;
      for (const PaymentTerminalRecord &t : list)
        out << QStringList{QString::fromUtf8(t.idJson), t.name.value_or("-"), t.terminalId.value_or("-"),
                           t.processorId.value_or("-"), QString::fromUtf8(t.record)}
                   .join(' ');
      return out.join(", ");
    });
  }
};

QTEST_GUILESS_MAIN(TestCashReplies)
#include "test_cash_replies.moc"
