#include "app/pages/sales_screen/sale_transaction_result.h"

#include "app/components/app_assets.h"
#include "app/components/colors.h"
#include "app/components/pdf/print_invoice_btn.h"
#include "app/components/app_style.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/printer_controller/printer_controller.h"
#include "app/controller/refund_controller/refund_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "core/money.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/shown_text.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

Q_LOGGING_CATEGORY(lcSaleResult, "pos.checkout.result", QtInfoMsg)

namespace {
// The longest name the page shows in one of its lines (an invoice, an item, a payment mode, a tax row): so many
// characters, and no wider than so many pixels in the line's font; a longer one ends in an ellipsis.
constexpr qsizetype kResultNameLength = 80;
constexpr int kResultNameWidth = 560;

// The font a label of the page draws with under `style`.
QFont resultFont(const QString &style) {
  QLabel probe;
  probe.setStyleSheet(style);
  probe.ensurePolished();
  return probe.font();
}

// A name from the back office as a line of the page in `font` shows it: clean and cut to fit.
QString fitted(const QString &name, const QFont &font) {
  return QFontMetrics(font).elidedText(shown_text::brief(name, kResultNameLength), Qt::ElideRight, kResultNameWidth);
}

QLabel *label(const QString &text, const QString &name, const QString &style) {
  auto *l = new QLabel(text);
  l->setTextFormat(Qt::PlainText);
  l->setObjectName(name);
  l->setAlignment(Qt::AlignCenter);
  l->setWordWrap(true);
  l->setStyleSheet(style);
  return l;
}

// An amount as the page shows it: "$12.50", or "?" when the invoice holds no figure there.
QString shownAmount(const ResultFigure<qint64> &cents) {
  return cents.value ? QStringLiteral("$") + money::centsText(std::abs(*cents.value)) : QStringLiteral("?");
}

// A figure the page needs and cannot show, named: "Grand Total: could not be read (the invoice holds a map)".
QString unreadableText(const QString &figure, const QString &why) {
  return figure + QStringLiteral(": could not be read (the invoice holds ") + why + QLatin1Char(')');
}
} // namespace

SalesTransactionScreen *SalesTransactionScreen::fromArgs(SaleResultArgs args) {
  RefundSide refund;
  refund.refundedInvoice = std::move(args.refundedInvoice);
  refund.rows = std::move(args.refundRows);
  refund.reply = std::move(args.paymentResponse);
  refund.paidBack = args.paidBackCents;
  refund.booked = args.bookedCents;
  return new SalesTransactionScreen(args.isSuccess, std::move(args.invoice), args.containsDeliveryReceipt,
                                    args.changeCents, args.isRefund, nullptr, std::move(refund),
                                    std::move(args.keptBecause), args.keptOnTerminal);
}

SalesTransactionScreen::SalesTransactionScreen(bool isSuccess, SaleResultInvoice invoiceData, bool containsDeliveryReceipt,
                                               qint64 changeCents, bool isRefund, QWidget *parent, RefundSide refund,
                                               QString keptBecause, bool keptOnTerminal)
    : QWidget(parent), m_success(isSuccess), m_isRefund(isRefund), m_kept(keptOnTerminal && !isRefund),
      m_refund(std::move(refund)), m_keptBecause(shown_text::neutralised(keptBecause)), m_invoice(std::move(invoiceData)),
      m_containsDeliveryReceipt(containsDeliveryReceipt) {
  // The invoice's name is clean (SaleResultInvoice); the outcome line shows it cut to fit, the log carries it on
  // its one line.
  const QString invoiceName = m_invoice.name.value_or(QString());
  setObjectName(QStringLiteral("SalesTransactionScreen"));
  setAutoFillBackground(true);
  setStyleSheet(style::sheet(QStringLiteral("#SalesTransactionScreen { background: @pureWhite; }")));
  qCInfo(lcSaleResult).noquote() << "Invoice Details: " + (invoiceName.isEmpty() ? QStringLiteral("no name") : shown_text::logged(invoiceName));
  // The print buttons read the stored "Auto Print on Tender" and connected printer.
  if (auto *printers = Get::tryFind<PrinterController>()) {
    printers->initConnectedPrinter();
    connect(&printers->autoPrintOnTender, &ObservableBase::changed, this, &SalesTransactionScreen::rebuildPrintButtons);
  }

  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);
  auto *page = new QWidget;
  page->setObjectName(QStringLiteral("saleResultPage"));
  page->setStyleSheet(style::sheet(QStringLiteral("#saleResultPage { background: @pureWhite; }")));
  auto *col = new QVBoxLayout(page);
  col->setAlignment(Qt::AlignHCenter);
  col->addStretch();
  buildHeading(col, changeCents);
  if (isRefund) buildRefundDetails(col);
  buildOutcome(col, invoiceName);
  QHBoxLayout *actions = buildActions();
  col->addSpacing(12);
  col->addLayout(actions);
  col->addStretch();
  scroll->setWidget(page);
}

