#include "app/components/pdf/print_invoice_btn.h"

#include "app/components/app_assets.h"
#include "app/components/colors.h"
#include "app/components/pdf/pdf_utils_invoice.h"
#include "app/components/app_style.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/cart_model/cart_fields.h"
#include "core/clock.h"
#include "core/json.h"
#include "core/money.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/task.h"
#include "utils/local_storage/uploaded_invoice_names.h"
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

// A number of the invoice map: 0 when absent or null; a number text is read; anything else fails the mapping.
double invoiceNumber(const Json &obj, const char *key) {
  const Json &v = json::at(obj, key);
  if (v.is_null()) return 0.0;
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    bool ok = false;
    const double d = json::toQ(v.get<std::string>()).trimmed().toDouble(&ok);
    if (ok) return d;
    throw std::invalid_argument(std::string("not a number under \"") + key + "\"");
  }
  throw std::invalid_argument(std::string("a number is expected under \"") + key + "\"");
}

double twoDecimals(const Json &obj, const char *key) { return money::round2(invoiceNumber(obj, key)); }

std::optional<QString> optionalText(const Json &obj, const char *key) {
  const Json &v = json::at(obj, key);
  if (v.is_null()) return std::nullopt;
  return json::text(v);
}

QString invoiceText(const Json &obj, const char *key) { return json::str(obj, key); }

// ISO 8601, or the offline store's "MMM dd, yyyy | HH:mm:ss" (local time, English months).
std::optional<QDateTime> parseMoment(const Json &obj, const char *key) {
  const Json &v = json::at(obj, key);
  if (!v.is_string()) return std::nullopt;
  const QString s = json::toQ(v.get<std::string>()).trimmed();
  if (std::optional<QDateTime> iso = cart_fields::parseIso(s)) return iso;
  const QDateTime offline =
      QLocale(QLocale::English, QLocale::UnitedStates).toDateTime(s, QStringLiteral("MMM dd, yyyy | HH:mm:ss"));
  if (offline.isValid()) return offline;
  return std::nullopt;
}

QDateTime momentOrNow(const Json &obj, const char *key) {
  return parseMoment(obj, key).value_or(QDateTime::currentDateTime());
}

std::optional<double> optionalNumber(const Json &obj, const char *key) {
  if (json::at(obj, key).is_null()) return std::nullopt;
  return invoiceNumber(obj, key);
}

ProductItem lineFrom(const Json &j, bool withName) {
  ProductItem line;
  line.amount = invoiceNumber(j, "amount");
  line.base_amount = invoiceNumber(j, "base_amount");
  line.batch_no = invoiceText(j, "batch_no");
  line.catalog_sku = invoiceText(j, "catalog_sku");
  line.deposit = invoiceNumber(j, "deposit");
  line.discount = invoiceNumber(j, "discount_amount");
  line.id = invoiceText(j, "id");
  line.item_group = optionalText(j, "item_group");
  line.item_name = invoiceText(j, "item_name");
  line.price_list_rate = invoiceNumber(j, "price_list_rate");
  line.qty = invoiceNumber(j, "qty");
  line.supplier_sku = invoiceText(j, "supplier_sku");
  line.volume = KeptValue(json::at(j, "volume"));
  line.base_price_list_rate = optionalNumber(j, "base_price_list_rate");
  line.rate = optionalNumber(j, "rate");
  if (!(line.base_amount > 0) && line.rate) line.base_amount = *line.rate; // a line that only carries its rate
  // The checkout's lines split their discount: the line discount, and the share of the cart discount that the
  // line's amount is already after.
  line.product_discount_amount = optionalNumber(j, "product_discount_amount");
  line.invoice_discount_amount = optionalNumber(j, "invoice_discount_amount");
  if (line.invoice_discount_amount) line.amount_with_invoice_discount = line.amount;
  if (withName) line.name = invoiceText(j, "name");
  return line;
}

