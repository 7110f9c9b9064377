#include "app/controller/app_startup.h"
#include "core/log.h"

#include "app/controller/controllers.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/product_sync/product_sync_manager.h"
#include "app/controller/switch_controller/switch_controller.h"
#include "core/clock.h"
#include "core/registry.h"
#include "core/task.h"
#include "utils/app_paths.h"
#include "utils/environment.h"
#include "utils/local_storage/product_storage.h"
#include "utils/error_reporting/error_reporter.h"
#include "utils/error_reporting/scrubber.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/record_store_file.h"
#include "utils/repository/repository_calls.h"

#include <QDebug>
#include <QDir>
#include <cstdio>

#ifndef POS_STAGE
#define POS_STAGE "prod"
#endif

namespace app_startup {

namespace {

// ProductSyncManager's dispose closes its observable values; it may be static or on the registered instance.
template <class T> void disposeSyncManager() {
  if constexpr (requires { T::dispose(); }) {
    T::dispose();
  } else if constexpr (requires(T &t) { t.dispose(); }) {
    if (T *m = Get::tryFind<T>()) m->dispose();
  }
}

void logStep(const char *what) { qCInfo(lcStartup).noquote() << "Start-up:" << what; }

} // namespace

QString buildStage() {
  const QString stage = QStringLiteral(POS_STAGE);
  return stage.isEmpty() ? QStringLiteral("prod") : stage;
}

QString envAssetKey(const QString &stage) {
  return stage.toLower() == QLatin1String("uat") ? QStringLiteral("env/.env.prod") : QStringLiteral("env/.env");
}

StageResult applyStage(const QString &currentStage) {
  StageResult r;
  r.currentStage = currentStage;
  r.storedStage = Preferences::getStagings();
  Preferences::setStagings(currentStage);
  if (r.storedStage && *r.storedStage != currentStage) {
    qCInfo(lcStartup).noquote() << "Stage changed from" << *r.storedStage << "to" << currentStage << "- the stored tenant is removed";
    Preferences::removeTenant();
    r.tenantRemoved = true;
  }
  return r;
}

QString loadEnvironmentForStage(const QString &assetsPath, const QString &stage) {
  const QString path = QDir(assetsPath).filePath(envAssetKey(stage));
  Environment::load(path);
  installTrustedCertificateFromEnvironment();
  return path;
}

QString closingTimeText(const QDateTime &local, int microseconds) {
  QString text = local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
  if (microseconds > 0) text += QStringLiteral("%1").arg(microseconds % 1000, 3, 10, QLatin1Char('0'));
  return text;
}

void runExitHandler() {
  try {
    disposeSyncManager<ProductSyncManager>();
  } catch (const std::exception &e) {
    qCWarning(lcStartup).noquote() << "Exit: product sync dispose failed:" << e.what();
  }
  try {
    const QDateTime now = Clock::instance()->now().toLocalTime();
    dataStorages().writeText(QStringLiteral("app_closing_time"), closingTimeText(now));
    if (!dataStorages().flush()) qCWarning(lcStartup).noquote() << "Exit: the closing time could not be written";
  } catch (const std::exception &e) {
    qCWarning(lcStartup).noquote() << "Exit: writing the closing time failed:" << e.what();
  }
}

QCoro::Task<bool> runEntrySequence(EntryHooks hooks) {
  const char *step = "start";
  try {
    // 1. Bindings: the engine and QApplication exist before the application's entry runs.
    step = "exit handler";
    if (hooks.onDetached) hooks.onDetached(&runExitHandler); // 2
    step = "minimum window size";
    if (hooks.setMinimumWindowSize) hooks.setMinimumWindowSize(kMinWindowWidth, kMinWindowHeight); // 3
    // 4. HTTP clients keep the platform's certificate checks; the extra trusted certificate (demo, tests) is
    //    added once the environment file names it (step 8).
    step = "stage";
    const StageResult stage = applyStage(hooks.stage); // 5-7
    step = "environment file";
    logStep("loading the environment file");
    loadEnvironmentForStage(hooks.assetsPath, hooks.stage); // 8
    step = "key-value container";
    KeyValueStore::init(appDataDir()); // 9
    step = "record store";
    initHive(); // 10
    // The local product data came from the other stage's back office: whatever tenant is entered next counts
    // as another one, so that data is cleared when it is accepted.
    if (stage.tenantRemoved) ProductStorageImp::init().saveClientId(QString());
    step = "default headers";
    repo::startHeaderRefresh(); // 11
    // 12. Landscape and the status-bar style: a desktop window has neither; nothing to do.
    step = "scanner switch";
    controllers::registerEntry(); // 13
    step = "error reporting";
    ErrorReporter::Options options; // 14
    options.dsn = Environment::rawEnv(QStringLiteral("SENTRY_DSN")).value_or(QString());
    options.tracesSampleRate = 1.0;
    options.queueDir = QDir(appDataDir()).filePath(QStringLiteral("error_reports"));
    options.environment = hooks.stage;
    ErrorReporter &reporter = ErrorReporter::instance();
    ErrorReporter::installGlobalHooks(&reporter);
    if (!reporter.isStarted()) co_await reporter.start(options);
    step = "root application";
    if (hooks.runRootApplication) hooks.runRootApplication();
    step = "product sync manager and offline controller";
    controllers::registerEntryLate(); // 15, 16
    co_return true;
  } catch (...) {
    const QString error = task_detail::describe(std::current_exception());
    std::fprintf(stderr, "Start-up failed at %s: %s\n", step, qPrintable(error_scrub::scrubText(error)));
    ErrorReporter &reporter = ErrorReporter::instance();
    if (!reporter.isStarted() && Environment::isLoaded()) {
      // The address is known although the sequence stopped before starting the client: start it so the
      // failure is sent (or queued for the next start).
      ErrorReporter::Options options;
      options.dsn = Environment::rawEnv(QStringLiteral("SENTRY_DSN")).value_or(QString());
      options.queueDir = QDir(appDataDir()).filePath(QStringLiteral("error_reports"));
      options.environment = hooks.stage;
      try {
        startTask(reporter.start(options), "error reporting");
      } catch (...) {
      }
    }
    reporter.captureException(error, QStringLiteral("entry sequence: %1").arg(QLatin1String(step)),
                              QStringLiteral("StartupError"));
    // Whatever the step, the window shows the failure instead of a blank or half-built screen.
    if (hooks.startupFailed)
      hooks.startupFailed(QStringLiteral("%1\n\n(start-up step: %2)").arg(error_scrub::scrubText(error), QLatin1String(step)));
  }
  co_return false;
}

} // namespace app_startup