// "Checkout" or "Refund", the tick or the cross, the cash to hand back, and a sale's grand total.
void SalesTransactionScreen::buildHeading(QVBoxLayout *col, qint64 changeCents) {
  const bool isSuccess = m_success;
  const bool isRefund = m_isRefund;
  col->addWidget(label(isRefund ? QStringLiteral("Refund") : QStringLiteral("Checkout"), QStringLiteral("resultHeading"),
                       style::text(inkText(), 28, 700)));
  col->addWidget(label(isSuccess ? QStringLiteral("✔") : QStringLiteral("✖"), QStringLiteral("resultIcon"),
                       isSuccess ? style::sheet(QStringLiteral("color: @pureWhite; background: @successGreen; border-radius: 48px; font-size: 56px;"
                                                  " min-width: 96px; max-width: 96px; min-height: 96px; max-height: 96px;"))
                                 : style::sheet(QStringLiteral("color: @pureWhite; background: @dangerRed; border-radius: 48px; font-size: 56px;"
                                                  " min-width: 96px; max-width: 96px; min-height: 96px; max-height: 96px;"))),
                 0, Qt::AlignHCenter);
  if (changeCents > 0)
    col->addWidget(label(isSuccess ? QStringLiteral("Return Cash: $") + money::centsText(changeCents) : QString(),
                         QStringLiteral("returnCash"), style::text(inkText(), 32, 700)));
  if (isRefund) return;
  const ResultFigure<qint64> &grand = m_invoice.grandTotal;
  if (grand.value)
    col->addWidget(label(QStringLiteral("Grand Total: $") + money::centsText(*grand.value), QStringLiteral("grandTotal"),
                         style::text(mutedText(), 20)));
  else
    col->addWidget(label(unreadableText(QStringLiteral("Grand Total"), grand.whyNone()), QStringLiteral("grandTotal"),
                         style::text(dangerRed(), 20, 700)));
}