PaymentSchedule paymentFrom(const Json &j) {
  PaymentSchedule p;
  p.name = invoiceText(j, "name");
  p.modified = momentOrNow(j, "modified");
  p.modifiedText = QLocale(QLocale::English, QLocale::UnitedStates)
                       .toString(p.modified->toTimeZone(storeTimeZone()), QStringLiteral("dd/MM/yy 'at' hh:mm AP"));
  p.modified_by = invoiceText(j, "modified_by");
  p.mode_of_payment = KeptValue(json::at(j, "mode_of_payment"));
  p.payment_amount = invoiceNumber(j, "amount");
  p.base_payment_amount = invoiceNumber(j, "base_amount");
  p.amount = invoiceNumber(j, "amount");
  p.type = invoiceText(j, "type");
  p.account = invoiceText(j, "account");
  p.mode_of_payment_id = KeptValue(json::at(j, "mode_of_payment_id"));
  p.payment_transaction_card_type = KeptValue(json::at(j, "payment_transaction_card_type"));
  p.payment_transaction_card_suffix = invoiceText(j, "payment_transaction_card_suffix");
  p.payment_transaction_id = invoiceText(j, "payment_transaction_id");
  p.payment_transaction_id_hash = invoiceText(j, "payment_transaction_id_hash");
  p.payment_transaction_success = invoiceText(j, "payment_transaction_success");
  p.payment_transaction_result = invoiceText(j, "payment_transaction_result");
  p.payment_transaction_time = momentOrNow(j, "payment_transaction_time");
  p.payment_transaction_type = invoiceText(j, "payment_transaction_type");
  return p;
}

// The page size written in the receipt's PDF ("/MediaBox [0 0 w h]"); 0 x 0 when absent.
QSizeF pdfPageSize(const QByteArray &pdf) {
  static const QRegularExpression box(QStringLiteral("/MediaBox\\s*\\[\\s*0\\s+0\\s+([0-9.]+)\\s+([0-9.]+)\\s*\\]"));
  const QRegularExpressionMatch m = box.match(QString::fromLatin1(pdf));
  if (!m.hasMatch()) return QSizeF();
  return QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
}

// A job title of letters, digits and "_": the invoice name and a time stamp.
QString jobTitle(const QString &name) {
  QString safe = name;
  for (QChar &c : safe)
    if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_')) c = QLatin1Char('_');
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
  return (safe.isEmpty() ? QStringLiteral("receipt") : safe) + QLatin1Char('_') + stamp;
}

void barMessage(const QString &text, Notifier::MessageColor color, int ms) {
  if (Notifier *n = Notifier::instance()) n->showMessage(text, color, ms);
}

struct PrinterList {
  QList<engine::PrinterInfo> printers;
  QString error;
  bool failed = false;
};

// Lists the printers on a worker thread (libcups blocks).
QCoro::Task<PrinterList> listPrintersOffThread() {
  PrinterList out;
  QCoro::Task<printer_utils::PrinterListing> asking = printer_utils::listPrintersAsync();
  const printer_utils::PrinterListing found = co_await std::move(asking);
  if (found.noService) {
    out.error = QStringLiteral("no printing service");
    out.failed = true;
    co_return out;
  }
  out.printers = found.printers;
  co_return out;
}

QString choosePrinter(const QList<engine::PrinterInfo> &printers) {
  for (const engine::PrinterInfo &p : printers)
    if (p.isDefault) return p.name;
  return printers.isEmpty() ? QString() : printers.first().name;
}

} // namespace

