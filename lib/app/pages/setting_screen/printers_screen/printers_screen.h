#pragma once
// The Printers tab of the settings page. "Scan Printers" lists the printing service's printers (status mark,
// name, whether it prints now) and keeps the cashier's choice in the preferences ("printer_name", "printer_address");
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

class PrinterController;
class QVBoxLayout;
class QGridLayout;

enum class TabOptions { ScanPrinters, SavedPrinters };

// The colour of a printer's status: red when it is not available, green for a USB or network address,
// grey otherwise.
QColor getPrinterStatusColor(const engine::PrinterInfo &printer);

// The two tab buttons "Scan Printers" and "Saved Printers"; the selected one has a grey background.
class PrinterTabs : public QWidget {
  Q_OBJECT
public:
  PrinterTabs(TabOptions selected, std::function<void(TabOptions)> onSelect, QWidget *parent = nullptr);
  QPushButton *button(TabOptions option) const;
  void setSelected(TabOptions selected);

private:
  QPushButton *buildTab(const QString &label, TabOptions option, TabOptions selected);
  static void styleTab(QPushButton *button, bool selected);
  std::function<void(TabOptions)> m_onSelect;
  QPushButton *m_scan = nullptr;
  QPushButton *m_saved = nullptr;
};

// The printing service's printers: every printer as a row to tap, or the selected one with a clear button.
class WindowsPrinterList : public QWidget {
  Q_OBJECT
public:
  WindowsPrinterList(const QList<engine::PrinterInfo> &printers, const std::optional<engine::PrinterInfo> &selected,
                     std::function<void(const std::optional<engine::PrinterInfo> &)> onSelect,
                     std::function<void()> onClear, QWidget *parent = nullptr);
};

// One read-only row of the edit dialog: the label in a column 200 wide, then the value ("NA" when empty).
class PrinterInfo : public QWidget {
  Q_OBJECT
public:
  PrinterInfo(const QString &label, const QString &value, QWidget *parent = nullptr);
  QString value() const { return m_value; }

private:
  QString m_value;
};

// "Edit Printer": the name to edit and the printer's id, model and interface.
class PrinterEditFormDialog : public DialogCard {
  Q_OBJECT
public:
  explicit PrinterEditFormDialog(const PrinterModel &printer, QWidget *parent = nullptr);
  QLineEdit *nameField() const { return m_name; }
  QPushButton *saveButton() const { return m_save; }
  QPushButton *cancelButton() const { return m_cancel; }
  // Saves the typed name (as typed) and closes; an empty name shows "Please enter printer name!" and stays.
  void handleUpdate();

private:
  PrinterModel m_printer;
  QLineEdit *m_name = nullptr;
  QPushButton *m_save = nullptr;
  QPushButton *m_cancel = nullptr;
};

// One printer tile: picture, name, model and the Connect / Disconnect button; the tiles of the connected list
// also carry edit and remove buttons.
class PrinterContainer : public QFrame {
  Q_OBJECT
public:
  PrinterContainer(const PrinterModel &printer, bool isScanned, bool isConnected, QWidget *parent = nullptr);
  const PrinterModel &printer() const { return m_printer; }
  bool isConnected() const { return m_connected; }
  QPushButton *connectButton() const { return m_connect; }
  QToolButton *editButton() const { return m_edit; }
  QToolButton *removeButton() const { return m_remove; }

  void connectPrinter();
  void disconnectPrinter();
  void handleEditPrinter();
  void handleRemove();

private:
  PrinterModel m_printer;
  bool m_connected;
  QPointer<PrinterController> m_controller;
  QPushButton *m_connect = nullptr;
  QToolButton *m_edit = nullptr;
  QToolButton *m_remove = nullptr;
};

// A grid of printer tiles, five to a row; rebuilt when the connected printer changes.
class PrinterListView : public QWidget {
  Q_OBJECT
public:
  PrinterListView(const PrinterList &printers, bool isScanned, QWidget *parent = nullptr);
  QList<PrinterContainer *> tiles() const;

private:
  void rebuild();
  PrinterList m_printers;
  bool m_scanned;
  QPointer<PrinterController> m_controller;
  QGridLayout *m_grid = nullptr;
};

// "Scanned Printers" and "Connected Printers" from the printer controller; rebuilt when its lists change.
class SavedScannedPrinterList : public QWidget {
  Q_OBJECT
public:
  explicit SavedScannedPrinterList(QWidget *parent = nullptr);

private:
  void rebuild();
  QPointer<PrinterController> m_controller;
  QVBoxLayout *m_column = nullptr;
};

// The row "Auto Print on Tender: " with its checkbox, following the controller's flag.
class AutoPrintOnTender : public QFrame {
  Q_OBJECT
public:
  explicit AutoPrintOnTender(QWidget *parent = nullptr);
  QCheckBox *checkBox() const { return m_check; }

protected:
  void mouseReleaseEvent(QMouseEvent *e) override;

private:
  QPointer<PrinterController> m_controller;
  QCheckBox *m_check = nullptr;
};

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
  std::optional<engine::PrinterInfo> m_selectedPrinter;
  QPointer<PrinterController> m_controller;
  QWidget *m_content = nullptr;
  QVBoxLayout *m_contentColumn = nullptr;
  PrinterTabs *m_tabs = nullptr;
};

// Registers the tab with the settings page.
void registerPrintersTab();
