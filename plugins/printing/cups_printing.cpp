#include "printing/cups_printing.h"
#include <QDeadlineTimer>
#include <QTemporaryFile>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <iterator>
#include <cups/cups.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
void setError(QString *errorText, const QString &text) {
  if (errorText) *errorText = text;
}

QString option(const cups_dest_t &d, const char *name) {
  const char *value = cupsGetOption(name, d.num_options, d.options);
  return value ? QString::fromUtf8(value) : QString();
}

// One connection to the print server for one operation. Every wait on the server is bounded: a server that does
// not answer within the deadline (from the operation's start, connecting included) is given up.
//
// libcups waits on the server for the connection's timeout. Most of its waits ask keepWaiting when the timeout runs
// out and go on while it says so, but the wait for the rest of an answer (its IPP body, once the HTTP header has
// come) does not: it fails at once, and libcups then reports errno, mostly 0 ("Success"). So each wait may last the
// whole time left, and a watch thread shuts the socket down when the deadline passes, which ends whatever wait is
// under way then.
class Connection {
public:
  // The margin (400 ms, a quarter of a shorter deadline) keeps the whole operation, the clean-up included, inside
  // the deadline.
  explicit Connection(std::chrono::milliseconds deadline)
      : m_deadline(qint64(deadline.count()) - std::min<qint64>(400, deadline.count() / 4)) {
    m_http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, timeLeftMs(), nullptr);
    if (!m_http) {
      m_gaveUp = m_deadline.hasExpired();
      return;
    }
    waitAtMostTheTimeLeft();
    // A descriptor of its own for the same socket: shutting it down reaches libcups's, and it stays valid however
    // libcups handles its own.
    m_socket = ::dup(httpGetFd(m_http));
    if (m_socket >= 0) m_watch = std::thread([this] { watch(); });
  }
  ~Connection() {
    if (m_watch.joinable()) {
      {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
      }
      m_wake.notify_all();
      m_watch.join();
    }
    if (m_socket >= 0) ::close(m_socket);
    if (m_http) httpClose(m_http);
  }
  Connection(const Connection &) = delete;
  Connection &operator=(const Connection &) = delete;

  // The connection for the next libcups call, whose waits may last the time left.
  http_t *http() {
    if (m_http && !m_gaveUp) waitAtMostTheTimeLeft();
    return m_http;
  }
  // The text of the last failure on this connection. A failure with no answer at all (given up, or the connection
  // failed or closed before the answer was read) is the server not answering: libcups's own text for it is errno's,
  // which says nothing ("Success").
  QString error() const {
    if (m_gaveUp) return engine::PrintingService::noAnswerText();
    if (!m_http) return QStringLiteral("the print server cannot be reached");
    if (httpGetStatus(m_http) == HTTP_STATUS_ERROR) return engine::PrintingService::noAnswerText();
    return QString::fromUtf8(cupsLastErrorString());
  }
  // The server could not be asked: no connection, no answer in time, or an answer cut off before its end (libcups
  // then leaves the connection's status at HTTP_STATUS_ERROR and reports the request as failed, which must not be
  // read as the server's refusal).
  bool failed() const { return !m_http || m_gaveUp || httpGetStatus(m_http) == HTTP_STATUS_ERROR; }

private:
  int timeLeftMs() const { return int(std::max<qint64>(1, m_deadline.remainingTime())); }
  void waitAtMostTheTimeLeft() { httpSetTimeout(m_http, timeLeftMs() / 1000.0, &Connection::keepWaiting, this); }

  // Asked by libcups when a wait ran out: go on (for the time left) until the deadline.
  static int keepWaiting(http_t *, void *self) {
    auto *c = static_cast<Connection *>(self);
    if (!c->m_gaveUp && !c->m_deadline.hasExpired()) {
      c->waitAtMostTheTimeLeft();
      return 1;
    }
    c->m_gaveUp = true;
    return 0;
  }

  // On the watch thread: at the deadline, unless the operation ended first, the socket is shut down.
  void watch() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_wake.wait_until(lock, m_deadline.deadline<std::chrono::steady_clock>(), [this] { return m_done; })) return;
    m_gaveUp = true;
    ::shutdown(m_socket, SHUT_RDWR);
  }

  QDeadlineTimer m_deadline;
  http_t *m_http = nullptr;
  std::atomic<bool> m_gaveUp = false;
  int m_socket = -1;
  std::thread m_watch;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_done = false;
};

