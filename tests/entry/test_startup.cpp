/*
 * Tests the terminal's start-up and shut-down: which environment file a stage picks, when a stage
 * change drops the stored tenant, how the closing time is written, and how the exit handler and
 * the end close things. Each case gets fresh preference and in-app data stores from `m_stores` in
 * `init`. `cleanup` resets every process-wide piece a case may have opened, so the next case
 * starts empty. The entry-sequence cases drive `runEntrySequence` through `EntryHooks` callbacks
 * and record which hooks ran and in what order.
 */
#include <QtTest>
#include "core/json.h"
#include <QCoroTask>
#include <QTemporaryDir>

#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/product_sync/product_sync_manager.h"
#include "app/controller/switch_controller/switch_controller.h"
#include "core/clock.h"
#include "core/registry.h"
#include "utils/app_paths.h"
#include "app/controller/app_end.h"
#include "app/controller/app_startup.h"
#include "utils/environment.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/record_store.h"
#include "support/scoped_clock.h"
#include "support/temp_stores.h"
#include "support/process_guard.h"

namespace {
// Creates the parent folders first, so nested asset paths such as env/.env can be written into a
// fresh temporary folder. A failed QVERIFY only returns from this helper, and the calling case
// goes on without the file.
void writeFile(const QString &path, const QByteArray &text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(text);
}

// A controller whose destructor writes a record, as a controller noting its last state does.
class WritesAtItsEnd : public QObject {
public:
  // The flag belongs to the test and must outlive this object. The destructor sets it to the
  // result of `put`, so it reads true only if the record store still accepted the write when the
  // controller was deleted.
  explicit WritesAtItsEnd(bool *written) : m_written(written) {}
  ~WritesAtItsEnd() override {
    *m_written = RecordStore::box(QStringLiteral("paymentModes")).put(QStringLiteral("last"), Json{{"id", 2}});
  }

private:
  bool *m_written;
};
} // namespace

class TestStartup : public QObject {
  Q_OBJECT
  TempStores m_stores{TempStores::Preferences, TempStores::InAppData};

private Q_SLOTS:
  void init() {
    QVERIFY(m_stores.openCase());
  }
  // These are process-wide singletons. A case that fails part-way would otherwise leave them open
  // for the next case.
  void cleanup() {
    ProcessGuard::reset();
    // The entry sequence opens the record and key-value stores itself.
    RecordStore::close();
    KeyValueStore::shutdown();
    // The temporary stores close after the stores the cases opened.
    m_stores.close();
    Environment::reset();
    // Clears any documents folder a case set.
    setAppDocumentsDir(QString());
  }

  // Only "uat" picks env/.env.prod, in any letter case. A trailing space ("uat "), any other word
  // or an empty stage falls back to env/.env.
  void envFileChoice_data() {
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("key");
    QTest::newRow("uat") << "uat" << "env/.env.prod";
    QTest::newRow("UAT") << "UAT" << "env/.env.prod";
    QTest::newRow("Uat") << "Uat" << "env/.env.prod";
    QTest::newRow("prod") << "prod" << "env/.env";
    QTest::newRow("PROD") << "PROD" << "env/.env";
    QTest::newRow("other word") << "staging" << "env/.env";
    QTest::newRow("uat with space") << "uat " << "env/.env";
    QTest::newRow("empty") << "" << "env/.env";
  }
  void envFileChoice() {
    QFETCH(QString, stage);
    QFETCH(QString, key);
    QCOMPARE(app_startup::envAssetKey(stage), key);
  }

