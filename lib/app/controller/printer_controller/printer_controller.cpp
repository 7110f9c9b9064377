/*
 * Lists the system's printers on a worker and applies only the newest listing: a generation
 * counter drops older ones that finish late. Each applied listing rebuilds printerList from the
 * system's printers and then picks the connected printer: the default printer first, then the
 * stored connected id. The cashier's changes (adding, editing and removing printers, the connected
 * printer, the auto-print flag) change the observables and are written to printer_settings at
 * once.
 */
#include "app/controller/printer_controller/printer_controller.h"

#include "core/task.h"
#include "utils/printer_utils/printer_settings.h"
#include "utils/printer_utils/printer_utils.h"

#include <QLoggingCategory>
#include <QPointer>

namespace {
const QString kNoDefaultPrinter = QStringLiteral("No default printer found.");
} // namespace

PrinterController::PrinterController(QObject *parent) : QObject(parent) {}

void PrinterController::initPrinters() { startTask(refreshPrinters(), "printer listing"); }

QCoro::Task<void> PrinterController::refreshPrinters() {
  // The controller may be destroyed while the listing is awaited; the QPointer turns null then, so
  // nothing below touches freed state.
  QPointer<PrinterController> self(this);
  // Each call takes a new number; a listing that returns after a newer one has started finds a
  // different m_generation and discards its result. `listing` stays set until the newest one
  // clears it.
  const quint64 generation = ++m_generation;
  listing = true;
  QCoro::Task<printer_utils::PrinterListing> asking = printer_utils::listPrintersAsync();
  const printer_utils::PrinterListing found = co_await std::move(asking);
  if (!self || generation != m_generation) co_return;
  m_system = found.printers;
  m_defaultPrinter = found.defaultPrinter;
  m_listingError = found.error;
  scannedPrinters.set({});
  // The connected printer is looked up by id in printerList, so the list must be rebuilt first.
  initWindowsPrinters();
  initConnectedPrinter();
  listing = false;
}

void PrinterController::initWindowsPrinters() {
  printerList.set({});
  for (const PrinterModel &printer : getWindowsPrinters()) {
    qCInfo(lcPrinters).noquote() << "Adding connected printer: " + printer.toJsonText();
    // Appending inside the loop, rather than setting the whole list once, sends one change notice
    // per printer.
    printerList.update([&](PrinterList &list) { list.append(printer); });
  }
}

PrinterList PrinterController::getWindowsPrinters() const {
  PrinterList printers;
  for (const engine::PrinterInfo &p : m_system) printers.append(PrinterModel{p.name, p.name, p.model, p.address});
  return printers;
}

void PrinterController::initConnectedPrinter() {
  autoPrintOnTender = printer_settings::autoPrintOnTender();
  initWindowsDefaultPrinter();
  const QString id = printer_settings::connectedPrinterId();
  if (!id.isEmpty()) {
    for (const PrinterModel &p : printerList.value()) {
      if (p.id == id) {
        connectedPrinter = p;
        return;
      }
    }
  }
  disconnectPrinter();
}

void PrinterController::initWindowsDefaultPrinter() {
  const QString name = getDefaultPrinter();
  if (name.isEmpty()) return;
  for (const PrinterModel &p : printerList.value()) {
    if (p.name == name) {
      connectedPrinter = p;
      return;
    }
  }
  disconnectPrinter();
}

QString PrinterController::getDefaultPrinter() const {
  return m_defaultPrinter.isEmpty() ? kNoDefaultPrinter : m_defaultPrinter;
}

void PrinterController::disconnectPrinter() {
  connectedPrinter = std::nullopt;
  printer_settings::saveConnectedPrinterId(QString());
}

void PrinterController::updateConnectedPrinter(const PrinterModel &printer) {
  connectedPrinter = printer;
  printer_settings::saveConnectedPrinterId(printer.id);
}

void PrinterController::addPrinter(const PrinterModel &printer) {
  for (const PrinterModel &p : printerList.value())
    if (p.id == printer.id) return;
  printerList.update([&](PrinterList &list) { list.append(printer); });
  savePrinters(printerList.value());
}

void PrinterController::updatePrinter(const PrinterModel &printer) {
  const PrinterList &list = printerList.value();
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (list[i].id != printer.id) continue;
    // `list` refers to the observable's current value, so the replacement is built in a copy and
    // moved in through update().
    PrinterList copy = list;
    copy[i] = printer;
    printerList.update([&](PrinterList &current) { current = std::move(copy); });
    savePrinters(printerList.value());
    return;
  }
}

void PrinterController::removePrinter(const PrinterModel &printer) {
  printerList.update([&](PrinterList &list) {
    // Every entry with that id goes, and the list is saved even when no entry matched.
    list.removeIf([&](const PrinterModel &p) { return p.id == printer.id; });
  });
  savePrinters(printerList.value());
}

void PrinterController::savePrinters(const PrinterList &printers) { printer_settings::savePrinters(printers); }

void PrinterController::updateAutoPrintOnTender(bool value) {
  autoPrintOnTender = value;
  printer_settings::saveAutoPrintOnTender(value);
}
