#include "utils/network_http/network_http.h"
#include "core/log.h"
#include "utils/network_http/call_deadlines.h"
#include "utils/network_http/reply_ended.h"
#include "core/json.h"
#include "core/on_worker.h"

#include "app/model/customer/get_all_store_model.h"
#include "core/navigator.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/key_value_store.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QHash>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslError>
#include <algorithm>
#include <memory>
#include <QTimer>
#include <QUrl>
#include <QtDebug>
#include <openssl/crypto.h>

#include <memory>
#include <optional>

namespace {

using namespace std::chrono_literals;

constexpr auto kProbeLimit = call_deadlines::probe;
// The largest real replies are a catalogue page (200 items with their variants: about 0.8 MB from the local
// back office's generator, a few MB at most) and the tax table; everything else is a few kilobytes. The caps
// leave a wide margin above those.
constexpr qint64 kSmallReplyBytes = 8ll * 1024 * 1024;
constexpr qint64 kLargeReplyBytes = 64ll * 1024 * 1024;
const char *const kSomethingWentWrong = "Something Went Wrong";

struct TransportState {
  // Made on first use, a child of the application object: it never outlives the application, and close()
  // deletes it before anything the calls' callers stand on goes.
  QPointer<QNetworkAccessManager> client;
  // separateClient()'s manager: owned like the client and closed with it.
  QPointer<QNetworkAccessManager> separate;
  // Set by close() until reopen(): no request goes, and a failure is worded without the reachability look-up.
  bool closing = false;
  // Calls between their start and their result (getImpl, sendImpl): close() waits for none to be left.
  int inFlight = 0;
  std::chrono::milliseconds connectTimeout = call_deadlines::connect;
  std::chrono::milliseconds receiveTimeout = call_deadlines::receive;
  QString probeHost = QStringLiteral("www.google.com");
  NetworkHttp::Probe probe;
  QList<QSslCertificate> trusted;
  NetworkHttp::ReplyLimits limits = NetworkHttp::defaultReplyLimits();
  QMultiHash<QString, QPointer<QNetworkReply>> groups;
  QHash<qint64, qint64> deadlineInstead; // tests: a named deadline (ms) run as another
};

TransportState &state() {
  static TransportState s;
  return s;
}

// Counts a call in flight for the life of its coroutine frame.
struct InFlight {
  InFlight() { ++state().inFlight; }
  ~InFlight() { --state().inFlight; }
  InFlight(const InFlight &) = delete;
  InFlight &operator=(const InFlight &) = delete;
};

// Why a request ended without an accepted reply.
enum class FailureKind {
  None, ConnectTimeout, ReceiveTimeout, Deadline, TooLarge, Certificate, PlainHttp, BadStatus, Cancelled, Connection,
  Other
};

QString kindText(FailureKind kind) {
  switch (kind) {
  case FailureKind::ConnectTimeout: return NetworkHttp::connectTimeoutText();
  case FailureKind::ReceiveTimeout:
  case FailureKind::Deadline: return NetworkHttp::receiveTimeoutText();
  case FailureKind::TooLarge: return NetworkHttp::tooLargeText();
  case FailureKind::Certificate: return NetworkHttp::certificateRefusedText();
  case FailureKind::PlainHttp: return NetworkHttp::plainHttpText();
  case FailureKind::Cancelled: return QStringLiteral("Request to API server was cancelled");
  case FailureKind::Connection: return QString();
  case FailureKind::BadStatus:
  case FailureKind::None:
  case FailureKind::Other: break;
  }
  return QStringLiteral("Connection to API server failed due to internet connection");
}

bool isSecretHeader(const QString &name) {
  return name.compare(QLatin1String("authorization"), Qt::CaseInsensitive) == 0 ||
         name.compare(QLatin1String("cookie"), Qt::CaseInsensitive) == 0;
}

// Header names are ours; values may come from outside text (tenant typed by a user, cookie parts from the
// back office): control characters would split or forge headers, so they are removed.
QByteArray headerValueBytes(const QString &name, const QString &value) {
  QString clean;
  clean.reserve(value.size());
  bool stripped = false;
  for (const QChar c : value) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
      stripped = true;
      continue;
    }
    clean.append(c);
  }
  if (stripped) qCWarning(lcTransport).noquote() << "Header" << name << "held control characters; they were removed";
  QByteArray bytes("");  // never null: an empty value is still sent
  bytes.append(clean.toUtf8());
  return bytes;
}

bool validHeaderName(const QString &name) {
  if (name.isEmpty()) return false;
  for (const QChar c : name) {
    const ushort u = c.unicode();
    const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                    QByteArrayView("!#$%&'*+-.^_`|~").contains(char(u));
    if (!ok || u > 0x7e) return false;
  }
  return true;
}

