#include "utils/printer_utils/printer_utils.h"

#include "app/model/customer/get_all_store_model.h"
#include "core/common_method.h"
#include "core/json.h"
#include "utils/local_storage/key_value_store.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcPrinters, "pos.printers", QtInfoMsg)

namespace printer_utils {
namespace {
QPointer<engine::PrintingService> &service() {
  static QPointer<engine::PrintingService> s;
  return s;
}
void setError(QString *error, const QString &text) {
  if (error) *error = text;
}
} // namespace

void setPrintingService(engine::PrintingService *s) { service() = s; }
engine::PrintingService *printingService() { return service().data(); }

QCoro::Task<QStringList> findPrintersWindows() {
  QStringList names;
  engine::PrintingService *printing = printingService();
  if (!printing) {
    qCWarning(lcPrinters) << "Error fetching printers: no printing service";
    co_return names;
  }
  for (const engine::PrinterInfo &p : printing->listPrinters())
    if (!p.name.trimmed().isEmpty()) names << p.name;
  if (names.isEmpty()) qCInfo(lcPrinters) << "Error fetching printers: No printers found.";
  co_return names;
}

QCoro::Task<QStringList> findFilteredPrinters(QObject *context, bool showErrorToast) {
  QStringList star;
  engine::PrintingService *printing = printingService();
  if (!printing) {
    qCWarning(lcPrinters) << "no printing service to list the printers";
    if (showErrorToast)
      CommonMethod::showToastUsingDefaultSystem(context, QStringLiteral("Bluetooth or LAN might be disabled!"),
                                                QStringLiteral("Error"), QStringLiteral("error"));
    co_return star;
  }
  for (const engine::PrinterInfo &p : printing->listPrinters())
    if (p.model.startsWith(QLatin1String("Star"))) star << p.name;
  co_return star;
}

QString defaultPrinter() {
  engine::PrintingService *printing = printingService();
  return printing ? printing->defaultPrinter() : QString();
}

QString receiptPrinter() {
  engine::PrintingService *printing = printingService();
  if (!printing) return {};
  const Json stored = dataStorages().read("connected_printer_id");
  // Stored as the JSON text of the id, or as the id itself.
  QString connected;
  if (stored.is_string()) {
    const QString text = QString::fromStdString(stored.get<std::string>());
    const std::optional<Json> decoded = json::parse(text.toStdString());
    connected = decoded && decoded->is_string() ? QString::fromStdString(decoded->get<std::string>()) : text;
  }
  if (!connected.isEmpty()) {
    for (const engine::PrinterInfo &p : printing->listPrinters())
      if (p.name == connected) return connected;
  }
  return printing->defaultPrinter();
}

bool printRaw(const QString &printer, const QByteArray &bytes, QString *error) {
  engine::PrintingService *printing = printingService();
  if (!printing) {
    setError(error, QStringLiteral("no printing service"));
    return false;
  }
  return printing->printRaw(printer, bytes, error);
}

int printPdf(const QString &printer, const QString &pdfPath, const QString &title, double widthPt, double heightPt,
             QString *error) {
  engine::PrintingService *printing = printingService();
  if (!printing) {
    setError(error, QStringLiteral("no printing service"));
    return 0;
  }
  return printing->printPdf(printer, pdfPath, title, widthPt, heightPt, error);
}

} // namespace printer_utils
