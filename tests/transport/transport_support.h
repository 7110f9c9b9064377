#pragma once
// Test doubles of the transport suites: a scripted HTTP/1.1 peer on a loopback port, a notifier and a
// navigator that record what they were asked, and a capture of every log line.
#include "core/json.h"
#include "core/navigator.h"

#include <QCoroTask>
#include <exception>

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

// QCoro::waitFor never returns when the task raises; this waits and raises the task's error instead.
template <class T> T waitOrThrow(QCoro::Task<T> &&task) {
  auto captured = [](QCoro::Task<T> t) -> QCoro::Task<std::pair<T, std::exception_ptr>> {
    try {
      co_return std::pair<T, std::exception_ptr>{co_await std::move(t), nullptr};
    } catch (...) {
      co_return std::pair<T, std::exception_ptr>{T(), std::current_exception()};
    }
  }(std::move(task));
  auto [value, error] = QCoro::waitFor(std::move(captured));
  if (error) std::rethrow_exception(error);
  return value;
}

// One request as the peer received it.
struct CapturedRequest {
  QByteArray method;
  QByteArray target; // path and query exactly as sent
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
  QByteArray value(const QByteArray &name) const {
    const auto v = values(name);
    return v.isEmpty() ? QByteArray() : v.first();
  }
};

// How the peer answers the next requests.
struct PeerScript {
  enum Mode { Reply, Stall, Drop, Silent };
  Mode mode = Reply;
  int status = 200;
  QByteArray contentType = "application/json";
  QByteArray body;
  QByteArray extraHeaders; // raw header lines, each ending in CRLF
};

class ScriptedPeer : public QObject {
public:
  ScriptedPeer() {
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket *socket = server.nextPendingConnection()) accept(socket);
    });
  }
  ~ScriptedPeer() override {
    for (const auto &s : sockets)
      if (s) s->abort();
  }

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
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
      buffer->append(socket->readAll());
      const qsizetype end = buffer->indexOf("\r\n\r\n");
      if (end < 0) return;
      CapturedRequest request;
      const QList<QByteArray> lines = buffer->left(end).split('\n');
      const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
      request.method = first.value(0);
      request.target = first.value(1);
      qsizetype length = 0;
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) continue;
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("content-length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
      }
      if (buffer->size() < end + 4 + length) return;
      request.body = buffer->mid(end + 4, length);
      buffer->clear();
      requests.append(request);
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
    reply += "Content-Length: " + QByteArray::number(script.body.size()) + "\r\nConnection: close\r\n\r\n";
    reply += script.body;
    socket->write(reply);
    socket->disconnectFromHost();
  }

  QTcpServer server;
  QList<QPointer<QTcpSocket>> sockets;
};

class RecordingNotifier : public Notifier {
public:
  struct Toast {
    QString message, title, kind;
  };
  QList<Toast> toasts;
  int shown = 0;
  int hidden = 0;
  void showToast(const QString &message, const QString &title, const QString &kind) override {
    toasts.append({message, title, kind});
  }
  void showBusy() override { ++shown; }
  void hideBusy() override { ++hidden; }
  void clear() {
    toasts.clear();
    shown = hidden = 0;
  }
};

class RecordingNavigator : public Navigator {
public:
  QStringList calls;
  void push(const QString &route, const Json &) override { calls.append("push " + route); }
  void replaceThis(const QString &route, const Json &) override { calls.append("replaceThis " + route); }
  void replaceAll(const QString &route, const Json &) override { calls.append("replaceAll " + route); }
  void back() override { calls.append("back"); }
  QString currentRoute() const override { return calls.isEmpty() ? QString() : calls.last().section(' ', 1); }
  bool contains(const QString &route) const override { return calls.join('\n').contains(route); }
};

// Every message written while it lives (also passed on to the previous handler).
class LogCapture {
public:
  LogCapture() {
    lines().clear();
    previous() = qInstallMessageHandler(&LogCapture::handler);
  }
  ~LogCapture() { qInstallMessageHandler(previous()); }
  QString text() const { return lines().join('\n'); }

private:
  static QStringList &lines() {
    static QStringList l;
    return l;
  }
  static QtMessageHandler &previous() {
    static QtMessageHandler p = nullptr;
    return p;
  }
  static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    lines().append(message);
    if (previous()) previous()(type, context, message);
  }
};