HeaderList mergeHeaders(const HeaderList &defaults, const HeaderList &perCall) {
  HeaderList merged = defaults;
  for (const auto &h : perCall) {
    bool replaced = false;
    for (auto &m : merged) {
      if (m.first.compare(h.first, Qt::CaseInsensitive) == 0) {
        m = h;
        replaced = true;
        break;
      }
    }
    if (!replaced) merged.append(h);
  }
  return merged;
}

QString logUrlOf(const QString &url, const RequestOptions &options) {
  return options.logUrl.isEmpty() ? url : options.logUrl;
}

QNetworkRequest buildRequest(const QString &url, const RequestOptions &options, bool multipart) {
  QNetworkRequest request{QUrl(url)};
  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
  if (!state().trusted.isEmpty()) ssl.addCaCertificates(state().trusted);
  request.setSslConfiguration(ssl);
  // The session's cookie and token are set per request from the session store: no cookie jar may add
  // cookies of an earlier session, and a redirect never carries them to another origin.
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  // HTTP/1.1 only, as the back office is used to; it also makes "request sent" (the end of the connect
  // phase) a signal every reply gives.
  request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  const HeaderList headers = mergeHeaders(NetworkHttp::getHeaders(), options.headers);
  for (const auto &[name, value] : headers) {
    if (value.isNull()) continue; // removed by the call
    if (!validHeaderName(name)) {
      qCWarning(lcTransport).noquote() << "Header with an invalid name left out";
      continue;
    }
    // A form sets its own content type with the boundary.
    if (multipart && name.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0) continue;
    request.setRawHeader(name.toLatin1(), headerValueBytes(name, value));
  }
  return request;
}

QByteArray bodyBytes(const Json &body) {
  if (body.is_string()) {
    const auto &s = body.get_ref<const std::string &>();
    return QByteArray(s.data(), qsizetype(s.size()));
  }
  return json::dump(body);
}

