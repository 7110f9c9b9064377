#include "app/controller/cash_controller/drawer_print.h"

#include "app/controller/cash_controller/cash_controller.h"
#include "core/common_method.h"
#include "utils/printer_utils/printer_utils.h"
#include "utils/repository/cash_repository.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcDrawerKick, "pos.cash.kick", QtInfoMsg)

namespace drawer_kick {
QByteArray escPosKick() { return QByteArray("\x1b\x40\x1b\x70\x00\x32\x32", 7); }
QByteArray starKick() { return QByteArray("\x07", 1); }

QString notTakingJobs(const QString &printer) {
  return QStringLiteral("The drawer's printer \"%1\" is stopped or not taking jobs: the drawer was not opened.").arg(printer);
}
} // namespace drawer_kick

namespace {

void tellCashier(QObject *context, const QString &message) {
  CommonMethod::showToastUsingDefaultSystem(context, message, QStringLiteral("Cash drawer"), QStringLiteral("error"));
}

// Kicks the drawer on `printer`: asks the print server about that printer alone (unless `readNow` holds what it
// said just now), then sends the kick as one job. A queue that is stopped or not accepting jobs would hold the
// kick and open the drawer whenever it is started again, so it gets none and the cashier is told; so is a print
// server that does not answer. Returns the error text of a kick not sent (empty when sent).
QCoro::Task<QString> kickOn(QPointer<QObject> guard, QString printer, QByteArray kick,
                            std::optional<engine::PrinterInfo> readNow = std::nullopt) {
  printer_utils::PrinterState state;
  if (readNow) {
    state.printer = readNow;
  } else {
    QCoro::Task<printer_utils::PrinterState> asking = printer_utils::printerStateAsync(printer);
    state = co_await std::move(asking);
  }
  if (!state.error.isEmpty()) {
    if (state.error == engine::PrintingService::noAnswerText()) tellCashier(guard.data(), state.error);
    co_return state.error;
  }
  if (!state.printer) {
    printer_utils::forgetListing(); // gone since the printers were read: read them again next time
    co_return QStringLiteral("the printer is no longer known to the print server");
  }
  qCInfo(lcDrawerKick).noquote() << "drawer printer:" << printer << (state.printer->available ? "ready" : "not taking jobs");
  if (!state.printer->available) {
    tellCashier(guard.data(), drawer_kick::notTakingJobs(printer));
    co_return QStringLiteral("the queue is stopped or not taking jobs");
  }
  QCoro::Task<printer_utils::PrintOutcome> sending = printer_utils::printRawAsync(printer, kick);
  const printer_utils::PrintOutcome sent = co_await std::move(sending);
  if (!sent.ok() && sent.error == engine::PrintingService::noAnswerText()) tellCashier(guard.data(), sent.error);
  co_return sent.ok() ? QString() : sent.error;
}

// The Star path shared by the kick after a sale and after cash moves: the first Star printer of the printers the
// screen read (read now when none were), kicked as above.
QCoro::Task<QString> kickFirstStarPrinter(QObject *context) {
  QPointer<QObject> guard(context);
  QCoro::Task<printer_utils::PrinterListing> finding = printer_utils::findStarPrinters();
  const printer_utils::PrinterListing star = co_await std::move(finding);
  if (!star.error.isEmpty()) {
    if (star.error == engine::PrintingService::noAnswerText()) tellCashier(guard.data(), star.error);
    co_return star.error;
  }
  if (star.printers.isEmpty()) co_return QString();
  const engine::PrinterInfo first = star.printers.first();
  QCoro::Task<QString> kicking =
      kickOn(guard, first.name, drawer_kick::starKick(), star.readNow ? std::optional(first) : std::nullopt);
  const QString error = co_await std::move(kicking);
  co_return error;
}

} // namespace

QCoro::Task<void> openDrawerAndPrint(QObject *context) {
  try {
    QCoro::Task<QString> kicking = kickFirstStarPrinter(context);
    const QString error = co_await std::move(kicking);
    if (!error.isEmpty()) qCWarning(lcDrawerKick).noquote() << "error in accessing drawer: " + error;
  } catch (const std::exception &e) {
    qCWarning(lcDrawerKick).noquote() << "error in accessing drawer: " << e.what();
  }
}

QCoro::Task<void> CashController::openDrawerAndPrint() { co_await ::openDrawerAndPrint(this); }

QCoro::Task<void> CashController::openCashDrawer(QObject *context) {
  qCInfo(lcDrawerKick) << "open cash darawer";
  try {
    QCoro::Task<QString> kicking = kickFirstStarPrinter(context);
    const QString error = co_await std::move(kicking);
    if (!error.isEmpty()) qCInfo(lcDrawerKick).noquote() << "drawer kick not sent:" << error;
  } catch (const std::exception &e) {
    qCInfo(lcDrawerKick).noquote() << "drawer kick not sent:" << e.what();
  }
}

QCoro::Task<void> CashController::initializePrinterAndOpenDrawer() {
  // One raw job to the default printer, listed and sent off the UI thread; no shell and no file of our own in
  // the temporary folder. A default printer that is stopped or not taking jobs gets no kick (it would open the
  // drawer later, when the queue is started again) and the cashier is told.
  // The default printer of the printers a screen read (then asked about alone), or, when none were read, the
  // default printer with its state in one reading: the print server is asked as little as it can be.
  QPointer<CashController> self(this);
  QString error;
  QString printer;
  std::optional<engine::PrinterInfo> readNow;
  if (const std::optional<printer_utils::PrinterListing> kept = printer_utils::lastListing()) {
    printer = kept->defaultPrinter;
  } else {
    QCoro::Task<printer_utils::PrinterState> asking = printer_utils::defaultPrinterStateAsync();
    const printer_utils::PrinterState state = co_await std::move(asking);
    error = state.error;
    if (state.printer) {
      printer = state.printer->name;
      readNow = state.printer;
    }
  }
  if (!error.isEmpty()) {
    if (error == engine::PrintingService::noAnswerText()) tellCashier(self.data(), error);
  } else if (printer.isEmpty()) {
    error = QStringLiteral("no default printer");
  } else {
    QCoro::Task<QString> kicking = kickOn(QPointer<QObject>(self.data()), printer, drawer_kick::escPosKick(), readNow);
    error = co_await std::move(kicking);
  }
  if (error.isEmpty()) qCInfo(lcDrawerKick) << "Cash drawer opened successfully!";
  else qCInfo(lcDrawerKick).noquote() << "Error initializing printer or opening drawer: " + error;
}

QCoro::Task<std::optional<sale::CashOutSlip>> lastCashOutSlip(QObject *context, QString id) {
  QPointer<QObject> guard(context);
  const Reply<LastCashOut> reply = co_await CashRepository::lastCashOut(context, id);
  if (reply) {
    qCInfo(lcDrawerKick) << "last drawer transaction read:" << (reply->slip ? "a cash-out" : "none");
    co_return reply->slip;
  }
  if (reply.failure().status == 400) {
    CommonMethod::showToastUsingDefaultSystem(guard.data(), QStringLiteral("Could not get last transaction!"),
                                              QStringLiteral("Error occured!"), QStringLiteral("error"));
    co_return std::nullopt;
  }
  qCWarning(lcDrawerKick) << "error in loading transaction: status" << reply.failure().status.value_or(-1);
  CommonMethod::showToastUsingDefaultSystem(guard.data(), QStringLiteral("Failed to load data!"),
                                            QStringLiteral("Error occured!"), QStringLiteral("error"));
  co_return std::nullopt;
}
