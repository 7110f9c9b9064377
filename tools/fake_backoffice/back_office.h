#pragma once
// The local back office: one listener per service host, a route table per service, the request journal,
// per-route overrides and the plain-HTTP control listener used by tests.
#include "http_service.h"

#include <nlohmann/json.hpp>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QUrlQuery>
#include <optional>
#include <vector>

using Json = nlohmann::ordered_json;

namespace fbo {

std::optional<Json> parseJson(const QByteArray &bytes);
QByteArray dumpJson(const Json &j);
inline std::string s(const QString &q) { return q.toStdString(); }

struct Request {
  QString service;
  QString method;
  QString path;        // as received, percent-encoded
  QString query;       // raw query text without "?"
  QStringList params;  // the decoded segments matched by "*" in the route pattern
  QUrlQuery urlQuery;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;

  std::optional<Json> json() const { return parseJson(body); }
  // Decoded query value; `fallback` when absent.
  QString q(const QString &key, const QString &fallback = QString()) const;
  bool has(const QString &key) const { return urlQuery.hasQueryItem(key); }
  QByteArray header(const QByteArray &name) const;
  QString param(int i) const { return i < params.size() ? params.at(i) : QString(); }
};

using Handler = std::function<Reply(Request &)>;

// Reply builders used by the routes.
Reply jsonReply(const Json &body, int status = 200);
Reply messageReply(int status, const QString &message);

struct Override {
  QString service;   // "" or "*": any service
  QString method;    // "" or "*": any method
  QString path;      // pattern; "*" matches one segment, a trailing "**" the rest
  // "name=value&...": only requests whose query holds each of these values (decoded); empty: any query
  QString query;
  std::optional<int> status;
  std::optional<QByteArray> body;  // raw reply body; absent: the route's own reply
  QByteArray contentType = "application/json";
  int delayMs = 0;
  bool drop = false;
  bool dropAfterRoute = false;  // run the route (its effects stay), then close the connection without a reply
  bool runRoute = false;        // with a body: run the route first (its effects stay), then answer the body
  int times = -1;
  bool hold = false;       // the reply waits until the test releases it (/__control/release)
  bool routeAtRelease = false; // with hold: the route itself runs only at the release (a late booking)
  qint64 padTo = 0;        // pad the body with trailing blanks up to this many bytes (still valid JSON)
  // "endless": a 200 whose body never ends; "drip": a 200 that declares `padTo` (or 1000) bytes and sends one
  // byte every `dripMs`. Either one stops by itself after `streamLimitMs`, or when the client goes away.
  QString stream;
  int dripMs = 1000;
  int streamLimitMs = 60000;
};

class BackOffice : public QObject {
  Q_OBJECT
public:
  static const QStringList &httpsServices();  // AUTH ... STOCK_RECONSILIATION, SENTRY, UPDATE
  static const QStringList &allServices();    // plus SERVER_HOST and CONTROL

  explicit BackOffice(QObject *parent = nullptr);

  // Registers a route: `pattern` is a full path ("/api/devices/connect/*"); "*" matches one segment.
  void route(const QString &service, const QString &method, const QString &pattern, Handler handler);

  // Opens every listener on 127.0.0.1 with ephemeral ports. False (with a message on stderr) on failure.
  bool listen(const QSslCertificate &cert, const QSslKey &key);
  QMap<QString, int> ports() const { return m_ports; }

  Json &state() { return m_state; }
  // Settings a test gives for the run ("paymentsListWithout", "invoicePaymentsWithout",
  // "duplicatePaymentsWithout": the keys the payments of the payments list, of the invoice details and of the
  // invoice a duplicate POST names are given without; "refundPaymentResults": the payment rows a refund's reply
  // names instead of those sent); /__control/clear drops them.
  const Json &settings() const { return m_settings; }

  static Json overrideToJson(const Override &o);
  static std::optional<Override> overrideFromJson(const Json &j, QString *error);

private:
  struct Route {
    QString method;
    QStringList segments;
    Handler handler;
  };
  void dispatch(const QString &service, const QHttpServerRequest &request, QTcpSocket *socket);
  // What the route of `req` answers (404 when none matches, 500 when it throws).
  Reply routeReply(const QString &service, const QStringList &segments, Request &req);
  void control(const Request &req, QTcpSocket *socket);
  static bool matches(const QStringList &pattern, const QStringList &segments, QStringList *captured);
  // Sends the reply of a "stream" override; records how it ended under the state's "streams".
  void stream(const Override &o, const QString &path, QTcpSocket *socket);
  static QString normalisePattern(const QString &path);

  QHash<QString, std::vector<Route>> m_routes;
  QList<HttpService *> m_listeners;
  QMap<QString, int> m_ports;
  std::vector<Override> m_overrides;
  // Replies of "hold" overrides, oldest first, until /__control/release sends them.
  struct HeldReply {
    QPointer<QTcpSocket> socket;
    Reply reply;
    bool drop = false;
    std::function<Reply()> late; // routeAtRelease: runs the route at the release, whether or not the client waits
  };
  std::vector<HeldReply> m_held;
  Json m_journal = Json::array();
  Json m_state = Json::object();
  Json m_settings = Json::object();
  qint64 m_seq = 0;
};

} // namespace fbo