engine::PrinterInfo infoOf(const cups_dest_t &d, const QString &defaultName) {
  engine::PrinterInfo info;
  info.name = QString::fromUtf8(d.name);
  if (d.instance) info.name += QLatin1Char('/') + QString::fromUtf8(d.instance);
  info.description = option(d, "printer-info");
  if (info.description.isEmpty()) info.description = info.name;
  info.model = option(d, "printer-make-and-model");
  info.address = CupsPrinting::withoutCredentials(option(d, "device-uri"));
  // printer-state 5 is "stopped"; a queue that does not say is taken as ready.
  const bool stopped = option(d, "printer-state") == QLatin1String("5");
  const bool accepting = option(d, "printer-is-accepting-jobs") != QLatin1String("false");
  info.available = !stopped && accepting;
  info.isDefault = defaultName.isEmpty() ? d.is_default != 0 : info.name == defaultName;
  return info;
}

QByteArray queueOf(const QString &printer) {
  const qsizetype slash = printer.indexOf(QLatin1Char('/'));
  return (slash < 0 ? printer : printer.left(slash)).toUtf8();
}

// A job's queue and the options of its instance: "queue/instance" names an instance, whose saved options
// (copies, media, ...) go with the job.
struct JobTarget {
  QByteArray queue;
  int numOptions = 0;
  cups_option_t *options = nullptr;
  JobTarget(http_t *http, const QString &printer) : queue(queueOf(printer)) {
    const qsizetype slash = printer.indexOf(QLatin1Char('/'));
    if (slash < 0) return;
    const QByteArray instance = printer.mid(slash + 1).toUtf8();
    if (cups_dest_t *dest = cupsGetNamedDest(http, queue.constData(), instance.constData())) {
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

// An IPP request about or to one queue, with the operation attributes every request carries.
ipp_t *queueRequest(ipp_op_t op, const QByteArray &queue) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                   queue.constData());
  ipp_t *request = ippNewRequest(op);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  return request;
}

// One Print-Job request: the file and the job's options go to the queue together (one answer).
int printJob(Connection &connection, JobTarget &target, const QString &file, const QString &title, QString *errorText) {
  ipp_t *request = queueRequest(IPP_OP_PRINT_JOB, target.queue);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.toUtf8().constData());
  cupsEncodeOptions2(request, target.numOptions, target.options, IPP_TAG_OPERATION);
  cupsEncodeOptions2(request, target.numOptions, target.options, IPP_TAG_JOB);
  const QByteArray resource = "/printers/" + target.queue;
  ipp_t *response = cupsDoFileRequest(connection.http(), request, resource.constData(), file.toUtf8().constData());
  int job = 0;
  if (response && cupsLastError() <= IPP_STATUS_OK_CONFLICTING)
    if (ipp_attribute_t *id = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER)) job = ippGetInteger(id, 0);
  ippDelete(response);
  if (job <= 0) {
    setError(errorText, connection.error());
    return 0;
  }
  return job;
}

// The attributes a question about queues asks for: the state, whether it takes jobs, and what describes it.
void askForQueueAttributes(ipp_t *request) {
  static const char *const wanted[] = {"printer-name", "printer-state", "printer-is-accepting-jobs", "printer-info",
                                       "printer-make-and-model", "device-uri"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(wanted)), nullptr,
                wanted);
}

// Sends `request` and hands back the answer; nullptr when there is none, with errorText set unless the print
// server answered "not found" (no such queue, no queue at all: an answer, not a failure to ask).
ipp_t *ask(Connection &connection, ipp_t *request, QString *errorText) {
  ipp_t *response = cupsDoRequest(connection.http(), request, "/");
  const ipp_status_t status = cupsLastError();
  if (response && status <= IPP_STATUS_OK_CONFLICTING) return response;
  ippDelete(response);
  if (connection.failed() || status != IPP_STATUS_ERROR_NOT_FOUND) setError(errorText, connection.error());
  return nullptr;
}

// A PWG custom size limit ("custom_min_25.4x25.4mm", "custom_max_4x100in") in millimetres.
bool customLimit(const QString &value, const QString &prefix, double *widthMm, double *heightMm) {
  if (!value.startsWith(prefix)) return false;
  QString size = value.mid(prefix.size());
  double unit = 1.0;
  if (size.endsWith(QLatin1String("mm"))) {
    size.chop(2);
  } else if (size.endsWith(QLatin1String("in"))) {
    size.chop(2);
    unit = 25.4;
  } else {
    return false;
  }
  const QStringList parts = size.split(QLatin1Char('x'));
  if (parts.size() != 2) return false;
  bool okW = false, okH = false;
  *widthMm = parts[0].toDouble(&okW) * unit;
  *heightMm = parts[1].toDouble(&okH) * unit;
  return okW && okH;
}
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

QList<engine::PrinterInfo> CupsPrinting::listPrinters() { return listPrintersChecked(nullptr); }

