/*
 * Puts one button on screen that fetches the last cash-out of the safe or drawer named by `m_id`
 * and prints it on the receipt printer. A tap runs `tap()`, which locks out further taps, shows
 * "Please wait..." and awaits `loadDrawerTransactionDetails()`. When a slip came back, it then
 * awaits `printPdfDrawerTransaction()`: find the printer, write the slip as a PDF in a temporary
 * folder, and hand that PDF to an asynchronous print job. Every coroutine holds a QPointer to
 * itself and checks it after each wait, because the widget can be deleted while a fetch or print
 * is still pending. Failures are shown as error toasts.
 */
#include "app/components/cash_management/print_drawer_transaction.h"

#include "app/components/app_text_style.h"
#include "app/components/buttons/app_theme_btn.h"
#include "app/components/cash_management/text_receipt_pdf.h"
#include "core/common_method.h"
#include "core/task.h"
#include "utils/printer_utils/printer_utils.h"
#include "app/controller/cash_controller/drawer_print.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPointer>
#include <QTemporaryDir>
#include <memory>

Q_LOGGING_CATEGORY(lcSlip, "pos.cash.slip", QtInfoMsg)

namespace {
void errorToast(const QString &message, const QString &title) {
  CommonMethod::showToastUsingDefaultSystem(nullptr, message, title, QStringLiteral("error"));
}
} // namespace

PrintDrawerTransaction::PrintDrawerTransaction(const QString &id, QWidget *parent) : QWidget(parent), m_id(id) {
  setObjectName(QStringLiteral("PrintDrawerTransaction"));
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  const QString title = QStringLiteral("Print Last Cashout Transaction");
  // The button is at least 200 wide; a longer title gets its measured width plus 28, so a title
  // 180 wide gives 208.
  const int width = qMax(200, QFontMetrics(appFont(12, 700)).horizontalAdvance(title) + 28);
  // The lambda captures a guarded pointer, so a tap that arrives after the widget is deleted
  // starts nothing.
  QPointer<PrintDrawerTransaction> self(this);
  m_button = new AppThemeBtn(false, title, [self] {
    if (self) startTask(self->tap(), "print last transaction");
  }, 45, width, std::nullopt, QIcon(), 10, this);
  m_button->setObjectName(title);
  row->addWidget(m_button);
}

QCoro::Task<void> PrintDrawerTransaction::tap() {
  if (m_running) co_return; // a second tap while one runs is ignored
  m_running = true;
  // The caption is saved so it can be put back after the "Please wait..." text.
  const QString caption = m_button->text();
  m_button->setText(QStringLiteral("Please wait..."));
  QPointer<PrintDrawerTransaction> self(this);
  qCInfo(lcSlip) << "print last transaction";
  const bool fetched = co_await loadDrawerTransactionDetails();
  // Prints only when the widget still exists and a slip came back; `fetched` is false both on a
  // failed fetch and when there is no cash-out.
  if (self && fetched) co_await printPdfDrawerTransaction();
  // When the widget was deleted during a wait, the coroutine stops without touching any member;
  // `tapFinished` is then never emitted.
  if (!self) co_return;
  m_running = false;
  m_button->setText(caption);
  Q_EMIT tapFinished();
}

QCoro::Task<bool> PrintDrawerTransaction::loadDrawerTransactionDetails() {
  QPointer<PrintDrawerTransaction> self(this);
  std::optional<sale::CashOutSlip> slip = co_await lastCashOutSlip(this, m_id);
  // A deleted widget is never written to, so the result is dropped.
  if (!self) co_return false;
  // The slip of this fetch replaces any earlier one, even when it is empty, so a print never uses
  // a slip from an older tap.
  m_transaction = std::move(slip);
  co_return m_transaction.has_value();
}

QCoro::Task<void> PrintDrawerTransaction::printPdfDrawerTransaction() {
  if (!m_transaction) co_return;
  // The slip of this tap, composed before any wait.
  const QString text = sale::formatCashOutSlip(*m_transaction);
  QCoro::Task<QString> finding = printer_utils::receiptPrinterAsync();
  const QString printer = co_await std::move(finding);
  // An empty name means no receipt printer was found, and nothing is written.
  if (printer.isEmpty()) {
    errorToast(QStringLiteral("No Connected Printers Found!"), QStringLiteral("Error"));
    co_return;
  }
  qCInfo(lcSlip).noquote() << text;
  // The PDF is painted here; only the job goes to a worker (CUPS blocks).
  auto dir = std::make_shared<QTemporaryDir>();
  // A folder that could not be created gives an empty path, which takes the failure branch below.
  const QString path = dir->isValid() ? dir->filePath(QStringLiteral("slip.pdf")) : QString();
  double height = 0;
  if (path.isEmpty() || !text_receipt::writePdf(text, path, &height)) {
    qCWarning(lcSlip).noquote() << "erorr in printing: the slip could not be written";
    errorToast(QStringLiteral("Error in printer drawer transaction!"), QStringLiteral("Error occured!"));
    co_return;
  }
  QCoro::Task<printer_utils::PrintOutcome> printing =
      printer_utils::printPdfAsync(printer, path, QStringLiteral("Last cash-out"), text_receipt::kRollWidthPt, height);
  const printer_utils::PrintOutcome out = co_await std::move(printing);
  // The job has finished here, so the folder and its PDF are deleted.
  dir.reset();
  if (!out.ok()) {
    qCWarning(lcSlip).noquote() << "erorr in printing" << out.error;
    errorToast(QStringLiteral("Error in printer drawer transaction!"), QStringLiteral("Error occured!"));
  } else if (!out.warning.isEmpty()) {
    errorToast(out.warning, QStringLiteral("Printer"));
  }
}
