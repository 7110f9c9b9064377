#pragma once
// One listener of the local back office: a QtHttpServer endpoint (HTTPS or plain HTTP) whose requests are
// handed to a dispatcher together with the socket, so that a reply can be delayed or the connection dropped.
#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QPointer>
#include <QHash>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <deque>
#include <functional>

namespace fbo {

// A reply written by hand so that status, body and content type are exactly what a route or override says.
struct Reply {
  int status = 200;
  QByteArray body;
  QByteArray contentType = "application/json";
  QList<QPair<QByteArray, QByteArray>> headers;
};

class HttpService : public QAbstractHttpServer {
  Q_OBJECT
public:
  using Dispatcher = std::function<void(const QString &service, const QHttpServerRequest &, QTcpSocket *)>;
  HttpService(const QString &service, Dispatcher dispatcher, QObject *parent = nullptr);

  QString service() const { return m_service; }

  // Listens on `address` with an ephemeral port, HTTPS when `tls` is given; 0 on failure.
  quint16 open(const QHostAddress &address, const QSslConfiguration *tls);

  // The request target exactly as the client sent it ("/api/x%2E?y=1"), oldest first per connection.
  // QHttpServerRequest::url() normalises percent-encoding, which the journal must not do.
  QByteArray takeRawTarget(QTcpSocket *socket);

  static void send(QTcpSocket *socket, const Reply &reply);
  static QByteArray reasonPhrase(int status);

protected:
  bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
  void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
  struct Tracker {
    QByteArray buffer;
    qint64 bodyLeft = 0;
    bool lost = false;  // a chunked body: the targets of this connection can no longer be told apart
    std::deque<QByteArray> targets;
  };
  void track(QTcpSocket *socket);
  void scan(Tracker &t);

  QHash<QTcpSocket *, Tracker> m_trackers;
  QString m_service;
  Dispatcher m_dispatcher;
};

} // namespace fbo
