#include "app/components/cash_management/print_drawer_transaction.h"

#include "app/components/app_text_style.h"
#include "app/components/buttons/app_theme_btn.h"
#include "app/components/cash_management/text_receipt_pdf.h"
#include "core/common_method.h"
#include "core/sale/cash/cash_out_slip.h"
#include "core/task.h"
#include "utils/printer_utils/printer_utils.h"
#include "utils/repository/rudido_network_repository.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPointer>
#include <QTemporaryDir>
#include <memory>

Q_LOGGING_CATEGORY(lcSlip, "pos.cash.slip", QtInfoMsg)

namespace {
QString valueText(const Json &value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_null()) return QStringLiteral("null");
  return QString::fromStdString(value.dump());
}
void errorToast(const QString &message, const QString &title) {
  CommonMethod::showToastUsingDefaultSystem(nullptr, message, title, QStringLiteral("error"));
}
} // namespace

sale::CashOutSlip cashOutSlipFromJson(const Json &t) {
  sale::CashOutSlip slip;
  const Json &isSafe = json::at(t, "isSafe");
  slip.isSafe = isSafe.is_boolean() && isSafe.get<bool>();
  slip.cashedOutDate = valueText(json::at(t, "cashedOutDate"));
  slip.cashedOutBy = valueText(json::at(t, "cashedOutBy"));
  slip.location = valueText(json::at(t, "location"));
  slip.safeDrawerName = valueText(json::at(t, "safeDrawerName"));
  const Json &bills = json::at(t, "billValues");
  if (bills.is_array())
    for (const Json &b : bills)
      slip.bills.append({valueText(json::at(b, "amount")), valueText(json::at(b, "qty")), valueText(json::at(b, "total"))});
  const Json &modes = json::at(t, "paymentModes");
  if (modes.is_array())
    for (const Json &m : modes) slip.paymentModes.append({valueText(json::at(m, "title")), valueText(json::at(m, "amount"))});
  slip.total = valueText(json::at(t, "safeDrawerTotal"));
  const Json &notes = json::at(t, "notes");
  slip.notes = notes.is_null() ? QString() : valueText(notes);
  return slip;
}

PrintDrawerTransaction::PrintDrawerTransaction(const QString &id, QWidget *parent) : QWidget(parent), m_id(id) {
  setObjectName(QStringLiteral("PrintDrawerTransaction"));
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  const QString title = QStringLiteral("Print Last Cashout Transaction");
  const int width = qMax(200, QFontMetrics(appFont(12, 700)).horizontalAdvance(title) + 28);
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
  const QString caption = m_button->text();
  m_button->setText(QStringLiteral("Please wait..."));
  QPointer<PrintDrawerTransaction> self(this);
  qCInfo(lcSlip) << "print last transaction";
  const bool fetched = co_await loadDrawerTransactionDetails();
  if (self && fetched) co_await printPdfDrawerTransaction();
  if (!self) co_return;
  m_running = false;
  m_button->setText(caption);
  Q_EMIT tapFinished();
}

QCoro::Task<bool> PrintDrawerTransaction::loadDrawerTransactionDetails() {
  QPointer<PrintDrawerTransaction> self(this);
  try {
    const Json reply = co_await RudIdoNetworkRepository::fetchLastDrawerTransaction(this, m_id);
    if (!self) co_return false;
    if (reply.is_null()) throw std::runtime_error("no reply");
    if (json::integer(reply, "statusCode", -1) == 400) {
      errorToast(QStringLiteral("Could not get last transaction!"), QStringLiteral("Error occured!"));
      co_return false;
    }
    const Json &body = json::at(reply, "body");
    if (!body.is_object()) throw std::runtime_error("the reply is not a map");
    const Json &result = json::at(body, "result");
    if (!result.is_null() && !result.is_object()) throw std::runtime_error("the last transaction is not a map");
    m_transaction = result;
    qCInfo(lcSlip).noquote() << "last drawer transaction details " + QString::fromUtf8(json::dump(m_transaction));
    co_return true;
  } catch (const std::exception &e) {
    qCWarning(lcSlip) << "error in loading transaction" << e.what();
    errorToast(QStringLiteral("Failed to load data!"), QStringLiteral("Error occured!"));
  }
  co_return false;
}

QCoro::Task<void> PrintDrawerTransaction::printPdfDrawerTransaction() {
  if (!m_transaction.is_object()) co_return;
  // The slip of this tap, composed before any wait.
  const QString text = sale::formatCashOutSlip(cashOutSlipFromJson(m_transaction));
  QCoro::Task<QString> finding = printer_utils::receiptPrinterAsync();
  const QString printer = co_await std::move(finding);
  if (printer.isEmpty()) {
    errorToast(QStringLiteral("No Connected Printers Found!"), QStringLiteral("Error"));
    co_return;
  }
  qCInfo(lcSlip).noquote() << text;
  // The PDF is painted here; only the job goes to a worker (CUPS blocks).
  auto dir = std::make_shared<QTemporaryDir>();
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
  dir.reset();
  if (!out.ok()) {
    qCWarning(lcSlip).noquote() << "erorr in printing" << out.error;
    errorToast(QStringLiteral("Error in printer drawer transaction!"), QStringLiteral("Error occured!"));
  } else if (!out.warning.isEmpty()) {
    errorToast(out.warning, QStringLiteral("Printer"));
  }
}
