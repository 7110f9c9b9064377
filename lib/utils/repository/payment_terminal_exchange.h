#pragma once
// One exchange with the store's card terminal over plain TCP: connect, send one framed JSON request
// (STX LF json LF ETX LF), read the reply frames, give exactly one outcome, close the connection.
//
// Only one exchange runs at a time; one started meanwhile ends at once as failed ("terminal busy") and leaves
// the running one alone. A reply counts only when it echoes this request's EcrId/requestId (or none);
// acknowledgements (frames without "data") are skipped. The log holds host, port, command, amount, keys,
// outcome, byte counts and the card's last four digits, never the request or reply JSON.
#include "app/model/payment_model/payment_model.h"
#include "core/json.h"

#include <QByteArray>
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

  // Injection points (tests). Defaults: 10 s to connect, 180 s for the reply.
  static void setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds reply);
  static void resetTimeouts();
  static void setConnector(Connector connector);
  static bool isRunning();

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
  // The reply of the buffer, if it holds one now.
  std::optional<TerminalOutcome> readReply();
  static void failSoon(const QString &command, Done done, const QString &reason);
  static void begin(const QString &command, std::function<Json(const QString &, const QString &)> build,
                    double amount, Done done);

  QString m_command;
  QString m_ecrId, m_requestId;
  Json m_request;
  Done m_done;
  QPointer<QTcpSocket> m_socket;
  QTimer m_connectTimer, m_replyTimer;
  QByteArray m_buffer;
  bool m_sent = false;
  bool m_finished = false;
};
