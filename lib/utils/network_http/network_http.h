#pragma once
// The one HTTP transport of the back-office client. Every request returns the result map
// {"body", "headers", "statusCode", "error_description"}; failures of the request itself come back in that
// map, never as an exception (only a fault of the caller's arguments raises).
#include "core/json.h"
#include "utils/network_http/call_deadlines.h"
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <variant>

class QNetworkAccessManager;

// Ordered header list (name, value); names compare case-insensitively when merged.
using HeaderList = QList<QPair<QString, QString>>;

// How large a reply a call may get and how long it may take (the transport's limits, see NetworkHttp).
enum class ReplySize {
  Small, // every call but the three below
  Large, // the tax table and the tax assignments
  Page,  // one catalogue page of a synchronisation
};

// Per-call request options: headers merged over the defaults, and what the log may show of the request.
struct RequestOptions {
  // A header whose value is a null QString is not sent, and removes the default header of that name.
  HeaderList headers;
  // Which of the transport's reply limits apply: a reply over the size cap, or not whole by the deadline, is
  // aborted and the call fails without a status.
  ReplySize size = ReplySize::Small;
  // A refused GET hands its reply body back under "body" (decoded as for an accepted one), so that the caller
  // can tell the back office's own answer from another peer's error page.
  bool bodyOnFailure = false;
  // The call's own deadline from sending to the last byte, in place of its size class's (call_deadlines.h).
  // Its caller answers by itself when it passes, so the failure is reported at once, without the look-up
  // that words a failure.
  std::optional<std::chrono::milliseconds> deadline;
  // Requests given a group can be stopped together (NetworkHttp::abortGroup); empty: none.
  QString group;
  // The body carries a password, passcode, card data or a customer's personal data: never written to the log.
  bool secretBody = false;
  // When not empty, written to the log in place of the real URL (a URL that carries a secret or personal data).
  QString logUrl;
};

// Text fields of a multipart form, in order.
struct FormFields {
  QList<QPair<QString, QString>> fields;
};

// A request body: none, a JSON value (a JSON string is sent as the text it holds, unencoded), or a form.
using RequestBody = std::variant<std::monostate, Json, FormFields>;

// Named arguments of a GET.
struct GetOptions {
  QObject *context = nullptr;   // given: the busy overlay is involved
  RequestBody data{};           // optional body sent with the GET
  RequestOptions header{};      // per-call headers
  bool processIndicator1 = true; // show the overlay when a context is given
};

class NetworkHttp {
public:
  // Outcome of the reachability probe used to word a failure.
  enum class ProbeResult { Reachable, NoAddress, LookupFailed };
  using Probe = std::function<QCoro::Task<ProbeResult>()>;

  // Makes sure the client exists. Default headers are read per request, so nothing else is needed for new
  // session values to take effect; kept because callers start it after sign-in.
  static QCoro::Task<void> setDynamicHeader();
  // The default headers, in order: "tenant" (stored tenant or ""), "Content-Type", "Accept", and
  // "authorization" (the stored token, only when one is stored).
  static HeaderList getHeaders();

  static QCoro::Task<Json> getHttpMethod(QString url, GetOptions opts = {});
  // GET that always shows the overlay; only status 200 counts as success.
  static QCoro::Task<Json> getHttpMethod1(QObject *context, RequestOptions header, QString url);
  // POST/PUT: every 2xx (200, a record made with 201, ...) gives {"body", "headers", "statusCode",
  // "error_description": null}; the call's reader decides whether the body holds what was asked for. A JSON
  // string body is sent as the text it holds.
  static QCoro::Task<Json> postHttpMethod(QObject *context, Json body, QString url, RequestOptions header = {});
  static QCoro::Task<Json> putHttpMethod(QObject *context, Json body, RequestOptions header, QString url);

  // The one-line command form of a POST written to the log (no Authorization/Cookie, no secret body).
  static QString curlLine(const QString &url, const Json &body, const RequestOptions &options);

