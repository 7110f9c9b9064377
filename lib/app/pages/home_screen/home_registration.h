#pragma once
// Registration points of the home screen: the screens of other areas plug their page (home page index) or
// their settings tab (settings tab index) in here, without the home screen knowing their types.
//
// Call the register functions from your area's route registration (called by VeltoraPosApp::registerRoutes),
// before the home screen opens. A later registration for the same index replaces the earlier one.
//
// A factory makes a fresh widget (no parent; the shell re-parents it) each time the page or tab is shown:
// the shell rebuilds the page shown at every change of page, and the settings page rebuilds its tabs at every
// visit. Widgets must therefore not keep state that has to survive a change of page (keep it in controllers).
//
// Permissions: the settings shell wraps every tab in PermissionWrapper with the tab's code and the
// "No Permission" message, so a registered tab factory returns the bare content. Home pages check their
// permissions themselves (e.g. the sales screen gates its product list pane with "POS_CREATE_SALES_ORDER").
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>

namespace HomePages {
// Page indexes of HomeScreenController::pageIndex.
enum Index : int {
  Sales = 0,
  Customer = 1,
  CashManagement = 2,
  Invoice = 3,
  Setting = 4,
  Reconciliation = 5,
  Profile = 6,
};
inline constexpr int kPageCount = 7;

using PageFactory = std::function<QWidget *()>;

// Registers (or replaces) the page shown at `index` (0..6). An empty factory removes the registration, so the
// shell shows its own placeholder again.
void registerPage(int index, PageFactory factory);
bool hasPage(int index);
// The registered factory of `index` (empty when none).
PageFactory pageFactory(int index);
// Forgets every registration (tests).
void clearRegistrations();
} // namespace HomePages

namespace SettingsTabs {
// Tab indexes of HomeScreenController::settingsTabIndex, in tab-bar order.
enum Index : int {
  General = 0,
  ProductSync = 1,
  Printers = 2,
  CashDrawers = 3,
  BarcodeScanner = 4,
  Warehouse = 5,
  PaymentTerminal = 6,
};
inline constexpr int kTabCount = 7;

using TabFactory = std::function<QWidget *()>;

// Registers (or replaces) the content of the settings tab at `index` (0..6). The shell wraps it in the tab's
// permission gate. An empty factory removes the registration (the shell shows its placeholder).
void registerTab(int index, TabFactory factory);
bool hasTab(int index);
TabFactory tabFactory(int index);
// The tab label ("General", "Product Sync", ...) and permission code ("POS_GENERAL", ...) of `index`.
QString tabLabel(int index);
QString tabPermission(int index);
void clearRegistrations();
} // namespace SettingsTabs

namespace HomeStartup {
// Work the home screen starts when it opens online, beside the drawer list and the tax tables (e.g. the
// payment modes of the checkout area). Each runs on its own; a failure is logged and reported, never shown here.
using OnlineLoad = std::function<QCoro::Task<void>(QObject *context)>;
void registerOnlineLoad(const QString &name, OnlineLoad load);
QList<QPair<QString, OnlineLoad>> onlineLoads();
void clearRegistrations();
} // namespace HomeStartup