QHttpMultiPart *buildForm(const FormFields &form) {
  auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
  for (const auto &[name, value] : form.fields) {
    QHttpPart part;
    QString safeName = name;
    safeName.remove(QLatin1Char('"')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    part.setRawHeader("Content-Disposition", "form-data; name=\"" + safeName.toUtf8() + "\"");
    part.setBody(value.toUtf8());
    multi->append(part);
  }
  return multi;
}

// Watches one reply: the connect timer runs until the request has been sent, then the receive timer runs
// and restarts on every sign of reply data. The deadline runs from the start to the last byte, and the body
// may not grow past the cap. Any of them aborts the reply and records which.
struct ReplyWatch {
  FailureKind timedOut = FailureKind::None;
  QTimer connectTimer;
  QTimer receiveTimer;
  QTimer deadlineTimer;
  bool sent = false;

  void attach(QNetworkReply *reply, qint64 cap, std::chrono::milliseconds deadline) {
    connectTimer.setSingleShot(true);
    receiveTimer.setSingleShot(true);
    deadlineTimer.setSingleShot(true);
    connectTimer.setInterval(state().connectTimeout);
    receiveTimer.setInterval(state().receiveTimeout);
    deadlineTimer.setInterval(deadline);
    QPointer<QNetworkReply> r(reply);
    auto stop = [this, r](FailureKind kind) {
      if (timedOut != FailureKind::None) return;
      timedOut = kind;
      if (r) r->abort();
    };
    // The timers are the receivers, so nothing fires into this watch after it is gone.
    QObject::connect(&connectTimer, &QTimer::timeout, &connectTimer, [stop] { stop(FailureKind::ConnectTimeout); });
    QObject::connect(&receiveTimer, &QTimer::timeout, &receiveTimer, [stop] { stop(FailureKind::ReceiveTimeout); });
    QObject::connect(&deadlineTimer, &QTimer::timeout, &deadlineTimer, [stop] { stop(FailureKind::Deadline); });
    auto onSent = [this] {
      if (sent) return;
      sent = true;
      connectTimer.stop();
      receiveTimer.start();
    };
    auto onData = [this, onSent] {
      onSent();
      receiveTimer.start();
    };
    QObject *ctx = &connectTimer;
    QObject::connect(reply, &QNetworkReply::requestSent, ctx, onSent);
    QObject::connect(reply, &QNetworkReply::uploadProgress, ctx, [onSent](qint64 done, qint64 total) {
      if (total > 0 && done >= total) onSent();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, ctx, [onData, stop, r, cap] {
      onData();
      // A declared length over the cap is refused before any of the body is read.
      if (r && r->header(QNetworkRequest::ContentLengthHeader).toLongLong() > cap) stop(FailureKind::TooLarge);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, ctx, [onData, stop, r, cap] {
      onData();
      if (r && r->bytesAvailable() > cap) stop(FailureKind::TooLarge);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, ctx, [onData, stop, cap](qint64 received, qint64) {
      onData();
      if (received > cap) stop(FailureKind::TooLarge);
    });
    connectTimer.start();
    deadlineTimer.start();
  }
};

// The body of a POST or PUT, readable once. Qt's client sends a request again when its connection closes before
// any reply byte; for a request that changes data (an invoice, a payment, a refund) the back office may already
// have acted on the first copy. A body that cannot be rewound once sent makes Qt end the request with an error
// instead. (A plain QIODevice: Qt reads a QBuffer's bytes directly and could rewind it.)
class OneShotBody : public QIODevice {
public:
  explicit OneShotBody(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override { return m_data.size() - m_pos + QIODevice::bytesAvailable(); }
  bool atEnd() const override { return m_pos >= m_data.size(); }
  // Rewinding is possible only before the first byte went out.
  bool reset() override { return m_pos == 0; }
  bool seek(qint64 pos) override { return pos == 0 && m_pos == 0; }

protected:
  qint64 readData(char *out, qint64 maxSize) override {
    const qint64 n = qMin(maxSize, qint64(m_data.size()) - m_pos);
    if (n <= 0) return m_pos >= m_data.size() ? -1 : 0;
    memcpy(out, m_data.constData() + m_pos, size_t(n));
    m_pos += n;
    return n;
  }
  qint64 writeData(const char *, qint64) override { return -1; }

private:
  QByteArray m_data;
  qint64 m_pos = 0;
};

struct Outcome {
  bool replied = false; // a status line arrived
  int status = 0;
  QByteArray data;
  QByteArray contentType;
  Json headers;
  FailureKind kind = FailureKind::None;
  QString statusMessage;
  QStringList tlsErrors; // why the back office's certificate was refused
};

// OpenSSL's words for a TLS record that is not one: what a plain HTTP server's reply to a TLS greeting reads as.
bool answeredInPlainText(const QString &errorString) {
  return errorString.contains(QLatin1String("wrong version number"), Qt::CaseInsensitive) ||
         errorString.contains(QLatin1String("packet length too long"), Qt::CaseInsensitive) ||
         errorString.contains(QLatin1String("http request"), Qt::CaseInsensitive);
}

FailureKind kindOf(QNetworkReply::NetworkError error) {
  switch (error) {
  case QNetworkReply::NoError: return FailureKind::None;
  case QNetworkReply::SslHandshakeFailedError: return FailureKind::Certificate;
  case QNetworkReply::OperationCanceledError: return FailureKind::Cancelled;
  case QNetworkReply::TimeoutError: return FailureKind::ConnectTimeout;
  case QNetworkReply::ConnectionRefusedError:
  case QNetworkReply::RemoteHostClosedError:
  case QNetworkReply::HostNotFoundError:
  case QNetworkReply::TemporaryNetworkFailureError:
  case QNetworkReply::NetworkSessionFailedError:
  case QNetworkReply::UnknownNetworkError:
  case QNetworkReply::ProxyConnectionRefusedError:
  case QNetworkReply::ProxyConnectionClosedError:
  case QNetworkReply::ProxyNotFoundError:
  case QNetworkReply::ProxyTimeoutError:
  // The connection closed before any reply and the body of a POST/PUT is never sent twice.
  case QNetworkReply::ContentReSendError: return FailureKind::Connection;
  default: return FailureKind::Other;
  }
}

QCoro::Task<Outcome> perform(QByteArray verb, QString url, RequestBody body, RequestOptions options) {
  // A closing transport sends nothing: the call ends as cancelled at once.
  if (state().closing) {
    Outcome refused;
    refused.kind = FailureKind::Cancelled;
    co_return refused;
  }
  const bool multipart = std::holds_alternative<FormFields>(body);
  QNetworkRequest request = buildRequest(url, options, multipart);
  QNetworkAccessManager *client = NetworkHttp::client();
  QNetworkReply *reply = nullptr;
  if (multipart) {
    QHttpMultiPart *form = buildForm(std::get<FormFields>(body));
    reply = client->sendCustomRequest(request, verb, form);
    form->setParent(reply);
  } else if (std::holds_alternative<Json>(body) && verb != "GET") {
    const QByteArray bytes = bodyBytes(std::get<Json>(body));
    request.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto *device = new OneShotBody(bytes);
    reply = client->sendCustomRequest(request, verb, device);
    device->setParent(reply);
  } else if (std::holds_alternative<Json>(body)) {
    reply = client->sendCustomRequest(request, verb, bodyBytes(std::get<Json>(body)));
  } else if (verb == "GET") {
    reply = client->get(request);
  } else {
    reply = client->sendCustomRequest(request, verb, QByteArray());
  }

  const NetworkHttp::ReplyLimits &limits = state().limits;
  const bool large = options.size == ReplySize::Large;
  const bool page = options.size == ReplySize::Page;
  ReplyWatch watch;
  std::chrono::milliseconds deadline = options.deadline ? *options.deadline
                                       : page           ? limits.pageDeadline
                                       : large          ? limits.largeDeadline
                                                        : limits.smallDeadline;
  if (options.deadline && state().deadlineInstead.contains(deadline.count()))
    deadline = std::chrono::milliseconds(state().deadlineInstead.value(deadline.count()));
  watch.attach(reply, page ? limits.pageBytes : large ? limits.largeBytes : limits.smallBytes, deadline);
  const QString group = options.group;
  if (!group.isEmpty()) state().groups.insert(group, QPointer<QNetworkReply>(reply));
  // Kept only to say why a handshake failed: the errors are never ignored.
  auto tlsErrors = std::make_shared<QStringList>();
  QObject::connect(reply, &QNetworkReply::sslErrors, reply, [tlsErrors](const QList<QSslError> &errors) {
    for (const QSslError &e : errors) tlsErrors->append(e.errorString());
  });
  const QPointer<QNetworkReply> alive(reply);
  co_await ReplyEnded{reply};
  watch.connectTimer.stop();
  watch.receiveTimer.stop();
  watch.deadlineTimer.stop();
  if (!group.isEmpty()) state().groups.remove(group, alive);

  Outcome out;
  if (!alive) {
    // Deleted unfinished with its manager: nothing of it can be read.
    out.kind = FailureKind::Cancelled;
    co_return out;
  }
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (watch.timedOut != FailureKind::None) {
    if (watch.timedOut == FailureKind::TooLarge) qCWarning(lcTransport).noquote() << "Reply over its size cap: aborted";
    if (watch.timedOut == FailureKind::Deadline) qCWarning(lcTransport).noquote() << "Reply not whole by its deadline: aborted";
    out.kind = watch.timedOut;
  } else if (const QNetworkReply::NetworkError error = reply->error();
             error > 0 && error < 200 && error != QNetworkReply::TooManyRedirectsError &&
             error != QNetworkReply::InsecureRedirectError) {
    // A connection failure, a cancellation or a body cut short, even after the status line came: the reply is
    // not whole and is never taken as an answer.
    out.kind = kindOf(error);
    if (out.kind == FailureKind::None) out.kind = FailureKind::Other;
    // A peer that answers a TLS greeting in plain HTTP fails the handshake before any certificate is seen.
    if (out.kind == FailureKind::Certificate && tlsErrors->isEmpty() && answeredInPlainText(reply->errorString())) {
      out.kind = FailureKind::PlainHttp;
      qCWarning(lcTransport).noquote() << "TLS handshake with" << reply->url().host() << "answered in plain text";
    } else if (out.kind == FailureKind::Certificate) {
      out.tlsErrors = *tlsErrors;
      if (out.tlsErrors.isEmpty()) out.tlsErrors.append(reply->errorString().section(QLatin1Char(':'), 0, 0));
      // The host and the TLS errors only: never the path or query (they may carry an id or a search).
      qCWarning(lcTransport).noquote() << "TLS handshake with" << reply->url().host() << "refused:"
                                       << out.tlsErrors.join(QStringLiteral("; "));
    }
  } else if (status.isValid()) {
    out.replied = true;
    out.status = status.toInt();
    out.statusMessage = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    out.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    Json headers = Json::object();
    for (const auto &[name, value] : reply->rawHeaderPairs()) {
      const std::string key = name.toLower().toStdString();
      if (!headers.contains(key)) headers[key] = Json::array();
      headers[key].push_back(value.toStdString());
    }
    out.headers = std::move(headers);
    out.data = reply->readAll();
    if (out.status < 200 || out.status > 299) out.kind = FailureKind::BadStatus;
  } else {
    out.kind = kindOf(reply->error());
    if (out.kind == FailureKind::None) out.kind = FailureKind::Other;
  }
  reply->deleteLater();
  co_return out;
}

// Text replies stay text unless the reply says JSON (what "as received" means for POST and PUT).
Json asReceived(const Outcome &out) {
  if (out.data.isEmpty()) return Json();
  if (out.contentType.toLower().contains("json")) {
    if (auto parsed = json::parse(out.data)) return std::move(*parsed);
    qCWarning(lcTransport) << "decode error";
  }
  return Json(out.data.toStdString());
}

// GET bodies: JSON when the text parses, whatever the content type; else the text.
Json parsedOrText(const QByteArray &data) {
  if (auto parsed = json::parse(data)) return std::move(*parsed); // a page is megabytes: moved, not copied
  return Json(data.toStdString());
}

std::optional<QString> serverMessage(const Json &body) {
  if (!body.is_object() || !body.contains("message")) return std::nullopt;
  return json::text(body["message"]);
}

// Suspends until the timer fires. Awaiting QTimer::timeout itself would carry Qt's private signal argument
// into the awaiter, which the undefined-behaviour sanitizer rejects; a plain lambda resumes instead.
struct TimerFired {
  QTimer *timer;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    QObject::connect(timer, &QTimer::timeout, timer, [h] { h.resume(); }, Qt::SingleShotConnection);
  }
  void await_resume() const noexcept {}
};

QCoro::Task<NetworkHttp::ProbeResult> defaultProbe() {
  // The timer ends the wait: at once when the look-up answers, at the limit otherwise.
  auto *holder = new QTimer();
  holder->setSingleShot(true);
  holder->start(int(kProbeLimit.count()));
  auto info = std::make_shared<std::optional<QHostInfo>>();
  const int id = QHostInfo::lookupHost(state().probeHost, holder, [info, holder](const QHostInfo &result) {
    *info = result;
    holder->start(0);
  });
  co_await TimerFired{holder};
  if (!*info) QHostInfo::abortHostLookup(id);
  holder->deleteLater();
  const std::optional<QHostInfo> answer = *info;
  if (!answer || answer->error() != QHostInfo::NoError) co_return NetworkHttp::ProbeResult::LookupFailed;
  if (answer->addresses().isEmpty() || answer->addresses().first().isNull()) co_return NetworkHttp::ProbeResult::NoAddress;
  co_return NetworkHttp::ProbeResult::Reachable;
}

// The error text of a failure: the probe decides whether the network itself is the cause. A refusal status
// came from the server, so the network is not the cause: its text is the server's message, with no probe
// (otherwise a refused device code or sign-in would read "Please check your internet connection" whenever the
// probe host cannot be looked up).
QCoro::Task<QString> handleError(FailureKind kind, std::optional<QString> message, bool ownDeadline = false) {
  if (kind == FailureKind::BadStatus) {
    qCWarning(lcTransport).noquote() << "Request refused by the server";
    co_return message.value_or(QString::fromLatin1(kSomethingWentWrong));
  }
  // A peer answered with a certificate that is not trusted: the network works, so no probe words it.
  // (A peer that answered in plain HTTP where HTTPS is expected: the network works too.)
  if (kind == FailureKind::Certificate || kind == FailureKind::PlainHttp) {
    qCWarning(lcTransport).noquote() << "Request failed:" << kindText(kind);
    co_return kindText(kind);
  }
  // A peer sent more than the cap: the network works. A call past its own short deadline is answered by its
  // caller at once; a look-up would only hold it longer.
  if (kind == FailureKind::TooLarge || (kind == FailureKind::Deadline && ownDeadline)) {
    const QString text = kindText(kind);
    qCWarning(lcTransport).noquote() << "Request failed:" << text;
    co_return text;
  }
  // A call the terminal cut itself (or cut by the transport's close) says nothing of the network: no look-up.
  if (kind == FailureKind::Cancelled || state().closing) {
    const QString text = kindText(kind == FailureKind::Connection ? FailureKind::Cancelled : kind);
    qCWarning(lcTransport).noquote() << "Request failed:" << text;
    co_return text;
  }
  const NetworkHttp::ProbeResult probe = state().probe ? co_await state().probe() : co_await defaultProbe();
  QString text;
  if (probe == NetworkHttp::ProbeResult::LookupFailed) {
    text = NetworkHttp::noNetworkText();
  } else if (probe == NetworkHttp::ProbeResult::NoAddress) {
    text = QString();
  } else {
    text = kindText(kind);
  }
  // A server's message may quote what was sent (a customer's details): only its presence is logged.
  if (!text.isEmpty()) qCWarning(lcTransport).noquote() << "Request failed:" << text;
  co_return text;
}

Json nullableStatus(const Outcome &out) { return out.replied ? Json(out.status) : Json(); }

// Shows the busy overlay for the life of a request, following the shared-flag rules: shown when asked,
// removed at the end whenever a context was given.
struct Overlay {
  bool removeAtEnd;
  Overlay(bool show, bool remove) : removeAtEnd(remove) {
    if (show)
      if (Notifier *n = Notifier::instance()) n->showBusy();
  }
  ~Overlay() {
    if (removeAtEnd)
      if (Notifier *n = Notifier::instance()) n->hideBusy();
  }
};

QCoro::Task<Json> getImpl(QString url, GetOptions opts, bool onlyOk) {
  const InFlight counted;
  const bool hasContext = opts.context != nullptr;
  Overlay overlay(onlyOk || (hasContext && opts.processIndicator1), onlyOk || hasContext);
  const QString shownUrl = logUrlOf(url, opts.header);
  qCInfo(lcTransport).noquote() << "Requested URL: " + shownUrl;
  QString bodyNote;
  if (!opts.header.secretBody) {
    if (const Json *j = std::get_if<Json>(&opts.data)) bodyNote = QString::fromUtf8(bodyBytes(*j));
    else if (std::holds_alternative<FormFields>(opts.data)) bodyNote = QStringLiteral("<form>");
  }
  qCInfo(lcTransport).noquote() << "\x1b[32mGET " + shownUrl + (bodyNote.isEmpty() ? QString() : " " + bodyNote) + "\x1b[0m";

  const Outcome out = co_await perform("GET", url, opts.data, opts.header);
  // Room for the four members first: an ordered map that grows copies its members, the body included.
  Json result = Json::object();
  result.get_ref<Json::object_t &>().reserve(4);
  if (out.replied && (out.status == 200 || (!onlyOk && out.status == 201))) {
    if (opts.header.size != ReplySize::Small) {
      // Megabytes (a catalogue page) are parsed on a worker: this thread goes on serving the cashier meanwhile.
      // A page of a download is parsed in the background pool, which gives the UI thread the core first.
      auto parse = [data = out.data] { return std::make_shared<Json>(parsedOrText(data)); };
      WorkerCall<std::shared_ptr<Json>> parsing = opts.header.size == ReplySize::Page
                                                   ? onBackgroundWorker<std::shared_ptr<Json>>(std::move(parse))
                                                   : onWorker<std::shared_ptr<Json>>(std::move(parse));
      const std::shared_ptr<Json> body = co_await parsing;
      result["body"] = std::move(*body);
    } else {
      result["body"] = parsedOrText(out.data);
    }
    result["headers"] = out.headers;
    result["error_description"] = nullptr;
    result["statusCode"] = out.status;
    co_return result;
  }
  if (out.replied && out.kind == FailureKind::None) {
    qCWarning(lcTransport).noquote() << "GET" << shownUrl << "answered" << out.status << "- not accepted";
    result["body"] = nullptr;
    result["headers"] = nullptr;
    result["error_description"] = kSomethingWentWrong;
    result["statusCode"] = out.status;
    co_return result;
  }
  qCWarning(lcTransport).noquote() << "inside error ==> " + (out.replied ? out.statusMessage : QStringLiteral("null"));
  const std::optional<QString> message = out.replied ? serverMessage(asReceived(out)) : std::nullopt;
  // A catalogue page past its own short deadline is named as such at once, as a call's own deadline is.
  const QString text =
      co_await handleError(out.kind, message, opts.header.deadline.has_value() || opts.header.size == ReplySize::Page);
  result["body"] = out.replied && opts.header.bodyOnFailure ? parsedOrText(out.data) : Json();
  result["headers"] = nullptr;
  result["error_description"] = json::toStd(text);
  result["statusCode"] = nullableStatus(out);
  co_return result;
}

QCoro::Task<Json> sendImpl(QByteArray verb, QObject *context, Json body, QString url, RequestOptions options) {
  const InFlight counted;
  Overlay overlay(context != nullptr, context != nullptr);
  const QString shownUrl = logUrlOf(url, options);
  if (verb == "POST") qCInfo(lcTransport).noquote() << "cURL Request: " + NetworkHttp::curlLine(url, body, options);
  qCInfo(lcTransport).noquote() << "Requested URL: " + shownUrl;

  const Outcome out = co_await perform(verb, url, RequestBody(body), options);
  Json result = Json::object();
  result.get_ref<Json::object_t &>().reserve(4);
  if (out.replied && out.kind == FailureKind::None) {
    // Every success status is handed back with its body (a record made answers 201): the call's reader decides
    // whether the reply holds what the call asked for.
    if (out.status != 200)
      qCInfo(lcTransport).noquote() << verb << shownUrl << "answered" << out.status;
    result["body"] = asReceived(out);
    result["headers"] = out.headers;
    result["statusCode"] = out.status;
    result["error_description"] = nullptr;
    co_return result;
  }
  if (out.replied) {
    const Json received = asReceived(out);
    // Not the client's error string: it repeats the full URL.
    qCWarning(lcTransport).noquote() << verb << shownUrl << "failed:" << out.statusMessage << out.status;
    const QString text = co_await handleError(out.kind, serverMessage(received), options.deadline.has_value());
    result["body"] = received;
    result["headers"] = nullptr;
    result["statusCode"] = out.status;
    result["error_description"] = json::toStd(text);
    co_return result;
  }
  const QString text = co_await handleError(out.kind, std::nullopt, options.deadline.has_value());
  result["body"] = nullptr;
  result["headers"] = nullptr;
  result["statusCode"] = nullptr;
  result["error_description"] = json::toStd(text);
  co_return result;
}

} // namespace

QNetworkAccessManager *NetworkHttp::client() {
  if (!state().client) state().client = new QNetworkAccessManager(QCoreApplication::instance());
  return state().client;
}

namespace {

// What a separate client answers while the transport is closed: a reply that ends cancelled without anything being
// sent or the manager's thread being started. Like a real reply it finishes on the event loop, after its caller
// has connected to it, or at once when aborted.
class RefusedReply final : public QNetworkReply {
public:
  RefusedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request, QObject *parent)
      : QNetworkReply(parent) {
    setOperation(operation);
    setRequest(request);
    setUrl(request.url());
    setError(OperationCanceledError, QStringLiteral("Request to %1 refused: the transport is closed").arg(request.url().host()));
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QMetaObject::invokeMethod(this, &RefusedReply::end, Qt::QueuedConnection);
  }
  void abort() override { end(); }

protected:
  qint64 readData(char *, qint64) override { return -1; }

private:
  void end() {
    if (isFinished()) return;
    setFinished(true);
    Q_EMIT errorOccurred(error());
    Q_EMIT finished();
  }
};

// A separate client: it sends nothing while the transport is closed, as the back office's client does not.
class SeparateManager final : public QNetworkAccessManager {
public:
  using QNetworkAccessManager::QNetworkAccessManager;

protected:
  QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *body) override {
    if (state().closing) return new RefusedReply(operation, request, this);
    return QNetworkAccessManager::createRequest(operation, request, body);
  }
};

} // namespace

QNetworkAccessManager *NetworkHttp::separateClient() {
  if (!state().separate) state().separate = new SeparateManager(QCoreApplication::instance());
  return state().separate;
}

namespace {

// Aborts every unfinished reply `manager` holds: each finishes at once, and whatever waits on it resumes.
int abortHeld(QNetworkAccessManager *manager) {
  if (!manager) return 0;
  const QList<QNetworkReply *> held = manager->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly);
  int aborted = 0;
  for (const QPointer<QNetworkReply> &reply : QList<QPointer<QNetworkReply>>(held.begin(), held.end())) {
    if (!reply || reply->isFinished()) continue;
    reply->abort();
    ++aborted;
  }
  return aborted;
}

// Deletes the managers. Each manager runs its requests in a thread of its own that only the manager reaches (Qt makes
// it at the first request and keeps it private); deleting the manager deletes the replies it still holds (a call
// waiting on one resumes cancelled), ends that thread and waits for it to finish. Qt's wait gives up after 5 s and
// leaves the thread running: a deletion that took that long is logged.
void deleteManagers(const QList<QPointer<QNetworkAccessManager>> &managers) {
  // A reply made since the aborts (refused, the transport closing) ends now rather than with its deletion.
  for (const QPointer<QNetworkAccessManager> &manager : managers) abortHeld(manager);
  for (const QPointer<QNetworkAccessManager> &manager : managers) {
    if (!manager) continue;
    QElapsedTimer took;
    took.start();
    delete manager.data();
    if (took.elapsed() >= 5000)
      qCWarning(lcTransport).noquote() << "Transport closed with a network manager's thread still running after"
                                       << took.elapsed() << "ms";
  }
}

// OpenSSL's process-wide state stays until the process is gone: OpenSSL does not clean itself up at exit. A manager's
// thread frees its own OpenSSL state only as it exits, after its work has finished and Qt's wait for it has returned
// (thread-local destructors; Qt's threads are detached, so nothing can wait for that). With OpenSSL's clean-up at
// exit, a process that ended at that moment tore OpenSSL's tables down under that thread: the thread's state was lost
// (a leak report under the sanitizer) or freed against tables already gone. Kept whole, the thread always finds what
// it frees. The first start of OpenSSL in a process decides whether its clean-up at exit is registered, so this runs
// when the transport's library is loaded, before anything in the process starts OpenSSL.
void keepOpenSslToTheEnd() { OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr); }
Q_CONSTRUCTOR_FUNCTION(keepOpenSslToTheEnd)

} // namespace

