#include "utils/printer_utils/printer_utils.h"

#include "app/model/customer/get_all_store_model.h"
#include "core/json.h"
#include "utils/local_storage/key_value_store.h"

#include <QCoro/QCoroFuture>
#include <QLoggingCategory>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <QtConcurrent/QtConcurrentRun>

Q_LOGGING_CATEGORY(lcPrinters, "pos.printers", QtInfoMsg)

namespace printer_utils {
namespace {
QPointer<engine::PrintingService> &service() {
  static QPointer<engine::PrintingService> s;
  return s;
}

// The print workers. closePrinting() waits for them before the service's owner deletes it. Two: a job held by a
// slow print server leaves one for a listing or a printer's state, and a print server that does not answer holds
// no more than two requests (and so the close no longer than one request's deadline).
QThreadPool &printPool() {
  static QThreadPool pool;
  static const bool sized = [] {
    pool.setMaxThreadCount(2);
    return true;
  }();
  Q_UNUSED(sized);
  return pool;
}

// How many times printing was closed. Print work notes the count when it is queued; once the count has moved on,
// the work asks the print server nothing more and ends as "closing" (the service it was given may be deleted as
// soon as the close returns).
std::atomic<quint64> &closings() {
  static std::atomic<quint64> count{0};
  return count;
}
class Opened {
public:
  Opened() : m_at(closings().load()) {}
  bool closed() const { return closings().load() != m_at; }

private:
  quint64 m_at;
};

std::optional<PrinterListing> &kept() {
  static std::optional<PrinterListing> listing;
  return listing;
}

PrinterListing listOn(engine::PrintingService *printing, const Opened &opened) {
  PrinterListing out;
  if (opened.closed()) {
    out.error = closingText();
    return out;
  }
  if (!printing) {
    out.noService = true;
    return out;
  }
  out.printers = printing->listPrintersChecked(&out.error);
  if (!out.error.isEmpty()) return out;
  // The listing's default flag names the default printer; only a listing without one asks again.
  for (const engine::PrinterInfo &p : out.printers)
    if (p.isDefault) out.defaultPrinter = p.name;
  if (out.defaultPrinter.isEmpty()) {
    if (opened.closed()) {
      out.printers.clear();
      out.error = closingText();
      return out;
    }
    out.defaultPrinter = printing->defaultPrinter();
  }
  return out;
}

// The stored connected printer's id: stored as the JSON text of the id, or as the id itself.
QString connectedPrinterId() {
  const Json stored = dataStorages().read("connected_printer_id");
  if (!stored.is_string()) return QString();
  const QString text = QString::fromStdString(stored.get<std::string>());
  const std::optional<Json> decoded = json::parse(text.toStdString());
  return decoded && decoded->is_string() ? QString::fromStdString(decoded->get<std::string>()) : text;
}
} // namespace

void setPrintingService(engine::PrintingService *s) {
  service() = s;
  kept().reset();
}
engine::PrintingService *printingService() { return service().data(); }

void closePrinting() {
  service() = nullptr;
  kept().reset();
  ++closings();
  // Queued work starts, sees the close and ends at once; only the requests under way are waited for.
  printPool().waitForDone();
}

QString closingText() { return QStringLiteral("closing"); }

quint64 closeCount() { return closings().load(); }

QString noPageSizeWarning(const QString &printer) {
  return QStringLiteral("Printer \"%1\" has no receipt-roll page size: the receipt may come out shrunk onto a sheet.")
      .arg(printer);
}

QCoro::Task<PrinterListing> listPrintersAsync() {
  engine::PrintingService *printing = printingService();
  // Named values only across the wait (GCC 12 mishandles temporaries of class type in co_await/co_return).
  QFuture<PrinterListing> future =
      QtConcurrent::run(&printPool(), [printing, opened = Opened()] { return listOn(printing, opened); });
  PrinterListing listing = co_await future;
  if (!listing.error.isEmpty()) qCWarning(lcPrinters).noquote() << "Listing the printers failed:" << listing.error;
  // Kept only when the print server answered (and the service is still the one asked).
  if (listing.error.isEmpty() && !listing.noService && printingService() == printing) kept() = listing;
  co_return listing;
}

std::optional<PrinterListing> lastListing() { return kept(); }

void forgetListing() { kept().reset(); }

QCoro::Task<PrinterListing> knownPrintersAsync(std::function<bool(const engine::PrinterInfo &)> wanted) {
  if (kept() && printingService()) {
    const bool found = std::any_of(kept()->printers.cbegin(), kept()->printers.cend(),
                                   [&](const engine::PrinterInfo &p) { return !wanted || wanted(p); });
    // A named copy: what is returned must never be the kept listing itself.
    PrinterListing copy = *kept();
    if (found) co_return copy;
  }
  qCInfo(lcPrinters).noquote() << (kept() ? "The printers are read again: none wanted was among those read"
                                          : "The printers are read: none were read yet");
  QCoro::Task<PrinterListing> listing = listPrintersAsync();
  PrinterListing found = co_await std::move(listing);
  found.readNow = found.error.isEmpty() && !found.noService;
  co_return found;
}

QCoro::Task<PrinterState> printerStateAsync(QString printer) {
  engine::PrintingService *printing = printingService();
  QFuture<PrinterState> future = QtConcurrent::run(&printPool(), [printing, printer, opened = Opened()] {
    PrinterState out;
    if (opened.closed()) out.error = closingText();
    else if (!printing) out.error = QStringLiteral("no printing service");
    else out.printer = printing->findPrinter(printer, &out.error);
    return out;
  });
  PrinterState state = co_await future;
  co_return state;
}

QCoro::Task<PrinterState> defaultPrinterStateAsync() {
  engine::PrintingService *printing = printingService();
  QFuture<PrinterState> future = QtConcurrent::run(&printPool(), [printing, opened = Opened()] {
    PrinterState out;
    if (opened.closed()) out.error = closingText();
    else if (!printing) out.error = QStringLiteral("no printing service");
    else out.printer = printing->defaultPrinterChecked(&out.error);
    return out;
  });
  PrinterState state = co_await future;
  co_return state;
}

static bool isStar(const engine::PrinterInfo &p) { return p.model.startsWith(QLatin1String("Star")); }

QCoro::Task<PrinterListing> findStarPrinters() {
  engine::PrintingService *printing = printingService();
  if (kept() && printing) {
    PrinterListing copy = *kept();
    copy.printers.removeIf([](const engine::PrinterInfo &p) { return !isStar(p); });
    if (!copy.printers.isEmpty()) co_return copy;
  }
  // Only the queues and their state are needed: one question to the print server, whose answer also tells
  // whether each queue takes jobs now (a kick from a cold start asks nothing more before its job).
  qCInfo(lcPrinters).noquote() << "The print server's queues are read for a Star printer";
  QFuture<PrinterListing> future = QtConcurrent::run(&printPool(), [printing, opened = Opened()] {
    PrinterListing out;
    if (opened.closed()) {
      out.error = closingText();
      return out;
    }
    if (!printing) {
      out.noService = true;
      return out;
    }
    out.printers = printing->listQueuesChecked(&out.error);
    out.readNow = out.error.isEmpty();
    return out;
  });
  PrinterListing found = co_await future;
  if (!found.error.isEmpty()) qCWarning(lcPrinters).noquote() << "Reading the print server's queues failed:" << found.error;
  found.printers.removeIf([](const engine::PrinterInfo &p) { return !isStar(p); });
  co_return found;
}

QCoro::Task<QString> receiptPrinterAsync() {
  const QString connected = connectedPrinterId();
  QCoro::Task<PrinterListing> listing = knownPrintersAsync();
  const PrinterListing found = co_await std::move(listing);
  if (!connected.isEmpty())
    for (const engine::PrinterInfo &p : found.printers)
      if (p.name == connected) co_return connected;
  co_return found.defaultPrinter;
}

QCoro::Task<PrintOutcome> printRawAsync(QString printer, QByteArray bytes) {
  engine::PrintingService *printing = printingService();
  QFuture<PrintOutcome> future = QtConcurrent::run(&printPool(), [printing, printer, bytes, opened = Opened()] {
    PrintOutcome out;
    if (opened.closed()) out.error = closingText();
    else if (!printing) out.error = QStringLiteral("no printing service");
    else if (printing->printRaw(printer, bytes, &out.error)) out.job = 1;
    else if (out.error.isEmpty()) out.error = QStringLiteral("the job was refused");
    return out;
  });
  PrintOutcome outcome = co_await future;
  if (!outcome.ok()) forgetListing(); // the printer may be gone: the next use reads the printers again
  co_return outcome;
}

QCoro::Task<PrintOutcome> printPdfAsync(QString printer, QString pdfPath, QString title, double widthPt,
                                        double heightPt) {
  engine::PrintingService *printing = printingService();
  QFuture<PrintOutcome> future = QtConcurrent::run(&printPool(), [printing, printer, pdfPath, title, widthPt, heightPt,
                                                                  opened = Opened()] {
    PrintOutcome out;
    if (opened.closed()) {
      out.error = closingText();
      return out;
    }
    if (!printing) {
      out.error = QStringLiteral("no printing service");
      return out;
    }
    if (printer.isEmpty()) {
      out.error = QStringLiteral("no printer given");
      return out;
    }
    const bool custom = widthPt > 0 && heightPt > 0;
    if (custom) {
      const std::optional<bool> takes = printing->checkPageSize(printer, widthPt, heightPt, &out.error);
      if (!takes) return out; // the print server could not be asked: a job would wait on it as long
      if (!*takes) out.warning = noPageSizeWarning(printer);
      if (opened.closed()) {
        out.warning.clear();
        out.error = closingText();
        return out;
      }
    }
    out.job = printing->printPdf(printer, pdfPath, title, widthPt, heightPt, &out.error);
    return out;
  });
  PrintOutcome outcome = co_await future;
  if (!outcome.ok()) forgetListing();
  if (!outcome.warning.isEmpty()) qCWarning(lcPrinters).noquote() << outcome.warning;
  co_return outcome;
}

} // namespace printer_utils
