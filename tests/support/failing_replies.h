#pragma once
// Replies of a back office that fails, for the tables of the pages that report a failed call: each row is the
// route's override and the cause the terminal names for it (repo::failureCause). A suite adds the rows every
// such page shares, then its own.
//
//   void failed_data() {
//     QTest::addColumn<RouteOverride>("failing");
//     QTest::addColumn<QString>("cause");
//     failing_replies::commonRows(Json{{"statusCode", 200}, {"data", Json::object()}});
//   }
#include "core/json.h"
#include "support/local_back_office.h"

#include <QString>
#include <QtTest>

Q_DECLARE_METATYPE(RouteOverride)

namespace failing_replies {

// A reply with this status and JSON body, labelled as a back office labels its JSON.
inline RouteOverride status(int status, const Json &body) {
  RouteOverride o;
  o.status = status;
  o.json = body;
  o.contentType = "application/json";
  return o;
}
// A reply with this status and raw body.
inline RouteOverride raw(int status, const QByteArray &body, const QByteArray &contentType = "application/json") {
  RouteOverride o;
  o.status = status;
  o.raw = body;
  o.contentType = contentType;
  return o;
}
// `body` padded to `bytes` (well over every small reply's cap).
inline RouteOverride padded(const Json &body, qint64 bytes = 30ll * 1024 * 1024) {
  RouteOverride o = status(200, body);
  o.padTo = bytes;
  return o;
}
// The connection closed without a reply, for every request.
inline RouteOverride dropped() {
  RouteOverride o;
  o.drop = true;
  return o;
}

// The rows every page shares: a 500 with the back office's message, a 429, a malformed 200, a 200 of null, a
// reply of 30 MB (`shape` padded) and no answer at all.
inline void commonRows(const Json &shape) {
  QTest::newRow("500") << status(500, Json{{"message", "down"}})
                       << QStringLiteral("The back office failed to answer (status 500). It said: \"down\".");
  QTest::newRow("429") << status(429, Json::object())
                       << QStringLiteral("The back office is too busy to answer (status 429): try again shortly.");
  QTest::newRow("malformed") << raw(200, "{\"data\": {") << QStringLiteral("The back office's reply could not be read.");
  QTest::newRow("null") << status(200, Json()) << QStringLiteral("The back office's reply could not be read.");
  QTest::newRow("30 MB") << padded(shape) << QStringLiteral("The back office sent a reply too large to read.");
  QTest::newRow("no answer") << dropped() << QStringLiteral("The back office did not answer.");
}

} // namespace failing_replies
