/*
 * Runs one card-terminal exchange at a time. sale and refund hand a request builder to begin,
 * which checks in order for a running exchange, the amount, the host and the port, makes two
 * six-digit keys, then creates a self-owned exchange and records it in active(). start opens the
 * socket; onConnected writes the frame; onData, the timers and onClosed feed the growing buffer to
 * readReply, whose first outcome goes to finish. finish stops everything, clears active(),
 * schedules deletion and calls done once. Timeouts and the optional connector live in one shared
 * Settings that every exchange reads.
 */
#include "utils/repository/payment_terminal_exchange.h"
#include "core/json.h"

#include "core/money.h"
#include "core/shown_text.h"
#include "utils/environment.h"
#include "utils/local_preferences/preferences.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

// Info and above are enabled by default for this category.
Q_LOGGING_CATEGORY(lcTerminal, "pos.terminal", QtInfoMsg)

namespace {

using namespace std::chrono_literals;

// Shared by every exchange. The connect timeout is read in start and the reply timeout in
// onConnected, so a change made between the two reaches an exchange that is still connecting.
struct Settings {
  std::chrono::milliseconds connectTimeout = 10s;
  std::chrono::milliseconds replyTimeout = 180s;
  std::chrono::milliseconds settleTime = 800ms;
  PaymentTerminalExchange::Connector connector;
};

Settings &settings() {
  static Settings s;
  return s;
}

// The running exchange: set in begin, cleared in finish, and also null once that object is
// destroyed. isRunning, remainingMs and cancel all go through it.
QPointer<PaymentTerminalExchange> &active() {
  static QPointer<PaymentTerminalExchange> a;
  return a;
}

// Names the outcome kind for the line finish logs.
QString kindName(TerminalOutcome::Kind k) {
  switch (k) {
  case TerminalOutcome::Kind::Approved: return QStringLiteral("approved");
  case TerminalOutcome::Kind::Declined: return QStringLiteral("declined");
  case TerminalOutcome::Kind::Failed: return QStringLiteral("failed");
  case TerminalOutcome::Kind::TimedOut: return QStringLiteral("timed out");
  }
  return QString();
}

// Gives a default Json for a non-object or a missing key rather than throwing, so lookups can be
// chained, as in refundRequest. A missing field is copied into a request as that default value.
Json member(const Json &obj, const char *key) {
  if (!obj.is_object()) return Json();
  auto it = obj.find(key);
  return it == obj.end() ? Json() : *it;
}

} // namespace

// ---------------------------------------------------------------- requests

QString PaymentTerminalExchange::generateUniqueKey() {
  // bounded excludes its upper end, so each key is 100000..999999 and always six digits. The fresh
  // generator is seeded from the system one on every call.
  QRandomGenerator generator(QRandomGenerator::system()->generate());
  return QString::number(generator.bounded(100000, 1000000));
}

QByteArray PaymentTerminalExchange::frame(const Json &request) {
  // STX LF, the compact JSON, LF ETX LF: a request that dumps to 7 bytes makes a 12-byte frame.
  QByteArray bytes("\x02\n");
  bytes += QByteArray::fromStdString(request.dump());
  bytes += "\n\x03\n";
  return bytes;
}

// Nests as message, data {EcrId, requestId, command "Sale", data {params {clerkId}, transaction
// {baseAmount}}}. The amount goes as the text of money::round2DisplayFixed.
Json PaymentTerminalExchange::saleRequest(double amount, const QString &ecrId, const QString &requestId) {
  Json transaction = Json::object();
  transaction["baseAmount"] = money::round2DisplayFixed(amount).toStdString();
  Json inner = Json::object();
  inner["params"] = Json{{"clerkId", "1"}};
  inner["transaction"] = transaction;
  Json data = Json::object();
  data["EcrId"] = ecrId.toStdString();
  data["requestId"] = requestId.toStdString();
  data["command"] = "Sale";
  data["data"] = inner;
  Json request = Json::object();
  request["message"] = "MSG";
  request["data"] = data;
  return request;
}

