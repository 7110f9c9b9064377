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
//
// The local back office's recorded replies are read whole: the typed value a reader makes of one is written as
// JSON (every field under its name, by replyValue overloads of the suite) and compared with the reference file
// beside the recorded reply, tests/fixtures/replies/<route>.<value>.json, so any field dropped or changed shows.
// scripts/record-replies records the replies and then runs each suite's recordedRepliesWhole with
// POS_RECORD_REPLY_VALUES set, which writes the reference files instead of comparing.
//
//   Json replyValue(const TenantInfo &t) {
//     const auto &[id, name] = t;                 // a field added to the struct fails to compile here
//     return replyFields({"id", "name"}, id, name);
//   }
//   void recordedRepliesWhole_data() {
//     reply_table::wholeColumns();
//     reply_table::wholeRow("tenant-info", "TenantInfo", [](const Json &r) { return whole(readTenant(r)); });
//   }
//   void recordedRepliesWhole() { reply_table::checkWhole(); }
#include "app/model/back_office_reply.h"
#include "app/model/kept_value.h"
#include "core/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QtTest>
#include <array>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

Q_DECLARE_METATYPE(BackOfficeFailure::Kind)

// A typed value as JSON, field by field. Overloads for the values of a suite's readers are written in the suite
// (the global namespace, so a list or an optional of them finds them).
inline Json replyValue(const Json &v) { return v; }
inline Json replyValue(const QString &v) { return v.toStdString(); }
inline Json replyValue(const QByteArray &v) { return v.toStdString(); }
inline Json replyValue(const char *v) { return v; }
inline Json replyValue(bool v) { return v; }
inline Json replyValue(int v) { return v; }
inline Json replyValue(qint64 v) { return v; }
inline Json replyValue(double v) { return v; }
inline Json replyValue(const QStringList &v) {
  Json out = Json::array();
  for (const QString &e : v) out.push_back(e.toStdString());
  return out;
}
inline Json replyValue(const KeptValue &v) { return Json(v); }
// With its milliseconds and zone; an invalid moment as null.
inline Json replyValue(const QDateTime &v) {
  return v.isValid() ? Json(v.toString(Qt::ISODateWithMs).toStdString()) : Json();
}
template <class T> Json replyValue(const std::optional<T> &v) { return v ? replyValue(*v) : Json(); }
template <class T> Json replyValue(const QList<T> &v) {
  Json out = Json::array();
  for (const T &e : v) out.push_back(replyValue(e));
  return out;
}
template <class T> Json replyValue(const std::vector<T> &v) {
  Json out = Json::array();
  for (const T &e : v) out.push_back(replyValue(e));
  return out;
}
template <class T, std::size_t N> Json replyValue(const std::array<T, N> &v) {
  Json out = Json::array();
  for (const T &e : v) out.push_back(replyValue(e));
  return out;
}
// {"name": value, ...} in the order given.
template <class... V> Json replyFields(std::initializer_list<const char *> names, const V &...values) {
  Json out = Json::object();
  auto name = names.begin();
  ((out[*name++] = replyValue(values)), ...);
  return out;
}

namespace reply_table {
// A recorded reply read whole: the reader's typed value as JSON (replyValue), or none when the reader refused the
// reply.
using WholeRead = std::function<std::optional<Json>(const Json &reply)>;
} // namespace reply_table
Q_DECLARE_METATYPE(reply_table::WholeRead)

namespace reply_table {

using Kind = BackOfficeFailure::Kind;

// The result map of a reply with this status and body (and the transport's error text, if any).
inline Json replyOf(int status, const Json &body, const char *error = "") {
  return Json{{"body", body}, {"headers", Json::object()}, {"statusCode", status}, {"error_description", error}};
}

// The folder of the recorded replies: tests/fixtures/replies, or POS_REPLIES_DIR when set (scripts/record-replies
// recording elsewhere).
inline QString repliesDir() {
  const QString other = qEnvironmentVariable("POS_REPLIES_DIR");
  return (other.isEmpty() ? qEnvironmentVariable("POS_SOURCE_DIR") + QStringLiteral("/tests/fixtures/replies") : other) +
         QLatin1Char('/');
}

// The local back office's reply to a route, recorded by scripts/record-replies into
// tests/fixtures/replies/<route>.json ({"statusCode", "body"}), as the transport hands it over. A file that is
// missing or unreadable gives no reply at all (and a warning naming it), so its row fails.
inline Json recorded(const QString &route) {
  const QString path = repliesDir() + route + QStringLiteral(".json");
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

template <class T> std::optional<Json> whole(const Reply<T> &read) {
  if (!read.ok()) return std::nullopt;
  return replyValue(*read);
}

inline void wholeColumns() {
  QTest::addColumn<QString>("route");
  QTest::addColumn<QString>("value"); // the name of the typed value: its reference is <route>.<value>.json
  QTest::addColumn<WholeRead>("read");
}
inline void wholeRow(const char *route, const char *value, WholeRead read) {
  QTest::addRow("%s.%s", route, value) << QString::fromLatin1(route) << QString::fromLatin1(value) << std::move(read);
}

// Where `got` and `reference` differ, as JSON patch operations from the reference (the first few).
inline QString wholeDifference(const Json &reference, const Json &got) {
  const Json patch = Json::diff(reference, got);
  QStringList lines;
  for (const Json &op : patch) {
    if (lines.size() == 8) {
      lines << QStringLiteral("... %1 differences in all").arg(patch.size());
      break;
    }
    const std::string path = op.value("path", std::string());
    const Json was = reference.contains(Json::json_pointer(path)) ? reference.at(Json::json_pointer(path)) : Json();
    lines << QString::fromStdString(op.value("op", std::string()) + " " + path + ": " +
                                    (op.contains("value") ? op["value"].dump() : std::string("-")) + " (reference " +
                                    was.dump() + ")");
  }
  return lines.join(QLatin1Char('\n'));
}

// Reads the row's recorded reply with its reader and compares the typed value, written whole, with its reference
// file; with POS_RECORD_REPLY_VALUES set, writes the reference file instead.
inline void checkWhole() {
  QFETCH(QString, route);
  QFETCH(QString, value);
  QFETCH(WholeRead, read);
  const Json reply = recorded(route);
  QVERIFY2(!reply.is_null(), qPrintable(QStringLiteral("no recorded reply for ") + route));
  const std::optional<Json> got = read(reply);
  QVERIFY2(got.has_value(), qPrintable(QStringLiteral("the reader refused the recorded reply ") + route));
  const QString path = repliesDir() + route + QLatin1Char('.') + value + QStringLiteral(".json");
  if (qEnvironmentVariableIsSet("POS_RECORD_REPLY_VALUES")) {
    QSaveFile out(path);
    QVERIFY2(out.open(QIODevice::WriteOnly), qPrintable(path));
    out.write(QByteArray::fromStdString(got->dump(2) + "\n"));
    QVERIFY2(out.commit(), qPrintable(path));
    qInfo("written %s", qPrintable(path));
    return;
  }
  QFile file(path);
  QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(QStringLiteral("no reference file ") + path));
  const std::optional<Json> reference = json::parse(file.readAll());
  QVERIFY2(reference.has_value(), qPrintable(QStringLiteral("the reference file is not JSON: ") + path));
  QVERIFY2(*got == *reference, qPrintable(QStringLiteral("the reader's value differs from ") + path +
                                          QStringLiteral(":\n") + wholeDifference(*reference, *got)));
}

} // namespace reply_table
