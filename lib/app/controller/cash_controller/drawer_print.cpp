#include "app/controller/cash_controller/drawer_print.h"

#include "app/controller/cash_controller/cash_controller.h"
#include "utils/printer_utils/printer_utils.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcDrawerKick, "pos.cash.kick", QtInfoMsg)

namespace drawer_kick {
QByteArray escPosKick() { return QByteArray("\x1b\x40\x1b\x70\x00\x32\x32", 7); }
QByteArray starKick() { return QByteArray("\x07", 1); }
} // namespace drawer_kick

namespace {
// The Star path shared by the kick after a sale and after cash moves: the finder without its toast, then one
// raw job to the first Star printer. Returns the error text of a failed job (empty when sent or nothing to do).
QCoro::Task<QString> kickFirstStarPrinter(QObject *context) {
  const QStringList printers = co_await printer_utils::findFilteredPrinters(context, false);
  if (printers.isEmpty()) co_return QString();
  qCInfo(lcDrawerKick).noquote() << "star printers:" << printers.join(QStringLiteral(", "));
  QString error;
  if (!printer_utils::printRaw(printers.first(), drawer_kick::starKick(), &error))
    co_return error.isEmpty() ? QStringLiteral("the job was refused") : error;
  co_return QString();
}
} // namespace

QCoro::Task<void> openDrawerAndPrint(QObject *context) {
  try {
    const QString error = co_await kickFirstStarPrinter(context);
    if (!error.isEmpty()) qCWarning(lcDrawerKick).noquote() << "error in accessing drawer: " + error;
  } catch (const std::exception &e) {
    qCWarning(lcDrawerKick).noquote() << "error in accessing drawer: " << e.what();
  }
}

QCoro::Task<void> CashController::openDrawerAndPrint() { co_await ::openDrawerAndPrint(this); }

QCoro::Task<void> CashController::openCashDrawer(QObject *context) {
  qCInfo(lcDrawerKick) << "open cash darawer";
  try {
    const QString error = co_await kickFirstStarPrinter(context);
    if (!error.isEmpty()) qCInfo(lcDrawerKick).noquote() << "drawer kick not sent:" << error;
  } catch (const std::exception &e) {
    qCInfo(lcDrawerKick).noquote() << "drawer kick not sent:" << e.what();
  }
}

QCoro::Task<void> CashController::initializePrinterAndOpenDrawer() {
  // One raw job to the default printer; no shell and no file of our own in the temporary folder.
  QString error;
  const QString printer = printer_utils::defaultPrinter();
  if (printer.isEmpty()) error = QStringLiteral("no default printer");
  else if (!printer_utils::printRaw(printer, drawer_kick::escPosKick(), &error) && error.isEmpty())
    error = QStringLiteral("the job was refused");
  if (error.isEmpty()) qCInfo(lcDrawerKick) << "Cash drawer opened successfully!";
  else qCInfo(lcDrawerKick).noquote() << "Error initializing printer or opening drawer: " + error;
  co_return;
}
