#include "http_service.h"

namespace fbo {

HttpService::HttpService(const QString &service, Dispatcher dispatcher, QObject *parent)
    : QAbstractHttpServer(parent), m_service(service), m_dispatcher(std::move(dispatcher)) {}

bool HttpService::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) {
  m_dispatcher(m_service, request, socket);
  return true;
}

void HttpService::missingHandler(const QHttpServerRequest &, QTcpSocket *socket) {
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
  default: return "Status";
  }
}

void HttpService::send(QTcpSocket *socket, const Reply &reply) {
  if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
  const bool noBody = reply.status == 204 || reply.status == 304 || (reply.status >= 100 && reply.status < 200);
  QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
  if (!noBody) {
    out += "Content-Type: " + reply.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
  }
  for (const auto &h : reply.headers) out += h.first + ": " + h.second + "\r\n";
  out += "\r\n";
  if (!noBody) out += reply.body;
  socket->write(out);
  socket->flush();
}

} // namespace fbo
