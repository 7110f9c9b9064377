/*
 * Runs one HTTP or HTTPS listener whose requests all go to a dispatcher callback along with their
 * socket, and whose replies are written straight to the socket by send. While QtHttpServer parses
 * each connection, the service peeks at the same bytes and queues each request's target exactly as
 * the client sent it. The tracker hook is installed when the server hands out a socket, and
 * takeRawTarget pops those targets in order. A chunked body stops the tracking for the rest of
 * that connection.
 */
#include "http_service.h"

#include <QSslServer>
#include <QTcpServer>

namespace fbo {

HttpService::HttpService(const QString &service, Dispatcher dispatcher, QObject *parent)
    : QAbstractHttpServer(parent), m_service(service), m_dispatcher(std::move(dispatcher)) {}

namespace {

// A listening server that lets the service look at each new connection before QtHttpServer reads it.
template <class Base> class PeekingServer : public Base {
public:
  PeekingServer(std::function<void(QTcpSocket *)> hook, QObject *parent) : Base(parent), m_hook(std::move(hook)) {}
  // Calls the hook on each socket as the server hands it out, so track runs before QtHttpServer
  // connects its own slots.
  QTcpSocket *nextPendingConnection() override {
    QTcpSocket *socket = Base::nextPendingConnection();
    if (socket) m_hook(socket);
    return socket;
  }

private:
  std::function<void(QTcpSocket *)> m_hook;
};

} // namespace

// Port 0 asks the system for a free port. The caller reads the chosen port from the return value,
// and 0 means listen failed.
quint16 HttpService::open(const QHostAddress &address, const QSslConfiguration *tls) {
  auto hook = [this](QTcpSocket *socket) { track(socket); };
  QTcpServer *server = nullptr;
  if (tls) {
    auto *ssl = new PeekingServer<QSslServer>(hook, this);
    ssl->setSslConfiguration(*tls);
    server = ssl;
  } else {
    server = new PeekingServer<QTcpServer>(hook, this);
  }
  if (!server->listen(address, 0)) return 0;
  // Hands the listening server to QAbstractHttpServer, which then accepts and parses the
  // connections.
  bind(server);
  return server->serverPort();
}

void HttpService::track(QTcpSocket *socket) {
  // Each connection gets a fresh tracker. It is dropped when the socket is destroyed, so
  // takeRawTarget on a closed socket returns an empty target.
  m_trackers.insert(socket, Tracker{});
  // Connected before QtHttpServer's own slot, so the bytes are still unread here.
  connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
    auto it = m_trackers.find(socket);
    if (it == m_trackers.end()) return;
    // peek leaves the bytes in the socket, so QtHttpServer still reads them afterwards.
    it->buffer += socket->peek(socket->bytesAvailable());
    scan(*it);
  });
  connect(socket, &QObject::destroyed, this, [this, socket] { m_trackers.remove(socket); });
}

// Cuts complete request heads off the buffer, skipping Content-Length body bytes between them. For
// example, "GET /a%2E HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcGET /b HTTP/1.1\r\n\r\n" queues
// "/a%2E", sets bodyLeft to 3, drops "abc" on the next pass, then queues "/b".
void HttpService::scan(Tracker &t) {
  for (;;) {
    if (t.lost) {
      t.buffer.clear();
      return;
    }
    if (t.bodyLeft > 0) {
      const qint64 n = std::min<qint64>(t.bodyLeft, t.buffer.size());
      t.buffer.remove(0, n);
      t.bodyLeft -= n;
      // The body runs past the bytes seen so far, so scanning waits for the next readyRead.
      if (t.bodyLeft > 0) return;
    }
    const qsizetype end = t.buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QByteArray head = t.buffer.left(end);
    t.buffer.remove(0, end + 4);
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> parts = lines.value(0).trimmed().split(' ');
    // A malformed request line still queues an empty target, so later targets stay lined up with
    // their requests.
    t.targets.push_back(parts.size() >= 2 ? parts.at(1) : QByteArray());
    for (const QByteArray &line : lines) {
      const qsizetype colon = line.indexOf(':');
      if (colon <= 0) continue;
      const QByteArray name = line.left(colon).trimmed();
      if (name.compare("content-length", Qt::CaseInsensitive) == 0)
        t.bodyLeft = line.mid(colon + 1).trimmed().toLongLong();
      else if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0 &&
               line.mid(colon + 1).trimmed().toLower().contains("chunked"))
        t.lost = true;
    }
  }
}

QByteArray HttpService::takeRawTarget(QTcpSocket *socket) {
  auto it = m_trackers.find(socket);
  // Past a chunked body the remaining targets are unknown: the caller falls back to the parsed URL.
  if (it == m_trackers.end() || it->targets.empty()) return QByteArray();
  QByteArray target = it->targets.front();
  it->targets.pop_front();
  return target;
}

bool HttpService::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) {
  m_dispatcher(m_service, request, socket);
  // Returning true marks every request as handled, so the dispatcher alone decides the reply.
  return true;
}

void HttpService::missingHandler(const QHttpServerRequest &, QTcpSocket *socket) {
  // The 404 uses the default JSON content type, with a body of 23 bytes.
  send(socket, Reply{404, R"({"message":"Not found"})"});
}

QByteArray HttpService::reasonPhrase(int status) {
  switch (status) {
  case 200: return "OK";
  case 201: return "Created";
  case 202: return "Accepted";
  case 204: return "No Content";
  case 400: return "Bad Request";
  case 401: return "Unauthorized";
  case 403: return "Forbidden";
  case 404: return "Not Found";
  case 409: return "Conflict";
  case 422: return "Unprocessable Entity";
  case 429: return "Too Many Requests";
  case 500: return "Internal Server Error";
  case 502: return "Bad Gateway";
  case 503: return "Service Unavailable";
  // Unlisted codes still get a non-empty reason phrase, so the status line stays well formed.
  default: return "Status";
  }
}

void HttpService::send(QTcpSocket *socket, const Reply &reply) {
  if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
  // 204, 304 and 1xx replies get no Content-Type, no Content-Length and no body, even when
  // reply.body is set.
  const bool noBody = reply.status == 204 || reply.status == 304 || (reply.status >= 100 && reply.status < 200);
  QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
  if (!noBody) {
    out += "Content-Type: " + reply.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
  }
  // Extra headers are written after the built-in ones as given, with no check for duplicates.
  for (const auto &h : reply.headers) out += h.first + ": " + h.second + "\r\n";
  out += "\r\n";
  if (!noBody) out += reply.body;
  socket->write(out);
  socket->flush();
}

} // namespace fbo
