#pragma once
// One exchange with the store's card terminal over plain TCP: connect, send one framed JSON request
// (STX LF json LF ETX LF), read the reply frames, give exactly one outcome, close the connection.
//
// Only one exchange runs at a time; one started meanwhile ends at once as failed ("terminal busy") and leaves
// the running one alone.
//
// Reading the reply: the bytes received are cut at every STX and ETX into non-blank parts. With two or more
// parts the second one is the reply (a terminal puts an acknowledgement or an earlier status before its
// result, so a later frame overrides the first); an acknowledgement there (no "data") gives way to the part
// after it. A lone result frame is taken once no second part has followed within the settle time, or when the
// terminal closes the connection. Bare JSON without control bytes is the reply as a whole. A reply that names
// other EcrId/requestId than the request's, or that does not fit the reply records, is an unclear outcome: the
// card may have been charged. The reply handed on is the masked one (PaymentTerminal::redacted): nothing of
// the card beyond its last four digits leaves the exchange. The log holds host, port, command, amount, keys,
// outcome, byte counts and the card's last four digits, never the request or reply JSON.
#include "app/model/payment_model/payment_model.h"
#include "core/json_fwd.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

struct TerminalOutcome {
  enum class Kind { Approved, Declined, Failed, TimedOut };
  Kind kind = Kind::Failed;
  // The request was written to the terminal: a failure or time-out may hide a charge.
  bool requestSent = false;
  // The terminal's reply (approved or declined).
  std::optional<PaymentTerminal> reply;
  // What went wrong, for the log ("terminal busy", "no host", "connection refused", ...).
  QString reason;

  bool approved() const { return kind == Kind::Approved; }
  // The cashier cannot know whether the card was charged: failed or timed out after the request went out.
  bool unclear() const { return (kind == Kind::Failed || kind == Kind::TimedOut) && requestSent; }
};

// Reasons of the unclear outcomes (the log and the tests tell them apart).
namespace terminal_reason {
inline const char *const kOtherIds = "reply with other ids";
inline const char *const kUnreadable = "unreadable reply";
inline const char *const kCancelled = "cancelled by the cashier";
} // namespace terminal_reason

class PaymentTerminalExchange : public QObject {
  Q_OBJECT
public:
  using Done = std::function<void(const TerminalOutcome &)>;
  // Starts connecting the exchange's socket, whose signals are already connected (tests inject one that
  // never connects).
  using Connector = std::function<void(QTcpSocket *socket, const QString &host, quint16 port)>;

  // Starts a card sale for `amount` dollars. `done` is called exactly once, later (never from inside this call).
  static void sale(double amount, Done done);
  // Starts a card refund; `storedResult` is the stored form of the original sale's reply.
  static void refund(double amount, const QString &storedResult, Done done);

  // The frames of a request (tests read them back).
  static QByteArray frame(const Json &request);
  static Json saleRequest(double amount, const QString &ecrId, const QString &requestId);
  // Throws TerminalReplyError when the stored text is not usable (not JSON, no paymentType object).
  static Json refundRequest(double amount, const QString &storedResult, const QString &ecrId,
                            const QString &requestId);
  // A six-digit request key, 100000..999999.
  static QString generateUniqueKey();

  // Host and port of the next exchange: "terminalHost" (else the environment's TERMINAL_DEFAULT_HOST),
  // "postNo" (8080 when absent or not a number). Port 0 stands for a number outside 1..65535.
  static QString terminalHost();
  static int terminalPort();

  // Injection points (tests). Defaults: 10 s to connect, 180 s for the reply, 800 ms of settle time.
  static void setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds reply);
  static void setSettleTime(std::chrono::milliseconds settle);
  static void resetTimeouts();
  static void setConnector(Connector connector);
  static bool isRunning();
  // Milliseconds left before the running exchange gives up waiting (-1 when none runs).
  static qint64 remainingMs();
  // Ends the running exchange now, as the cashier cancelled it on the terminal: its outcome is failed, and
  // unclear once the request went out. False when none runs.
  static bool cancel();

  // The largest reply buffer accepted.
  static constexpr qsizetype kMaxBuffer = 64 * 1024;

private:
  PaymentTerminalExchange(QString command, Json request, Done done);
  void start(const QString &host, quint16 port);
  void onConnected();
  void onData();
  void onSocketError();
  void onClosed();
  void finish(TerminalOutcome outcome);
  // How far the reading may go: while bytes arrive, once the settle time passed, once the connection closed.
  enum class Reading { Arriving, Settled, Closed };
  // The reply of the buffer, if it holds one now.
  std::optional<TerminalOutcome> readReply(Reading reading);
  // The outcome of one reply text that parsed as a JSON object.
  TerminalOutcome decide(const Json &reply) const;
  static void failSoon(const QString &command, Done done, const QString &reason);
  static void begin(const QString &command, std::function<Json(const QString &, const QString &)> build,
                    double amount, Done done);

  QString m_command;
  QString m_ecrId, m_requestId;
  QByteArray m_frame; // the request as framed for the terminal
  Done m_done;
  QPointer<QTcpSocket> m_socket;
  QTimer m_connectTimer, m_replyTimer, m_settleTimer;
  QDeadlineTimer m_deadline;
  QByteArray m_buffer;
  bool m_sent = false;
  bool m_finished = false;
};
