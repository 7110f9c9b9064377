#pragma once
// The printers the counter PC knows, as the settings' Printers tab and the checkout see them: the system's
// printers (CUPS) with the cashier's renames and removals since the last listing, the printer the cashier
// connected and the "Auto Print on Tender" flag. Every change is written to the session store ("printers",
// "connected_printer_id", "auto_print_on_tender"); the list itself is never read back: each listing asks the
// system again. Listing goes to CUPS, which can block for seconds: it runs on a worker (refreshPrinters) while
// `listing` is set, and everything else works on the last listing, on the UI thread.
#include "app/model/printer_model/printer_model.h"
#include "core/observable.h"
#include "engine/services.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <optional>

class PrinterController : public QObject {
  Q_OBJECT
public:
  explicit PrinterController(QObject *parent = nullptr);

  // The system's printers, with the cashier's renames and removals since the last rebuild.
  Rx<PrinterList> printerList;
  // Emptied by initPrinters; nothing adds to it.
  Rx<PrinterList> scannedPrinters;
  Rx<std::optional<PrinterModel>> connectedPrinter;
  RxBool autoPrintOnTender{false};
  // A listing of the system's printers is running (screens show that they wait).
  RxBool listing{false};

  // Starts refreshPrinters without waiting for it.
  void initPrinters();
  // Lists the system's printers on a worker; then, on the UI thread, empties scannedPrinters, rebuilds
  // printerList and reloads the connected printer and the flag. When listings overlap only the newest applies.
  QCoro::Task<void> refreshPrinters();
  // printerList becomes the printers of the last listing, one change notice per printer added.
  void initWindowsPrinters();
  // The last listing's printers: id and name the printer's name, model its driver's make and model, interface
  // its device address. Empty before a listing or without a printing service.
  PrinterList getWindowsPrinters() const;
  // The last listing's printers as the system describes them (state included).
  const QList<engine::PrinterInfo> &systemPrinters() const { return m_system; }
  // Why the last listing could not ask the print server ("" when it could).
  const QString &listingError() const { return m_listingError; }
  // 1. the flag is on only when the stored value is JSON true; 2. initWindowsDefaultPrinter; 3. the stored
  // connected id names a listed printer: it is connected; 4. otherwise disconnectPrinter.
  void initConnectedPrinter();
  // The first listed printer named as the default printer is connected; none (or no default): disconnectPrinter.
  void initWindowsDefaultPrinter();
  // The last listing's default printer's name, or "No default printer found.".
  QString getDefaultPrinter() const;
  // No printer connected; the stored connected id becomes the empty text.
  void disconnectPrinter();
  // `printer` is connected; its id is stored.
  void updateConnectedPrinter(const PrinterModel &printer);
  // Appends `printer` and saves the list, unless a printer with its id is listed (then nothing happens).
  void addPrinter(const PrinterModel &printer);
  // Replaces the first printer with the same id and saves the list; an unknown id changes and writes nothing.
  void updatePrinter(const PrinterModel &printer);
  // Drops every printer with the same id and saves the list.
  void removePrinter(const PrinterModel &printer);
  // Writes `printers` to the session store's "printers" (a list of printer maps, in order).
  void savePrinters(const PrinterList &printers);
  // Sets the flag and stores it.
  void updateAutoPrintOnTender(bool value);

private:
  QList<engine::PrinterInfo> m_system;
  QString m_defaultPrinter;
  QString m_listingError;
  quint64 m_generation = 0;
};
