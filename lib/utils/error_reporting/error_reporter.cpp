/*
 * Turns errors and messages into collector envelopes and uploads them oldest first, one at a time.
 * captureException and captureMessage build an event with baseEvent; enqueue scrubs it, wraps it
 * with buildEnvelope and stores it as a file in queueDir or in a capped memory queue. flush posts
 * queued envelopes and deletes each one that is accepted or refused for good. Before start runs,
 * events wait in memory; start moves them to disk and begins a flush. installGlobalHooks routes
 * fatal Qt messages and failed background tasks into the same queue.
 */
#include "utils/error_reporting/error_reporter.h"
#include "utils/network_http/network_http.h"
#include "utils/network_http/reply_ended.h"
#include "core/log.h"
#include "core/json.h"

#include "core/clock.h"
#include "core/task.h"
#include "utils/error_reporting/scrubber.h"

#include <QCoroNetworkReply>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <cstdio>

#ifndef POS_VERSION
// A build without a version gets "0.0.0" in the release, client name and sdk fields.
#define POS_VERSION "0.0.0"
#endif

namespace {

const char *const kSuffix = ".envelope";

QString isoUtc(const QDateTime &t) { return t.toUTC().toString(Qt::ISODateWithMs); }

Json framesFromStack(const QString &stack) {
  Json frames = Json::array();
  QStringList lines = stack.split(u'\n', Qt::SkipEmptyParts);
  // The collector wants the outermost frame first; stack texts list the innermost first.
  for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
    const QString line = it->trimmed();
    if (line.isEmpty()) continue;
    // Each non-blank line becomes one frame whose function is the whole trimmed line.
    frames.push_back(Json{{"function", line.toStdString()}, {"in_app", true}});
  }
  return frames;
}

// "Retry-After: 120" or an HTTP date; 60 seconds when absent or unreadable.
qint64 retryAfterSeconds(const QByteArray &value, const QDateTime &now) {
  const QByteArray v = value.trimmed();
  if (v.isEmpty()) return 60;
  bool ok = false;
  const qint64 s = v.toLongLong(&ok);
  // A plain number is read as seconds and held between 0 and one day, so "-5" gives 0 and "999999"
  // gives 86400.
  if (ok) return std::clamp<qint64>(s, 0, 24 * 3600);
  const QDateTime when = QDateTime::fromString(QString::fromLatin1(v), Qt::RFC2822Date);
  // A date already in the past gives a negative difference, clamped to 0.
  if (when.isValid()) return std::clamp<qint64>(now.secsTo(when), 0, 24 * 3600);
  return 60;
}

} // namespace

ErrorReporter::ErrorReporter(QObject *parent) : QObject(parent) {}

ErrorReporter::~ErrorReporter() {
  m_closing = true;
  // Aborting finishes the reply at once: the sending task resumes, sees m_closing and ends.
  if (m_sending) m_sending->abort();
}

QString ErrorReporter::clientName() { return QStringLiteral("veltora-pos/") + QStringLiteral(POS_VERSION); }

ErrorReporter &ErrorReporter::instance() {
  // Allocated once and never deleted here, so the instance stays usable for captures made late in
  // shutdown.
  static ErrorReporter *reporter = new ErrorReporter();
  return *reporter;
}

