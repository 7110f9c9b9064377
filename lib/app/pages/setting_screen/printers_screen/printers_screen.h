#pragma once
// The Printers tab of the settings page. "Scan Printers" lists the printing service's printers (status mark,
// name, whether it prints now; read when the tab opens and again on "Refresh") and keeps the cashier's choice in the preferences ("printer_name", "printer_address");
// "Saved Printers" shows the printer controller's lists as tiles to connect, disconnect, rename or remove; the
// "Auto Print on Tender" row sits above both. Printer names, models and addresses are shown as plain text.
#include "app/components/modal_dialog.h"
#include "app/model/printer_model/printer_model.h"
#include "engine/services.h"

#include <QCheckBox>
#include <QCoro/QCoroTask>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>
#include "app/pages/setting_screen/printers_screen/printer_tabs.h"
#include "app/pages/setting_screen/printers_screen/windows_printer_list.h"
#include "app/pages/setting_screen/printers_screen/printer_info_row.h"
#include "app/pages/setting_screen/printers_screen/printer_edit_form_dialog.h"
#include "app/pages/setting_screen/printers_screen/printer_container.h"
#include "app/pages/setting_screen/printers_screen/printer_list_view.h"
#include "app/pages/setting_screen/printers_screen/saved_scanned_printer_list.h"
#include "app/pages/setting_screen/printers_screen/auto_print_on_tender.h"

class PrinterController;
class QVBoxLayout;

class PrintersScreen : public QWidget {
  Q_OBJECT
public:
  explicit PrintersScreen(QWidget *parent = nullptr);

  TabOptions selectedTab() const { return m_selectedTab; }
  const QList<engine::PrinterInfo> &systemPrinters() const { return m_systemPrinters; }
  const std::optional<engine::PrinterInfo> &selectedPrinter() const { return m_selectedPrinter; }

  void selectTab(TabOptions option);
  // Asks the printing service for its printers off the UI thread (through the printer controller, which is
  // refreshed by the same listing), showing "Looking for printers…" meanwhile; false when there is no printing
  // service.
  QCoro::Task<bool> getListOfPrinters();
  // Whether a listing runs.
  bool isLooking() const { return m_looking; }
  // "Refresh": reads the printers again (as when the tab opens); does nothing while a listing runs.
  QPushButton *refreshButton() const { return m_refresh; }
  void refresh();
  // The saved selection among the listed printers: the first named "printer_name" while "printer_address" exists.
  std::optional<engine::PrinterInfo> getSavedPrinterAddress();
  // Stores the choice ("printer_name", "printer_address" = its model; empty texts for none) and shows it.
  void selectPrinter(const std::optional<engine::PrinterInfo> &printer);
  // Forgets the stored choice and selects none.
  void clearSelection();

private:
  void redraw();
  QCoro::Task<void> loadOnOpening();

  TabOptions m_selectedTab = TabOptions::ScanPrinters;
  bool m_looking = false;
  QList<engine::PrinterInfo> m_systemPrinters;
  QString m_listingError;
  std::optional<engine::PrinterInfo> m_selectedPrinter;
  QPointer<PrinterController> m_controller;
  QWidget *m_content = nullptr;
  QVBoxLayout *m_contentColumn = nullptr;
  PrinterTabs *m_tabs = nullptr;
  QPushButton *m_refresh = nullptr;
};

// Registers the tab with the settings page.
void registerPrintersTab();