TotalCartData mapInvoiceDataAsCartData(const Json &invoice) {
  if (!invoice.is_object()) throw std::invalid_argument("the invoice is not a map");
  TotalCartData cart;
  const Json &items = json::at(invoice, "items");
  qCInfo(lcPrintButton) << "invoice line list kind:" << (invoice.contains("items") ? items.type_name() : "absent");
  if (!invoice.contains("items")) {
    cart.items << lineFrom(invoice, true);
  } else if (items.is_array()) {
    for (const Json &line : items) {
      if (!line.is_object()) throw std::invalid_argument("an invoice line is not a map");
      cart.items << lineFrom(line, false);
    }
  } else if (!items.is_null()) {
    throw std::invalid_argument("\"items\" is not a list");
  }
  const Json &payments = json::at(invoice, "payments");
  if (!invoice.contains("payments")) {
    cart.payment_schedule << paymentFrom(invoice);
  } else if (payments.is_array()) {
    for (const Json &row : payments) {
      if (!row.is_object()) throw std::invalid_argument("an invoice payment is not a map");
      cart.payment_schedule << paymentFrom(row);
    }
  } else if (!payments.is_null()) {
    throw std::invalid_argument("\"payments\" is not a list");
  }
  // A return invoice's deposits come as "all_deposits".
  cart.deposit = twoDecimals(invoice, json::at(invoice, "deposit").is_null() && json::at(invoice, "all_deposits").is_number()
                                          ? "all_deposits"
                                          : "deposit");
  cart.name = invoiceText(invoice, "name");
  // A kept invoice's creation is a local text; its "createdAt" is the instant in UTC.
  const std::optional<QDateTime> created = parseMoment(invoice, "creation");
  const std::optional<QDateTime> createdAt = parseMoment(invoice, "createdAt");
  cart.creation = created && json::str(invoice, "creation").contains(QLatin1Char('|')) && createdAt ? createdAt
                  : created                                                                           ? created
                                                                                                      : momentOrNow(invoice, "createdAt");
  cart.company = invoiceText(invoice, "company");
  cart.company_address = invoiceText(invoice, "company_address");
  cart.company_address_display = invoiceText(invoice, "company_address_display");
  cart.base_total = twoDecimals(invoice, "base_total");
  cart.containsDeliveryReceipt = json::boolean(invoice, "containsDeliveryReceipt", false);
  cart.total_taxes_and_charges = twoDecimals(invoice, "total_taxes_and_charges");
  cart.discount_amount = twoDecimals(invoice, "discount_amount");
  cart.grand_total = twoDecimals(invoice, "grand_total");
  cart.total_net_weight = twoDecimals(invoice, "total_net_weight");
  cart.customer_name = invoiceText(invoice, "customer_name");
  // A return invoice (a refund) prints as one: marked as a return, or paying back (a negative total).
  const auto flag = [&invoice](const char *key) {
    const Json &v = json::at(invoice, key);
    return (v.is_boolean() && v.get<bool>()) || (v.is_number() && v.get<double>() != 0);
  };
  if (flag("is_return") || flag("is_refund") || (cart.grand_total && *cart.grand_total < 0))
    cart.status = QStringLiteral("Return");
  const Json &reward = json::at(invoice, "reward_redeem_amount");
  cart.reward_redeem_amount = KeptNumber(reward.is_null() ? Json("") : reward);
  qCInfo(lcPrintButton).noquote() << "invoice pdf data name is " + cart.name.value_or(QString());
  return cart;
}

PrintInvoiceBtn::PrintInvoiceBtn(std::optional<Json> invoiceData, bool isPrint, Options options, QWidget *parent)
    : QPushButton(parent), m_isPrint(isPrint), m_options(std::move(options)) {
  if (invoiceData) m_invoice = std::make_shared<Json>(std::move(*invoiceData));
  setFixedHeight(45);
  setCursor(Qt::PointingHandCursor);
  const QColor fill = m_options.onPrintComplete ? dangerRed() : appColor();
  setStyleSheet(style::sheet(QStringLiteral("QPushButton { background: %1; color: @pureWhite; border: none; border-radius: 10px;"
                               " font-weight: bold; font-size: 13px; padding: 0 8px; }"))
                    .arg(fill.name()));
  setIconSize(QSize(18, 18));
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
  const int needed = fontMetrics().horizontalAdvance(text()) + iconSize().width() + 28;
  setFixedWidth(std::max(m_options.wideBtn ? 180 : 125, needed));
}

void PrintInvoiceBtn::showEvent(QShowEvent *event) {
  QPushButton::showEvent(event);
  if (!m_options.printOnInit || m_initPrintStarted) return;
  m_initPrintStarted = true;
  qCInfo(lcPrintButton) << "inside print on init!";
  QPointer<PrintInvoiceBtn> self(this);
  startLater(
      [self]() -> QCoro::Task<void> {
        if (!self) co_return;
        startTask(self->getListOfPrinters(), "printer lookup");
        QCoro::Task<void> press = self->handlePrintData();
        co_await std::move(press);
      },
      "receipt print on init");
}