bool NetworkHttp::close(std::chrono::milliseconds bound) {
  TransportState &s = state();
  s.closing = true;
  // Aborting a reply finishes it at once: its call resumes with a cancelled result (and, closing, runs no
  // look-up); a call that then asks for another is refused.
  const int aborted = abortHeld(s.client) + abortHeld(s.separate);
  if (aborted > 0) qCInfo(lcTransport).noquote() << "Transport closing:" << aborted << "requests in flight aborted";
  // What is left in flight (a page parsed on a worker, a caller's own awaits) ends on the event loop.
  const QDeadlineTimer deadline(bound);
  if (s.inFlight > 0 && QCoreApplication::instance()) {
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
      if (s.inFlight <= 0 || deadline.hasExpired()) loop.quit();
    });
    tick.start(5);
    loop.exec();
  }
  const bool drained = s.inFlight <= 0;
  if (!drained) qCWarning(lcTransport).noquote() << "Transport closed with" << s.inFlight << "calls still in flight";
  // Deleting a manager ends its thread; a reply still held goes with it and its call resumes as cancelled. A call
  // that resumes meanwhile and asks for a manager gets a new one, which sends nothing while closed.
  const QList<QPointer<QNetworkAccessManager>> managers{s.client, s.separate};
  s.client.clear();
  s.separate.clear();
  deleteManagers(managers);
  s.groups.clear();
  return drained;
}

