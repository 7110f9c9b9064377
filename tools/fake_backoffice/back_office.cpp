/*
 * A fake back office for tests: it opens one localhost listener per service name (TLS for all but
 * CONTROL), records each non-control request in a journal, applies the first matching test
 * override, and otherwise answers from the routes registered with route(). Requests flow from each
 * HttpService through the dispatcher lambda into dispatch(), which sends CONTROL traffic to
 * control() and everything else through the journal, override lookup and routeReply(). Overrides,
 * held replies, settings, the journal and the stream records in m_state are shared between
 * dispatch() and control(), so tests set an override or release held replies over the control port
 * while clients talk to the other ports. Routes must be registered before the requests that should
 * reach them.
 */
#include "back_office.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace fbo {

// Parses with exceptions turned off, so malformed bytes give nullopt instead of throwing.
std::optional<Json> parseJson(const QByteArray &bytes) {
  Json j = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

QByteArray dumpJson(const Json &j) {
  // Compact output (no indent) that keeps non-ASCII as UTF-8, and replaces invalid UTF-8 instead
  // of throwing.
  const std::string out = j.dump(-1, ' ', false, Json::error_handler_t::replace);
  return QByteArray(out.data(), qsizetype(out.size()));
}

// The fallback is used only when the key is absent; a key present with an empty value gives an
// empty string.
QString Request::q(const QString &key, const QString &fallback) const {
  if (!urlQuery.hasQueryItem(key)) return fallback;
  return urlQuery.queryItemValue(key, QUrl::FullyDecoded);
}

// Names compare case-insensitively and the first match wins; a missing header and an empty one
// both give an empty array.
QByteArray Request::header(const QByteArray &name) const {
  for (const auto &h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
  return QByteArray();
}

Reply jsonReply(const Json &body, int status) { return Reply{status, dumpJson(body)}; }

// Error bodies have the shape {"statusCode": status, "message": text}, sent with that same status.
Reply messageReply(int status, const QString &message) {
  Json j = Json::object();
  j["statusCode"] = status;
  j["message"] = s(message);
  return jsonReply(j, status);
}

// These names plus SERVER_HOST and CONTROL make allServices(), and listen() opens one listener per
// entry.
const QStringList &BackOffice::httpsServices() {
  static const QStringList list{"AUTH",     "SETTING",  "TENANT",        "INVOICE",
                                "PROMOTIONS", "CATALOGS", "CASHMANAGEMENT", "CUSTOMER",
                                "WAREHOUSE", "STOCK_RECONSILIATION", "SENTRY", "UPDATE"};
  return list;
}

const QStringList &BackOffice::allServices() {
  // Built once by the lambda on first use.
  static const QStringList list = [] {
    QStringList l = httpsServices();
    l << "SERVER_HOST" << "CONTROL";
    return l;
  }();
  return list;
}

BackOffice::BackOffice(QObject *parent) : QObject(parent) {}

namespace {

// Every name=value of `wanted` is in the request's query (a page of a list is told by its "start").
bool queryHolds(const QUrlQuery &wanted, const Request &req) {
  // Values compare fully decoded; an empty `wanted` always holds.
  for (const auto &item : wanted.queryItems(QUrl::FullyDecoded))
    if (!req.has(item.first) || req.q(item.first) != item.second) return false;
  return true;
}

} // namespace

// Example: "v1/items" becomes "/api/v1/items"; a leading '/' keeps the path as given. Splitting
// then yields a leading empty segment, which lines up with the one a request path gives.
QString BackOffice::normalisePattern(const QString &path) {
  if (path.startsWith('/')) return path;
  return "/api/" + path;
}

void BackOffice::route(const QString &service, const QString &method, const QString &pattern, Handler handler) {
  // Routes append in order, and routeReply() takes the first that fits, so an earlier route wins
  // over a later one with the same method and pattern. The method is upper-cased to match
  // methodName().
  m_routes[service].push_back(Route{method.toUpper(), normalisePattern(pattern).split('/'), std::move(handler)});
}

bool BackOffice::matches(const QStringList &pattern, const QStringList &segments, QStringList *captured) {
  QStringList caps;
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == "**" && i == pattern.size() - 1) {
      caps << QStringList(segments.mid(i)).join('/');
      // `captured` is written only on success, so a failed match leaves the caller's list as it
      // was.
      if (captured) *captured = caps;
      return true;
    }
    if (i >= segments.size()) return false;
    if (pattern[i] == "*") {
      caps << QUrl::fromPercentEncoding(segments[i].toUtf8());
      continue;
    }
    if (pattern[i] != segments[i]) return false;
  }
  // Rejects extra trailing segments: "/api/items" does not match "/api/items/1".
  if (pattern.size() != segments.size()) return false;
  if (captured) *captured = caps;
  return true;
}