QCoro::Task<void> PrintInvoiceBtn::handlePrintData() {
  qCInfo(lcPrintButton) << "Entered handlePrintData";
  if (m_busy) co_return;
  QPointer<PrintInvoiceBtn> self(this);
  std::shared_ptr<const TotalCartData> cart;
  try {
    if (!m_invoice) {
      if (auto *sales = Get::tryFind<SalesController>()) cart = sales->activeCartData.value().data;
    } else {
      // A kept invoice uploaded since prints under the back office's name.
      TotalCartData mapped = mapInvoiceDataAsCartData(*m_invoice);
      if (const std::optional<QString> uploaded = uploaded_invoices::backOfficeName(*m_invoice)) mapped.name = *uploaded;
      cart = std::make_shared<const TotalCartData>(std::move(mapped));
    }
  } catch (const std::exception &e) {
    qCWarning(lcPrintButton) << "The invoice cannot be printed:" << e.what();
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
    if (!self) co_return;
    if (!pdf.isEmpty()) {
      const QString title = jobTitle(cart ? cart->name.value_or(QString()) : QString());
      if (isPrint) {
        QCoro::Task<void> printing = _printWithPowerShell(pdf, title);
        co_await std::move(printing);
      } else {
        downloadPdf(pdf, this, title);
      }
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
  try {
    startTask(getListOfPrinters(), "printer lookup");
    const PrinterList list = co_await listPrintersOffThread();
    if (list.failed) throw std::runtime_error(list.error.toStdString());
    const QString printer = choosePrinter(list.printers);
    if (printer.isEmpty()) {
      qCWarning(lcPrintButton) << "No printers found or default printer is not set.";
      barMessage(QStringLiteral("No printers found or default printer is not set."), Notifier::MessageColor::Error, 4000);
      co_return;
    }
    // A private file (0600, unique name), removed once the job is submitted.
    auto file = std::make_shared<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/receipt_XXXXXX.pdf"));
    if (!file->open() || file->write(pdf) != pdf.size() || !file->flush())
      throw std::runtime_error("the receipt cannot be written to a temporary file");
    qCInfo(lcPrintButton) << "Receipt saved to" << file->fileName();
    const QSizeF page = pdfPageSize(pdf);
    QCoro::Task<printer_utils::PrintOutcome> submitting =
        printer_utils::printPdfAsync(printer, file->fileName(), title, page.width(), page.height());
    const printer_utils::PrintOutcome out = co_await std::move(submitting);
    file.reset();
    if (out.ok() && !out.warning.isEmpty()) {
      // Taken, but the queue fits the roll-long page onto a sheet: the cashier must know.
      qCWarning(lcPrintButton) << "Printed with a warning. Job" << out.job << "on" << printer << out.warning;
      barMessage(out.warning, Notifier::MessageColor::Error, 6000);
    } else if (out.ok()) {
      qCInfo(lcPrintButton) << "Printing initiated successfully. Job" << out.job << "on" << printer;
      barMessage(QStringLiteral("Printing initiated successfully."), Notifier::MessageColor::Success, 3000);
    } else {
      qCWarning(lcPrintButton) << "Printing failed." << out.error;
      barMessage(QStringLiteral("Printing failed."), Notifier::MessageColor::Error, 3000);
    }
  } catch (const std::exception &e) {
    qCWarning(lcPrintButton) << "Failed to print:" << e.what();
    barMessage(QStringLiteral("Failed to print: ") + QString::fromUtf8(e.what()), Notifier::MessageColor::Error, 3000);
  }
}

QCoro::Task<void> PrintInvoiceBtn::getListOfPrinters() {
  QPointer<PrintInvoiceBtn> self(this);
  const PrinterList list = co_await listPrintersOffThread();
  if (list.failed) {
    qCWarning(lcPrintButton) << "Failed to get printers:" << list.error;
    barMessage(QStringLiteral("Failed to retrieve printers: ") + list.error, Notifier::MessageColor::Error, 4000);
    co_return;
  }
  if (list.printers.isEmpty()) {
    barMessage(QStringLiteral("No printers found."), Notifier::MessageColor::Error, 4000);
    co_return;
  }
  const QString chosen = choosePrinter(list.printers);
  qCInfo(lcPrintButton) << "Selected default printer:" << chosen;
  QStringList names;
  for (const engine::PrinterInfo &p : list.printers) names << p.name;
  qCInfo(lcPrintButton) << "Available printers:" << names;
  if (self) self->m_selectedPrinter = chosen;
  barMessage(QStringLiteral("Selected printer: ") + chosen, Notifier::MessageColor::Plain, 4000);
}
