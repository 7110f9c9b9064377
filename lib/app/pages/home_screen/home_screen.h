#pragma once
// The shell a signed-in user works in: the navigation column on the left, one page at a time on the right,
// a thin red bar on top while the terminal was offline when the screen opened, and the store change notice
// below it while the back office names a store the terminal does not sell from yet. Opening it starts the
// session's watches in HomeScreenController (inactivity sign-out, drawer watch); pointer presses and releases
// anywhere in its window restart the inactivity timer (keys and scans do not). The last home screen to close
// ends the session's watches.
#include <QCoro/QCoroTask>
#include <QEvent>
#include <QPointer>
#include <QWidget>

class HomeScreenController;
class CustomDrawer;
class StoreChangeBanner;
class QVBoxLayout;

class HomeScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr int kOfflineBarHeight = 6;
  static constexpr int kPageFadeMs = 100;

  explicit HomeScreen(QWidget *parent = nullptr);
  ~HomeScreen() override;

  // Home screens alive in this process (there is at most one in the navigation stack).
  static int liveCount();

  CustomDrawer *drawer() const { return m_drawer; }
  QWidget *offlineBar() const { return m_offlineBar; }
  // The store change notice (none without the store change controller).
  StoreChangeBanner *storeChangeBanner() const { return m_storeChange; }
  bool isOfflineBarShown() const { return m_offline; }
  // The page shown now and its index.
  QWidget *currentPage() const { return m_page; }
  int currentPageIndex() const { return m_pageIndex; }
  // The page widget made for `index` (placeholders and registered pages; the settings and profile pages).
  static QWidget *makePage(int index);

  // Sets the offline flag from the connectivity probe (once, when the screen opens).
  QCoro::Task<void> checkConnectivity();
  // Loads what the sale and cash pages need: online, the drawer list, the tax tables and the registered
  // online loads; in every case then the item groups.
  QCoro::Task<void> initialize();
  // The start-up loads have run (initialized() was emitted).
  bool isInitialized() const { return m_initialized; }

  // The Logout entry: asks "Are you sure you want to Log out?" (or, for a cart that is a sale holding money, what
  // becomes of that money: SalesController::logoutQuestion) and signs out on Yes.
  void confirmLogout();

Q_SIGNALS:
  void initialized();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void onEntryTapped(int index);
  // `again`: the page shown is made anew (the side bar's entry of the page already shown).
  void showPage(int index, bool again = false);
  void setOffline(bool offline);
  void fadeIn(QWidget *page);

  QPointer<HomeScreenController> m_home;
  CustomDrawer *m_drawer = nullptr;
  QWidget *m_offlineBar = nullptr;
  StoreChangeBanner *m_storeChange = nullptr;
  QWidget *m_pageArea = nullptr;
  QVBoxLayout *m_pageLayout = nullptr;
  QPointer<QWidget> m_page;
  int m_pageIndex = -1;
  bool m_offline = false;
  bool m_initialized = false;
  quint64 m_lastPointerTimestamp = 0;
  int m_lastPointerType = 0;
};
