/*
 * Runs a tiny loopback HTTP server. Each accepted socket's bytes are buffered per socket until the
 * header block and the declared body have all arrived. The request is then parsed into a
 * CollectedRequest and appended to requests. It is answered with the first entry taken from
 * script, or with a default 200 reply when script is empty. Each connection carries one exchange,
 * because the reply asks to close and the socket is disconnected right after writing.
 */
#pragma once
// A minimal HTTP/1.1 collector on 127.0.0.1 for the error-reporting tests: records each request and answers
// with the next scripted reply (200 by default).
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

struct CollectedRequest {
  QByteArray method;
  QByteArray path;
  QHash<QByteArray, QByteArray> headers; // lower-case names
  QByteArray body;
};

struct ScriptedReply {
  int status = 200;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body = "{}";
};

class Collector : public QObject {
public:
  Collector() {
    // One newConnection signal can stand for several queued sockets, so the loop drains every
    // pending one.
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket *s = m_server.nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  // Port 0 lets the system pick a free port; read it back with port() once listen has succeeded.
  bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
  quint16 port() const { return m_server.serverPort(); }
  QList<CollectedRequest> requests;
  QList<ScriptedReply> script;

private:
  void onData(QTcpSocket *s) {
    QByteArray &buf = m_buffers[s];
    buf += s->readAll();
    const qsizetype end = buf.indexOf("\r\n\r\n");
    if (end < 0) return;
    CollectedRequest r;
    // Header lines are split on '\n' only; trimmed() then drops the trailing '\r' of each line.
    const QList<QByteArray> lines = buf.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    r.method = first.value(0);
    r.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0) r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // A missing Content-Length reads as 0, giving an empty body. For example, with the header
    // block ending at 120 and length 5, at least 129 bytes must be buffered before the request is
    // taken.
    const qsizetype length = r.headers.value("content-length").toLongLong();
    if (buf.size() < end + 4 + length) return;
    r.body = buf.mid(end + 4, length);
    m_buffers.remove(s);
    requests.append(r);
    const ScriptedReply reply = script.isEmpty() ? ScriptedReply{} : script.takeFirst();
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n";
    for (const auto &h : reply.headers) out += h.first + ": " + h.second + "\r\n";
    out += "Content-Type: application/json\r\nConnection: close\r\nContent-Length: " +
           QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body;
    s->write(out);
    s->disconnectFromHost();
  }
  QTcpServer m_server;
  QHash<QTcpSocket *, QByteArray> m_buffers;
};
