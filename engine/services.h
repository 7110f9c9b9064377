#pragma once
// Platform services that plug-ins register with the engine and the application looks up.
// QtCore only, so the application's core layer can depend on them without Qt Widgets.
#include <QObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The service classes live in one shared library so their type information is the same in every module.
#define ENGINE_SERVICES_EXPORT __attribute__((visibility("default")))

namespace engine {

// Connection kinds reported by the connectivity monitor.
enum class ConnectionKind { None, Wifi, Ethernet, Mobile, Vpn, Bluetooth, Other };

class ENGINE_SERVICES_EXPORT ConnectivityService : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  ~ConnectivityService() override = default;
  // The current connections; {None} when there is none.
  virtual QList<ConnectionKind> checkConnectivity() = 0;
Q_SIGNALS:
  // Emitted only when the list differs from the previous one.
  void connectivityChanged(const QList<ConnectionKind> &kinds);
};

class ENGINE_SERVICES_EXPORT DeviceIdService : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  ~DeviceIdService() override = default;
  // This computer's identifier; throws std::runtime_error when it cannot be read.
  virtual QString deviceId() = 0;
};

class ENGINE_SERVICES_EXPORT WindowSizeService : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  ~WindowSizeService() override = default;
  virtual void setMinimumSize(int width, int height) = 0;
};

struct PrinterInfo {
  QString name;        // the destination: "queue" or "queue/instance"
  QString description; // the printer's own description; its name when it has none
  QString model;       // the driver's make and model ("Star TSP143", ...); empty when unknown
  QString address;     // the device address without user or password ("usb://...", "socket://host:9100"); may be empty
  bool available = false; // not stopped and accepting jobs
  bool isDefault = false;
};

class ENGINE_SERVICES_EXPORT PrintingService : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  ~PrintingService() override = default;
  // Every printer the system knows, never cut short.
  virtual QList<PrinterInfo> listPrinters() = 0;
  // The default printer's name; empty when there is none.
  virtual QString defaultPrinter() = 0;
  // Prints a PDF file on a named printer; widthPt/heightPt > 0 give a custom media size.
  // Returns the job id, or 0 with errorText set.
  virtual int printPdf(const QString &printer, const QString &pdfPath, const QString &title,
                       double widthPt, double heightPt, QString *errorText) = 0;
  // Sends raw bytes to a printer (drawer kick, control codes). Returns true on success.
  virtual bool printRaw(const QString &printer, const QByteArray &bytes, QString *errorText) = 0;
  // Whether the printer takes a page of widthPt x heightPt as its own size; a queue that does not would fit the
  // page onto one of its sheets. True when the service cannot tell.
  virtual bool takesPageSize(const QString &printer, double widthPt, double heightPt) {
    Q_UNUSED(printer);
    Q_UNUSED(widthPt);
    Q_UNUSED(heightPt);
    return true;
  }

  // The forms below tell "the print server could not be asked" (errorText set) from an answer. A service that
  // talks to a print server gives up on one that does not answer within printServerDeadlineMs; the defaults
  // answer through the forms above.
  static constexpr int printServerDeadlineMs = 10000;
  // The error text of an operation given up on that way.
  static QString noAnswerText() { return QStringLiteral("The print server does not answer"); }
  // Every printer, or an empty list with errorText set when the print server could not be asked.
  virtual QList<PrinterInfo> listPrintersChecked(QString *errorText) {
    Q_UNUSED(errorText);
    return listPrinters();
  }
  // The print server's queues as it describes them now (whether each takes jobs), from one question: no
  // instances and no default flag. An empty list with errorText set when the print server could not be asked.
  virtual QList<PrinterInfo> listQueuesChecked(QString *errorText) { return listPrintersChecked(errorText); }
  // The default printer as the print server describes it now (whether it takes jobs); std::nullopt when there is
  // none (errorText set when the print server could not be asked).
  virtual std::optional<PrinterInfo> defaultPrinterChecked(QString *errorText) {
    const QString name = defaultPrinter();
    if (name.isEmpty()) return std::nullopt;
    std::optional<PrinterInfo> found = findPrinter(name, errorText);
    if (found) found->isDefault = true;
    return found;
  }
  // One printer as the print server describes it now, asked for that printer alone; std::nullopt when it is not
  // known (errorText set when the print server could not be asked).
  virtual std::optional<PrinterInfo> findPrinter(const QString &printer, QString *errorText) {
    const QList<PrinterInfo> all = listPrintersChecked(errorText);
    for (const PrinterInfo &p : all)
      if (p.name == printer) return p;
    return std::nullopt;
  }
  // takesPageSize, or std::nullopt with errorText set when the print server could not be asked.
  virtual std::optional<bool> checkPageSize(const QString &printer, double widthPt, double heightPt, QString *errorText) {
    Q_UNUSED(errorText);
    return takesPageSize(printer, widthPt, heightPt);
  }
};

class ENGINE_SERVICES_EXPORT FileSelectionService : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  ~FileSelectionService() override = default;
  // Lets the user pick one file; empty when cancelled. Waits in a nested event loop.
  virtual QString openFile(const QString &title, const QStringList &nameFilters) = 0;
  // The same without a nested event loop: the chooser stays open beside the application and `done` is
  // called once with the file (empty when cancelled). The default waits in openFile.
  virtual void openFileAsync(const QString &title, const QStringList &nameFilters,
                             std::function<void(const QString &)> done) {
    done(openFile(title, nameFilters));
  }
};

// Names under which the plug-ins register their services.
inline constexpr const char *kConnectivityService = "connectivity";
inline constexpr const char *kDeviceIdService = "device_identifier";
inline constexpr const char *kWindowSizeService = "window_size";
inline constexpr const char *kPrintingService = "printing";
inline constexpr const char *kFileSelectionService = "file_selection";

} // namespace engine