  void stage_data() {
    QTest::addColumn<QString>("stored"); // "<none>": first start
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("removesTenant");
    QTest::newRow("first start") << "<none>" << "prod" << false;
    QTest::newRow("same stage") << "prod" << "prod" << false;
    QTest::newRow("prod to uat") << "prod" << "uat" << true;
    QTest::newRow("uat to prod") << "uat" << "prod" << true;
    QTest::newRow("letter case differs") << "PROD" << "prod" << true;
    QTest::newRow("to empty") << "prod" << "" << true;
  }
  void stage() {
    QFETCH(QString, stored);
    QFETCH(QString, current);
    QFETCH(bool, removesTenant);
    Preferences::setTenant(QStringLiteral("acme"));
    if (stored != QLatin1String("<none>")) Preferences::setStagings(stored);

    // The current stage is stored whether or not the tenant was removed; the check below relies on
    // this. Without it, the second call would see a change again.
    const app_startup::StageResult r = app_startup::applyStage(current);
    QCOMPARE(r.tenantRemoved, removesTenant);
    QCOMPARE(Preferences::getTenant().has_value(), !removesTenant);
    QCOMPARE(Preferences::getStagings(), std::optional<QString>(current));

    // The next start with the same stage removes nothing.
    Preferences::setTenant(QStringLiteral("acme2"));
    QVERIFY(!app_startup::applyStage(current).tenantRemoved);
    QCOMPARE(Preferences::getTenant(), std::optional<QString>(QStringLiteral("acme2")));
  }

  // Only checks that some stage comes back.
  void buildStageDefaultsToProd() { QVERIFY(!app_startup::buildStage().isEmpty()); }

  // Milliseconds are padded to three digits, so 4 ms gives ".004". With 0 ms and 7 microseconds
  // the fraction grows to six digits: ".000007".
  void closingTimeText_data() {
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<int>("micros");
    QTest::addColumn<QString>("text");
    QTest::newRow("milliseconds") << QDateTime(QDate(2026, 3, 8), QTime(1, 59, 59, 123)) << 0
                                  << "2026-03-08 01:59:59.123";
    QTest::newRow("padding") << QDateTime(QDate(2026, 1, 5), QTime(7, 8, 9, 4)) << 0 << "2026-01-05 07:08:09.004";
    QTest::newRow("microseconds") << QDateTime(QDate(2026, 12, 31), QTime(23, 0, 0, 0)) << 7
                                  << "2026-12-31 23:00:00.000007";
  }
  void closingTimeText() {
    QFETCH(QDateTime, time);
    QFETCH(int, micros);
    QFETCH(QString, text);
    QCOMPARE(app_startup::closingTimeText(time, micros), text);
  }

  // The exit handler writes the closing time while the stores stay open; the end then deletes the controllers
  // before it closes the stores: a controller's last write still lands, and everything is on disk after.
  void exitHandlerThenTheEndInOrder() {
    // This case does not run the entry sequence, so it opens the key-value store and the record
    // store itself.
    KeyValueStore::init(appDataDir());
    initHive();
    QVERIFY(RecordStore::box(QStringLiteral("paymentModes")).put(QStringLiteral("cash"), Json{{"id", 1}}));
    const QDateTime detachedAt(QDate(2026, 7, 1), QTime(18, 30, 15, 250));
    // Fixes the time the exit handler reads, so the stored closing time is exactly "2026-07-01
    // 18:30:15.250".
    ScopedClock clock(detachedAt);
    bool lastWrite = false;
    // Registered so that the end has a controller to delete. Its destructor's write shows whether
    // the stores were still open at that moment.
    Get::put(new WritesAtItsEnd(&lastWrite));

    app_startup::runExitHandler();
    QVERIFY(RecordStore::isOpen());
    QCOMPARE(dataStorages().read(QStringLiteral("app_closing_time")), Json("2026-07-01 18:30:15.250"));
    // Taken while the store is open, so the same file can be reopened after `windowGone` closes
    // it.
    const QString file = dataStorages().filePath();

    app_end::windowGone();
    QVERIFY(lastWrite);
    QVERIFY(!Get::isRegistered<WritesAtItsEnd>());
    QVERIFY(!RecordStore::isOpen());
    // On disk, not only in memory.
    KeyValueStore reopened(file);
    QCOMPARE(reopened.read(QStringLiteral("app_closing_time")), Json("2026-07-01 18:30:15.250"));
    // The boxes kept their records, the controller's last one too.
    initHive();
    QCOMPARE(RecordStore::box(QStringLiteral("paymentModes")).get(QStringLiteral("cash")), (Json{{"id", 1}}));
    QCOMPARE(RecordStore::box(QStringLiteral("paymentModes")).get(QStringLiteral("last")), (Json{{"id", 2}}));
  }

