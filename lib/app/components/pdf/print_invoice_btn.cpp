/*
 * Runs one receipt job per press: a click starts handlePrintData as a task, which takes the cart
 * (a copy of the invoice's, or the sale controller's live cart), marks the button busy, builds the
 * PDF, then either prints it or opens the print dialog, runs onPrintComplete, clears busy and
 * emits printFinished. Printing lists the printers, announces the default (else the first), writes
 * the PDF to a temporary file and submits it with the page size read from the PDF. Every step
 * after an await checks a QPointer to the button, so a button destroyed mid-job has no member
 * touched. m_busy and refresh keep the caption at "Please wait..." and turn away presses until the
 * job ends.
 */
#include "app/components/pdf/print_invoice_btn.h"

#include "app/components/app_assets.h"
#include "app/components/colors.h"
#include "app/components/pdf/pdf_utils_invoice.h"
#include "app/components/app_style.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "core/money.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/task.h"
#include "utils/printer_utils/printer_utils.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QIcon>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcPrintButton, "pos.receipt.print")

namespace {

// The page size written in the receipt's PDF ("/MediaBox [0 0 w h]"); 0 x 0 when absent.
QSizeF pdfPageSize(const QByteArray &pdf) {
  // Only a box anchored at 0 0 matches: "/MediaBox [0 0 216 480.5]" gives 216 x 480.5. Latin-1
  // maps every byte to one character, so binary streams in the PDF cannot break the decoding.
  static const QRegularExpression box(QStringLiteral("/MediaBox\\s*\\[\\s*0\\s+0\\s+([0-9.]+)\\s+([0-9.]+)\\s*\\]"));
  const QRegularExpressionMatch m = box.match(QString::fromLatin1(pdf));
  if (!m.hasMatch()) return QSizeF();
  return QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
}

// A job title of letters, digits and "_": the invoice name and a time stamp.
QString jobTitle(const QString &name) {
  QString safe = name;
  // Non-ASCII letters are replaced too: "INV-01 é" becomes "INV_01__".
  for (QChar &c : safe)
    if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_')) c = QLatin1Char('_');
  // Millisecond stamp, so two presses on the same invoice give different job titles.
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
  return (safe.isEmpty() ? QStringLiteral("receipt") : safe) + QLatin1Char('_') + stamp;
}

void barMessage(const QString &text, Notifier::MessageColor color, int ms) {
  // Without a notifier instance the message is dropped.
  if (Notifier *n = Notifier::instance()) n->showMessage(text, color, ms);
}

struct PrinterList {
  QList<engine::PrinterInfo> printers;
  QString error;
  bool failed = false;
};

// The printers the screen read (read now, on a worker, when none were read yet): a print asks the print server
// nothing more about them.
QCoro::Task<PrinterList> listPrintersOffThread() {
  PrinterList out;
  QCoro::Task<printer_utils::PrinterListing> asking = printer_utils::knownPrintersAsync();
  const printer_utils::PrinterListing found = co_await std::move(asking);
  // A missing service takes precedence over the error text for the reported reason.
  if (found.noService || !found.error.isEmpty()) {
    out.error = found.noService ? QStringLiteral("no printing service") : found.error;
    out.failed = true;
    co_return out;
  }
  out.printers = found.printers;
  co_return out;
}

QString choosePrinter(const QList<engine::PrinterInfo> &printers) {
  // The default printer wins even when it is not listed first; an empty list gives an empty name.
  for (const engine::PrinterInfo &p : printers)
    if (p.isDefault) return p.name;
  return printers.isEmpty() ? QString() : printers.first().name;
}

// Tells which printer a print goes to (the default, else the first listed); the chosen name, empty when none.
QString announcePrinters(const PrinterList &list) {
  // Failures are both logged and shown on the bar; the caller still decides whether to abort.
  if (list.failed) {
    qCWarning(lcPrintButton) << "Failed to get printers:" << list.error;
    barMessage(QStringLiteral("Failed to retrieve printers: ") + list.error, Notifier::MessageColor::Error, 4000);
    return QString();
  }
  if (list.printers.isEmpty()) {
    barMessage(QStringLiteral("No printers found."), Notifier::MessageColor::Error, 4000);
    return QString();
  }
  const QString chosen = choosePrinter(list.printers);
  qCInfo(lcPrintButton) << "Selected default printer:" << chosen;
  QStringList names;
  for (const engine::PrinterInfo &p : list.printers) names << p.name;
  qCInfo(lcPrintButton) << "Available printers:" << names;
  barMessage(QStringLiteral("Selected printer: ") + chosen, Notifier::MessageColor::Plain, 4000);
  return chosen;
}

} // namespace