// The card fields come from the original sale's reply under data.merchant_data. Only paymentType
// must be an object; a missing host or field leaves a default value in the request. begin turns a
// thrown std::exception into a failed outcome before any connection.
Json PaymentTerminalExchange::refundRequest(double amount, const QString &storedResult, const QString &ecrId,
                                            const QString &requestId) {
  const std::optional<Json> stored = json::parse(storedResult.toUtf8());
  if (!stored || !stored->is_object()) throw TerminalReplyError("the stored card reply is not a JSON object");
  const Json merchant = member(member(*stored, "data"), "merchant_data");
  const Json payment = member(merchant, "paymentType");
  if (!payment.is_object()) throw TerminalReplyError("the stored card reply has no card record");
  const Json host = member(merchant, "host");

  Json params = Json::object();
  params["clerkId"] = "1";
  params["cardType"] = member(payment, "cardType");
  params["expiryDate"] = member(payment, "expiryDate");
  Json transaction = Json::object();
  transaction["totalAmount"] = money::round2DisplayFixed(amount).toStdString();
  transaction["invoiceNbr"] = member(payment, "invoiceNbr");
  transaction["referenceNumber"] = member(host, "referenceNumber");
  transaction["allowDuplicate"] = 1;
  Json inner = Json::object();
  inner["params"] = params;
  inner["transaction"] = transaction;
  Json data = Json::object();
  data["EcrId"] = ecrId.toStdString();
  data["requestId"] = requestId.toStdString();
  data["command"] = "Refund";
  data["data"] = inner;
  Json request = Json::object();
  request["message"] = "MSG";
  request["data"] = data;
  return request;
}

// ---------------------------------------------------------------- settings

QString PaymentTerminalExchange::terminalHost() {
  // A stored non-empty host wins. Otherwise TERMINAL_DEFAULT_HOST is used, and an uninitialised
  // environment gives an empty host, which begin rejects as "no terminal host".
  const std::optional<QString> stored = Preferences::getTerminalHost();
  if (stored && !stored->isEmpty()) return *stored;
  try {
    return Environment::rawEnv(QStringLiteral("TERMINAL_DEFAULT_HOST")).value_or(QString());
  } catch (const EnvironmentNotInitializedError &) {
    return QString();
  }
}

// Absent, empty or "abc" gives 8080; "9100" gives 9100; "0" or "70000" gives 0, which begin
// rejects as "invalid terminal port".
int PaymentTerminalExchange::terminalPort() {
  const std::optional<QString> stored = Preferences::getPortNo();
  if (!stored || stored->isEmpty()) return 8080;
  bool ok = false;
  const qlonglong port = stored->toLongLong(&ok);
  if (!ok) return 8080;
  return port >= 1 && port <= 65535 ? int(port) : 0;
}

void PaymentTerminalExchange::setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds reply) {
  settings().connectTimeout = connect;
  settings().replyTimeout = reply;
}

void PaymentTerminalExchange::setSettleTime(std::chrono::milliseconds settle) { settings().settleTime = settle; }

// Restores the same values as the Settings initialisers.
void PaymentTerminalExchange::resetTimeouts() {
  setTimeouts(10s, 180s);
  setSettleTime(800ms);
}

// The deadline follows the connect timeout until the request is sent and the reply timeout after
// that. The settle wait is not counted, and the result is never below 0.
qint64 PaymentTerminalExchange::remainingMs() {
  PaymentTerminalExchange *a = active();
  if (!a || a->m_finished) return -1;
  return std::max<qint64>(0, a->m_deadline.remainingTime());
}

// The outcome keeps the default kind Failed. finish runs here, so done is called before cancel
// returns, unlike in sale and refund.
bool PaymentTerminalExchange::cancel() {
  PaymentTerminalExchange *a = active();
  if (!a || a->m_finished) return false;
  TerminalOutcome o;
  o.requestSent = a->m_sent;
  o.reason = QString::fromLatin1(terminal_reason::kCancelled);
  a->finish(o);
  return true;
}

void PaymentTerminalExchange::setConnector(Connector connector) { settings().connector = std::move(connector); }

// True from begin's assignment until finish clears active().
bool PaymentTerminalExchange::isRunning() { return !active().isNull(); }

// ---------------------------------------------------------------- exchange

void PaymentTerminalExchange::sale(double amount, Done done) {
  // The request is built only inside begin, after the busy, amount, host and port checks pass.
  begin(QStringLiteral("Sale"),
        [amount](const QString &ecr, const QString &req) { return saleRequest(amount, ecr, req); }, amount,
        std::move(done));
}

// storedResult is captured by copy, so the caller's string need not outlive this call. A stored
// reply that cannot be used fails before any connection.
void PaymentTerminalExchange::refund(double amount, const QString &storedResult, Done done) {
  begin(QStringLiteral("Refund"),
        [amount, storedResult](const QString &ecr, const QString &req) {
          return refundRequest(amount, storedResult, ecr, req);
        },
        amount, std::move(done));
}