QList<engine::PrinterInfo> CupsPrinting::listPrintersChecked(QString *errorText) {
  Connection connection(deadline());
  QList<engine::PrinterInfo> printers;
  if (connection.failed()) {
    setError(errorText, connection.error());
    return printers;
  }
  // The default as libcups resolves it (LPDEST, PRINTER, the user's and the server's default): the list's own
  // default flag is lost once the user's lpoptions name an instance.
  QString defaultName;
  if (cups_dest_t *dest = cupsGetNamedDest(connection.http(), nullptr, nullptr)) {
    defaultName = QString::fromUtf8(dest->name);
    if (dest->instance) defaultName += QLatin1Char('/') + QString::fromUtf8(dest->instance);
    cupsFreeDests(1, dest);
  }
  cups_dest_t *dests = nullptr;
  const int count = connection.failed() ? 0 : cupsGetDests2(connection.http(), &dests);
  // No printer and an error: the print server could not be asked (a server with no printer answers "not found").
  const bool failed = count == 0 && cupsLastError() > IPP_STATUS_OK_CONFLICTING && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND;
  if (connection.failed() || failed) {
    cupsFreeDests(count, dests);
    setError(errorText, connection.error());
    return printers;
  }
  printers.reserve(count);
  for (int i = 0; i < count; ++i) printers << infoOf(dests[i], defaultName);
  cupsFreeDests(count, dests);
  return printers;
}

QList<engine::PrinterInfo> CupsPrinting::listQueuesChecked(QString *errorText) {
  QList<engine::PrinterInfo> queues;
  Connection connection(deadline());
  if (connection.failed()) {
    setError(errorText, connection.error());
    return queues;
  }
  ipp_t *request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  askForQueueAttributes(request);
  ipp_t *response = ask(connection, request, errorText);
  if (!response) return queues; // a server without printers answers "not found"
  // The answer holds one group of printer attributes per queue.
  ipp_attribute_t *a = ippFirstAttribute(response);
  while (a) {
    while (a && ippGetGroupTag(a) != IPP_TAG_PRINTER) a = ippNextAttribute(response);
    if (!a) break;
    engine::PrinterInfo info;
    bool stopped = false, accepting = true;
    for (; a && ippGetGroupTag(a) == IPP_TAG_PRINTER; a = ippNextAttribute(response)) {
      const char *name = ippGetName(a);
      if (!name) continue;
      const QByteArray key(name);
      const auto text = [a] {
        const char *value = ippGetString(a, 0, nullptr);
        return value ? QString::fromUtf8(value) : QString();
      };
      if (key == "printer-name") info.name = text();
      else if (key == "printer-info") info.description = text();
      else if (key == "printer-make-and-model") info.model = text();
      else if (key == "device-uri") info.address = withoutCredentials(text());
      else if (key == "printer-state") stopped = ippGetInteger(a, 0) == IPP_PSTATE_STOPPED;
      else if (key == "printer-is-accepting-jobs") accepting = ippGetBoolean(a, 0);
    }
    if (info.name.isEmpty()) continue;
    if (info.description.isEmpty()) info.description = info.name;
    info.available = !stopped && accepting;
    info.isDefault = false; // not asked
    queues << info;
  }
  ippDelete(response);
  return queues;
}

std::optional<engine::PrinterInfo> CupsPrinting::findPrinter(const QString &printer, QString *errorText) {
  if (printer.isEmpty()) return std::nullopt;
  Connection connection(deadline());
  if (connection.failed()) {
    setError(errorText, connection.error());
    return std::nullopt;
  }
  // One question about the queue alone (an instance shares its queue's state). Not libcups' named-destination
  // look-up: for a queue it cannot find it goes on browsing the network on a connection of its own.
  ipp_t *request = queueRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, queueOf(printer));
  askForQueueAttributes(request);
  ipp_t *response = ask(connection, request, errorText);
  if (!response) return std::nullopt; // a queue the print server does not have is "not known"
  const auto text = [response](const char *name) {
    ipp_attribute_t *a = ippFindAttribute(response, name, IPP_TAG_ZERO);
    const char *value = a ? ippGetString(a, 0, nullptr) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
  };
  engine::PrinterInfo info;
  info.name = printer;
  info.description = text("printer-info");
  if (info.description.isEmpty()) info.description = printer;
  info.model = text("printer-make-and-model");
  info.address = withoutCredentials(text("device-uri"));
  ipp_attribute_t *state = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM);
  ipp_attribute_t *accepting = ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  const bool stopped = state && ippGetInteger(state, 0) == IPP_PSTATE_STOPPED;
  info.available = !stopped && (!accepting || ippGetBoolean(accepting, 0));
  info.isDefault = false; // not asked: one printer alone says nothing of the default
  ippDelete(response);
  return info;
}