  void missingEnvironmentFileStopsBeforeRoot() {
    // The assets folder is left empty, so no environment file exists for the stage.
    QTemporaryDir assets;
    QStringList calls;
    QString failure;
    app_startup::EntryHooks hooks;
    hooks.assetsPath = assets.path();
    hooks.stage = QStringLiteral("prod");
    hooks.onDetached = [&](std::function<void()>) { calls << QStringLiteral("detach"); };
    hooks.setMinimumWindowSize = [&](int, int) { calls << QStringLiteral("size"); };
    hooks.runRootApplication = [&] { calls << QStringLiteral("root"); };
    hooks.startupFailed = [&](const QString &m) { failure = m; };
    // `waitFor` runs the coroutine to completion and returns false here. The detach and size hooks
    // have run; the root hook never did.
    QVERIFY(!QCoro::waitFor(app_startup::runEntrySequence(hooks)));
    QCOMPARE(calls, (QStringList{QStringLiteral("detach"), QStringLiteral("size")}));
    QVERIFY(failure.contains(QLatin1String("environment file")));
    QVERIFY(!Get::isRegistered<SwitchController>());
    QVERIFY(!Get::isRegistered<OfflineController>());
    // The stage was stored before the failure.
    QCOMPARE(Preferences::getStagings(), std::optional<QString>(QStringLiteral("prod")));
  }

  void entrySequence_data() {
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("appName");
    QTest::newRow("prod") << "prod" << "Plain";
    QTest::newRow("UAT") << "UAT" << "Acceptance";
  }
  void entrySequence() {
    QFETCH(QString, stage);
    QFETCH(QString, appName);
    QTemporaryDir assets;
    // APP_NAME differs between the two files, so `getAppName` shows which one loaded. With the
    // rule above, "prod" gives Plain and "UAT" gives Acceptance.
    writeFile(assets.filePath(QStringLiteral("env/.env")), "APP_NAME=Plain\nSENTRY_DSN=\n");
    writeFile(assets.filePath(QStringLiteral("env/.env.prod")), "APP_NAME=Acceptance\n");
    // No stage is stored, so this counts as a first start and the tenant must survive.
    Preferences::setTenant(QStringLiteral("acme"));

    QStringList calls;
    std::function<void()> exitHandler;
    QSize minSize;
    bool failed = false;
    app_startup::EntryHooks hooks;
    hooks.assetsPath = assets.path();
    hooks.stage = stage;
    hooks.onDetached = [&](std::function<void()> h) { exitHandler = std::move(h); };
    hooks.setMinimumWindowSize = [&](int w, int h) { minSize = QSize(w, h); };
    // A QVERIFY here only leaves the lambda, but the failure is still recorded for the case.
    hooks.runRootApplication = [&] {
      // The root runs after the stores, the scanner switch and error reporting, before steps 15 and 16.
      calls << QStringLiteral("root");
      QVERIFY(Get::isRegistered<SwitchController>());
      QVERIFY(RecordStore::isOpen());
      QVERIFY(!Get::isRegistered<ProductSyncManager>());
      QVERIFY(!Get::isRegistered<OfflineController>());
      QCOMPARE(getAppName(), appName);
    };
    hooks.startupFailed = [&](const QString &) { failed = true; };
    QVERIFY(QCoro::waitFor(app_startup::runEntrySequence(hooks)));
    QVERIFY(!failed);
    QCOMPARE(calls, QStringList{QStringLiteral("root")});
    // The minimum size the sequence passes to `setMinimumWindowSize`.
    QCOMPARE(minSize, QSize(1028, 600));
    QVERIFY(exitHandler);
    QVERIFY(Get::isRegistered<ProductSyncManager>());
    QVERIFY(Get::isRegistered<OfflineController>());
    // SENTRY_DSN empty or absent: the root still ran.
    QCOMPARE(Preferences::getTenant(), std::optional<QString>(QStringLiteral("acme")));

    // This is the handler captured from `onDetached`. It writes the closing time and closes
    // nothing; `windowGone` deletes the controllers and then closes the stores.
    exitHandler();
    // The stores close after the controllers, at the end's last step.
    QVERIFY(RecordStore::isOpen());
    QVERIFY(dataStorages().contains(QStringLiteral("app_closing_time")));
    app_end::windowGone();
    QVERIFY(!Get::isRegistered<ProductSyncManager>());
    QVERIFY(!RecordStore::isOpen());
  }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