PrintInvoiceBtn::PrintInvoiceBtn(std::optional<ReceiptInvoice> invoice, bool isPrint, Options options, QWidget *parent)
    : QPushButton(parent), m_invoice(std::move(invoice)), m_isPrint(isPrint), m_options(std::move(options)) {
  setFixedHeight(45);
  setCursor(Qt::PointingHandCursor);
  // A button with onPrintComplete is the cancel-and-print one, hence red.
  const QColor fill = m_options.onPrintComplete ? dangerRed() : appColor();
  setStyleSheet(style::sheet(QStringLiteral("QPushButton { background: %1; color: @pureWhite; border: none; border-radius: 10px;"
                               " font-weight: bold; font-size: 13px; padding: 0 8px; }"))
                    .arg(fill.name()));
  setIconSize(QSize(18, 18));
  // The task is started and not awaited, so the click handler returns at once.
  connect(this, &QPushButton::clicked, this, [this] { startTask(handlePrintData(), "receipt print"); });
  refresh();
}

PrintInvoiceBtn::~PrintInvoiceBtn() = default;

void PrintInvoiceBtn::refresh() {
  if (m_busy) {
    setIcon(QIcon());
    setText(QStringLiteral("Please wait..."));
    fitWidth();
    return;
  }
  setIcon(QIcon(assetFile(m_isPrint ? QStringLiteral("assets/icons/svg/print.svg")
                                    : QStringLiteral("assets/icons/svg/download.svg"))));
  QString caption = m_options.btnTitle;
  if (caption.isEmpty())
    caption = !m_isPrint ? QStringLiteral("PDF")
              : m_options.onPrintComplete ? QStringLiteral("Cancel and Print")
                                          : QStringLiteral("Print");
  // The icon, 15 points of space, the caption.
  setText(QStringLiteral("   ") + caption);
  fitWidth();
}

void PrintInvoiceBtn::fitWidth() {
  // 125 (or 180) wide, wider when the caption needs it: it is never cut.
  ensurePolished();
  // Example: a caption 80 px wide plus the 18 px icon plus 28 of padding needs 126, just over the
  // 125 minimum. Polishing first makes the metrics reflect the style sheet's bold 13px font.
  const int needed = fontMetrics().horizontalAdvance(text()) + iconSize().width() + 28;
  setFixedWidth(std::max(m_options.wideBtn ? 180 : 125, needed));
}

void PrintInvoiceBtn::showEvent(QShowEvent *event) {
  QPushButton::showEvent(event);
  // Prints at most once per button, however often it is shown again.
  if (!m_options.printOnInit || m_initPrintStarted) return;
  m_initPrintStarted = true;
  qCInfo(lcPrintButton) << "inside print on init!";
  QPointer<PrintInvoiceBtn> self(this);
  startLater(
      [self]() -> QCoro::Task<void> {
        // The task may start after the button is gone.
        if (!self) co_return;
        // The print step tells which printer it chose: one look at the printers serves both.
        QCoro::Task<void> press = self->handlePrintData();
        co_await std::move(press);
      },
      "receipt print on init");
}

QCoro::Task<void> PrintInvoiceBtn::handlePrintData() {
  qCInfo(lcPrintButton) << "Entered handlePrintData";
  // The check here and setting m_busy below happen with no suspension between them, so a second
  // press cannot slip in.
  if (m_busy) co_return;
  QPointer<PrintInvoiceBtn> self(this);
  std::shared_ptr<const TotalCartData> cart;
  try {
    if (!m_invoice) {
      // Without a sale controller the cart stays null, which the builder treats as an empty cart.
      if (auto *sales = Get::tryFind<SalesController>()) cart = sales->activeCartData.value().data;
    } else {
      cart = std::make_shared<const TotalCartData>(m_invoice->cartData());
    }
  } catch (const std::exception &e) {
    qCWarning(lcPrintButton) << "The invoice cannot be printed:" << e.what();
    // The cart could not be read: the press ends without ever showing busy, but listeners still
    // hear it finished.
    Q_EMIT printFinished();
    co_return;
  }
  m_busy = true;
  refresh();
  const std::function<void()> onComplete = m_options.onPrintComplete;
  const bool isPrint = m_isPrint;
  try {
    // Tasks are made in statements of their own: GCC 12 destroys by-value arguments made inside a co_await
    // expression twice.
    QCoro::Task<QByteArray> building = generateInvoicePDF(cart, m_options.paymentResponse);
    QByteArray pdf = co_await std::move(building);
    // Destroyed during the build: nothing more runs and printFinished is not emitted.
    if (!self) co_return;
    if (!pdf.isEmpty()) {
      const QString title = jobTitle(cart ? cart->name.value_or(QString()) : QString());
      if (isPrint) {
        QCoro::Task<void> printing = _printWithPowerShell(pdf, title);
        co_await std::move(printing);
      } else {
        downloadPdf(pdf, this, title);
      }
      // Runs only when a PDF was built; printing failures are caught inside the print step, so it
      // runs after a failed print as well.
      if (onComplete) onComplete();
    }
  } catch (const std::exception &e) {
    qCWarning(lcPrintButton) << "Printing the receipt failed:" << e.what();
  }
  if (!self) co_return;
  m_busy = false;
  refresh();
  Q_EMIT printFinished();
}

