#include "printing/cups_printing.h"
#include <QTemporaryFile>
#include <cmath>
#include <cups/cups.h>

namespace {
void setError(QString *errorText, const QString &text) {
  if (errorText) *errorText = text;
}
QString lastCupsError() { return QString::fromUtf8(cupsLastErrorString()); }

QString option(const cups_dest_t &d, const char *name) {
  const char *value = cupsGetOption(name, d.num_options, d.options);
  return value ? QString::fromUtf8(value) : QString();
}

// A job's queue and the options of its instance: "queue/instance" names an instance, whose saved options
// (copies, media, ...) go with the job.
struct JobTarget {
  QByteArray queue;
  int numOptions = 0;
  cups_option_t *options = nullptr;
  explicit JobTarget(const QString &printer) {
    const qsizetype slash = printer.indexOf(QLatin1Char('/'));
    queue = (slash < 0 ? printer : printer.left(slash)).toUtf8();
    if (slash < 0) return;
    const QByteArray instance = printer.mid(slash + 1).toUtf8();
    if (cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.constData(), instance.constData())) {
      for (int i = 0; i < dest->num_options; ++i)
        numOptions = cupsAddOption(dest->options[i].name, dest->options[i].value, numOptions, &options);
      cupsFreeDests(1, dest);
    }
  }
  ~JobTarget() { cupsFreeOptions(numOptions, options); }
  JobTarget(const JobTarget &) = delete;
  JobTarget &operator=(const JobTarget &) = delete;
  void add(const char *name, const char *value) { numOptions = cupsAddOption(name, value, numOptions, &options); }
};
} // namespace

QString CupsPrinting::withoutCredentials(const QString &uri) {
  const qsizetype scheme = uri.indexOf(QLatin1String("://"));
  if (scheme < 0) return uri;
  const qsizetype hostStart = scheme + 3;
  qsizetype hostEnd = uri.size();
  for (const QChar c : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
    const qsizetype at = uri.indexOf(c, hostStart);
    if (at >= 0 && at < hostEnd) hostEnd = at;
  }
  const qsizetype at = uri.lastIndexOf(QLatin1Char('@'), hostEnd - 1);
  if (at < hostStart) return uri;
  return uri.left(hostStart) + uri.mid(at + 1);
}

QList<engine::PrinterInfo> CupsPrinting::listPrinters() {
  // The default as libcups resolves it (LPDEST, PRINTER, the user's and the server's default): the list's own
  // default flag is lost once the user's lpoptions name an instance.
  const QString defaultName = defaultPrinter();
  cups_dest_t *dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  QList<engine::PrinterInfo> printers;
  printers.reserve(count);
  for (int i = 0; i < count; ++i) {
    const cups_dest_t &d = dests[i];
    engine::PrinterInfo info;
    info.name = QString::fromUtf8(d.name);
    if (d.instance) info.name += QLatin1Char('/') + QString::fromUtf8(d.instance);
    info.description = option(d, "printer-info");
    if (info.description.isEmpty()) info.description = info.name;
    info.model = option(d, "printer-make-and-model");
    info.address = withoutCredentials(option(d, "device-uri"));
    // printer-state 5 is "stopped"; a queue that does not say is taken as ready.
    const bool stopped = option(d, "printer-state") == QLatin1String("5");
    const bool accepting = option(d, "printer-is-accepting-jobs") != QLatin1String("false");
    info.available = !stopped && accepting;
    info.isDefault = defaultName.isEmpty() ? d.is_default != 0 : info.name == defaultName;
    printers << info;
  }
  cupsFreeDests(count, dests);
  return printers;
}

QString CupsPrinting::defaultPrinter() {
  cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  if (!dest) return {};
  QString name = QString::fromUtf8(dest->name);
  if (dest->instance) name += QLatin1Char('/') + QString::fromUtf8(dest->instance);
  cupsFreeDests(1, dest);
  return name;
}

int CupsPrinting::printPdf(const QString &printer, const QString &pdfPath, const QString &title, double widthPt,
                           double heightPt, QString *errorText) {
  if (printer.isEmpty()) {
    setError(errorText, QStringLiteral("no printer given"));
    return 0;
  }
  JobTarget target(printer);
  if (widthPt > 0 && heightPt > 0 && std::isfinite(widthPt) && std::isfinite(heightPt)) {
    const QByteArray media = "Custom." + QByteArray::number(std::lround(widthPt)) + 'x' +
                             QByteArray::number(std::lround(heightPt)) + "pt";
    target.add("media", media.constData());
  }
  const int job = cupsPrintFile(target.queue.constData(), pdfPath.toUtf8().constData(), title.toUtf8().constData(),
                                target.numOptions, target.options);
  if (job <= 0) {
    setError(errorText, lastCupsError());
    return 0;
  }
  return job;
}

bool CupsPrinting::takesPageSize(const QString &printer, double widthPt, double heightPt) {
  if (!(widthPt > 0 && heightPt > 0 && std::isfinite(widthPt) && std::isfinite(heightPt))) return true;
  const qsizetype slash = printer.indexOf(QLatin1Char('/'));
  const QByteArray queue = (slash < 0 ? printer : printer.left(slash)).toUtf8();
  cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.constData(), nullptr);
  if (!dest) return false;
  bool takes = false;
  if (cups_dinfo_t *info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
    // A PWG custom size in millimetres, as the queue's custom_min/custom_max range is checked against.
    const auto mm = [](double pt) { return QByteArray::number(pt * 25.4 / 72.0, 'f', 2); };
    const QByteArray size = mm(widthPt) + 'x' + mm(heightPt) + "mm";
    const QByteArray media = "custom_" + size + '_' + size;
    takes = cupsCheckDestSupported(CUPS_HTTP_DEFAULT, dest, info, "media", media.constData()) != 0;
    cupsFreeDestInfo(info);
  }
  cupsFreeDests(1, dest);
  return takes;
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
  JobTarget target(printer);
  target.add("raw", "true");
  const int job = cupsPrintFile(target.queue.constData(), file.fileName().toUtf8().constData(), "raw",
                                target.numOptions, target.options);
  if (job <= 0) {
    setError(errorText, lastCupsError());
    return false;
  }
  return true;
}