void NetworkHttp::reopen() { state().closing = false; }

QCoro::Task<void> NetworkHttp::setDynamicHeader() {
  client();
  co_return;
}

HeaderList NetworkHttp::getHeaders() {
  HeaderList headers;
  headers.append({QStringLiteral("tenant"), Preferences::getTenant().value_or(QStringLiteral(""))});
  headers.append({QStringLiteral("Content-Type"), QStringLiteral("application/json")});
  headers.append({QStringLiteral("Accept"), QStringLiteral("application/json")});
  const Json token = dataStorages().read(QString::fromLatin1(session_keys::token));
  if (!token.is_null()) headers.append({QStringLiteral("authorization"), json::text(token)});
  return headers;
}

QCoro::Task<Json> NetworkHttp::getHttpMethod(QString url, GetOptions opts) {
  co_return co_await getImpl(std::move(url), std::move(opts), false);
}

QCoro::Task<Json> NetworkHttp::getHttpMethod1(QObject *context, RequestOptions header, QString url) {
  GetOptions opts;
  opts.context = context;
  opts.header = std::move(header);
  co_return co_await getImpl(std::move(url), std::move(opts), true);
}

QCoro::Task<Json> NetworkHttp::postHttpMethod(QObject *context, Json body, QString url, RequestOptions header) {
  co_return co_await sendImpl("POST", context, std::move(body), std::move(url), std::move(header));
}

