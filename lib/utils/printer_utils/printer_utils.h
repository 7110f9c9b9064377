#pragma once
// The printers the cash and receipt code print on, through the platform's printing service (CUPS): the Star
// receipt printers that drive a cash drawer, the receipt printer, raw jobs and PDF jobs. The root application
// wires the engine's service; tests install one of their own.
//
// CUPS calls block (a slow or unreachable print server holds them for seconds): every function that asks the
// print server returns a task that runs the service on a print worker and is awaited, so the screen keeps
// painting, and every such job stops at closePrinting().
//
//   const printer_utils::PrintOutcome out = co_await printer_utils::printRawAsync(queue, bytes);
//   if (!out.ok()) ... out.error ...
#include "engine/services.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

Q_DECLARE_LOGGING_CATEGORY(lcPrinters) // pos.printers: printers, printer settings, print jobs

namespace printer_utils {

// The service to print through; not owned. nullptr removes it. Print work runs on two workers of its own, which
// closePrinting() drains: the service's owner calls it before the service goes (the application does when its
// window closes), so no print worker ever uses a service that is gone.
void setPrintingService(engine::PrintingService *service);
engine::PrintingService *printingService();
// No print work starts from now on (the service is removed). Work still queued for a worker ends at once as
// "closing" without asking the print server; work under way ends before its next request to the print server.
// Returns when no worker uses the service any more: within one request's deadline
// (engine::PrintingService::printServerDeadlineMs for a print server that does not answer), however many jobs
// were queued.
void closePrinting();
// The error of print work dropped by closePrinting().
QString closingText();
// How many times closePrinting() was called; any thread may read it. Print work notes the count when it is
// queued and asks the print server nothing more once the count has moved on; a print service that holds a
// request can tell the same way that the close has begun.
quint64 closeCount();

// What a job came to: its id (0 when it was not taken), the reason it was not, and a warning for a job that was
// taken but will not come out as made (a queue without the page's own size fits it onto a sheet).
struct PrintOutcome {
  int job = 0;
  QString error;
  QString warning;
  bool ok() const { return job > 0; }
};

// The system's printers and the default printer's name, read together on a worker.
struct PrinterListing {
  QList<engine::PrinterInfo> printers;
  QString defaultPrinter;
  bool noService = false; // no printing service at all
  QString error;          // the print server could not be asked (its printers are then unknown, not none)
  bool readNow = false;   // read from the print server for this call: each printer's `available` is as of now
};
// Reads the printers from the print server (a screen does once when it opens, and on demand) and keeps them as
// the last listing.
QCoro::Task<PrinterListing> listPrintersAsync();
// The last listing read, without asking the print server; std::nullopt before the first.
std::optional<PrinterListing> lastListing();
// The last listing, or one read now when there is none yet or it holds no printer `wanted` takes (any printer
// when not given): a printer added since is found by reading again.
QCoro::Task<PrinterListing> knownPrintersAsync(std::function<bool(const engine::PrinterInfo &)> wanted = {});
// Forgets the last listing (a job to a printer of it failed): the next one is read afresh.
void forgetListing();
// One printer as the print server describes it now (whether it takes jobs), asked for that printer alone.
struct PrinterState {
  std::optional<engine::PrinterInfo> printer; // std::nullopt: not known to the print server
  QString error;                              // the print server could not be asked
};
QCoro::Task<PrinterState> printerStateAsync(QString printer);
// The default printer as the print server describes it now (printer none when there is no default).
QCoro::Task<PrinterState> defaultPrinterStateAsync();

// The Star receipt printers (make and model starting with "Star") of the last listing, in the service's order.
// When the last listing holds none (or there is none yet) the print server's queues are read now, in one
// question (readNow is set; that reading is not kept as the listing, it holds no default). `noService` is set
// when there is no printing service.
QCoro::Task<PrinterListing> findStarPrinters();

// The printer receipts go to: the connected printer (session store "connected_printer_id") while the last
// listing (read now when there is none) holds it, else the default printer; empty when there is none.
QCoro::Task<QString> receiptPrinterAsync();

// A raw job (drawer kick, control codes) and a PDF job (widthPt/heightPt > 0: a custom media size, with a
// warning when the queue does not take it), on a worker. A print server that could not be asked about the page
// size gets no job.
QCoro::Task<PrintOutcome> printRawAsync(QString printer, QByteArray bytes);
QCoro::Task<PrintOutcome> printPdfAsync(QString printer, QString pdfPath, QString title, double widthPt,
                                        double heightPt);

// The text a cashier reads for a printer that cannot take a page of the receipt's size.
QString noPageSizeWarning(const QString &printer);

} // namespace printer_utils
