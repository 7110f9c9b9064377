#pragma once
// Printing through CUPS: the printers (every destination, instances as "queue/instance", with the driver's make
// and model, the device address without credentials and whether the queue takes jobs now), one printer asked for
// alone, the default one, PDF jobs (with a custom media size for a receipt roll) and raw jobs. A job is one
// Print-Job request; each operation has its own connection and gives up on a print server that does not answer
// within its deadline, printServerDeadlineMs unless set otherwise ("The print server does not answer").
#include "engine/services.h"

#include <atomic>
#include <chrono>

class __attribute__((visibility("default"))) CupsPrinting : public engine::PrintingService {
  Q_OBJECT
public:
  using engine::PrintingService::PrintingService;
  QList<engine::PrinterInfo> listPrinters() override;
  QList<engine::PrinterInfo> listPrintersChecked(QString *errorText) override;
  // One CUPS-Get-Printers request.
  QList<engine::PrinterInfo> listQueuesChecked(QString *errorText) override;
  std::optional<engine::PrinterInfo> findPrinter(const QString &printer, QString *errorText) override;
  QString defaultPrinter() override;
  // libcups's default destination (LPDEST, PRINTER, the user's and the server's default) with its state: one
  // question when the user names it, two when the server does.
  std::optional<engine::PrinterInfo> defaultPrinterChecked(QString *errorText) override;
  int printPdf(const QString &printer, const QString &pdfPath, const QString &title, double widthPt,
               double heightPt, QString *errorText) override;
  bool printRaw(const QString &printer, const QByteArray &bytes, QString *errorText) override;
  // The queue's supported media (IPP "media-supported", one request) hold a custom range that takes the size.
  bool takesPageSize(const QString &printer, double widthPt, double heightPt) override;
  std::optional<bool> checkPageSize(const QString &printer, double widthPt, double heightPt, QString *errorText) override;

  // `uri` without the user and password of its authority: "smb://alice:secret@host/q" gives "smb://host/q".
  static QString withoutCredentials(const QString &uri);

  // How long one operation waits on the print server, from its start, before it is given up (tests set it per
  // case: wide where the print server answers late, short where it never answers).
  void setDeadline(std::chrono::milliseconds deadline) { m_deadlineMs = int(deadline.count()); }
  std::chrono::milliseconds deadline() const { return std::chrono::milliseconds(m_deadlineMs.load()); }

private:
  std::atomic<int> m_deadlineMs{engine::PrintingService::printServerDeadlineMs};
};