QCoro::Task<Json> NetworkHttp::putHttpMethod(QObject *context, Json body, RequestOptions header, QString url) {
  co_return co_await sendImpl("PUT", context, std::move(body), std::move(url), std::move(header));
}

QString NetworkHttp::curlLine(const QString &url, const Json &body, const RequestOptions &options) {
  QString line = QStringLiteral("curl -X POST '") + logUrlOf(url, options) + QStringLiteral("'");
  for (const auto &[name, value] : options.headers) {
    if (isSecretHeader(name)) continue;
    line += QStringLiteral(" -H '") + name + QStringLiteral(": ") + value + QStringLiteral("'");
  }
  if (!options.secretBody) line += QStringLiteral(" -d '") + QString::fromUtf8(bodyBytes(body)) + QStringLiteral("'");
  return line;
}

QString NetworkHttp::certificateRefusedText() {
  return QStringLiteral("The back office's certificate was not accepted.");
}

QString NetworkHttp::refusedWithoutMessageText() { return QString::fromLatin1(kSomethingWentWrong); }

QString NetworkHttp::connectTimeoutText() { return QStringLiteral("Connection timeout with API server"); }

QString NetworkHttp::receiveTimeoutText() { return QStringLiteral("Receive timeout in connection with API server"); }

QString NetworkHttp::noNetworkText() { return QStringLiteral("Please check your internet connection"); }

