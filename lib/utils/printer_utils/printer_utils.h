#pragma once
// The printers the cash and receipt code print on, through the platform's printing service (CUPS): the Star
// receipt printers that drive a cash drawer, the receipt printer, raw jobs and PDF jobs. The root application
// wires the engine's service; tests install one of their own.
//
// CUPS calls block (a slow or unreachable print server holds them for seconds): every function that returns a
// task runs the service on a worker thread and is awaited, so the screen keeps painting. The plain functions
// block and are for workers only.
//
//   const printer_utils::PrintOutcome out = co_await printer_utils::printRawAsync(queue, bytes);
//   if (!out.ok()) ... out.error ...
#include "engine/services.h"

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

Q_DECLARE_LOGGING_CATEGORY(lcPrinters) // pos.printers: printers, printer settings, print jobs

namespace printer_utils {

// The service to print through; not owned. nullptr removes it.
void setPrintingService(engine::PrintingService *service);
engine::PrintingService *printingService();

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
};
QCoro::Task<PrinterListing> listPrintersAsync();

// The names of the system's printers (CUPS destinations, "queue/instance" for an instance), in the service's
// order. Never fails outward: no printing service or no printer logs "Error fetching printers: ..." and gives an
// empty list.
QCoro::Task<QStringList> findPrintersWindows();

// The Star receipt printers (make and model starting with "Star"), with whether each takes jobs now, in the
// service's order. `noService` is set when there is no printing service.
QCoro::Task<PrinterListing> findStarPrinters();

// The names of the Star receipt printers. A failure (no printing service) shows "Bluetooth or LAN might be
// disabled!" titled "Error" when showErrorToast is set, and gives an empty list.
QCoro::Task<QStringList> findFilteredPrinters(QObject *context, bool showErrorToast = true);

// The printer receipts go to: the connected printer (session store "connected_printer_id") while the printing
// service lists it, else the default printer; empty when there is none.
QCoro::Task<QString> receiptPrinterAsync();

// A raw job (drawer kick, control codes) and a PDF job (widthPt/heightPt > 0: a custom media size, with a
// warning when the queue does not take it), on a worker.
QCoro::Task<PrintOutcome> printRawAsync(QString printer, QByteArray bytes);
QCoro::Task<PrintOutcome> printPdfAsync(QString printer, QString pdfPath, QString title, double widthPt,
                                        double heightPt);

// Blocking forms, for workers.
QString defaultPrinter();
bool printRaw(const QString &printer, const QByteArray &bytes, QString *error = nullptr);
// The job id, or 0 with `error` set; `warning` set when the queue does not take the page's own size.
int printPdf(const QString &printer, const QString &pdfPath, const QString &title, double widthPt, double heightPt,
             QString *error = nullptr, QString *warning = nullptr);

// The text a cashier reads for a printer that cannot take a page of the receipt's size.
QString noPageSizeWarning(const QString &printer);

} // namespace printer_utils
