/*
 * Runs a scripted HTTP/1.1 server on a loopback port for the transport tests. ScriptedPeer listens
 * on a port the system picks, gathers each request's head and body from the socket into a
 * CapturedRequest appended to requests, then answers as the current PeerScript says. The script is
 * read once when a connection is accepted (for Silent) and again for each complete request (in
 * respond), so a test must set it before the client connects or sends. url and hostPort build
 * addresses from the port the listener actually got.
 */
#pragma once
// Test doubles of the transport suites: a scripted HTTP/1.1 peer on a loopback port. The recording notifier and
// navigator, the log capture and waitOrThrow come from tests/support.
#include "core/json.h"
#include "support/log_capture.h"
#include "support/recording_navigator.h"
#include "support/recording_notifier.h"
#include "support/wait_task.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

// One request as the peer received it.
struct CapturedRequest {
  QByteArray method;
  QByteArray target; // path and query exactly as sent
  // Kept in arrival order with names as sent; a repeated header stays as separate entries.
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;

  // Case-insensitive header values (all of them, in order).
  QList<QByteArray> values(const QByteArray &name) const {
    QList<QByteArray> out;
    for (const auto &h : headers)
      if (h.first.compare(name, Qt::CaseInsensitive) == 0) out.append(h.second);
    return out;
  }
  bool has(const QByteArray &name) const { return !values(name).isEmpty(); }
  // The first of several same-named headers wins; an absent header gives a null QByteArray, so use
  // has() to tell absence from an empty value.
  QByteArray value(const QByteArray &name) const {
    const auto v = values(name);
    return v.isEmpty() ? QByteArray() : v.first();
  }
};

// How the peer answers the next requests.
struct PeerScript {
  // Reply sends the scripted answer and closes; Stall reads and records the request but never
  // answers; Drop records it, then resets the connection; Silent never reads, so nothing is
  // recorded.
  enum Mode { Reply, Stall, Drop, Silent };
  Mode mode = Reply;
  int status = 200;
  // An empty contentType leaves the Content-Type header out of the reply.
  QByteArray contentType = "application/json";
  QByteArray body{};
  // Inserted after X-Peer and before Content-Length.
  QByteArray extraHeaders{}; // raw header lines, each ending in CRLF
};

class ScriptedPeer : public QObject {
public:
  ScriptedPeer() {
    // Port 0 lets the system choose a free port; url() and hostPort() read it back.
    server.listen(QHostAddress::LocalHost, 0);
    // Drains every pending connection, since several can queue before this slot runs.
    QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket *socket = server.nextPendingConnection()) accept(socket);
    });
  }
  // Runs before the server member is destroyed, so open connections are reset rather than closed;
  // QPointer skips sockets already deleted.
  ~ScriptedPeer() override {
    for (const auto &s : sockets)
      if (s) s->abort();
  }

  // The scheme only changes the prefix; the peer itself only ever writes plain HTTP.
  QString url(const QString &path, const QString &scheme = QStringLiteral("http")) const {
    return scheme + QStringLiteral("://127.0.0.1:") + QString::number(server.serverPort()) + path;
  }
  QString hostPort() const { return QStringLiteral("127.0.0.1:") + QString::number(server.serverPort()); }

  PeerScript script;
  QList<CapturedRequest> requests;

private:
  void accept(QTcpSocket *socket) {
    sockets.append(socket);
    if (script.mode == PeerScript::Silent) return; // never reads: a TLS client waits for its handshake
    // Shared only by this socket's slot, so partial reads accumulate across readyRead calls.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
      buffer->append(socket->readAll());
      const qsizetype end = buffer->indexOf("\r\n\r\n");
      if (end < 0) return;
      CapturedRequest request;
      // Split on LF; each header line loses its trailing CR below, and the request line is
      // trimmed.
      const QList<QByteArray> lines = buffer->left(end).split('\n');
      const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
      request.method = first.value(0);
      request.target = first.value(1);
      qsizetype length = 0;
      // Starts at 1 to skip the request line; lines without a colon are ignored.
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) continue;
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        // Only Content-Length sets the body size; without it the body is taken as empty.
        if (name.compare("content-length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
      }
      // Example: head ending at offset 100 with Content-Length 5 needs 109 buffered bytes before
      // the request counts.
      if (buffer->size() < end + 4 + length) return;
      request.body = buffer->mid(end + 4, length);
      // Cleared so a later request on the same connection is parsed from scratch.
      buffer->clear();
      requests.append(request);
      // Recorded before responding, so Stall and Drop still leave the request in requests.
      respond(socket);
    });
  }

  void respond(QTcpSocket *socket) {
    switch (script.mode) {
    case PeerScript::Stall:
    case PeerScript::Silent: return;
    case PeerScript::Drop: socket->abort(); return;
    case PeerScript::Reply: break;
    }
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(script.status) + " Scripted\r\n";
    if (!script.contentType.isEmpty()) reply += "Content-Type: " + script.contentType + "\r\n";
    reply += "X-Peer: one\r\n" + script.extraHeaders;
    // Content-Length follows the scripted body's size, and every reply asks the client to close.
    reply += "Content-Length: " + QByteArray::number(script.body.size()) + "\r\nConnection: close\r\n\r\n";
    reply += script.body;
    socket->write(reply);
    // Closes only after the queued reply has been written.
    socket->disconnectFromHost();
  }

  QTcpServer server;
  // QPointer lets the destructor skip sockets deleted elsewhere.
  QList<QPointer<QTcpSocket>> sockets;
};