// Returns false at the first listener that cannot open; listeners opened before it stay in
// m_listeners. The ports recorded here are what /__control/ports reports.
bool BackOffice::listen(const QSslCertificate &cert, const QSslKey &key) {
  // Each listener hands its own service name back through this lambda, so one dispatch() serves
  // every port.
  auto dispatcher = [this](const QString &service, const QHttpServerRequest &request, QTcpSocket *socket) {
    dispatch(service, request, socket);
  };
  for (const QString &service : allServices()) {
    auto *listener = new HttpService(service, dispatcher, this);
    QSslConfiguration cfg = QSslConfiguration::defaultConfiguration();
    cfg.setLocalCertificate(cert);
    cfg.setPrivateKey(key);
    cfg.setPeerVerifyMode(QSslSocket::VerifyNone);  // no client certificates
    // Every listener but the control one speaks TLS (the image host too).
    const bool tls = service != QLatin1String("CONTROL");
    // A null configuration makes the CONTROL listener plain; a returned port of 0 means it could
    // not open.
    const quint16 port = listener->open(QHostAddress::LocalHost, tls ? &cfg : nullptr);
    if (port == 0) {
      std::fprintf(stderr, "fake_backoffice: cannot listen for %s\n", qPrintable(service));
      return false;
    }
    m_listeners << listener;
    m_ports[service] = port;
  }
  return true;
}

// Names are upper case to match route(); any other method becomes "OTHER", which reaches only
// routes registered with that name.
static QString methodName(QHttpServerRequest::Method m) {
  switch (m) {
  case QHttpServerRequest::Method::Get: return "GET";
  case QHttpServerRequest::Method::Put: return "PUT";
  case QHttpServerRequest::Method::Delete: return "DELETE";
  case QHttpServerRequest::Method::Post: return "POST";
  case QHttpServerRequest::Method::Head: return "HEAD";
  case QHttpServerRequest::Method::Options: return "OPTIONS";
  case QHttpServerRequest::Method::Patch: return "PATCH";
  default: return "OTHER";
  }
}