QCoro::Task<void> ErrorReporter::start(Options options) {
  m_options = std::move(options);
  if (m_options.release.isEmpty()) m_options.release = QStringLiteral("veltora-pos@") + QStringLiteral(POS_VERSION);
  // A floor of 1 keeps trimQueue and the memory cap from emptying the queue entirely.
  if (m_options.maxQueued < 1) m_options.maxQueued = 1;
  m_dsn = ErrorReportingDsn::parse(m_options.dsn);
  m_started = true;
  // m_started is already true, so from here on enqueue drops every event at once; anything held in
  // memory is discarded too.
  if (!m_dsn) {
    if (!m_options.dsn.trimmed().isEmpty())
      qCWarning(lcStartup).noquote() << "Error reporting disabled: the SENTRY_DSN address is malformed";
    else
      qCInfo(lcStartup).noquote() << "Error reporting disabled: no SENTRY_DSN address";
    m_memoryQueue.clear();
    co_return;
  }
  if (!m_options.queueDir.isEmpty()) {
    QDir().mkpath(m_options.queueDir);
    // Owner-only access to the folder, matching the owner-only files writeToDisk creates.
    QFile::setPermissions(m_options.queueDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // exchange empties the memory queue before the loop, so each held envelope is written exactly
    // once, in capture order.
    const QList<QByteArray> pending = std::exchange(m_memoryQueue, {});
    for (const QByteArray &e : pending) writeToDisk(e);
  }
  // Uploading what is queued must not hold up the start (a slow collector would delay the first screen).
  startTask(flush(), "error report upload");
  co_return;
}

Json ErrorReporter::baseEvent(const QString &level) const {
  const QDateTime now = Clock::instance()->now();
  Json event = Json::object();
  // Id128 gives 32 hex digits without braces or dashes.
  event["event_id"] = QUuid::createUuid().toString(QUuid::Id128).toStdString();
  event["timestamp"] = isoUtc(now).toStdString();
  event["platform"] = "native";
  event["level"] = level.toStdString();
  event["logger"] = "veltora-pos";
  // baseEvent can run before start has filled in the release, so the default is repeated here.
  event["release"] = m_options.release.isEmpty() ? QString(QStringLiteral("veltora-pos@") + QStringLiteral(POS_VERSION)).toStdString()
                                                 : m_options.release.toStdString();
  if (!m_options.environment.isEmpty()) event["environment"] = m_options.environment.toStdString();
  event["sdk"] = Json{{"name", "veltora-pos"}, {"version", POS_VERSION}};
  return event;
}

QString ErrorReporter::captureException(const QString &error, const QString &stack, const QString &type) {
  Json event = baseEvent(QStringLiteral("error"));
  Json value = Json{{"type", type.toStdString()}, {"value", error.toStdString()}};
  const Json frames = framesFromStack(stack);
  // A stacktrace is attached only when the stack text yields at least one frame.
  if (!frames.empty()) value["stacktrace"] = Json{{"frames", frames}};
  event["exception"] = Json{{"values", Json::array({value})}};
  return enqueue(std::move(event));
}

QString ErrorReporter::captureMessage(const QString &message, const QString &level) {
  Json event = baseEvent(level);
  event["message"] = Json{{"formatted", message.toStdString()}};
  return enqueue(std::move(event));
}

QString ErrorReporter::enqueue(Json event, bool scheduleUpload) {
  // The id is read before scrubbing and written back afterwards, so the id returned to the caller
  // matches the one sent.
  const QString id = QString::fromStdString(event["event_id"].get<std::string>());
  // Before start the address is still unknown, so events are kept; only a started reporter without
  // an address drops them.
  if (m_started && !m_dsn) return id; // disabled: the caller has logged the failure already
  event = error_scrub::scrub(event);
  event["event_id"] = id.toStdString(); // an id, never a secret
  // An envelope built before start carries no dsn in its header, because m_dsn is not parsed yet.
  const QByteArray envelope = buildEnvelope(event, m_dsn ? m_dsn->toString() : QString());
  if (m_started && !m_options.queueDir.isEmpty()) {
    writeToDisk(envelope);
  } else {
    m_memoryQueue.append(envelope);
    while (m_memoryQueue.size() > qMax(1, m_options.maxQueued)) m_memoryQueue.removeFirst();
  }
  // recordFatalMessage passes false, so the fatal path never starts network work.
  if (m_started && scheduleUpload) startTask(flush(), "error report upload");
  return id;
}

QByteArray ErrorReporter::buildEnvelope(const Json &event, const QString &dsn) {
  const QByteArray payload = json::dump(event);
  Json header = Json::object();
  header["event_id"] = event.contains("event_id") ? event["event_id"] : Json(QUuid::createUuid().toString(QUuid::Id128).toStdString());
  if (!dsn.isEmpty()) header["dsn"] = dsn.toStdString();
  header["sdk"] = Json{{"name", "veltora-pos"}, {"version", POS_VERSION}};
  const Json item = Json{{"type", "event"}, {"content_type", "application/json"}, {"length", payload.size()}};
  // Three newline-terminated lines: envelope header, item header whose length is the payload's
  // byte count, then the payload itself.
  return json::dump(header) + '\n' + json::dump(item) + '\n' + payload + '\n';
}

QByteArray ErrorReporter::stampSentAt(const QByteArray &envelope, const QDateTime &now) {
  // Only the first line is the header; everything from the first newline on is kept byte for byte.
  const qsizetype end = envelope.indexOf('\n');
  const QByteArray first = end < 0 ? envelope : envelope.left(end);
  std::optional<Json> header = json::parse(first);
  if (!header || !header->is_object()) return envelope; // not ours to mend: sent as it is
  (*header)["sent_at"] = isoUtc(now).toStdString();
  return json::dump(*header) + (end < 0 ? QByteArray() : envelope.mid(end));
}

void ErrorReporter::writeToDisk(const QByteArray &envelope) {
  // Names are a 13-digit zero-padded millisecond time plus an 8-digit sequence, so sorting by name
  // follows write order; time 5 ms and sequence 1 give "0000000000005-00000001.envelope".
  const QString name = QStringLiteral("%1-%2%3")
                           .arg(QDateTime::currentMSecsSinceEpoch(), 13, 10, QLatin1Char('0'))
                           .arg(++m_sequence, 8, 10, QLatin1Char('0'))
                           .arg(QLatin1String(kSuffix));
  // QSaveFile writes to a temporary file and renames it on commit, so flush never reads a
  // half-written envelope.
  QSaveFile f(QDir(m_options.queueDir).filePath(name));
  if (!f.open(QIODevice::WriteOnly)) {
    std::fprintf(stderr, "Error reporting: cannot write the report queue: %s\n", qPrintable(f.errorString()));
    return;
  }
  f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  f.write(envelope);
  if (!f.commit()) {
    std::fprintf(stderr, "Error reporting: cannot write the report queue: %s\n", qPrintable(f.errorString()));
    return;
  }
  // The queue is trimmed after every successful write, so the number of files on disk stays at
  // maxQueued or fewer.
  trimQueue();
}

QStringList ErrorReporter::queuedFiles() const {
  if (m_options.queueDir.isEmpty()) return {};
  QDir dir(m_options.queueDir);
  // Sorted by name, which thanks to the naming scheme puts the oldest first.
  QStringList files = dir.entryList({QStringLiteral("*") + QLatin1String(kSuffix)}, QDir::Files, QDir::Name);
  for (QString &f : files) f = dir.filePath(f);
  return files;
}

void ErrorReporter::trimQueue() {
  QStringList files = queuedFiles();
  while (files.size() > m_options.maxQueued) QFile::remove(files.takeFirst());
}

int ErrorReporter::queuedCount() const {
  // The count comes from the same store enqueue writes to: files once started with a folder, the
  // memory queue otherwise.
  if (m_started && !m_options.queueDir.isEmpty()) return int(queuedFiles().size());
  return int(m_memoryQueue.size());
}

bool ErrorReporter::rateLimited() const {
  // An invalid m_limitedUntil means no wait has ever been asked for.
  return m_limitedUntil.isValid() && Clock::instance()->now() < m_limitedUntil;
}

void ErrorReporter::applyRateLimits(int status, const QByteArray &retryAfter, const QByteArray &limits) {
  const QDateTime now = Clock::instance()->now();
  qint64 seconds = -1;
  // "X-Sentry-Rate-Limits: 60:error;transaction:key, 2700:default:organization"
  if (!limits.trimmed().isEmpty()) {
    for (const QByteArray &entry : limits.split(',')) {
      const QList<QByteArray> parts = entry.trimmed().split(':');
      if (parts.isEmpty()) continue;
      bool ok = false;
      const qint64 s = parts.at(0).trimmed().toLongLong(&ok);
      if (!ok) continue;
      const QByteArray categories = parts.size() > 1 ? parts.at(1).trimmed() : QByteArray();
      // An entry without categories covers every kind; events fall under "error" and "default".
      bool appliesToEvents = categories.isEmpty();
      for (const QByteArray &c : categories.split(';'))
        if (c == "error" || c == "default") appliesToEvents = true;
      // The longest wait that applies wins: "60:error, 2700:default" gives 2700.
      if (appliesToEvents) seconds = qMax(seconds, std::clamp<qint64>(s, 0, 24 * 3600));
    }
  }
  // Retry-After is consulted only for a 429 without a matching rate-limit entry.
  if (status == 429 && seconds < 0) seconds = retryAfterSeconds(retryAfter, now);
  if (seconds >= 0) {
    const QDateTime until = now.addSecs(seconds);
    // A later, shorter wait never shortens one already in force.
    if (!m_limitedUntil.isValid() || until > m_limitedUntil) m_limitedUntil = until;
    qCWarning(lcStartup).noquote() << "Error reporting: the collector asks to wait" << seconds << "s";
  }
}

QCoro::Task<void> ErrorReporter::flush() {
  if (!m_started || !m_dsn) co_return;
  // Only one flush runs at a time; a call made meanwhile returns at once, and the running loop
  // still sees new envelopes because it re-reads the queue each round.
  if (m_flushing) {
    m_flushAgain = true;
    co_return;
  }
  m_flushing = true;
  // The reporter may be destroyed while the upload is awaited; this pointer detects that
  // afterwards.
  QPointer<ErrorReporter> self(this);
  // Unreadable files are recorded here and skipped for the rest of this flush, so one bad file
  // cannot loop forever.
  QStringList tried;
  while (true) {
    m_flushAgain = false;
    if (rateLimited()) break;
    QByteArray body;
    QString file;
    if (!m_options.queueDir.isEmpty()) {
      const QStringList files = queuedFiles();
      for (const QString &f : files)
        if (!tried.contains(f)) {
          file = f;
          break;
        }
      // Every queued file has been sent, dropped or tried.
      if (file.isEmpty()) break;
      QFile in(file);
      if (!in.open(QIODevice::ReadOnly)) {
        tried.append(file);
        continue;
      }
      body = in.readAll();
    } else {
      if (m_memoryQueue.isEmpty()) break;
      // In memory mode the envelope stays queued until the collector's answer decides whether it
      // is removed.
      body = m_memoryQueue.first();
    }

    // The collector corrects clock drift from sent_at: it is the moment of sending, not of the capture.
    body = stampSentAt(body, Clock::instance()->now());

    QNetworkRequest req(m_dsn->envelopeUrl());
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-sentry-envelope"));
    req.setRawHeader("X-Sentry-Auth", QStringLiteral("Sentry sentry_version=7, sentry_key=%1, sentry_client=%2")
                                          .arg(m_dsn->publicKey, clientName())
                                          .toUtf8());
    req.setHeader(QNetworkRequest::UserAgentHeader, clientName());
    req.setTransferTimeout(m_options.requestTimeoutMs);
    // A manager owned with the transport's: the close aborts this upload (it is kept for the next start).
    const HeldReply reply(NetworkHttp::separateClient()->post(req, body));
    // Recorded so the destructor can abort an upload that is still in flight.
    m_sending = reply.get();
    co_await ReplyEnded{reply.get()};
    if (!self || m_closing) co_return;
    if (!reply) break; // gone with its manager at the transport's close: the report stays queued
    m_sending = nullptr;
    // Status is 0 when no HTTP response arrived, for example on a network failure or a timeout.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    applyRateLimits(status, reply->rawHeader("Retry-After"), reply->rawHeader("X-Sentry-Rate-Limits"));

    const bool sent = status >= 200 && status < 300;
    // A refusal other than the rate limit will not change on a retry: drop the envelope.
    const bool rejected = status >= 400 && status < 500 && status != 429 && status != 408;
    if (sent || rejected) {
      if (rejected) qCWarning(lcStartup).noquote() << "Error reporting: the collector refused a report with status" << status;
      if (!file.isEmpty())
        QFile::remove(file);
      else if (!m_memoryQueue.isEmpty())
        m_memoryQueue.removeFirst();
      // Goes straight on to the next queued envelope, after rechecking the rate limit.
      continue;
    }
    if (status == 0)
      qCWarning(lcStartup).noquote() << "Error reporting: collector not reachable:" << reply->errorString();
    // 429, 5xx, network failure: keep it for later (next capture or next start).
    break;
  }
  m_flushing = false;
}

// A fatal message ends the process right after the handler (possibly on another thread): the report is only
// written to the disk queue and goes at the next start.
void recordFatalMessage(ErrorReporter *reporter, const QString &message) {
  // Without start or a queue folder, the event lands in the memory queue instead of on disk.
  Json event = reporter->baseEvent(QStringLiteral("fatal"));
  event["message"] = Json{{"formatted", message.toStdString()}};
  reporter->enqueue(std::move(event), false);
}

namespace {
ErrorReporter *g_hooked = nullptr;
QtMessageHandler g_previousHandler = nullptr;

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (type == QtFatalMsg && g_hooked) {
    // A fatal message raised while one is being recorded, including one from another thread, skips
    // recording instead of re-entering the reporter.
    static std::atomic_bool inside{false};
    if (!inside.exchange(true)) {
      recordFatalMessage(g_hooked, message);
      inside = false;
    }
  }
  // Every message is still passed on to the handler installed before, or printed to stderr in the
  // default format when there was none.
  if (g_previousHandler)
    g_previousHandler(type, context, message);
  else
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}
} // namespace

void ErrorReporter::installGlobalHooks(ErrorReporter *reporter) {
  // The message handler is installed only on the first call; a later call swaps the reporter but
  // keeps the saved previous handler, so messageHandler never chains to itself.
  const bool first = g_hooked == nullptr;
  g_hooked = reporter;
  if (first) g_previousHandler = qInstallMessageHandler(messageHandler);
  // The QPointer drops task failures reported after the reporter is gone; the task description
  // goes in as the stack, one frame per line.
  setTaskFailureSink([reporter = QPointer<ErrorReporter>(reporter)](const QString &what, const QString &error) {
    if (reporter) reporter->captureException(error, what, QStringLiteral("TaskFailure"));
  });
}
