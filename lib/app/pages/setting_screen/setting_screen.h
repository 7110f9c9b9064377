#pragma once
// Page 4 of the home screen: the title "Setting", the tab bar (shown while the home controller's
// settingsTabBarShown is true) and the contents of seven tabs, each behind its permission code. The page
// opens on the home controller's settingsTabIndex; it is made anew at every visit. A tab's content is made
// the first time the tab is selected (registered content, the scanner and warehouse tabs, or a placeholder),
// wrapped in
// PermissionWrapper with the "No Permission" message.
#include <QList>
#include <QPointer>
#include <QWidget>

class HomeScreenController;
class PermissionWrapper;
class QLabel;
class QStackedWidget;
class QTabBar;

class SettingScreen : public QWidget {
  Q_OBJECT
public:
  explicit SettingScreen(QWidget *parent = nullptr);

  QLabel *titleLabel() const { return m_title; }
  QTabBar *tabBar() const { return m_tabBar; }
  int currentTab() const;
  void selectTab(int index);
  // The gate of tab `index` (made on first selection; nullptr before).
  PermissionWrapper *tabGate(int index) const;

  // The content of tab `index` before its gate: registered content, the scanner tab or a placeholder.
  static QWidget *makeTabContent(int index);

private:
  void ensureTab(int index);

  HomeScreenController *m_home = nullptr;
  QLabel *m_title = nullptr;
  QTabBar *m_tabBar = nullptr;
  QStackedWidget *m_contents = nullptr;
  QList<QPointer<PermissionWrapper>> m_gates;
};