void BackOffice::dispatch(const QString &service, const QHttpServerRequest &request, QTcpSocket *socket) {
  Request req;
  req.service = service;
  req.method = methodName(request.method());
  const QUrl url = request.url();
  // Decoded-URL values that stay only when the raw target is unavailable.
  req.path = url.path(QUrl::FullyEncoded);
  req.query = url.query(QUrl::FullyEncoded);
  // The target as sent, when it could be seen: the journal and the routes work on the client's own encoding.
  for (HttpService *l : std::as_const(m_listeners)) {
    if (l->service() != service) continue;
    // Only this service's listener is asked. A raw target not starting with '/' keeps the
    // QUrl-derived path and query; Latin-1 keeps the bytes one to one.
    const QByteArray raw = l->takeRawTarget(socket);
    if (raw.startsWith('/')) {
      const qsizetype q = raw.indexOf('?');
      req.path = QString::fromLatin1(q < 0 ? raw : raw.left(q));
      req.query = q < 0 ? QString() : QString::fromLatin1(raw.mid(q + 1));
    }
    break;
  }
  req.urlQuery = QUrlQuery(req.query);
  req.headers = request.headers();
  req.body = request.body();

  // Control requests skip the journal and the overrides.
  if (service == "CONTROL") {
    control(req, socket);
    return;
  }

  // Journal first, so that even dropped or failing requests are visible to tests.
  Json entry = Json::object();
  // The first journaled request gets seq 1; clearing the journal does not reset the counter.
  entry["seq"] = ++m_seq;
  entry["service"] = s(service);
  entry["method"] = s(req.method);
  entry["path"] = s(req.path);
  entry["query"] = s(req.query);
  Json headers = Json::object();
  Json headerList = Json::array();
  for (const auto &h : req.headers) {
    // For repeated header names the object keeps the last value, while headerList keeps every pair
    // in order.
    headers[h.first.toStdString()] = h.second.toStdString();
    headerList.push_back(Json::array({h.first.toStdString(), h.second.toStdString()}));
  }
  entry["headers"] = headers;
  entry["headerList"] = headerList;
  entry["body"] = req.body.toStdString();
  // "json" is null when the body is not valid JSON.
  if (auto parsed = req.json()) entry["json"] = *parsed;
  else entry["json"] = nullptr;
  m_journal.push_back(entry);

  const QStringList segments = req.path.split('/');

  // The first matching override that still has uses left.
  std::optional<Override> active;
  // Overrides are tried in the order they were added; an empty or "*" service or method matches
  // any, the path is normalised like a route's, and the override's query items must all be present
  // in the request.
  for (auto it = m_overrides.begin(); it != m_overrides.end(); ++it) {
    if (!it->service.isEmpty() && it->service != "*" && it->service != service) continue;
    if (!it->method.isEmpty() && it->method != "*" && it->method.compare(req.method, Qt::CaseInsensitive) != 0)
      continue;
    if (!matches(normalisePattern(it->path).split('/'), segments, nullptr)) continue;
    if (!queryHolds(QUrlQuery(it->query), req)) continue;
    active = *it;
    // A positive count goes down per use and the override goes at zero: times 2 serves two
    // requests, then is erased. A negative count never goes down. `active` is a copy, so erasing
    // is fine.
    if (it->times > 0 && --it->times == 0) m_overrides.erase(it);
    break;
  }

  Reply reply;
  // A drop without delay aborts before any route runs, so no route side effects happen; the
  // journal entry already exists.
  if (active && active->drop && active->delayMs <= 0) {
    socket->abort();
    return;
  }
  // A stream override comes before hold, body or delay, and the route never runs.
  if (active && !active->stream.isEmpty()) {
    stream(*active, req.path, socket);
    return;
  }
  auto runTheRoute = [&]() { reply = routeReply(service, segments, req); };
  // The values are copied so the deferred lambda does not depend on the override, which may
  // already have been erased.
  if (active && active->hold && active->routeAtRelease) {
    // A back office that books late: nothing happens until the release, then the route runs (its effects stay
    // even when the client gave up meanwhile) and the client, if it still waits, gets its answer.
    std::optional<QByteArray> body = active->body;
    std::optional<int> status = active->status;
    const QByteArray contentType = active->contentType;
    const bool drop = active->drop;
    // The route's own reply is replaced entirely by a given body (status defaults to 200), or only
    // its status changes. padTo and delayMs are not applied on this path.
    auto late = [this, service, segments, req, body, status, contentType]() mutable {
      Reply answer = routeReply(service, segments, req);
      if (body) {
        answer = Reply{};
        answer.status = status.value_or(200);
        answer.body = *body;
        answer.contentType = contentType;
      } else if (status) {
        answer.status = *status;
      }
      return answer;
    };
    // The empty Reply is a placeholder; release() calls `late` instead.
    m_held.push_back(HeldReply{QPointer<QTcpSocket>(socket), Reply{}, drop, late});
    return;
  }
  if (active && active->body) {
    // The route may still run first: what it stores stays, and the client gets the given body instead.
    if (active->runRoute) runTheRoute();
    // Starting from a fresh Reply discards the route's reply completely.
    reply = Reply{};
    reply.status = active->status.value_or(200);
    reply.body = *active->body;
    reply.contentType = active->contentType;
  } else {
    runTheRoute();
    // Only the status changes; the route's body stays.
    if (active && active->status) reply.status = *active->status;
    // The route's effects stay but the client gets no answer; padding, hold and delay are never
    // reached.
    if (active && active->dropAfterRoute) {
      socket->abort();
      return;
    }
  }
  // Pads with spaces: a 10-byte body with padTo 16 gets 6 spaces. Shorter padTo values change
  // nothing.
  if (active && active->padTo > reply.body.size()) reply.body.append(QByteArray(active->padTo - reply.body.size(), ' '));

  // The route has already run; its reply waits for /__control/release.
  if (active && active->hold) {
    m_held.push_back(HeldReply{QPointer<QTcpSocket>(socket), reply, active->drop, {}});
    return;
  }
  // With a delay, a drop aborts after the wait, once the route has run. The QPointer makes the
  // timer do nothing if the socket is gone by then.
  if (active && active->delayMs > 0) {
    const bool drop = active->drop;
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(active->delayMs, this, [guard, reply, drop] {
      if (!guard) return;
      if (drop) guard->abort();
      else HttpService::send(guard, reply);
    });
    return;
  }
  HttpService::send(socket, reply);
}

