// Replies without limits from a server holding the trusted certificate: an endless body and a one-byte drip are
// aborted at the reply's size cap or its deadline, the memory they take stays bounded, and a call given a group
// can be stopped from outside.
#include <QtTest>
#include "core/json.h"
#include <QCoroTask>

#include "utils/network_http/network_http.h"
#include "utils/repository/repository_frame.h"
#include "support/local_back_office.h"
#include "support/network_probe.h"
#include "support/wait_task.h"
#include "support/process_guard.h"

#include <QFile>
#include <QTimer>

namespace {

using namespace std::chrono_literals;

constexpr qint64 kMiB = 1024 * 1024;

// The process's peak resident memory in bytes (Linux).
qint64 peakMemory() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
  return 0;
}

} // namespace

class TestFaultReplies : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends
  LocalBackOffice m_office;

  QString tenantUrl() const { return m_office.baseUrl("TENANT") + "tenant-info"; }

  // The last stream the back office served: {"path", "bytes", "endedBy"}.
  Json lastStream() {
    const Json streams = json::at(m_office.state(), "streams");
    return streams.is_array() && !streams.empty() ? streams.back() : Json();
  }
  // Waits until the back office has noticed how its stream ended.
  Json streamEnded(int before) {
    Json streams;
    (void)QTest::qWaitFor([&] {
      streams = json::at(m_office.state(), "streams");
      return streams.is_array() && int(streams.size()) > before;
    }, 30000);
    return streams.is_array() && int(streams.size()) > before ? streams.back() : Json();
  }
  int streamCount() {
    const Json streams = json::at(m_office.state(), "streams");
    return streams.is_array() ? int(streams.size()) : 0;
  }