// The zero-time timer delivers the outcome from the event loop, after sale or refund has returned,
// as the header promises. The log line goes out now.
void PaymentTerminalExchange::failSoon(const QString &command, Done done, const QString &reason) {
  qCWarning(lcTerminal).noquote() << command << "not started:" << reason;
  QTimer::singleShot(0, [done = std::move(done), reason]() {
    TerminalOutcome outcome;
    outcome.kind = TerminalOutcome::Kind::Failed;
    outcome.reason = reason;
    if (done) done(outcome);
  });
}

// The busy check comes first, so a second call never touches the running exchange. NaN, infinity,
// 0 and negative amounts all fail as "invalid amount". Keys are made only after the host and port
// checks pass.
void PaymentTerminalExchange::begin(const QString &command,
                                    std::function<Json(const QString &, const QString &)> build, double amount,
                                    Done done) {
  if (isRunning()) return failSoon(command, std::move(done), QStringLiteral("terminal busy"));
  if (!std::isfinite(amount) || amount <= 0) return failSoon(command, std::move(done), QStringLiteral("invalid amount"));
  const QString host = terminalHost();
  const int port = terminalPort();
  if (host.isEmpty()) return failSoon(command, std::move(done), QStringLiteral("no terminal host"));
  if (port == 0) return failSoon(command, std::move(done), QStringLiteral("invalid terminal port"));
  const QString ecrId = generateUniqueKey();
  const QString requestId = generateUniqueKey();
  Json request;
  try {
    request = build(ecrId, requestId);
  } catch (const std::exception &e) {
    return failSoon(command, std::move(done), QString::fromUtf8(e.what()));
  }
  // The exchange has no parent: it deletes itself through deleteLater in finish, and active()
  // holds only a QPointer to it.
  auto *exchange = new PaymentTerminalExchange(command, std::move(request), std::move(done));
  exchange->m_ecrId = ecrId;
  exchange->m_requestId = requestId;
  active() = exchange;
  // The log gets the keys and settings but never the request JSON.
  qCInfo(lcTerminal).noquote() << "Using Terminal Connection -> Host: " + host + ", Port: " + QString::number(port)
                               << "command" << command << "amount" << money::round2DisplayFixed(amount) << "keys"
                               << ecrId << requestId;
  exchange->start(host, quint16(port));
}

// The request is framed once, here, and only those bytes are kept. Every timer is single-shot, and
// each lambda uses this as its context, so it stops firing when the object is destroyed.
PaymentTerminalExchange::PaymentTerminalExchange(QString command, Json request, Done done)
    : m_command(std::move(command)), m_frame(frame(request)), m_done(std::move(done)) {
  m_connectTimer.setSingleShot(true);
  m_replyTimer.setSingleShot(true);
  m_settleTimer.setSingleShot(true);
  // Fires settleTime after a lone closed result frame is seen; reading Settled then accepts that
  // frame.
  connect(&m_settleTimer, &QTimer::timeout, this, [this] {
    if (m_finished) return;
    if (std::optional<TerminalOutcome> outcome = readReply(Reading::Settled)) finish(*outcome);
  });
  // requestSent stays false, so this time-out is not unclear: nothing reached the terminal.
  connect(&m_connectTimer, &QTimer::timeout, this, [this] {
    TerminalOutcome o;
    o.kind = TerminalOutcome::Kind::TimedOut;
    o.reason = QStringLiteral("no connection within the time-out");
    finish(o);
  });
  // Past this point the request went out, so a TimedOut here counts as unclear.
  connect(&m_replyTimer, &QTimer::timeout, this, [this] {
    // A lone result frame still settling is the reply.
    if (std::optional<TerminalOutcome> outcome = readReply(Reading::Settled)) return finish(*outcome);
    TerminalOutcome o;
    o.kind = TerminalOutcome::Kind::TimedOut;
    o.requestSent = true;
    o.reason = QStringLiteral("no reply within the time-out");
    finish(o);
  });
}

// The socket is a child of the exchange. Its signals are wired before connecting, so an injected
// connector only has to start the connection.
void PaymentTerminalExchange::start(const QString &host, quint16 port) {
  auto *socket = new QTcpSocket(this);
  m_socket = socket;
  connect(socket, &QTcpSocket::connected, this, &PaymentTerminalExchange::onConnected);
  connect(socket, &QTcpSocket::readyRead, this, &PaymentTerminalExchange::onData);
  connect(socket, &QTcpSocket::errorOccurred, this, &PaymentTerminalExchange::onSocketError);
  connect(socket, &QTcpSocket::disconnected, this, &PaymentTerminalExchange::onClosed);
  m_connectTimer.start(settings().connectTimeout);
  // Mirrors the connect timer for remainingMs.
  m_deadline = QDeadlineTimer(settings().connectTimeout);
  if (settings().connector) settings().connector(socket, host, port);
  else socket->connectToHost(host, port);
}