// Writes a hand-made HTTP response straight to the socket, bypassing HttpService::send, then feeds
// the body from a timer. The shared Run keeps the counters alive as long as the timer's lambda.
void BackOffice::stream(const Override &o, const QString &path, QTcpSocket *socket) {
  struct Run {
    qint64 sent = 0;
    qint64 declared = 0;
    QElapsedTimer clock;
  };
  auto run = std::make_shared<Run>();
  run->clock.start();
  const bool drip = o.stream == "drip";
  QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
  if (drip) {
    // Drip declares padTo bytes (or 1000) and sends one space per tick, so padTo 20 with dripMs 50
    // completes after about a second unless the limit ends it sooner.
    run->declared = o.padTo > 0 ? o.padTo : 1000;
    head += "Content-Length: " + QByteArray::number(run->declared) + "\r\n\r\n";
  } else {
    // No length: the body ends when the connection closes, which this side never does first.
    head += "Connection: close\r\n\r\n{\"result\":[";
  }
  QPointer<QTcpSocket> guard(socket);
  socket->write(head);
  auto *timer = new QTimer(this);
  // Drip ticks at least 1 ms apart; endless refills every 2 ms.
  timer->setInterval(drip ? std::max(1, o.dripMs) : 2);
  const int limitMs = o.streamLimitMs;
  const std::string where = s(path);
  connect(timer, &QTimer::timeout, this, [this, guard, timer, run, drip, limitMs, where] {
    QString endedBy;
    // The end checks run in this order: client gone, time limit, drip complete. With streamLimitMs
    // 0 the first tick ends it as "limit".
    if (!guard || guard->state() != QAbstractSocket::ConnectedState) endedBy = "client";
    else if (run->clock.elapsed() >= limitMs) endedBy = "limit";
    else if (drip && run->sent >= run->declared) endedBy = "complete";
    if (!endedBy.isEmpty()) {
      timer->stop();
      timer->deleteLater();
      if (guard) guard->abort();
      // Each ended stream appends {path, bytes, endedBy} to m_state["streams"], which is recreated
      // when missing or not an array.
      if (!m_state.contains("streams") || !m_state["streams"].is_array()) m_state["streams"] = Json::array();
      m_state["streams"].push_back(Json{{"path", where}, {"bytes", run->sent}, {"endedBy", s(endedBy)}});
      return;
    }
    if (drip) {
      guard->write(" ");
      run->sent += 1;
      return;
    }
    // Keeps about a megabyte queued: as fast as the client reads, never more than that in this process.
    static const QByteArray chunk = [] {
      QByteArray c;
      while (c.size() < 64 * 1024) c += "{\"id\":\"endless\",\"name\":\"endless body\"},";
      return c;
    }();
    // Refills only while less than 1 MiB is queued, so a slow reader causes no writes on that
    // tick.
    while (guard->bytesToWrite() < 1024 * 1024) {
      guard->write(chunk);
      run->sent += chunk.size();
    }
  });
  timer->start();
}

// Echoes every field; an unset status or body becomes null.
Json BackOffice::overrideToJson(const Override &o) {
  Json j = Json::object();
  j["service"] = s(o.service);
  j["method"] = s(o.method);
  j["path"] = s(o.path);
  j["query"] = s(o.query);
  j["status"] = o.status ? Json(*o.status) : Json(nullptr);
  j["body"] = o.body ? Json(o.body->toStdString()) : Json(nullptr);
  j["contentType"] = o.contentType.toStdString();
  j["delayMs"] = o.delayMs;
  j["drop"] = o.drop;
  j["dropAfterRoute"] = o.dropAfterRoute;
  j["runRoute"] = o.runRoute;
  j["times"] = o.times;
  j["hold"] = o.hold;
  j["routeAtRelease"] = o.routeAtRelease;
  j["padTo"] = o.padTo;
  j["stream"] = s(o.stream);
  j["dripMs"] = o.dripMs;
  j["streamLimitMs"] = o.streamLimitMs;
  return j;
}