QString NetworkHttp::tooLargeText() { return QStringLiteral("The back office sent a reply too large to read"); }

QString NetworkHttp::lateReplyText() { return kindText(FailureKind::Deadline); }

bool NetworkHttp::isCertificateRefusal(const Json &result) {
  return result.is_object() && json::str(result, "error_description") == certificateRefusedText();
}

QString NetworkHttp::noAnswerText(const Json &result) {
  if (result.is_object()) {
    const QString cause = json::str(result, "error_description");
    if (cause == certificateRefusedText() || cause == tooLargeText() || cause == plainHttpText()) return cause;
  }
  return QStringLiteral("The back office did not answer.");
}

QString NetworkHttp::plainHttpText() {
  return QStringLiteral("The back office's address answered in plain HTTP where HTTPS is expected: check the address.");
}

void NetworkHttp::addTrustedCertificate(const QSslCertificate &certificate) {
  if (certificate.isNull() || state().trusted.contains(certificate)) return;
  state().trusted.append(certificate);
}

void NetworkHttp::setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds receive) {
  state().connectTimeout = connect;
  state().receiveTimeout = receive;
}

void NetworkHttp::setDeadlineInstead(std::chrono::milliseconds named, std::optional<std::chrono::milliseconds> instead) {
  if (instead) state().deadlineInstead.insert(named.count(), instead->count());
  else state().deadlineInstead.remove(named.count());
}

void NetworkHttp::resetTimeouts() { setTimeouts(call_deadlines::connect, call_deadlines::receive); }

NetworkHttp::ReplyLimits NetworkHttp::defaultReplyLimits() {
  return ReplyLimits{kSmallReplyBytes, kLargeReplyBytes, call_deadlines::smallReply, call_deadlines::largeReply};
}

void NetworkHttp::setReplyLimits(const ReplyLimits &limits) { state().limits = limits; }

NetworkHttp::ReplyLimits NetworkHttp::replyLimits() { return state().limits; }

void NetworkHttp::abortGroup(const QString &group) {
  if (group.isEmpty()) return;
  const QList<QPointer<QNetworkReply>> replies = state().groups.values(group);
  for (const QPointer<QNetworkReply> &reply : replies)
    if (reply) reply->abort();
}

void NetworkHttp::setProbeHost(const QString &host) { state().probeHost = host; }

void NetworkHttp::setProbe(Probe probe) { state().probe = std::move(probe); }