QString CupsPrinting::defaultPrinter() {
  Connection connection(deadline());
  if (connection.failed()) return {};
  cups_dest_t *dest = cupsGetNamedDest(connection.http(), nullptr, nullptr);
  if (!dest) return {};
  QString name = QString::fromUtf8(dest->name);
  if (dest->instance) name += QLatin1Char('/') + QString::fromUtf8(dest->instance);
  cupsFreeDests(1, dest);
  return name;
}

std::optional<engine::PrinterInfo> CupsPrinting::defaultPrinterChecked(QString *errorText) {
  Connection connection(deadline());
  if (connection.failed()) {
    setError(errorText, connection.error());
    return std::nullopt;
  }
  cups_dest_t *dest = cupsGetNamedDest(connection.http(), nullptr, nullptr);
  if (!dest) {
    // No default is an answer; a server that could not be asked is not.
    const ipp_status_t status = cupsLastError();
    if (connection.failed() || (status > IPP_STATUS_OK_CONFLICTING && status != IPP_STATUS_ERROR_NOT_FOUND))
      setError(errorText, connection.error());
    return std::nullopt;
  }
  QString name = QString::fromUtf8(dest->name);
  if (dest->instance) name += QLatin1Char('/') + QString::fromUtf8(dest->instance);
  engine::PrinterInfo info = infoOf(*dest, name);
  cupsFreeDests(1, dest);
  return info;
}

int CupsPrinting::printPdf(const QString &printer, const QString &pdfPath, const QString &title, double widthPt,
                           double heightPt, QString *errorText) {
  if (printer.isEmpty()) {
    setError(errorText, QStringLiteral("no printer given"));
    return 0;
  }
  Connection connection(deadline());
  if (connection.failed()) {
    setError(errorText, connection.error());
    return 0;
  }
  JobTarget target(connection.http(), printer);
  if (widthPt > 0 && heightPt > 0 && std::isfinite(widthPt) && std::isfinite(heightPt)) {
    const QByteArray media = "Custom." + QByteArray::number(std::lround(widthPt)) + 'x' +
                             QByteArray::number(std::lround(heightPt)) + "pt";
    target.add("media", media.constData());
  }
  return printJob(connection, target, pdfPath, title, errorText);
}

bool CupsPrinting::takesPageSize(const QString &printer, double widthPt, double heightPt) {
  return checkPageSize(printer, widthPt, heightPt, nullptr).value_or(false);
}

std::optional<bool> CupsPrinting::checkPageSize(const QString &printer, double widthPt, double heightPt,
                                                QString *errorText) {
  if (!(widthPt > 0 && heightPt > 0 && std::isfinite(widthPt) && std::isfinite(heightPt))) return true;
  Connection connection(deadline());
  if (connection.failed()) {
    setError(errorText, connection.error());
    return std::nullopt;
  }
  // One question: the queue's supported media, whose custom range ("custom_min_..", "custom_max_..") the size
  // must fall in.
  ipp_t *request = queueRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, queueOf(printer));
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "media-supported");
  ipp_t *response = cupsDoRequest(connection.http(), request, "/");
  if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
    ippDelete(response);
    // No IPP answer at all (given up, cut off, refused before IPP): the queue's sizes are unknown, not absent.
    if (!response || connection.failed()) {
      setError(errorText, connection.error());
      return std::nullopt;
    }
    return false; // the server answered the question with a refusal: the queue does not say it takes the size
  }
  const double widthMm = widthPt * 25.4 / 72.0, heightMm = heightPt * 25.4 / 72.0;
  double minW = 0, minH = 0, maxW = 0, maxH = 0;
  bool hasMin = false, hasMax = false;
  if (ipp_attribute_t *media = ippFindAttribute(response, "media-supported", IPP_TAG_ZERO)) {
    for (int i = 0; i < ippGetCount(media); ++i) {
      const QString value = QString::fromUtf8(ippGetString(media, i, nullptr));
      hasMin = customLimit(value, QStringLiteral("custom_min_"), &minW, &minH) || hasMin;
      hasMax = customLimit(value, QStringLiteral("custom_max_"), &maxW, &maxH) || hasMax;
    }
  }
  ippDelete(response);
  // Hundredths of a millimetre of slack: the limits are written rounded.
  constexpr double slack = 0.01;
  return hasMin && hasMax && widthMm >= minW - slack && heightMm >= minH - slack && widthMm <= maxW + slack &&
         heightMm <= maxH + slack;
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
  Connection connection(deadline());
  if (connection.failed()) {
    setError(errorText, connection.error());
    return false;
  }
  JobTarget target(connection.http(), printer);
  target.add("raw", "true");
  return printJob(connection, target, file.fileName(), QStringLiteral("raw"), errorText) > 0;
}