  // A refused TLS handshake (a certificate that is not trusted, expired or for another name) is not "no
  // answer": its result carries this text as error_description, and the log names the TLS errors.
  static QString certificateRefusedText();
  static bool isCertificateRefusal(const Json &result);
  // The error text of a reply over its size cap: the peer answered, so it is not worded as an outage.
  static QString tooLargeText();
  // The error text of a reply that was not whole by its deadline (or went silent past the receive timeout).
  static QString lateReplyText();
  // The error text of a refusal whose reply carried no message of the back office.
  static QString refusedWithoutMessageText();
  // The error texts of a request not sent in time, of a reply that stopped coming or did not end by its
  // deadline, and of a failure whose look-up of the probe host failed (the terminal's own network).
  static QString connectTimeoutText();
  static QString receiveTimeoutText();
  static QString noNetworkText();
  // For a result without a status: the certificate text when the handshake was refused, else
  // "The back office did not answer.".
  static QString noAnswerText(const Json &result);
  // A server that answered a TLS greeting in plain HTTP (where HTTPS is expected): its own cause, neither a
  // refused certificate nor no answer. noAnswerText gives it, and the size cap's text, too.
  static QString plainHttpText();

  // Adds a certificate authority trusted besides the system set (tests and demo only).
  static void addTrustedCertificate(const QSslCertificate &certificate);

  // Injection points (tests). Durations: connect = until the request is sent; receive = longest silence
  // while waiting for reply bytes. Defaults in call_deadlines.h.
  static void setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds receive);
  static void resetTimeouts();
  // Tests: every call whose own deadline is `named` (one of call_deadlines.h) runs with `instead`; none
  // restores it. A suite waits for the terminal's own "not answered in time" rather than the real deadline.
  static void setDeadlineInstead(std::chrono::milliseconds named, std::optional<std::chrono::milliseconds> instead);

  // The size cap of a reply body and the deadline from sending to its last byte, per ReplySize. The idle
  // timer alone lets a peer that sends a byte now and then hold a call forever, and nothing else bounds the
  // memory a reply takes.
  struct ReplyLimits {
    qint64 smallBytes;
    qint64 largeBytes;
    std::chrono::milliseconds smallDeadline;
    std::chrono::milliseconds largeDeadline;
    // A catalogue page: a reply of 16 MB is far past any page of 200 items.
    qint64 pageBytes = 16ll * 1024 * 1024;
    std::chrono::milliseconds pageDeadline = call_deadlines::cataloguePage;
  };
  static ReplyLimits defaultReplyLimits();
  static void setReplyLimits(const ReplyLimits &limits);
  static ReplyLimits replyLimits();

  // Aborts every request of `group` still running; each ends as a cancelled call.
  static void abortGroup(const QString &group);
  // Host looked up by the default probe; the probe itself may be replaced (nullptr restores the default).
  static void setProbeHost(const QString &host);
  static void setProbe(Probe probe);

  // The process-wide client: made on first use as a child of the application object.
  static QNetworkAccessManager *client();
  // The manager of every request outside the back office's API (a receipt's logo, the pictures, the update steps,
  // the error reports), one for them all: their callers build their own requests, with none of the session's
  // headers, and its cookies are its own. While the transport is closed it sends nothing: each of its replies ends
  // with OperationCanceledError. Made on first use as a child of the application object.
  static QNetworkAccessManager *separateClient();

  // Ends the transport (the first step of the application's end, app_end.h): marks it closing (no request is
  // sent any more, and a failure runs no reachability look-up), aborts every reply it holds, runs the event
  // loop until no call is in flight or `bound` has passed, then deletes the client and the separate client: each
  // deletion ends the manager's thread and waits for it (Qt's own wait, at most 5 s). OpenSSL is not cleaned up at
  // the process's exit, so a thread still freeing its OpenSSL state as it exits finds OpenSSL whole.
  // Every call still waiting resumes with a cancelled result. False when calls were still in flight at the
  // bound. It stays closed until reopen() (suites that go on after draining).
  static bool close(std::chrono::milliseconds bound);
  static void reopen();
};
