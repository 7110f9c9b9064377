#pragma once
// State the home screen shares with the other areas (selected page, settings tab, version, invoice view
// flags) and the signed-in session's two watches, which live here once from the home screen's opening to the
// sign-out, whatever screens come and go:
// - inactivity sign-out: a one-shot timer (1800 s) restarted by pointer events and only while a token is stored;
// - drawer watch: a 300 ms tick that clears this user's POS profile name once the drawer list shows no open
//   drawer, each tick followed by a one-second recomputation of the cash controller's drawer-open gate.
// Durations are injectable (setTiming) so tests run fast.
#include "core/observable.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>

class HomeScreenController : public QObject {
  Q_OBJECT
public:
  struct Timing {
    std::chrono::milliseconds inactivity{std::chrono::seconds(1800)};
    std::chrono::milliseconds drawerTick{300};
    std::chrono::milliseconds drawerRecheck{1000};
  };

  explicit HomeScreenController(QObject *parent = nullptr);
  ~HomeScreenController() override;

  // Page of the home screen: 0 Sales, 1 Customer, 2 Cash Management, 3 Invoice, 4 Setting, 5 Reconciliation,
  // 6 Profile.
  RxInt pageIndex{0};
  // Tab the settings page selects when it opens.
  RxInt settingsTabIndex{0};
  // While true the settings page shows its tab bar (no operation changes it).
  RxBool settingsTabBarShown{true};
  // The application's version, read when the controller starts.
  RxString appVersionText;
  // View flags of the invoice page.
  RxBool invoiceDetailsShown{false};
  RxBool invoiceRefundShown{false};
  RxBool invoiceDetailsToggled{false};
  // Opens page `index` afresh, also when it is the page shown: a page keeps no state across an opening, so
  // leaving a finished refund for the Invoice page shows what was asked for, not the refund left behind.
  void openPage(int index);
  // A page waits on something that must not be left (the card terminal's answer to a refund): the side bar's
  // entries do nothing until it is cleared.
  RxBool navigationHeld{false};

  // --- the signed-in session's watches
  // Starts the session when none runs (drawer watch + first drawer check) and (re)starts the inactivity timer.
  // Calling it again while the session runs only restarts the inactivity timer: there is never a second watch.
  void startSession();
  // Stops the inactivity timer, the drawer watch and every pending one-second drawer check.
  void endSession();
  bool sessionActive() const { return m_sessionActive; }

  // Cancels the inactivity timer and, when a token is stored, starts it again with the full duration.
  void startOrRestartLogoutTimer();
  // One drawer-watch tick (see the class comment).
  void checkPosProfile();

  // Sign-out (Logout entry, inactivity): ends the session, returns to the Sales page, forgets the signed-in
  // user and the sale (SalesController::onSignOut) in memory and runs SignInRepository::signOut (session keys, offline flag, user picker).
  // `fromLogoutEntry` also sets the cash controller's drawerSelectPending, as the Logout entry does.
  void signOut(bool fromLogoutEntry = false);

  // Inspection (tests, diagnostics).
  bool inactivityTimerActive() const { return m_inactivity.isActive(); }
  // Milliseconds left before the inactivity sign-out (-1 when the timer does not run).
  int inactivityRemainingMs() const { return m_inactivity.remainingTime(); }
  bool drawerWatchActive() const { return m_drawerTick.isActive(); }
  int pendingDrawerChecks() const { return m_pendingChecks; }

  // Durations of the watches; applies to the next start of each timer.
  static void setTiming(const Timing &timing);
  static Timing timing();
  // The application's version source (default: the build's version).
  static void setVersionSource(std::function<QString()> source);

Q_SIGNALS:
  // openPage asked again for the page shown: the home screen builds it anew.
  void pageReopened(int index);
  // The inactivity timer ran out (before the sign-out runs).
  void inactivityTimedOut();
  // A sign-out through this controller ended.
  void signedOut();

private:
  void onInactivityTimeout();

  QTimer m_inactivity;
  QTimer m_drawerTick;
  bool m_sessionActive = false;
  // Bumped by every start and end of a session: pending one-second checks of an older session do nothing.
  quint64 m_sessionGeneration = 0;
  int m_pendingChecks = 0;
};