// A late or repeated connected signal does nothing. m_sent is set before the write, so a failure
// from here on is reported as possibly charged. The reply timer takes over from the connect timer.
void PaymentTerminalExchange::onConnected() {
  if (m_finished || m_sent || !m_socket) return;
  m_connectTimer.stop();
  qCInfo(lcTerminal).noquote() << "Connected to: " + m_socket->peerAddress().toString() + ":" +
                                      QString::number(m_socket->peerPort());
  const QByteArray bytes = m_frame;
  m_sent = true;
  m_socket->write(bytes);
  qCInfo(lcTerminal) << m_command << "request sent," << bytes.size() << "bytes";
  m_replyTimer.start(settings().replyTimeout);
  m_deadline = QDeadlineTimer(settings().replyTimeout);
}

// Every chunk is appended before reading, because a frame can be split across reads.
void PaymentTerminalExchange::onData() {
  if (m_finished || !m_socket) return;
  const QByteArray chunk = m_socket->readAll();
  m_buffer += chunk;
  qCInfo(lcTerminal) << "received" << chunk.size() << "bytes," << m_buffer.size() << "in all";
  // Past 64 KiB the exchange ends as Failed with requestSent set, an unclear outcome.
  if (m_buffer.size() > kMaxBuffer) {
    TerminalOutcome o;
    o.requestSent = true;
    o.reason = QStringLiteral("reply larger than the buffer");
    return finish(o);
  }
  if (std::optional<TerminalOutcome> outcome = readReply(Reading::Arriving)) finish(*outcome);
}

// Only ids that are strings are compared. A reply without them, or with non-string ids, passes; an
// EcrId of "654321" against "123456" ends as Failed for kOtherIds. Failed outcomes here are
// unclear, because requestSent is set first.
TerminalOutcome PaymentTerminalExchange::decide(const Json &j) const {
  TerminalOutcome o;
  o.requestSent = true;
  const Json data = member(j, "data");
  if (data.is_object()) {
    const Json ecr = member(data, "EcrId");
    const Json req = member(data, "requestId");
    if ((ecr.is_string() && QString::fromStdString(ecr.get<std::string>()) != m_ecrId) ||
        (req.is_string() && QString::fromStdString(req.get<std::string>()) != m_requestId)) {
      o.kind = TerminalOutcome::Kind::Failed;
      o.reason = QString::fromLatin1(terminal_reason::kOtherIds);
      return o;
    }
  }
  try {
    // The card stops here: whatever the terminal sent, only the masked number (last four digits) and no expiry go
    // on to the checkout, the back office, the disk, the logs and the receipts.
    o.reply = PaymentTerminal::fromJson(j).redacted();
  } catch (const TerminalReplyError &) {
    o.kind = TerminalOutcome::Kind::Failed;
    o.reason = QString::fromLatin1(terminal_reason::kUnreadable);
    return o;
  }
  // Approved or Declined is decided by the masked reply's approved().
  o.kind = o.reply->approved() ? TerminalOutcome::Kind::Approved : TerminalOutcome::Kind::Declined;
  return o;
}

