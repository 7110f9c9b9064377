#pragma once
// The printers the cash and receipt code print on, through the platform's printing service (CUPS): the Star
// receipt printers that drive a cash drawer, the receipt printer, raw jobs and PDF jobs. The root application
// wires the engine's service; tests install one of their own.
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

// The names of the system's printers (CUPS destinations, "queue/instance" for an instance), in the service's
// order. Never fails outward: no printing service or no printer logs "Error fetching printers: ..." and gives an
// empty list.
QCoro::Task<QStringList> findPrintersWindows();

// The Star receipt printers: the print queues whose make and model starts with "Star", in the service's
// order. A failure (no printing service) shows "Bluetooth or LAN might be disabled!" titled "Error" when
// showErrorToast is set, and gives an empty list.
QCoro::Task<QStringList> findFilteredPrinters(QObject *context, bool showErrorToast = true);

// The printer receipts go to: the connected printer (session store "connected_printer_id") while the printing
// service lists it, else the default printer; empty when there is none.
QString receiptPrinter();

// The default printer's name; empty when there is none or no printing service.
QString defaultPrinter();

// Sends bytes as one raw job. False with `error` set on any failure (no service or printer included).
bool printRaw(const QString &printer, const QByteArray &bytes, QString *error = nullptr);

// Prints a PDF file; widthPt/heightPt > 0 give a custom media size (a receipt roll). The job id, or 0 with
// `error` set.
int printPdf(const QString &printer, const QString &pdfPath, const QString &title, double widthPt, double heightPt,
             QString *error = nullptr);

} // namespace printer_utils
