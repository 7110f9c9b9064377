#pragma once
// The Cash Management page of the home screen: the store safe, the drawers this device opened ("My Drawers")
// and the other drawers, each with its status badge, leading into the safe and drawer page. Offline it shows
// one offline drawer tile whose tap switches the offline drawer flag. The body stands behind
// "POS_VIEW_CASH_MANAGEMENT".
//
// When it starts (after 100 ms) it reads this user's POS profile name (an empty one shows the red warning until
// the page starts again) and, online, reloads the drawer list. Until that load ends it shows "Loading..." by
// its own flag; the controller's lists are never emptied for it.
#include <QPointer>
#include <QWidget>

class CashController;
class OfflineController;
class QVBoxLayout;

class CashmanagementScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr int kStartDelayMs = 100;
  explicit CashmanagementScreen(QWidget *parent = nullptr);

  bool isLoading() const { return m_loading; }
  bool isNoDrawerWarningShown() const { return m_noDrawer; }
  // The body as drawn now (nullptr without the permission).
  QWidget *body() const { return m_body; }

Q_SIGNALS:
  // The start's drawer list load has ended.
  void loaded();

private:
  void start();
  void rebuild();
  QWidget *buildOnline();
  QWidget *buildOffline();

  QPointer<CashController> m_cash;
  QPointer<OfflineController> m_offline;
  QString m_posProfileName;
  bool m_noDrawer = false;
  bool m_loading = true;
  QWidget *m_bodyHost = nullptr;
  QVBoxLayout *m_bodyLayout = nullptr;
  QPointer<QWidget> m_body;
  bool m_rebuildQueued = false;
};
