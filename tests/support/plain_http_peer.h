#pragma once
// A loopback peer that answers whatever it gets with a plain HTTP 400, as a web server does when an HTTPS client
// greets it: a back-office address that speaks plain HTTP where HTTPS is expected. `hostPort()` is its
// "127.0.0.1:<port>", as the environment names a service's host.
//
//   PlainHttpPeer plain;
//   QVERIFY(plain.listen());
//   pointServiceAt("CUSTOMER", plain.hostPort());
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

class PlainHttpPeer : public QObject {
public:
  bool listen() {
    if (!m_server.listen(QHostAddress::LocalHost, 0)) return false;
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket *peer = m_server.nextPendingConnection()) {
        connect(peer, &QTcpSocket::readyRead, peer, [peer] {
          peer->readAll();
          peer->write("HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nContent-Length: 11\r\n"
                      "Connection: close\r\n\r\nBad Request");
          peer->disconnectFromHost();
        });
        connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
      }
    });
    return true;
  }
  QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }

private:
  QTcpServer m_server;
};
