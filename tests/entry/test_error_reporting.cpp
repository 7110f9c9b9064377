#include <QtTest>
#include <QCoroTask>
#include <QTemporaryDir>

#include "collector.h"
#include "core/clock.h"
#include "core/json.h"
#include "core/task.h"
#include "utils/error_reporting/dsn.h"
#include "utils/error_reporting/error_reporter.h"
#include "utils/error_reporting/scrubber.h"
#include "support/scoped_clock.h"
#include "support/process_guard.h"

namespace {

// A port on 127.0.0.1 where nothing listens: connections are refused at once.
quint16 closedPort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  const quint16 p = s.serverPort();
  s.close();
  return p;
}

struct Envelope {
  Json header, item, event;
};

Envelope splitEnvelope(const QByteArray &body) {
  const QList<QByteArray> lines = body.split('\n');
  Envelope e;
  e.header = json::parse(lines.value(0)).value_or(Json());
  e.item = json::parse(lines.value(1)).value_or(Json());
  e.event = json::parse(lines.value(2)).value_or(Json());
  return e;
}

ErrorReporter::Options options(const QString &dsn, const QString &dir, int maxQueued = 50) {
  ErrorReporter::Options o;
  o.dsn = dsn;
  o.queueDir = dir;
  o.maxQueued = maxQueued;
  o.environment = QStringLiteral("prod");
  return o;
}

} // namespace

