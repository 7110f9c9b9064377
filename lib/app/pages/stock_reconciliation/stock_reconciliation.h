#pragma once
// The stock reconciliation page: the inventory of the current warehouse a page at a time (search, item group),
// the scanner, the count dialog for each scanned item, the rows counted, and "Create Reconciliation" for the
// front or back room. Shown only to users with "VIEW_RECONCILIATION" (the page body is gated).
#include "app/model/stock/stock_values.h"

#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QWidget>
#include <functional>
#include <memory>

class BarcodeScannerToggle;
class CustomDropdown;
class PermissionWrapper;
class StockReconciliationController;
class StockReconciliationTable;

// The two tabs, labelled with their names with a capital first letter.
enum class ReconTabs { items, scannedItems };
QString reconTabLabel(ReconTabs tab);

class StockReconciliationScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr const char *kPermission = "VIEW_RECONCILIATION";
  static constexpr int kStartDelayMs = 10;

  // `afterCreation` runs after a successful creation.
  explicit StockReconciliationScreen(std::function<void()> afterCreation = {}, QWidget *parent = nullptr);
  ~StockReconciliationScreen() override;

  StockReconciliationController *controller() const { return m_ctrl.get(); }
  PermissionWrapper *permissionWrapper() const { return m_gate; }
  QLineEdit *searchField() const { return m_search; }
  CustomDropdown *roomDropdown() const { return m_room; }
  CustomDropdown *groupDropdown() const { return m_group; }
  BarcodeScannerToggle *scannerToggle() const { return m_scanner; }
  QPushButton *createButton() const { return m_create; }
  QTabBar *tabBar() const { return m_tabs; }
  StockReconciliationTable *itemsTable() const { return m_itemsTable; }
  StockReconciliationTable *scannedTable() const { return m_scannedTable; }

  // A scanned code: looked up, then the count dialog (ends when the dialog closes).
  QCoro::Task<void> handleScannedValue(QString code);
  // The count dialog for `row`; ends when it closes.
  QCoro::Task<void> showCountDialog(InventoryRow row);
  void refreshTables();

private:
  QWidget *buildBody();
  void refreshBar();
  void refreshGroups();

  std::unique_ptr<StockReconciliationController> m_ctrl;
  std::function<void()> m_afterCreation;
  PermissionWrapper *m_gate = nullptr;
  QLineEdit *m_search = nullptr;
  CustomDropdown *m_room = nullptr;
  CustomDropdown *m_group = nullptr;
  BarcodeScannerToggle *m_scanner = nullptr;
  QPushButton *m_create = nullptr;
  QTabBar *m_tabs = nullptr;
  QStackedWidget *m_pages = nullptr;
  StockReconciliationTable *m_itemsTable = nullptr;
  StockReconciliationTable *m_scannedTable = nullptr;
};

// Registers the page as home page 5 (call once from the route registration).
void registerStockReconciliationPage();
