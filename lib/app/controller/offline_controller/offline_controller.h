#pragma once
// The offline-mode flag (set by an offline sign-in, cleared by sign-out) and the offline cash-drawer flag.
// Neither is stored; both live as long as the process.
#include "core/observable.h"
#include "utils/repository/offline_mode.h"
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

class OfflineController : public QObject, public OfflineMode {
  Q_OBJECT
public:
  explicit OfflineController(QObject *parent = nullptr);

  // True only between an offline sign-in and the next sign-out.
  Rx<bool> isOfflineMode{false};
  // State of the offline cash drawer tile.
  Rx<bool> offlineDrawerStatus{false};

  // Sign-out: isOfflineMode becomes false.
  void leaveOfflineMode() override { isOfflineMode = false; }

  // Logs the current value, sets the negation and returns it.
  bool toggleOfflineDrawerStatus();

  // Offline sign-in: the first stored user (in stored order) of this terminal's tenant whose user name equals
  // `userName` exactly and whose stored passcode hash matches `passcode` signs in through
  // AuthenticationController::handleLoginSuccess in offline mode, then isOfflineMode becomes true. No match:
  // toast "Invalid credentails" / "Authentication Error!". No stored users: nothing shown. True on success.
  QCoro::Task<bool> loginOffline(QObject *context, QString passcode, QString userName);

  // What an offline sign-in tried when the back office failed to answer the sign-in.
  enum class Fallback { SignedIn, NoRecord };
  // The same sign-in without its messages: NoRecord when no stored user of this tenant has that user name and
  // passcode (or the records cannot be read); the caller says why the back office could not be used.
  QCoro::Task<Fallback> loginOfflineAfterFailure(QObject *context, QString passcode, QString userName);
};