class TestErrorReporting : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void cleanup() { ProcessGuard::reset(); }

  void dsn_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("url");
    QTest::newRow("https") << "https://abc123@errors.example.invalid/42" << true
                           << "https://errors.example.invalid/api/42/envelope/";
    QTest::newRow("port") << "https://abc123@127.0.0.1:8443/7" << true << "https://127.0.0.1:8443/api/7/envelope/";
    QTest::newRow("path prefix") << "https://abc@h.example.invalid/base/9" << true
                                 << "https://h.example.invalid/base/api/9/envelope/";
    QTest::newRow("secret part ignored") << "https://abc:def@h.example.invalid/9" << true
                                         << "https://h.example.invalid/api/9/envelope/";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("blank") << "   " << false << "";
    QTest::newRow("no key") << "https://h.example.invalid/42" << false << "";
    QTest::newRow("no project") << "https://abc@h.example.invalid/" << false << "";
    QTest::newRow("ftp") << "ftp://abc@h.example.invalid/42" << false << "";
    QTest::newRow("not a url") << "not a dsn" << false << "";
    QTest::newRow("query allowed") << "https://abc@h.example.invalid/42?timeout=5" << true
                                   << "https://h.example.invalid/api/42/envelope/";
    QTest::newRow("trailing slash") << "https://abc@h.example.invalid/42/" << true
                                    << "https://h.example.invalid/api/42/envelope/";
    QTest::newRow("project not a number") << "https://abc@h.example.invalid/proj-42" << false << "";
    QTest::newRow("prefix, project not a number") << "https://abc@h.example.invalid/42/abc" << false << "";
    QTest::newRow("no host") << "https://abc@/42" << false << "";
  }
  void dsn() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, url);
    const auto d = ErrorReportingDsn::parse(text);
    QCOMPARE(d.has_value(), valid);
    if (valid) QCOMPARE(d->envelopeUrl().toString(), url);
  }

  void scrubText_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("bearer") << "auth failed for Bearer eyJhbGciOi.abc-def_1" << "auth failed for Bearer [Filtered]";
    QTest::newRow("password=") << "login password=hunter2 user=jo" << "login password=[Filtered] user=jo";
    QTest::newRow("passcode json text") << "{\"passcode\":\"1234\",\"name\":\"a\"}"
                                        << "{\"passcode\":[Filtered],\"name\":\"a\"}";
    QTest::newRow("cookie header text") << "Cookie: sid=abc; other=def" << "Cookie: [Filtered]";
    QTest::newRow("card digits") << "card 4111111111111111 declined" << "card [Filtered] declined";
    QTest::newRow("card grouped") << "card 4111 1111 1111 1111 declined" << "card [Filtered] declined";
    QTest::newRow("short numbers stay") << "invoice 123456 total 12.50" << "invoice 123456 total 12.50";
    QTest::newRow("hex id stays") << "event 6fe356b90c8547838379205e93f45a62" << "event 6fe356b90c8547838379205e93f45a62";
    QTest::newRow("card at sentence end") << "declined 4111111111111111." << "declined [Filtered].";
    QTest::newRow("card after colon") << "pan:4111111111111111" << "pan:[Filtered]";
    QTest::newRow("long decimal stays") << "amount 0.1234567890123456" << "amount 0.1234567890123456";
  }
  void scrubText() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(error_scrub::scrubText(in), out);
  }

  void scrubJson() {
    const Json in = {{"request", {{"headers", {{"Authorization", "Bearer x"}, {"Cookie", "a=b"}, {"Accept", "json"}}}}},
                     {"extra", {{"user_password", "p"}, {"token", "t"}, {"pin", "9999"}, {"count", 3}}},
                     {"list", {"Bearer abc", "ok"}}};
    const Json out = error_scrub::scrub(in);
    QCOMPARE(out["request"]["headers"]["Authorization"], Json("[Filtered]"));
    QCOMPARE(out["request"]["headers"]["Cookie"], Json("[Filtered]"));
    QCOMPARE(out["request"]["headers"]["Accept"], Json("json"));
    QCOMPARE(out["extra"]["user_password"], Json("[Filtered]"));
    QCOMPARE(out["extra"]["token"], Json("[Filtered]"));
    QCOMPARE(out["extra"]["pin"], Json("[Filtered]"));
    QCOMPARE(out["extra"]["count"], Json(3));
    QCOMPARE(out["list"][0], Json("Bearer [Filtered]"));
  }

  void sendsScrubbedEnvelope() {
    Collector c;
    QVERIFY(c.listen());
    QTemporaryDir dir;
    ErrorReporter r;
    QCoro::waitFor(r.start(options(QStringLiteral("http://pubkey1@127.0.0.1:%1/42").arg(c.port()), dir.path())));
    QVERIFY(r.isEnabled());
    const QString id = r.captureException(QStringLiteral("sign-in failed: Bearer secret.token.value card 4111111111111111"),
                                          QStringLiteral("inner()\nouter()"));
    QTRY_COMPARE(c.requests.size(), 1);
    const CollectedRequest &req = c.requests.first();
    QCOMPARE(req.method, QByteArray("POST"));
    QCOMPARE(req.path, QByteArray("/api/42/envelope/"));
    QCOMPARE(req.headers.value("x-sentry-auth"),
             QByteArray("Sentry sentry_version=7, sentry_key=pubkey1, sentry_client=") + ErrorReporter::clientName().toUtf8());
    QCOMPARE(req.headers.value("content-type"), QByteArray("application/x-sentry-envelope"));
    QVERIFY(!req.body.contains("secret.token.value"));
    QVERIFY(!req.body.contains("4111111111111111"));

    const Envelope e = splitEnvelope(req.body);
    QCOMPARE(json::str(e.header, "event_id"), id);
    QCOMPARE(json::str(e.item, "type"), QStringLiteral("event"));
    QCOMPARE(json::integer(e.item, "length"), qint64(json::dump(e.event).size()));
    QCOMPARE(json::str(e.event, "event_id"), id);
    QCOMPARE(json::str(e.event, "level"), QStringLiteral("error"));
    const Json &ex = e.event["exception"]["values"][0];
    QCOMPARE(json::str(ex, "value"), QStringLiteral("sign-in failed: Bearer [Filtered] card [Filtered]"));
    // Outermost frame first.
    QCOMPARE(json::str(ex["stacktrace"]["frames"][0], "function"), QStringLiteral("outer()"));
    QTRY_COMPARE(r.queuedCount(), 0);
  }

  void messageEvent() {
    Collector c;
    QVERIFY(c.listen());
    QTemporaryDir dir;
    ErrorReporter r;
    QCoro::waitFor(r.start(options(QStringLiteral("http://k@127.0.0.1:%1/5").arg(c.port()), dir.path())));
    r.captureMessage(QStringLiteral("drawer watch stopped"), QStringLiteral("warning"));
    QTRY_COMPARE(c.requests.size(), 1);
    const Envelope e = splitEnvelope(c.requests.first().body);
    QCOMPARE(json::str(e.event["message"], "formatted"), QStringLiteral("drawer watch stopped"));
    QCOMPARE(json::str(e.event, "level"), QStringLiteral("warning"));
  }

  void honoursRetryAfter_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("seconds");
    QTest::newRow("429 retry-after") << 429 << QByteArray("Retry-After") << QByteArray("120") << 120;
    QTest::newRow("429 without header") << 429 << QByteArray("X-Other") << QByteArray("1") << 60;
    QTest::newRow("429 rate-limits header") << 429 << QByteArray("X-Sentry-Rate-Limits")
                                            << QByteArray("300:error;transaction:key") << 300;
    QTest::newRow("200 with rate-limits") << 200 << QByteArray("X-Sentry-Rate-Limits") << QByteArray("90::organization")
                                          << 90;
  }
  void honoursRetryAfter() {
    QFETCH(int, status);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, value);
    QFETCH(int, seconds);
    ScopedClock clock(QDateTime(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC));
    Collector c;
    QVERIFY(c.listen());
    c.script.append(ScriptedReply{status, {{header, value}}, "{}"});
    QTemporaryDir dir;
    ErrorReporter r;
    QCoro::waitFor(r.start(options(QStringLiteral("http://k@127.0.0.1:%1/1").arg(c.port()), dir.path())));
    r.captureMessage(QStringLiteral("first"));
    QTRY_COMPARE(c.requests.size(), 1);
    QTRY_VERIFY(r.rateLimitedUntil().isValid());
    QCOMPARE(r.rateLimitedUntil(), clock.now().addSecs(seconds));
    QCoro::waitFor(r.flush());
    const int queuedAfterFirst = status == 429 ? 1 : 0;
    QCOMPARE(r.queuedCount(), queuedAfterFirst);

    // While paused nothing is sent; the report waits on disk.
    r.captureMessage(QStringLiteral("second"));
    QCoro::waitFor(r.flush());
    QCOMPARE(c.requests.size(), 1);
    QCOMPARE(r.queuedCount(), queuedAfterFirst + 1);

    clock.advanceMs(qint64(seconds) * 1000 - 1000);
    QCoro::waitFor(r.flush());
    QCOMPARE(c.requests.size(), 1);

    clock.advanceMs(2000);
    QCoro::waitFor(r.flush());
    QTRY_COMPARE(r.queuedCount(), 0);
    QCOMPARE(c.requests.size(), 1 + queuedAfterFirst + 1);
    // The oldest report goes first.
    const QByteArray last = c.requests.last().body;
    QVERIFY(last.contains("second"));
  }

  void queuePersistsAndIsResentAtNextStart() {
    QTemporaryDir dir;
    {
      ErrorReporter offline;
      QCoro::waitFor(offline.start(options(QStringLiteral("http://k@127.0.0.1:%1/3").arg(closedPort()), dir.path())));
      offline.captureException(QStringLiteral("store cannot be opened"));
      QCoro::waitFor(offline.flush());
      QCOMPARE(offline.queuedCount(), 1);
    }
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QCOMPARE(QFileInfo(dir.filePath(files.first())).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());

    Collector c;
    QVERIFY(c.listen());
    ErrorReporter next;
    QCoro::waitFor(next.start(options(QStringLiteral("http://k@127.0.0.1:%1/3").arg(c.port()), dir.path())));
    QTRY_COMPARE(c.requests.size(), 1);
    QVERIFY(c.requests.first().body.contains("store cannot be opened"));
    QTRY_COMPARE(next.queuedCount(), 0);
  }

  // A report that waited in the queue for an hour is stamped with the time it is sent, not captured.
  void sentAtIsTheSendTime() {
    ScopedClock clock(QDateTime(QDate(2026, 5, 4), QTime(9, 0), Qt::UTC));
    QTemporaryDir dir;
    {
      ErrorReporter offline;
      QCoro::waitFor(offline.start(options(QStringLiteral("http://k@127.0.0.1:%1/3").arg(closedPort()), dir.path())));
      offline.captureMessage(QStringLiteral("queued while offline"), QStringLiteral("fatal"));
      QCoro::waitFor(offline.flush());
      QCOMPARE(offline.queuedCount(), 1);
    }
    clock.advanceMs(3600 * 1000);
    Collector c;
    QVERIFY(c.listen());
    ErrorReporter next;
    QCoro::waitFor(next.start(options(QStringLiteral("http://k@127.0.0.1:%1/3").arg(c.port()), dir.path())));
    QTRY_COMPARE(c.requests.size(), 1);
    const Envelope e = splitEnvelope(c.requests.first().body);
    QCOMPARE(QString::fromStdString(e.header.value("sent_at", std::string())), QStringLiteral("2026-05-04T10:00:00.000Z"));
    QVERIFY(e.event.is_object());
    QVERIFY(c.requests.first().body.contains("queued while offline"));
  }

  void queueIsBoundedOldestDropped() {
    QTemporaryDir dir;
    ErrorReporter r;
    QCoro::waitFor(r.start(options(QStringLiteral("http://k@127.0.0.1:%1/3").arg(closedPort()), dir.path(), 3)));
    for (int i = 1; i <= 5; ++i) {
      r.captureMessage(QStringLiteral("report-%1").arg(i));
      QCoro::waitFor(r.flush());
    }
    QCOMPARE(r.queuedCount(), 3);
    QByteArray all;
    for (const QString &f : QDir(dir.path()).entryList(QDir::Files)) {
      QFile in(dir.filePath(f));
      QVERIFY(in.open(QIODevice::ReadOnly));
      all += in.readAll();
    }
    QVERIFY(!all.contains("report-1"));
    QVERIFY(!all.contains("report-2"));
    QVERIFY(all.contains("report-3") && all.contains("report-5"));
  }

  void rejectedReportIsDropped() {
    Collector c;
    QVERIFY(c.listen());
    c.script.append(ScriptedReply{400, {}, "{\"detail\":\"bad envelope\"}"});
    QTemporaryDir dir;
    ErrorReporter r;
    QCoro::waitFor(r.start(options(QStringLiteral("http://k@127.0.0.1:%1/3").arg(c.port()), dir.path())));
    r.captureMessage(QStringLiteral("x"));
    QTRY_COMPARE(c.requests.size(), 1);
    QTRY_COMPARE(r.queuedCount(), 0);
  }

  void serverErrorKeepsReport() {
    Collector c;
    QVERIFY(c.listen());
    c.script.append(ScriptedReply{503, {}, "{}"});
    QTemporaryDir dir;
    ErrorReporter r;
    QCoro::waitFor(r.start(options(QStringLiteral("http://k@127.0.0.1:%1/3").arg(c.port()), dir.path())));
    r.captureMessage(QStringLiteral("x"));
    QTRY_COMPARE(c.requests.size(), 1);
    QTRY_VERIFY(!r.isSending());
    QCOMPARE(r.queuedCount(), 1);
    // Sent at the next attempt.
    QCoro::waitFor(r.flush());
    QCOMPARE(c.requests.size(), 2);
    QCOMPARE(r.queuedCount(), 0);
  }

  // The terminal closes while a report is on its way to a collector that does not answer: the upload is
  // cancelled (its task ends, nothing is left waiting), and the report stays queued for the next start.
  void closingWhileSendingKeepsTheReport() {
    QTcpServer silent; // accepts the connection and never answers
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir dir;
    {
      ErrorReporter r;
      QCoro::waitFor(r.start(options(QStringLiteral("http://k@127.0.0.1:%1/3").arg(silent.serverPort()), dir.path())));
      r.captureMessage(QStringLiteral("sent while closing"));
      QTRY_VERIFY(silent.hasPendingConnections());
      QVERIFY(r.isSending());
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);

    Collector c;
    QVERIFY(c.listen());
    ErrorReporter next;
    QCoro::waitFor(next.start(options(QStringLiteral("http://k@127.0.0.1:%1/3").arg(c.port()), dir.path())));
    QTRY_COMPARE(c.requests.size(), 1);
    QVERIFY(c.requests.first().body.contains("sent while closing"));
    QTRY_COMPARE(next.queuedCount(), 0);
  }

  void capturedBeforeStartIsSentAfter() {
    Collector c;
    QVERIFY(c.listen());
    QTemporaryDir dir;
    ErrorReporter r;
    r.captureException(QStringLiteral("early failure"));
    QCOMPARE(r.queuedCount(), 1);
    QCoro::waitFor(r.start(options(QStringLiteral("http://k@127.0.0.1:%1/3").arg(c.port()), dir.path())));
    QTRY_COMPARE(c.requests.size(), 1);
    QVERIFY(c.requests.first().body.contains("early failure"));
  }

  void malformedOrEmptyDsnDisables_data() {
    QTest::addColumn<QString>("dsn");
    QTest::newRow("empty") << "";
    QTest::newRow("malformed") << "https://no-project-here";
  }
  void malformedOrEmptyDsnDisables() {
    QFETCH(QString, dsn);
    QTemporaryDir dir;
    ErrorReporter r;
    r.captureMessage(QStringLiteral("before"));
    QCoro::waitFor(r.start(options(dsn, dir.path())));
    QVERIFY(r.isStarted());
    QVERIFY(!r.isEnabled());
    QVERIFY(!r.captureException(QStringLiteral("after")).isEmpty());
    QCoro::waitFor(r.flush());
    QCOMPARE(r.queuedCount(), 0);
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
  }

  void taskFailuresReachTheReporter() {
    Collector c;
    QVERIFY(c.listen());
    QTemporaryDir dir;
    ErrorReporter r;
    QCoro::waitFor(r.start(options(QStringLiteral("http://k@127.0.0.1:%1/3").arg(c.port()), dir.path())));
    ErrorReporter::installGlobalHooks(&r);
    startTask([]() -> QCoro::Task<void> {
      co_await delay(1);
      throw std::runtime_error("background sync failed");
    }(), "background sync");
    QTRY_COMPARE(c.requests.size(), 1);
    QVERIFY(c.requests.first().body.contains("background sync failed"));
    setTaskFailureSink(nullptr);
  }

  void fatalMessageIsQueuedBeforeTheProcessEnds() {
    QTemporaryDir dir;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ENTRY_FATAL_CHILD_DIR"), dir.path());
    env.insert(QStringLiteral("ENTRY_FATAL_CHILD_PORT"), QString::number(closedPort()));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    // The instrumented build starts a child slowly on a busy machine: a generous cap; the wait ends with the child.
    QVERIFY(child.waitForFinished(120000));
    QVERIFY(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0);
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QFile in(dir.filePath(files.first()));
    QVERIFY(in.open(QIODevice::ReadOnly));
    const Envelope e = splitEnvelope(in.readAll());
    QCOMPARE(json::str(e.event, "level"), QStringLiteral("fatal"));
    QCOMPARE(json::str(e.event["message"], "formatted"), QStringLiteral("store corrupted, token=[Filtered]"));
  }
};

// Child mode of the fatal-message test: start a client whose collector is unreachable, then end in qFatal.
static int fatalChild(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  ErrorReporter r;
  ErrorReporter::Options o;
  o.dsn = QStringLiteral("http://k@127.0.0.1:%1/3").arg(qEnvironmentVariable("ENTRY_FATAL_CHILD_PORT"));
  o.queueDir = qEnvironmentVariable("ENTRY_FATAL_CHILD_DIR");
  QCoro::waitFor(r.start(o));
  ErrorReporter::installGlobalHooks(&r);
  qFatal("store corrupted, token=abc123");
  return 0;
}

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsSet("ENTRY_FATAL_CHILD_DIR")) return fatalChild(argc, argv);
  QCoreApplication app(argc, argv);
  TestErrorReporting t;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&t, argc, argv);
}
#include "test_error_reporting.moc"
