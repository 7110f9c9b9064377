#include "printing/cups_printing.h"
#include <QTemporaryFile>
#include <cmath>
#include <cups/cups.h>

namespace {
void setError(QString *errorText, const QString &text) {
  if (errorText) *errorText = text;
}
QString lastCupsError() { return QString::fromUtf8(cupsLastErrorString()); }
} // namespace

QList<engine::PrinterInfo> CupsPrinting::listPrinters() {
  cups_dest_t *dests = nullptr;
  const int count = cupsGetDests(&dests);
  QList<engine::PrinterInfo> printers;
  for (int i = 0; i < count; ++i) {
    const cups_dest_t &d = dests[i];
    if (d.instance) continue;
    engine::PrinterInfo info;
    info.name = QString::fromUtf8(d.name);
    const char *description = cupsGetOption("printer-info", d.num_options, d.options);
    info.description = description ? QString::fromUtf8(description) : info.name;
    const char *makeAndModel = cupsGetOption("printer-make-and-model", d.num_options, d.options);
    info.makeAndModel = makeAndModel ? QString::fromUtf8(makeAndModel) : QString();
    info.isDefault = d.is_default != 0;
    printers << info;
  }
  cupsFreeDests(count, dests);
  return printers;
}

QString CupsPrinting::defaultPrinter() {
  cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  if (!dest) return {};
  const QString name = QString::fromUtf8(dest->name);
  cupsFreeDests(1, dest);
  return name;
}

int CupsPrinting::printPdf(const QString &printer, const QString &pdfPath, const QString &title, double widthPt,
                           double heightPt, QString *errorText) {
  if (printer.isEmpty()) {
    setError(errorText, QStringLiteral("no printer given"));
    return 0;
  }
  int numOptions = 0;
  cups_option_t *options = nullptr;
  if (widthPt > 0 && heightPt > 0 && std::isfinite(widthPt) && std::isfinite(heightPt)) {
    const QByteArray media = "Custom." + QByteArray::number(std::lround(widthPt)) + 'x' +
                             QByteArray::number(std::lround(heightPt)) + "pt";
    numOptions = cupsAddOption("media", media.constData(), numOptions, &options);
  }
  const int job = cupsPrintFile(printer.toUtf8().constData(), pdfPath.toUtf8().constData(),
                                title.toUtf8().constData(), numOptions, options);
  cupsFreeOptions(numOptions, options);
  if (job <= 0) {
    setError(errorText, lastCupsError());
    return 0;
  }
  return job;
}

bool CupsPrinting::printRaw(const QString &printer, const QByteArray &bytes, QString *errorText) {
  if (printer.isEmpty()) {
    setError(errorText, QStringLiteral("no printer given"));
    return false;
  }
  QTemporaryFile file;
  if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) {
    setError(errorText, QStringLiteral("cannot write the print data"));
    return false;
  }
  int numOptions = 0;
  cups_option_t *options = nullptr;
  numOptions = cupsAddOption("raw", "true", numOptions, &options);
  const int job = cupsPrintFile(printer.toUtf8().constData(), file.fileName().toUtf8().constData(), "raw",
                                numOptions, options);
  cupsFreeOptions(numOptions, options);
  if (job <= 0) {
    setError(errorText, lastCupsError());
    return false;
  }
  return true;
}
