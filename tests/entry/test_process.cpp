// The built terminal as a process: the entry sequence through the real host, engine and application library.
#include <QtTest>
#include <QProcess>
#include <QTemporaryDir>

#include "core/json.h"
#include "support/local_back_office.h"

namespace {

// A terminal folder in `dir` sharing the build's libraries and assets but with env files of its own.
// The host binary is copied (it finds data/ beside its real path); everything else is linked.
bool makeTerminal(const QString &dir, const QByteArray &envText) {
  const QString out = qEnvironmentVariable("POS_TEST_BUILD_DIR") + QStringLiteral("/out");
  QDir o(out);
  if (!o.exists(QStringLiteral("veltora_pos"))) return false;
  if (!QFile::copy(o.filePath(QStringLiteral("veltora_pos")), dir + QStringLiteral("/veltora_pos"))) return false;
  for (const QString &lib : o.entryList({QStringLiteral("*.so")}, QDir::Files))
    if (!QFile::link(o.filePath(lib), dir + u'/' + lib)) return false;
  QDir().mkpath(dir + QStringLiteral("/data/app_assets/env"));
  if (!QFile::link(o.filePath(QStringLiteral("data/app.so")), dir + QStringLiteral("/data/app.so"))) return false;
  if (!QFile::link(o.filePath(QStringLiteral("data/app_assets/assets")), dir + QStringLiteral("/data/app_assets/assets")))
    return false;
  if (!envText.isNull()) {
    for (const char *name : {"/data/app_assets/env/.env", "/data/app_assets/env/.env.prod"}) {
      QFile f(dir + QLatin1String(name));
      if (!f.open(QIODevice::WriteOnly)) return false;
      f.write(envText);
    }
  }
  return true;
}

struct Terminal {
  QProcess process;
  QByteArray output;
  void start(const QString &dir, const QString &home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELTORA_POS_HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Started from another working directory: paths must resolve against the program's folder.
    process.setWorkingDirectory(QDir::tempPath());
    QObject::connect(&process, &QProcess::readyRead, [this] { output += process.readAll(); });
    process.start(dir + QStringLiteral("/veltora_pos"), {});
  }
  ~Terminal() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(5000);
    }
  }
};

Json readJson(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return Json();
  return json::parse(f.readAll()).value_or(Json());
}

} // namespace

class TestProcess : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void missingEnvironmentFileEndsWithStatusOne() {
    QTemporaryDir dir, home;
    QVERIFY(makeTerminal(dir.path(), QByteArray()));
    Terminal t;
    t.start(dir.path(), home.path());
    QVERIFY(t.process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(t.output.contains("Start-up failed at environment file"), 30000);
    QVERIFY(!t.output.contains("Navigating to"));
    // Closing the error window (SIGTERM takes the normal close path) ends the process with status 1.
    t.process.terminate();
    QVERIFY(t.process.waitForFinished(30000));
    QCOMPARE(t.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(t.process.exitCode(), 1);
  }

  void startsAgainstTheLocalBackOfficeAndRecordsTheClosingTime() {
    LocalBackOffice office;
    QVERIFY2(office.start(), qPrintable(office.errorString()));
    QFile env(office.envFile());
    QVERIFY(env.open(QIODevice::ReadOnly));
    QTemporaryDir dir, home;
    QVERIFY(makeTerminal(dir.path(), env.readAll()));
    Terminal t;
    t.start(dir.path(), home.path());
    QVERIFY(t.process.waitForStarted());
    // No tenant on a first start: after the splash the tenant entry screen opens.
    QTRY_VERIFY_WITH_TIMEOUT(t.output.contains("No tenant found. Navigating to ClientIdScreen"), 30000);
    QVERIFY(!t.output.contains("Start-up failed"));
    t.process.terminate();
    QVERIFY(t.process.waitForFinished(30000));
    QCOMPARE(t.process.exitCode(), 0);
    // The controllers went with the window, while the application still existed.
    QVERIFY2(t.output.contains("Controllers released, the last registered first"), t.output.right(2000).constData());
    const Json session = readJson(home.filePath(QStringLiteral("app_data/session_store.json")));
    const QString closing = json::str(session, "app_closing_time");
    QVERIFY2(QDateTime::fromString(closing, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).isValid(), qPrintable(closing));
    QCOMPARE(json::str(readJson(home.filePath(QStringLiteral("app_data/preferences.json"))), "stage"),
             QStringLiteral("prod"));
  }

  // Quit while the back office holds the start-up's requests: they end as cancelled before the controllers go,
  // and the process ends at once with status 0 (under the sanitizers: no leak, no fault at its end).
  void quitsWithRequestsInFlight() {
    LocalBackOffice office;
    QVERIFY2(office.start(), qPrintable(office.errorString()));
    RouteOverride held;
    held.hold = true;
    office.setOverride(QString(), QString(), QStringLiteral("**"), held);
    QFile env(office.envFile());
    QVERIFY(env.open(QIODevice::ReadOnly));
    QTemporaryDir dir, home;
    QVERIFY(makeTerminal(dir.path(), env.readAll()));
    // A device of a tenant: its start-up asks the back office about it.
    QDir().mkpath(home.filePath(QStringLiteral("app_data")));
    QFile prefs(home.filePath(QStringLiteral("app_data/preferences.json")));
    QVERIFY(prefs.open(QIODevice::WriteOnly));
    prefs.write(R"({"stage": "prod", "tenant": "demo"})");
    prefs.close();
    Terminal t;
    t.start(dir.path(), home.path());
    QVERIFY(t.process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(office.heldReplies() > 0, 60000);
    t.process.terminate();
    QVERIFY(t.process.waitForFinished(30000));
    QCOMPARE(t.process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(t.process.exitCode() == 0, t.output.right(3000).constData());
    const qsizetype aborted = t.output.indexOf("requests in flight aborted");
    const qsizetype released = t.output.indexOf("Controllers released, the last registered first");
    QVERIFY2(aborted >= 0 && released > aborted, t.output.right(3000).constData());
  }
};

QTEST_GUILESS_MAIN(TestProcess)
#include "test_process.moc"