QCoro::Task<void> PrintInvoiceBtn::_printWithPowerShell(QByteArray pdf, QString title) {
  // No shell: the PDF goes to the printer through the printing service (CUPS), off the UI thread.
  QPointer<PrintInvoiceBtn> self(this);
  try {
    const PrinterList list = co_await listPrintersOffThread();
    const QString announced = announcePrinters(list);
    // The owner may be gone after the printer lookup, so its field is set only through the guard.
    if (self && !announced.isEmpty()) self->m_selectedPrinter = announced;
    // The failure was already announced; throwing adds the "Failed to print" message and skips the
    // submission.
    if (list.failed) throw std::runtime_error(list.error.toStdString());
    const QString printer = choosePrinter(list.printers);
    if (printer.isEmpty()) {
      qCWarning(lcPrintButton) << "No printers found or default printer is not set.";
      barMessage(QStringLiteral("No printers found or default printer is not set."), Notifier::MessageColor::Error, 4000);
      co_return;
    }
    // A private file (0600, unique name), removed once the job is submitted.
    auto file = std::make_shared<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/receipt_XXXXXX.pdf"));
    // A short write or failed flush aborts rather than printing a truncated receipt.
    if (!file->open() || file->write(pdf) != pdf.size() || !file->flush())
      throw std::runtime_error("the receipt cannot be written to a temporary file");
    qCInfo(lcPrintButton) << "Receipt saved to" << file->fileName();
    // 0 x 0 when the PDF holds no recognisable box.
    const QSizeF page = pdfPageSize(pdf);
    QCoro::Task<printer_utils::PrintOutcome> submitting =
        printer_utils::printPdfAsync(printer, file->fileName(), title, page.width(), page.height());
    const printer_utils::PrintOutcome out = co_await std::move(submitting);
    // The shared pointer kept the file alive across the await; releasing it after submission
    // removes the temporary file.
    file.reset();
    // Accepted with a warning is shown as an error for 6 s; an error equal to the service's
    // no-answer text is shown verbatim, any other error only generically with the detail in the
    // log.
    if (out.ok() && !out.warning.isEmpty()) {
      // Taken, but the queue fits the roll-long page onto a sheet: the cashier must know.
      qCWarning(lcPrintButton) << "Printed with a warning. Job" << out.job << "on" << printer << out.warning;
      barMessage(out.warning, Notifier::MessageColor::Error, 6000);
    } else if (out.ok()) {
      qCInfo(lcPrintButton) << "Printing initiated successfully. Job" << out.job << "on" << printer;
      barMessage(QStringLiteral("Printing initiated successfully."), Notifier::MessageColor::Success, 3000);
    } else if (out.error == engine::PrintingService::noAnswerText()) {
      qCWarning(lcPrintButton) << "Printing failed:" << out.error;
      barMessage(out.error, Notifier::MessageColor::Error, 4000);
    } else {
      qCWarning(lcPrintButton) << "Printing failed." << out.error;
      barMessage(QStringLiteral("Printing failed."), Notifier::MessageColor::Error, 3000);
    }
  } catch (const std::exception &e) {
    qCWarning(lcPrintButton) << "Failed to print:" << e.what();
    barMessage(QStringLiteral("Failed to print: ") + QString::fromUtf8(e.what()), Notifier::MessageColor::Error, 3000);
  }
}

// The lookup half of a print without printing: refreshes m_selectedPrinter and shows which printer
// would be used.
QCoro::Task<void> PrintInvoiceBtn::getListOfPrinters() {
  QPointer<PrintInvoiceBtn> self(this);
  const PrinterList list = co_await listPrintersOffThread();
  const QString announced = announcePrinters(list);
  if (self && !announced.isEmpty()) self->m_selectedPrinter = announced;
}