// Returns nullopt while the buffer cannot decide yet. The same buffer is read again on each call,
// so a later chunk or the close can turn a wait into an outcome.
std::optional<TerminalOutcome> PaymentTerminalExchange::readReply(Reading reading) {
  auto unreadable = [] {
    TerminalOutcome o;
    o.requestSent = true;
    o.reason = QString::fromLatin1(terminal_reason::kUnreadable);
    return o;
  };
  // An acknowledgement or status without data is not a result.
  auto isResult = [](const Json &j) {
    auto data = j.find("data");
    return data != j.end() && !data->is_null();
  };

  // Bare JSON is decided as soon as it parses to an object with data, even while bytes arrive. At
  // the close, any other non-blank buffer is unreadable.
  if (m_buffer.indexOf('\x02') < 0 && m_buffer.indexOf('\x03') < 0) {
    const QByteArray whole = m_buffer.trimmed();
    if (whole.isEmpty()) return std::nullopt;
    const std::optional<Json> j = json::parse(whole);
    if (j && j->is_object() && isResult(*j)) return decide(*j);
    if (reading == Reading::Closed) return unreadable();
    return std::nullopt; // a partial reply, or an acknowledgement
  }

  // The non-blank parts between control bytes; `closed`: a control byte follows, so the part is whole.
  struct Part {
    QByteArray text;
    bool closed = false;
  };
  // from goes up to size, so the text after the last control byte is also looked at. For STX LF
  // ack LF ETX LF STX LF res, the parts are ack (closed) and res (open), and a still-open res
  // waits.
  QList<Part> parts;
  qsizetype from = 0;
  while (from <= m_buffer.size()) {
    qsizetype cut = from;
    while (cut < m_buffer.size() && m_buffer[cut] != '\x02' && m_buffer[cut] != '\x03') ++cut;
    const QByteArray text = m_buffer.mid(from, cut - from).trimmed();
    if (!text.isEmpty()) parts.append({text, cut < m_buffer.size()});
    from = cut + 1;
  }
  if (parts.isEmpty()) return std::nullopt;

  // A closed later part that does not parse is unreadable at once. If every later part is an
  // acknowledgement, the loop falls through to the first part.
  for (qsizetype i = 1; i < parts.size(); ++i) {
    if (!parts[i].closed && reading != Reading::Closed) return std::nullopt; // still arriving
    const std::optional<Json> j = json::parse(parts[i].text);
    if (!j || !j->is_object()) return unreadable();
    if (!isResult(*j)) continue; // an acknowledgement gives way to the part after it
    return decide(*j);
  }
  // One result frame so far: taken once no second part follows within the settle time, or at the close.
  const Part &first = parts.first();
  // A first part without a result waits while bytes arrive or the settle time runs, and is
  // unreadable only at the close.
  if (!first.closed && reading != Reading::Closed) return std::nullopt;
  const std::optional<Json> j = json::parse(first.text);
  if (!j || !j->is_object()) return reading == Reading::Closed ? std::optional<TerminalOutcome>(unreadable()) : std::nullopt;
  if (!isResult(*j)) return reading == Reading::Closed ? std::optional<TerminalOutcome>(unreadable()) : std::nullopt;
  if (reading != Reading::Arriving) return decide(*j);
  // isActive keeps further chunks from restarting the settle wait, so it counts from the first
  // time the lone frame was seen.
  if (!m_settleTimer.isActive()) m_settleTimer.start(settings().settleTime);
  return std::nullopt;
}

// A close by the terminal goes through onClosed, so a reply already buffered is still read. Any
// other error ends with the socket's message, unclear once the request was sent.
void PaymentTerminalExchange::onSocketError() {
  if (m_finished || !m_socket) return;
  if (m_socket->error() == QAbstractSocket::RemoteHostClosedError) return onClosed();
  TerminalOutcome o;
  o.requestSent = m_sent;
  o.reason = m_socket->errorString();
  finish(o);
}

// Bytes not yet read are drained first, because reading Closed accepts open parts and a lone frame
// at once.
void PaymentTerminalExchange::onClosed() {
  if (m_finished || !m_socket) return;
  m_buffer += m_socket->readAll();
  if (std::optional<TerminalOutcome> outcome = readReply(Reading::Closed)) return finish(*outcome);
  TerminalOutcome o;
  o.requestSent = m_sent;
  o.reason = QStringLiteral("connection closed by the terminal without a reply");
  finish(o);
}

// m_finished makes every later call a no-op, so only the first outcome counts. Socket signals are
// disconnected before abort, so no callback reenters. active() is cleared before done runs, so
// done can start the next exchange. done is moved out first; deleteLater only defers the delete,
// so the object is still alive while done runs.
void PaymentTerminalExchange::finish(TerminalOutcome outcome) {
  if (m_finished) return;
  m_finished = true;
  m_connectTimer.stop();
  m_replyTimer.stop();
  m_settleTimer.stop();
  if (m_socket) {
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
  }
  if (active() == this) active() = nullptr;
  QString suffix;
  if (outcome.reply) suffix = outcome.reply->cardSuffix();
  qCInfo(lcTerminal).noquote() << m_command << "ended:" << kindName(outcome.kind)
                               << (outcome.reason.isEmpty() ? QString() : "(" + shown_text::logged(outcome.reason) + ")")
                               << "received" << m_buffer.size() << "bytes"
                               << (suffix.isEmpty() ? QString() : "card ending " + suffix);
  Done done = std::move(m_done);
  deleteLater();
  if (done) done(outcome);
}