// The refund: what went back, line by line, and where to. The return invoice's amounts are negative. Its total
// is the money paid back; a return invoice that books another amount is named with both figures. A figure the
// invoice holds in a form that is no number is shown as "?" and named below, never read as $0.00.
void SalesTransactionScreen::buildRefundDetails(QVBoxLayout *col) {
  const ResultFigure<qint64> &grand = m_invoice.grandTotal;
  const std::optional<qint64> paidBack =
      m_refund.paidBack ? m_refund.paidBack : (grand.value ? std::optional<qint64>(std::abs(*grand.value)) : std::nullopt);
  if (paidBack)
    col->addWidget(label(QStringLiteral("Refund Total: $") + money::centsText(*paidBack), QStringLiteral("grandTotal"),
                         style::text(inkText(), 24, 700)));
  else
    col->addWidget(label(unreadableText(QStringLiteral("Refund Total"), grand.whyNone()), QStringLiteral("grandTotal"),
                         style::text(dangerRed(), 24, 700)));
  if (m_refund.booked && paidBack && *m_refund.booked != *paidBack)
    col->addWidget(label(QStringLiteral("The back office booked $") + money::centsText(*m_refund.booked) +
                             QStringLiteral(" for this refund; $") + money::centsText(*paidBack) +
                             QStringLiteral(" was paid back."),
                         QStringLiteral("refundBooked"), style::text(dangerRed(), 16, 700)));
  // What could not be read, each named: the booked total (when the invoice holds one that is no figure), each
  // line's quantity and amount, each payment's amount.
  QStringList unreadable;
  if (m_refund.paidBack && !grand.held.isEmpty())
    unreadable << QStringLiteral("the total booked (the invoice holds ") + grand.held + QLatin1Char(')');
  const QFont plain = resultFont(style::text(inkText(), 16));
  QStringList lines;
  for (const SaleResultInvoice::Line &item : m_invoice.lines) {
    const QString name = fitted(item.name, plain);
    lines << QStringLiteral("%1  × %2   %3")
                 .arg(name, item.qty.value ? QString::number(std::abs(*item.qty.value)) : QStringLiteral("?"),
                      shownAmount(item.amountCents));
    if (!item.qty.value)
      unreadable << QStringLiteral("the quantity of ") + name + QStringLiteral(" (the invoice holds ") + item.qty.whyNone() +
                        QLatin1Char(')');
    if (!item.amountCents.value)
      unreadable << QStringLiteral("the amount of ") + name + QStringLiteral(" (the invoice holds ") +
                        item.amountCents.whyNone() + QLatin1Char(')');
  }
  col->addWidget(label(lines.join(QLatin1Char('\n')), QStringLiteral("refundLines"),
                       style::text(inkText(), 16)));
  // The refund's figures, row by row, down to the total above.
  if (!m_refund.rows.isEmpty()) {
    QStringList rows;
    for (const RefundResultRow &r : m_refund.rows)
      rows << fitted(r.label, plain) + QStringLiteral(": ") + (r.cents < 0 ? QStringLiteral("-$") : QStringLiteral("$")) +
                  money::centsText(std::abs(r.cents));
    col->addWidget(label(rows.join(QLatin1Char('\n')), QStringLiteral("refundRows"), style::text(inkText(), 16)));
  }
  QStringList paid;
  for (const SaleResultInvoice::Payment &p : m_invoice.payments) {
    const QString mode = fitted(p.mode, plain);
    paid << mode + QLatin1Char(' ') + shownAmount(p.amountCents);
    if (!p.amountCents.value)
      unreadable << QStringLiteral("the amount paid back by ") + mode + QStringLiteral(" (the invoice holds ") +
                        p.amountCents.whyNone() + QLatin1Char(')');
  }
  col->addWidget(label(QStringLiteral("Paid back: ") + paid.join(QStringLiteral(", ")), QStringLiteral("refundPaidBack"),
                       style::text(inkText(), 16)));
  if (!unreadable.isEmpty())
    col->addWidget(label(QStringLiteral("Could not be read: ") + unreadable.join(QStringLiteral("; ")),
                         QStringLiteral("refundUnreadable"), style::text(dangerRed(), 16, 700)));
  if (!m_refund.refundedInvoice.isEmpty())
    col->addWidget(label(QStringLiteral("Refund of invoice ") + fitted(m_refund.refundedInvoice, resultFont(style::text(mutedText(), 16))),
                         QStringLiteral("refundOf"),
                         style::text(mutedText(), 16)));
}

// The invoice's outcome line and "SUCCESSFUL!" or "UNSUCCESSFUL!". A sale kept for the upload because the back
// office made no invoice says so, with the back office's words; any sale kept on this terminal names no invoice
// number: the number its map holds is this terminal's own, not one the back office gave.
void SalesTransactionScreen::buildOutcome(QVBoxLayout *col, const QString &invoiceName) {
  if (!m_isRefund && !m_keptBecause.isEmpty()) {
    col->addWidget(label(QStringLiteral("Invoice") + (m_invoice.name ? QStringLiteral(" #") + invoiceName : QString()) +
                             QStringLiteral(" Kept for Upload"),
                         QStringLiteral("outcomeLine"), style::text(mutedText(), 18)));
    col->addWidget(label(m_keptBecause + QStringLiteral(" The sale is kept on this terminal and will be uploaded."),
                         QStringLiteral("keptBecause"), style::text(warningText(), 16, 700)));
    col->addWidget(label(QStringLiteral("KEPT FOR UPLOAD"), QStringLiteral("resultWord"), style::text(warningText(), 24, 700)));
    return;
  }
  const bool isSuccess = m_success;
  const QString refundWord = m_isRefund ? QStringLiteral(" Refund") : QString();
  // An invoice without a name that shows is told without one, never as "#null".
  const QString lineStyle = style::text(mutedText(), 18);
  const QString named = invoiceName.isEmpty() ? QString() : QStringLiteral(" #") + fitted(invoiceName, resultFont(lineStyle));
  const QString outcome = isSuccess && m_kept ? keptText()
                          : isSuccess         ? QString(QStringLiteral("Invoice") + refundWord + named +
                                                        QStringLiteral(" Generated Successfully"))
                                              : QString(QStringLiteral("Invoice") + refundWord + QStringLiteral(" Failed"));
  col->addWidget(label(outcome, QStringLiteral("outcomeLine"), lineStyle));
  // A sale only kept here is no success of the back office's: the page says it was kept, never "SUCCESSFUL!".
  if (isSuccess && m_kept) {
    col->addWidget(label(QStringLiteral("KEPT FOR UPLOAD"), QStringLiteral("resultWord"), style::text(warningText(), 24, 700)));
    return;
  }
  col->addWidget(label(isSuccess ? QStringLiteral("SUCCESSFUL!") : QStringLiteral("UNSUCCESSFUL!"), QStringLiteral("resultWord"),
                       isSuccess ? style::text(successGreen(), 24, 700)
                                 : style::text(dangerRed(), 24, 700)));
}