// Fields of the wrong type are ignored and keep their defaults. Only a missing path, a bad stream
// name or times 0 give an error.
std::optional<Override> BackOffice::overrideFromJson(const Json &j, QString *error) {
  if (!j.is_object()) {
    *error = "override must be an object";
    return std::nullopt;
  }
  auto text = [&](const char *k) {
    return j.contains(k) && j[k].is_string() ? QString::fromStdString(j[k].get<std::string>()) : QString();
  };
  Override o;
  o.service = text("service");
  o.method = text("method").toUpper();
  o.path = text("path");
  if (o.path.isEmpty()) {
    *error = "override needs a path";
    return std::nullopt;
  }
  o.query = text("query");
  if (j.contains("status") && j["status"].is_number_integer()) o.status = j["status"].get<int>();
  // Any JSON value, null included, becomes the body.
  if (j.contains("json")) o.body = dumpJson(j["json"]);  // a JSON reply body
  // Read after "json", so "text" wins when both are given; an explicit contentType below overrides
  // either.
  if (j.contains("text") && j["text"].is_string()) {     // a raw reply body
    o.body = QByteArray::fromStdString(j["text"].get<std::string>());
    o.contentType = "text/plain";
  }
  if (j.contains("contentType") && j["contentType"].is_string())
    o.contentType = QByteArray::fromStdString(j["contentType"].get<std::string>());
  if (j.contains("delayMs") && j["delayMs"].is_number_integer()) o.delayMs = j["delayMs"].get<int>();
  if (j.contains("drop") && j["drop"].is_boolean()) o.drop = j["drop"].get<bool>();
  if (j.contains("dropAfterRoute") && j["dropAfterRoute"].is_boolean()) o.dropAfterRoute = j["dropAfterRoute"].get<bool>();
  if (j.contains("runRoute") && j["runRoute"].is_boolean()) o.runRoute = j["runRoute"].get<bool>();
  if (j.contains("times") && j["times"].is_number_integer()) o.times = j["times"].get<int>();
  if (j.contains("hold") && j["hold"].is_boolean()) o.hold = j["hold"].get<bool>();
  if (j.contains("routeAtRelease") && j["routeAtRelease"].is_boolean()) o.routeAtRelease = j["routeAtRelease"].get<bool>();
  if (j.contains("padTo") && j["padTo"].is_number_integer()) o.padTo = j["padTo"].get<qint64>();
  o.stream = text("stream");
  if (!o.stream.isEmpty() && o.stream != "endless" && o.stream != "drip") {
    *error = "stream must be \"endless\" or \"drip\"";
    return std::nullopt;
  }
  if (j.contains("dripMs") && j["dripMs"].is_number_integer()) o.dripMs = j["dripMs"].get<int>();
  if (j.contains("streamLimitMs") && j["streamLimitMs"].is_number_integer())
    o.streamLimitMs = std::clamp(j["streamLimitMs"].get<int>(), 0, 600000);
  // Any nonzero value passes here.
  if (o.times == 0) {
    *error = "times must be positive or -1";
    return std::nullopt;
  }
  return o;
}

