#pragma once
// The application's entry sequence and its exit handler, as small steps that run without a window.
// lib/main.cpp wires them to the engine (window size, root view, detach signal).
#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace app_startup {

inline constexpr int kMinWindowWidth = 1028;
inline constexpr int kMinWindowHeight = 600; // fits a 1280 x 720 screen with its panels and title bar

// The stage this build was made for (build define POS_STAGE; "prod" when the build sets none).
QString buildStage();

// "env/.env.prod" when the stage is "uat" in any letter case, otherwise "env/.env".
QString envAssetKey(const QString &stage);

struct StageResult {
  std::optional<QString> storedStage; // the stage of the previous start (absent on the first start)
  QString currentStage;
  bool tenantRemoved = false;
};
// Stores `currentStage` as the stored stage and removes the stored tenant when a stored stage exists and
// differs from it (compared exactly, letter case included).
StageResult applyStage(const QString &currentStage);

// Loads the environment file that belongs to `stage` from `assetsPath` and trusts EXTRA_CA_CERT when set.
// Returns the file loaded. Throws when the file is missing.
QString loadEnvironmentForStage(const QString &assetsPath, const QString &stage);

// "yyyy-MM-dd HH:mm:ss.zzz", followed by three digits of microseconds when `microseconds` is not zero.
QString closingTimeText(const QDateTime &local, int microseconds = 0);

// Runs when the application is detached (step 3 of app_end.h): disposes the product synchronisation manager,
// writes the closing time under "app_closing_time" in the default key-value container and flushes it. Each step
// runs even when an earlier one fails. The stores close later, after the controllers (app_end::windowGone).
void runExitHandler();

// What the entry sequence needs from the host side.
struct EntryHooks {
  QString assetsPath;                               // holds env/ and assets/
  QString stage = buildStage();
  std::function<void(std::function<void()>)> onDetached; // registers the exit handler (step 2)
  std::function<void(int, int)> setMinimumWindowSize;     // step 3
  // Run by error reporting (step 14); throws when the root application or its first screen cannot be built.
  std::function<void()> runRootApplication;
  // A failure of any step, with its reason (and the step): show it in place of the window's content and end
  // the process with status 1 when that window is closed.
  std::function<void(const QString &reason)> startupFailed;
};

// Steps 1 to 16 in order. Never throws: a failure is logged, sent to error reporting and handed to
// hooks.startupFailed; the remaining steps do not run.
// Returns true when every step ran.
QCoro::Task<bool> runEntrySequence(EntryHooks hooks);

} // namespace app_startup
