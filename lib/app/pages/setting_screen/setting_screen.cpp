#include "app/pages/setting_screen/setting_screen.h"
#include "core/log.h"

#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/permission/permission_wrapper.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/pages/home_screen/home_registration.h"
#include "app/pages/home_screen/placeholder_page.h"
#include "app/pages/login_module/warehouse_selection_screen.h"
#include "app/widget/barcode_scanner_screen.h"
#include "core/registry.h"
#include "core/task.h"

#include <QDebug>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace {
// What each tab will hold until its area registers it.
QString placeholderText(int index) {
  // Indices not named here get an empty description.
  switch (index) {
  case SettingsTabs::General:
    return QStringLiteral("Application version, device and store, and the application update.");
  case SettingsTabs::ProductSync:
    return QStringLiteral("Product synchronisation with the back office.");
  case SettingsTabs::Printers:
    return QStringLiteral("Receipt printers of this terminal.");
  case SettingsTabs::CashDrawers:
    return QStringLiteral("Cash drawers of this terminal.");
  case SettingsTabs::Warehouse:
    return QStringLiteral("The warehouse this terminal works in.");
  case SettingsTabs::PaymentTerminal:
    return QStringLiteral("The card payment terminal of this counter.");
  default:
    return {};
  }
}
} // namespace

QWidget *SettingScreen::makeTabContent(int index) {
  // A registered factory comes before the built-in scanner and warehouse pages.
  if (auto factory = SettingsTabs::tabFactory(index)) {
    try {
      // A factory that gives null falls through to the built-in pages below, after the warning.
      if (QWidget *w = factory()) return w;
      qCWarning(lcUi).noquote() << "Settings tab" << SettingsTabs::tabLabel(index) << "made no widget";
    } catch (...) {
      // A throwing factory is reported and gets a placeholder with a failure message instead of
      // the built-in page.
      task_detail::reportFailure("opening a settings tab", task_detail::describe(std::current_exception()));
      return new PlaceholderPage(SettingsTabs::tabLabel(index), QStringLiteral("This tab could not be opened."));
    }
  }
  if (index == SettingsTabs::BarcodeScanner) return new BarcodeScannerScreen();
  if (index == SettingsTabs::Warehouse) return new WareHoueseSelectionScreen(true);
  return new PlaceholderPage(SettingsTabs::tabLabel(index), placeholderText(index));
}

SettingScreen::SettingScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SettingScreen"));
  m_home = Get::find<HomeScreenController>();

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  m_title = new QLabel(QStringLiteral("Setting"), this);
  m_title->setObjectName(QStringLiteral("settingTitle"));
  m_title->setContentsMargins(24, 16, 24, 8);
  AppTextStyle::normalBold24().applyTo(m_title);
  // The title sits on an app bar of the application colour: its text is white.
  m_title->setAutoFillBackground(true);
  QPalette bar = m_title->palette();
  bar.setColor(QPalette::Window, appColor());
  bar.setColor(QPalette::WindowText, pureWhite());
  m_title->setPalette(bar);
  layout->addWidget(m_title);

  m_tabBar = new QTabBar(this);
  m_tabBar->setObjectName(QStringLiteral("settingTabBar"));
  m_tabBar->setDrawBase(false);
  m_tabBar->setExpanding(false);
  m_tabBar->setUsesScrollButtons(true);
  // Labels are added in index order, so tab i always matches stack page i.
  for (int i = 0; i < SettingsTabs::kTabCount; ++i) m_tabBar->addTab(SettingsTabs::tabLabel(i));
  m_tabBar->setVisible(m_home->settingsTabBarShown());
  layout->addWidget(m_tabBar);
  connect(&m_home->settingsTabBarShown, &ObservableBase::changed, this,
          [this] { m_tabBar->setVisible(m_home->settingsTabBarShown()); });

  m_contents = new QStackedWidget(this);
  m_contents->setObjectName(QStringLiteral("settingTabContents"));
  layout->addWidget(m_contents, 1);
  for (int i = 0; i < SettingsTabs::kTabCount; ++i) {
    m_contents->addWidget(new QWidget(m_contents)); // stands in until the tab is first selected
    // One null gate per tab; null means the tab's content has not been built yet.
    m_gates.append(nullptr);
  }

  int start = m_home->settingsTabIndex();
  // An index of -1, or of kTabCount and above, opens the first tab.
  if (start < 0 || start >= SettingsTabs::kTabCount) start = 0;
  m_tabBar->setCurrentIndex(start);
  ensureTab(start);
  m_contents->setCurrentIndex(start);
  connect(m_tabBar, &QTabBar::currentChanged, this, [this](int index) {
    // QTabBar reports -1 when it has no current tab; there is nothing to build or show then.
    if (index < 0) return;
    ensureTab(index);
    m_contents->setCurrentIndex(index);
  });
}

int SettingScreen::currentTab() const { return m_tabBar->currentIndex(); }

void SettingScreen::selectTab(int index) {
  if (index >= 0 && index < SettingsTabs::kTabCount) m_tabBar->setCurrentIndex(index);
}

PermissionWrapper *SettingScreen::tabGate(int index) const {
  return index >= 0 && index < m_gates.size() ? m_gates[index].data() : nullptr;
}

void SettingScreen::ensureTab(int index) {
  // A non-null gate means the tab is already built; because m_gates holds QPointers, a gate that
  // was deleted reads as null and is built again.
  if (index < 0 || index >= SettingsTabs::kTabCount || m_gates[index]) return;
  auto *gate = new PermissionWrapper(makeTabContent(index), true, SettingsTabs::tabPermission(index));
  gate->setObjectName(QStringLiteral("settingTab_%1").arg(index));
  QWidget *stand = m_contents->widget(index);
  m_contents->insertWidget(index, gate);
  m_contents->removeWidget(stand);
  stand->deleteLater();
  m_gates[index] = gate;
}