// Paths match exactly; only the settings path looks at the method.
void BackOffice::control(const Request &req, QTcpSocket *socket) {
  const QString p = req.path;
  if (p == "/__control/override") {
    QString error;
    auto body = req.json();
    // With no JSON body, error stays empty and the reply reads "body must be JSON".
    auto o = body ? overrideFromJson(*body, &error) : std::nullopt;
    if (!o) {
      HttpService::send(socket, messageReply(400, error.isEmpty() ? "body must be JSON" : error));
      return;
    }
    // Appended last, so overrides added earlier keep priority in dispatch().
    m_overrides.push_back(*o);
    HttpService::send(socket, jsonReply(Json{{"ok", true}, {"override", overrideToJson(*o)}}));
  } else if (p == "/__control/release") {
    // Every held reply goes out now, oldest first (a client that gave up meanwhile gets nothing).
    std::vector<HeldReply> held;
    // Swapping empties m_held before any reply is built, so the loop works only on this batch.
    held.swap(m_held);
    int sent = 0;
    for (const HeldReply &h : held) {
      // A late route books now, whether or not its client still waits.
      const Reply reply = h.late ? h.late() : h.reply;
      // Only clients still connected are counted; a held drop counts as released when it aborts.
      if (!h.socket || h.socket->state() != QAbstractSocket::ConnectedState) continue;
      if (h.drop) h.socket->abort();
      else HttpService::send(h.socket, reply);
      ++sent;
    }
    HttpService::send(socket, jsonReply(Json{{"released", sent}}));
  } else if (p == "/__control/held") {
    int waiting = 0;
    // Counts only held replies whose client is still connected.
    for (const HeldReply &h : m_held) waiting += h.socket && h.socket->state() == QAbstractSocket::ConnectedState;
    HttpService::send(socket, jsonReply(Json{{"held", waiting}}));
  } else if (p == "/__control/clear") {
    // Resets overrides and settings only; the journal, m_state and held replies stay.
    m_overrides.clear();
    m_settings = Json::object();
    HttpService::send(socket, jsonReply(Json{{"ok", true}}));
  } else if (p == "/__control/settings") {
    // POST {"key": value, ...} sets each key given (null drops it); GET gives them.
    if (req.method == "POST") {
      auto body = req.json();
      if (!body || !body->is_object()) {
        HttpService::send(socket, messageReply(400, "body must be a JSON object"));
        return;
      }
      for (auto it = body->begin(); it != body->end(); ++it) {
        // A null value removes the key.
        if (it.value().is_null()) m_settings.erase(it.key());
        else m_settings[it.key()] = it.value();
      }
    }
    // Any method gets the current settings, after a POST's changes.
    HttpService::send(socket, jsonReply(m_settings));
  } else if (p == "/__control/overrides") {
    Json list = Json::array();
    for (const auto &o : m_overrides) list.push_back(overrideToJson(o));
    HttpService::send(socket, jsonReply(list));
  } else if (p == "/__control/journal") {
    // Filters by exact service name; a missing or empty parameter returns the whole journal.
    const QString service = req.q("service");
    if (service.isEmpty()) {
      HttpService::send(socket, jsonReply(m_journal));
      return;
    }
    Json list = Json::array();
    for (const auto &e : m_journal)
      if (e["service"] == s(service)) list.push_back(e);
    HttpService::send(socket, jsonReply(list));
  } else if (p == "/__control/journal/clear") {
    m_journal = Json::array();
    HttpService::send(socket, jsonReply(Json{{"ok", true}}));
  } else if (p == "/__control/state") {
    HttpService::send(socket, jsonReply(m_state));
  } else if (p == "/__control/state/forget") {
    // Records named in {"keys": [...]} start again from the fixtures at their next use.
    auto body = req.json();
    // Non-string keys are skipped, and a malformed body still gets {"ok": true}.
    if (body && body->is_object() && body->value("keys", Json()).is_array())
      for (const auto &k : (*body)["keys"])
        if (k.is_string()) m_state.erase(k.get<std::string>());
    HttpService::send(socket, jsonReply(Json{{"ok", true}}));
  } else if (p == "/__control/ports") {
    Json ports = Json::object();
    // Maps each service name to the port listen() recorded.
    for (auto it = m_ports.cbegin(); it != m_ports.cend(); ++it) ports[s(it.key())] = it.value();
    HttpService::send(socket, jsonReply(ports));
  } else {
    HttpService::send(socket, messageReply(404, "Unknown control path"));
  }
}

// Tries the service's routes in registration order. The first with the same method and a matching
// path fills req.params and answers; a handler exception becomes a 500 with its what() text, and
// no match gives a 404.
Reply BackOffice::routeReply(const QString &service, const QStringList &segments, Request &req) {
  for (auto &r : m_routes[service]) {
    if (r.method != req.method) continue;
    if (!matches(r.segments, segments, &req.params)) continue;
    try {
      return r.handler(req);
    } catch (const std::exception &e) {
      return messageReply(500, QString("Internal error: ") + e.what());
    }
  }
  return messageReply(404, "Not found");
}

} // namespace fbo