private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(m_office.start(), qPrintable(m_office.errorString()));
    m_office.applyEnvironment();
    NetworkHttp::setProbe(probeAnswering(NetworkHttp::ProbeResult::Reachable));
  }
  void init() {
    m_office.clearOverrides();
    NetworkHttp::setReplyLimits(NetworkHttp::defaultReplyLimits());
    NetworkHttp::resetTimeouts();
  }
  void cleanupTestCase() {
    m_guard.reset();
  }

  // An endless body stops at the size cap of its call: small calls and large ones (a catalogue page) alike.
  void endlessBodyStopsAtTheCap_data() {
    QTest::addColumn<bool>("large");
    QTest::newRow("small call") << false;
    QTest::newRow("catalogue page") << true;
  }
  void endlessBodyStopsAtTheCap() {
    QFETCH(bool, large);
    NetworkHttp::setReplyLimits({2 * kMiB, 8 * kMiB, 60s, 60s});
    RouteOverride endless;
    endless.stream = "endless";
    endless.streamLimitMs = 60000;
    m_office.setOverride("TENANT", "GET", "tenant-info", endless);
    const int before = streamCount();
    const qint64 peakBefore = peakMemory();

    GetOptions o;
    o.header.size = large ? ReplySize::Large : ReplySize::Small;
    o.processIndicator1 = false;
    const Json result = waitOrThrow(NetworkHttp::getHttpMethod(tenantUrl(), o));
    QVERIFY(json::at(result, "statusCode").is_null());
    QVERIFY(json::at(result, "body").is_null());
    QCOMPARE(json::str(result, "error_description"), QStringLiteral("The back office sent a reply too large to read"));

    // The client ended the stream (not the back office's own limit) after about the cap.
    const Json stream = streamEnded(before);
    QCOMPARE(json::str(stream, "endedBy"), QStringLiteral("client"));
    const qint64 cap = large ? 8 * kMiB : 2 * kMiB;
    QVERIFY2(json::integer(stream, "bytes") >= cap, qPrintable(QString::number(json::integer(stream, "bytes"))));
    // Bounded memory: what the reply took is in the order of the cap, not of what the server could send.
    QVERIFY2(peakMemory() - peakBefore < 200 * kMiB, qPrintable(QString::number(peakMemory() - peakBefore)));
  }

  // A declared length over the cap is refused before the body is read.
  void declaredLengthOverTheCap() {
    NetworkHttp::setReplyLimits({1 * kMiB, 8 * kMiB, 60s, 60s});
    RouteOverride big;
    big.json = Json{{"statusCode", 200}, {"result", {{"id", "TEN-0001"}}}};
    big.padTo = 3 * kMiB;
    m_office.setOverride("TENANT", "GET", "tenant-info", big);
    const Json result = waitOrThrow(NetworkHttp::getHttpMethod(tenantUrl(), {}));
    QVERIFY(json::at(result, "statusCode").is_null());
    QCOMPARE(json::str(result, "error_description"), QStringLiteral("The back office sent a reply too large to read"));

    // The same reply under the cap is taken.
    NetworkHttp::setReplyLimits({4 * kMiB, 8 * kMiB, 60s, 60s});
    const Json taken = waitOrThrow(NetworkHttp::getHttpMethod(tenantUrl(), {}));
    QCOMPARE(json::integer(taken, "statusCode"), 200);
    QCOMPARE(json::str(json::at(json::at(taken, "body"), "result"), "id"), QStringLiteral("TEN-0001"));
  }

  // A byte now and then keeps the idle timer from firing: the deadline ends the call, for GET and POST.
  void dripStopsAtTheDeadline_data() {
    QTest::addColumn<QByteArray>("verb");
    QTest::newRow("GET") << QByteArray("GET");
    QTest::newRow("POST") << QByteArray("POST");
  }
  void dripStopsAtTheDeadline() {
    QFETCH(QByteArray, verb);
    NetworkHttp::setReplyLimits({8 * kMiB, 8 * kMiB, 1500ms, 1500ms});
    RouteOverride drip;
    drip.stream = "drip";
    drip.dripMs = 100;
    drip.padTo = 100000;
    drip.streamLimitMs = 20000;
    m_office.setOverride("AUTH", "", "auth/login", drip);
    const int before = streamCount();
    const QString url = m_office.baseUrl("AUTH") + "auth/login";

    Json result;
    if (verb == "GET") {
      result = waitOrThrow(NetworkHttp::getHttpMethod(url, {}));
    } else {
      result = waitOrThrow(NetworkHttp::postHttpMethod(nullptr, Json{{"username", "demo"}}, url, RequestOptions{}));
    }
    QVERIFY(json::at(result, "statusCode").is_null());
    QCOMPARE(json::str(result, "error_description"), QStringLiteral("Receive timeout in connection with API server"));
    const Json stream = streamEnded(before);
    QCOMPARE(json::str(stream, "endedBy"), QStringLiteral("client"));
    QVERIFY(json::integer(stream, "bytes") < 100000);
  }

  // Requests of a group are stopped together; others are not touched.
  void abortGroupStopsItsRequests() {
    RouteOverride drip;
    drip.stream = "drip";
    drip.dripMs = 100;
    drip.streamLimitMs = 20000;
    m_office.setOverride("TENANT", "GET", "tenant-info", drip);

    GetOptions grouped;
    grouped.header.group = QStringLiteral("pages");
    bool otherDone = false;
    Json other;
    auto otherTask = [&]() -> QCoro::Task<void> {
      other = co_await NetworkHttp::getHttpMethod(m_office.baseUrl("SETTING") + "devices/connect-device/connected-device-1", {});
      otherDone = true;
    };
    const auto tenantCalls = [this] { return LocalBackOffice::countRequests(m_office.journal("TENANT"), "GET", "/api/tenant-info"); };
    const int before = tenantCalls();
    auto started = otherTask();
    QCoro::Task<Json> groupedCall = NetworkHttp::getHttpMethod(tenantUrl(), grouped);
    // The group is stopped while its reply is on its way: the back office has the request and drips its reply.
    QTRY_VERIFY_WITH_TIMEOUT(tenantCalls() == before + 1, 10000);
    NetworkHttp::abortGroup(QStringLiteral("pages"));
    const Json result = waitOrThrow(std::move(groupedCall));
    QVERIFY(json::at(result, "statusCode").is_null());
    QCOMPARE(json::str(result, "error_description"), QStringLiteral("Request to API server was cancelled"));
    QTRY_VERIFY(otherDone);
    QCOMPARE(json::integer(other, "statusCode"), 200);
  }
};

QTEST_GUILESS_MAIN(TestFaultReplies)
#include "test_fault_replies.moc"
