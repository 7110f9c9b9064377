// The error-reporting client against the local back office's collector over real HTTPS.
#include <QtTest>
#include <QCoroTask>
#include <QTemporaryDir>

#include "core/clock.h"
#include "core/json.h"
#include "support/scoped_clock.h"
#include "support/local_back_office.h"
#include "utils/environment.h"
#include "utils/error_reporting/error_reporter.h"
#include "support/process_guard.h"

// Each case starts an ErrorReporter whose sends land in the local back office's journal under
// "SENTRY". init clears the journal and overrides, so counts start from zero in every case.
class TestCollector : public QObject {
  Q_OBJECT
  LocalBackOffice m_office;

private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(m_office.start(), qPrintable(m_office.errorString()));
    // The cases read SENTRY_DSN only after this call, and envelopeOverTls expects it to begin with
    // https.
    m_office.applyEnvironment();
  }
  void init() {
    m_office.clearJournal();
    m_office.clearOverrides();
  }
  void cleanup() { ProcessGuard::reset(); }

  void envelopeOverTls() {
    const std::optional<QString> dsn = Environment::rawEnv(QStringLiteral("SENTRY_DSN"));
    QVERIFY(dsn && dsn->startsWith(QLatin1String("https://")));
    QTemporaryDir dir;
    ErrorReporter r;
    ErrorReporter::Options o;
    o.dsn = *dsn;
    o.queueDir = dir.path();
    // Start is awaited before anything is captured, so isEnabled and dsn() reflect the options
    // given.
    QCoro::waitFor(r.start(o));
    QVERIFY(r.isEnabled());
    // The message embeds a password and a bearer token. The body checks below require both to be
    // gone from what was posted, while the returned id must match the event_id sent.
    const QString id = r.captureException(
        QStringLiteral("login failed {\"password\":\"hunter2\"} Authorization: Bearer abc.def.ghi"),
        QStringLiteral("AuthenticationController::login"));
    QTRY_COMPARE(m_office.journal(QStringLiteral("SENTRY")).size(), size_t(1));
    const Json entry = m_office.journal(QStringLiteral("SENTRY"))[0];
    QCOMPARE(json::str(entry, "method"), QStringLiteral("POST"));
    QCOMPARE(json::str(entry, "path"), QStringLiteral("/api/") + r.dsn()->projectId + QStringLiteral("/envelope/"));
    QCOMPARE(LocalBackOffice::header(entry, QStringLiteral("X-Sentry-Auth")),
             QStringLiteral("Sentry sentry_version=7, sentry_key=%1, sentry_client=%2")
                 .arg(r.dsn()->publicKey, ErrorReporter::clientName()));
    QCOMPARE(LocalBackOffice::header(entry, QStringLiteral("Content-Type")),
             QStringLiteral("application/x-sentry-envelope"));
    const QString body = json::str(entry, "body");
    QVERIFY(!body.contains(QLatin1String("hunter2")));
    QVERIFY(!body.contains(QLatin1String("abc.def.ghi")));
    // The envelope is newline-separated JSON: the envelope header with event_id, then an item
    // header of type event, then one more line that is only counted here.
    const QStringList lines = body.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    const Json header = json::parse(lines[0].toUtf8()).value_or(Json());
    const Json item = json::parse(lines[1].toUtf8()).value_or(Json());
    QCOMPARE(json::str(header, "event_id"), id);
    QCOMPARE(json::str(item, "type"), QStringLiteral("event"));
    // After an accepted send the on-disk queue empties.
    QTRY_COMPARE(r.queuedCount(), 0);
  }

  void tooManyRequestsPausesSending() {
    // A fixed clock lets the rate-limit pause be passed by advancing time, not by waiting.
    ScopedClock clock(QDateTime(QDate(2026, 2, 2), QTime(9, 0), Qt::UTC));
    RouteOverride limit;
    limit.status = 429;
    limit.json = Json::object();
    // times = 1 answers only the first POST with 429; later posts reach the back office's usual
    // route.
    limit.times = 1;
    m_office.setOverride(QStringLiteral("SENTRY"), QStringLiteral("POST"), QStringLiteral("/api/*/envelope/"), limit);
    QTemporaryDir dir;
    ErrorReporter r;
    ErrorReporter::Options o;
    o.dsn = Environment::rawEnv(QStringLiteral("SENTRY_DSN")).value_or(QString());
    o.queueDir = dir.path();
    QCoro::waitFor(r.start(o));
    r.captureMessage(QStringLiteral("first"));
    QTRY_VERIFY(r.rateLimitedUntil().isValid());
    QTRY_VERIFY(!r.isSending());
    QCOMPARE(r.queuedCount(), 1);
    // Flushing while the pause is still running sends nothing: the journal stays at one request
    // and the event stays queued.
    QCoro::waitFor(r.flush());
    QCOMPARE(m_office.journal(QStringLiteral("SENTRY")).size(), size_t(1));

    // Moving 61 seconds past the fixed start ends the pause, so this flush sends the queued event:
    // two journal entries and an empty queue.
    clock.advanceMs(61 * 1000);
    QCoro::waitFor(r.flush());
    QCOMPARE(r.queuedCount(), 0);
    QCOMPARE(m_office.journal(QStringLiteral("SENTRY")).size(), size_t(2));
  }
};

QTEST_GUILESS_MAIN(TestCollector)
#include "test_collector.moc"
