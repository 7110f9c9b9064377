#pragma once
// Our own client of the error-collection service's envelope protocol.
//
// Events are scrubbed of secrets, written to a bounded queue on disk at once (so a report survives a crash
// that follows it) and sent one by one as envelopes to <scheme>://<host>/api/<project>/envelope/. A 429 or a
// rate-limit header pauses sending for the time the collector asks; anything not sent stays queued and is
// sent at the next start. Without a usable address the client is disabled: captures are only logged.
#include "core/json_fwd.h"
#include "utils/error_reporting/dsn.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

class QNetworkReply;

class ErrorReporter : public QObject {
  Q_OBJECT
public:
  struct Options {
    QString dsn;                    // "" or malformed: disabled
    double tracesSampleRate = 1.0;  // held for the transactions the client may send later
    QString queueDir;               // where unsent envelopes wait; "" keeps them in memory only
    int maxQueued = 50;             // oldest dropped beyond this
    QString release;                // "veltora-pos@<version>"
    QString environment;            // the stage
    int requestTimeoutMs = 15000;
  };

  explicit ErrorReporter(QObject *parent = nullptr);
  // Cancels an upload under way: its report stays queued on disk for the next start, and the task that sent it
  // ends here instead of waiting on a reply that will never come.
  ~ErrorReporter() override;

  // Starts the client: parses the address, takes the events captured before the start into the queue and
  // starts sending what is queued (also what an earlier run left) without waiting for it. Never throws.
  QCoro::Task<void> start(Options options);
  bool isStarted() const { return m_started; }
  bool isEnabled() const { return m_dsn.has_value(); }
  const Options &options() const { return m_options; }
  std::optional<ErrorReportingDsn> dsn() const { return m_dsn; }

  // Records an error with its stack text (one frame per line, innermost first). Returns the event id.
  QString captureException(const QString &error, const QString &stack = QString(),
                           const QString &type = QStringLiteral("Error"));
  // Records a message at `level` ("fatal", "error", "warning", "info"). Returns the event id.
  QString captureMessage(const QString &message, const QString &level = QStringLiteral("info"));

  // Sends queued envelopes until the queue is empty, the collector refuses, or a rate limit holds.
  QCoro::Task<void> flush();
  // Envelopes waiting to be sent (on disk, or in memory before the start).
  int queuedCount() const;
  // True while an upload is in progress.
  bool isSending() const { return m_flushing; }
  // Sending is paused until this time (rate limit); invalid when not paused.
  QDateTime rateLimitedUntil() const { return m_limitedUntil; }

  // The process-wide client.
  static ErrorReporter &instance();
  // Makes `reporter` receive failures of started tasks and fatal Qt messages.
  static void installGlobalHooks(ErrorReporter *reporter);

  // Builds the envelope text of one event (header line, item header line, event line).
  static QByteArray buildEnvelope(const Json &event, const QString &dsn);
  // The envelope with its header's "sent_at" set to `now` (done as each envelope is sent).
  static QByteArray stampSentAt(const QByteArray &envelope, const QDateTime &now);
  static QString clientName();

private:
  Json baseEvent(const QString &level) const;
  QString enqueue(Json event, bool scheduleUpload = true);
  friend void recordFatalMessage(ErrorReporter *, const QString &);
  void writeToDisk(const QByteArray &envelope);
  QStringList queuedFiles() const;
  void trimQueue();
  void applyRateLimits(int status, const QByteArray &retryAfter, const QByteArray &limits);
  bool rateLimited() const;

  Options m_options;
  std::optional<ErrorReportingDsn> m_dsn;
  bool m_started = false;
  bool m_flushing = false;
  bool m_flushAgain = false;
  QList<QByteArray> m_memoryQueue;
  QDateTime m_limitedUntil;
  QPointer<QNetworkReply> m_sending; // the upload under way, if any
  bool m_closing = false;            // set by the destructor: an upload that ends now goes no further
  quint64 m_sequence = 0;
};