// The print buttons, "View Order" and "Back To Sales".
QHBoxLayout *SalesTransactionScreen::buildActions() {
  auto *buttons = new QHBoxLayout;
  buttons->setSpacing(16);
  const QString style = style::sheet(QStringLiteral("QPushButton { background: @appColor; color: @pureWhite; border-radius: 8px; font-size: 17px;"
                                       " font-weight: 700; padding: 12px 24px; }"));
  m_viewOrder = new QPushButton(QStringLiteral("☰  View Order"));
  m_viewOrder->setMinimumHeight(48);
  m_viewOrder->setObjectName(QStringLiteral("viewOrder"));
  m_viewOrder->setStyleSheet(style);
  connect(m_viewOrder, &QPushButton::clicked, this, [this] {
    // After a refund the Invoice page opens on the refunded invoice.
    if (m_isRefund && !m_refund.refundedInvoice.isEmpty())
      if (auto *refunds = Get::tryFind<RefundController>()) refunds->showInvoiceNext(m_refund.refundedInvoice);
    // The page opens afresh: the home screen below may still show the finished refund on the Invoice page.
    if (auto *home = Get::tryFind<HomeScreenController>()) home->openPage(m_success ? 3 : 4);
    if (Navigator *n = Navigator::instance()) n->replaceAll(QStringLiteral("/home"));
  });
  m_backToSales = new QPushButton(QIcon(assetFile(QStringLiteral("assets/icons/svg/SalesN.svg"))), QStringLiteral("Back To Sales"));
  m_backToSales->setMinimumHeight(48);
  m_backToSales->setObjectName(QStringLiteral("backToSales"));
  m_backToSales->setStyleSheet(style);
  connect(m_backToSales, &QPushButton::clicked, this, [] {
    // The Sales page, afresh: the home screen below may still show the page the sale or refund was made on.
    if (auto *home = Get::tryFind<HomeScreenController>()) home->openPage(0);
    if (Navigator *n = Navigator::instance()) n->push(QStringLiteral("/home"));
  });
  buttons->addStretch();
  m_printRow = new QHBoxLayout;
  m_printRow->setSpacing(16);
  buttons->addLayout(m_printRow);
  rebuildPrintButtons();
  buttons->addWidget(m_viewOrder);
  buttons->addWidget(m_backToSales);
  buttons->addStretch();
  return buttons;
}

void SalesTransactionScreen::rebuildPrintButtons() {
  delete m_print;
  delete m_deliveryPrint;
  m_print = m_deliveryPrint = nullptr;
  PrintInvoiceOptions options;
  // This sale's or refund's own card reply, handed over by the checkout or the refund (none for a cash sale or
  // refund): never the sale controller's last reply, which may be an earlier transaction's.
  options.paymentResponse = m_refund.reply;
  if (auto *printers = Get::tryFind<PrinterController>()) options.printOnInit = printers->autoPrintOnTender.value();
  // The print buttons read the invoice map as it came.
  const ReceiptInvoice invoice = ReceiptInvoice::fromDocument(m_invoice.document);
  m_print = new PrintInvoiceBtn(invoice, true, options);
  m_print->setObjectName(QStringLiteral("printReceipt"));
  m_printRow->addWidget(m_print);
  if (m_containsDeliveryReceipt) {
    options.btnTitle = QStringLiteral("Delivery Print");
    options.wideBtn = true;
    m_deliveryPrint = new PrintInvoiceBtn(invoice, true, options);
    m_deliveryPrint->setObjectName(QStringLiteral("deliveryPrint"));
    m_printRow->addWidget(m_deliveryPrint);
  }
}
