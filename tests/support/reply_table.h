#pragma once
// Tables of back-office replies for the suites of the reply readers. A row holds the result map as the transport
// hands it over ({"body", "headers", "statusCode", "error_description"}, or null for no reply at all) and what
// the reader must make of it: the value (compared through a `describe` function of the suite) or the failure
// with its kind, status and message.
//
//   void tenant_data() {
//     reply_table::columns();
//     reply_table::okRow("tenant", reply_table::replyOf(200, body), "id|name");
//     reply_table::commonFailures("Not here");
//   }
//   void tenant() {
//     QFETCH(Json, reply);
//     reply_table::check(readTenant(reply), describeTenant);
//   }
#include "app/model/back_office_reply.h"
#include "core/json.h"

#include <QFile>
#include <QString>
#include <QtTest>

Q_DECLARE_METATYPE(BackOfficeFailure::Kind)

namespace reply_table {

using Kind = BackOfficeFailure::Kind;

// The result map of a reply with this status and body (and the transport's error text, if any).
inline Json replyOf(int status, const Json &body, const char *error = "") {
  return Json{{"body", body}, {"headers", Json::object()}, {"statusCode", status}, {"error_description", error}};
}

// The local back office's reply to a route, recorded by scripts/record-replies into
// tests/fixtures/replies/<route>.json ({"statusCode", "body"}), as the transport hands it over. A file that is
// missing or unreadable gives no reply at all (and a warning naming it), so its row fails.
inline Json recorded(const char *route) {
  const QString path = qEnvironmentVariable("POS_SOURCE_DIR") + QStringLiteral("/tests/fixtures/replies/") +
                       QString::fromLatin1(route) + QStringLiteral(".json");
  QFile file(path);
  const std::optional<Json> kept = file.open(QIODevice::ReadOnly) ? json::parse(file.readAll()) : std::nullopt;
  if (!kept || !kept->is_object() || !json::at(*kept, "statusCode").is_number_integer()) {
    qWarning("recorded reply missing or unreadable: %s", qPrintable(path));
    return Json();
  }
  return Json{{"body", json::at(*kept, "body")}, {"headers", Json::object()}, {"statusCode", json::at(*kept, "statusCode")},
              {"error_description", ""}};
}

// The columns every reader table shares.
inline void columns() {
  QTest::addColumn<Json>("reply");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<QString>("value"); // the value as `describe` writes it, when ok
  QTest::addColumn<Kind>("kind");     // the failure, when not ok
  QTest::addColumn<int>("status");    // -1: no status
  QTest::addColumn<QString>("message");
}

// Compares what the reader made of the row's reply with the row. The failure's message is read with
// "<fallback>" as the text to show when neither the back office nor the transport gave one.
template <class T, class D> void check(const Reply<T> &got, D describe) {
  QFETCH(bool, ok);
  QFETCH(QString, value);
  QFETCH(Kind, kind);
  QFETCH(int, status);
  QFETCH(QString, message);
  QCOMPARE(got.ok(), ok);
  if (ok) {
    QCOMPARE(describe(*got), value);
    return;
  }
  QCOMPARE(got.failure().kind, kind);
  QCOMPARE(got.failure().status.value_or(-1), status);
  QCOMPARE(got.failure().messageOr(QStringLiteral("<fallback>")), message);
}

inline void okRow(const char *name, const Json &reply, const QString &value) {
  QTest::newRow(name) << reply << true << value << Kind::NoReply << -1 << QString();
}
inline void failRow(const char *name, const Json &reply, Kind kind, int status, const QString &message) {
  QTest::newRow(name) << reply << false << QString() << kind << status << message;
}

// Rows every reader shares, whatever status it takes: nothing came back, and a reply without a status whose
// transport described the failure.
inline void noReplyRows() {
  failRow("no reply", Json(), Kind::NoReply, -1, "<fallback>");
  failRow("no status", Json{{"body", nullptr}, {"statusCode", nullptr}, {"error_description", "Connection closed"}},
          Kind::NoReply, -1, "Connection closed");
}

// Rows every reader that needs status 200 shares: the rows above, a refusal with the back office's message
// (`refusal`), a failure the transport described, another peer's page, a status that is not a number.
inline void commonFailures(const QString &refusal) {
  noReplyRows();
  failRow("refused with a message",
          replyOf(404, Json{{"statusCode", 404}, {"message", refusal.toStdString()}}), Kind::Refused, 404, refusal);
  failRow("transport error text", replyOf(503, Json(), "Service Unavailable"), Kind::Refused, 503,
          "Service Unavailable");
  failRow("another peer's page", replyOf(502, Json("<html>bad gateway</html>")), Kind::Refused, 502, "<fallback>");
  failRow("status not a number", Json{{"statusCode", "200"}, {"body", Json::object()}}, Kind::NoReply, -1,
          "<fallback>");
}

} // namespace reply_table
