#include "local_back_office.h"
#include "core/json.h"

#include "utils/app_constants.h"
#include "utils/environment.h"
#include "utils/network_http/network_http.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QUrl>
#include <QThread>

LocalBackOffice::LocalBackOffice() = default;

// The terminal's calls still in flight end first, as the application ends them (cancelled, no look-up), while
// what they stand on still exists: a stop would cut them and leave them running on in the transport.
LocalBackOffice::~LocalBackOffice() {
  if (isRunning()) {
    NetworkHttp::close(std::chrono::seconds(5));
    NetworkHttp::reopen();
  }
  stop();
}

bool LocalBackOffice::start(const Options &options) {
  stop();
  m_error.clear();
  const QString exe = qEnvironmentVariable("POS_FAKE_BACKOFFICE");
  if (exe.isEmpty() || !QFile::exists(exe)) {
    m_error = "POS_FAKE_BACKOFFICE does not name the fake_backoffice executable";
    return false;
  }
  if (options.stateDir.isEmpty()) {
    m_tempDir = std::make_unique<QTemporaryDir>();
    if (!m_tempDir->isValid()) {
      m_error = "cannot create a temporary directory";
      return false;
    }
    m_stateDir = m_tempDir->path();
  } else {
    m_stateDir = options.stateDir;
  }
  QStringList args{"--state-dir", m_stateDir, "--seed", QString::number(options.seed)};
  if (options.demo) args << "--demo";
  if (options.catalogueSize >= 0) args << "--catalogue-size" << QString::number(options.catalogueSize);
  if (!options.fixturesDir.isEmpty()) args << "--fixtures" << options.fixturesDir;
  QFile::remove(m_stateDir + "/ports.json");

  m_process = std::make_unique<QProcess>();
  m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  m_process->start(exe, args);  // stdin stays an open pipe: the server stops when this process goes away
  if (!m_process->waitForStarted(10000)) {
    m_error = "fake_backoffice did not start: " + m_process->errorString();
    m_process.reset();
    return false;
  }
  QByteArray out;
  // The server only draws its catalogue before it is ready (its items are built when asked for): well under a
  // second at 100k items.
  QDeadlineTimer deadline(30000);
  while (!out.contains("READY\n")) {
    if (deadline.hasExpired() || m_process->state() != QProcess::Running) {
      m_error = "fake_backoffice did not become ready: " + QString::fromUtf8(out);
      stop();
      return false;
    }
    if (m_process->waitForReadyRead(200)) out += m_process->readAllStandardOutput();
  }
  QFile f(m_stateDir + "/ports.json");
  if (!f.open(QIODevice::ReadOnly)) {
    m_error = "no ports.json";
    stop();
    return false;
  }
  const auto ports = json::parse(f.readAll());
  if (!ports || !ports->is_object()) {
    m_error = "ports.json is not JSON";
    stop();
    return false;
  }
  m_ports.clear();
  for (auto it = ports->begin(); it != ports->end(); ++it)
    m_ports[QString::fromStdString(it.key())] = it.value().get<int>();
  return true;
}

void LocalBackOffice::stop() {
  if (m_process) {
    if (m_process->state() != QProcess::NotRunning) {
      m_process->closeWriteChannel();
      m_process->terminate();
      if (!m_process->waitForFinished(5000)) {
        m_process->kill();
        m_process->waitForFinished(2000);
      }
    }
    m_process.reset();
  }
  m_ports.clear();
}

bool LocalBackOffice::isRunning() const { return m_process && m_process->state() == QProcess::Running; }

QSslCertificate LocalBackOffice::certificate() const {
  const auto certs = QSslCertificate::fromPath(certificatePath(), QSsl::Pem);
  return certs.isEmpty() ? QSslCertificate() : certs.first();
}

QHash<QString, QString> LocalBackOffice::environment() const {
  QHash<QString, QString> env;
  QFile f(envFile());
  if (!f.open(QIODevice::ReadOnly)) return env;
  for (const QByteArray &line : f.readAll().split('\n')) {
    const int eq = line.indexOf('=');
    if (eq <= 0) continue;
    env.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
  }
  return env;
}

void LocalBackOffice::trustCertificate() {
  const QSslCertificate cert = certificate();
  if (cert.isNull()) return;
  QSslConfiguration cfg = QSslConfiguration::defaultConfiguration();
  cfg.addCaCertificate(cert);
  QSslConfiguration::setDefaultConfiguration(cfg);
  NetworkHttp::addTrustedCertificate(cert);
}

void LocalBackOffice::applyEnvironment() {
  Environment::loadFromMap(environment());
  ApiAppConstants::resetForTests();
  trustCertificate();
}

int LocalBackOffice::port(const QString &service) const { return m_ports.value(service, 0); }

QString LocalBackOffice::host(const QString &service) const {
  return QString("127.0.0.1:%1").arg(port(service));
}

QString LocalBackOffice::baseUrl(const QString &service) const {
  return QString(service == "CONTROL" ? "http://" : "https://") + host(service) + "/api/";
}

Json LocalBackOffice::control(const QByteArray &method, const QByteArray &path, const QByteArray &body) const {
  // A blocking exchange on its own socket: the test's event loop is not entered, so nothing else runs meanwhile.
  const int p = port("CONTROL");
  if (p == 0) return Json();
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, quint16(p));
  if (!socket.waitForConnected(5000)) return Json();
  QByteArray req = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  req += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
  socket.write(req);
  socket.flush();
  QByteArray reply;
  QDeadlineTimer deadline(10000);
  // The reply carries a Content-Length: read until the whole body is in.
  while (!deadline.hasExpired()) {
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(200)) {
      if (socket.state() != QAbstractSocket::ConnectedState) break;
    }
    reply += socket.readAll();
    const int headerEnd = reply.indexOf("\r\n\r\n");
    if (headerEnd < 0) continue;
    const QByteArray head = reply.left(headerEnd).toLower();
    const int cl = head.indexOf("content-length:");
    if (cl < 0) continue;
    const int lineEnd = head.indexOf("\r\n", cl);
    const qsizetype length = head.mid(cl + 15, lineEnd < 0 ? -1 : lineEnd - cl - 15).trimmed().toLongLong();
    if (reply.size() >= headerEnd + 4 + length) {
      reply = reply.mid(headerEnd + 4, length);
      auto parsed = json::parse(reply);
      return parsed ? *parsed : Json();
    }
  }
  return Json();
}

Json LocalBackOffice::journal(const QString &service) const {
  QByteArray path = "/__control/journal";
  if (!service.isEmpty()) path += "?service=" + QUrl::toPercentEncoding(service);
  Json j = control("GET", path);
  return j.is_array() ? j : Json::array();
}

void LocalBackOffice::clearJournal() { control("POST", "/__control/journal/clear"); }

QString LocalBackOffice::header(const Json &entry, const QString &name) {
  const Json &list = json::at(entry, "headerList");
  if (!list.is_array()) return QString();
  for (const auto &pair : list) {
    if (!pair.is_array() || pair.size() != 2) continue;
    const QString n = QString::fromStdString(pair[0].get<std::string>());
    if (n.compare(name, Qt::CaseInsensitive) == 0) return QString::fromStdString(pair[1].get<std::string>());
  }
  return QString();
}

void LocalBackOffice::setOverride(const QString &service, const QString &method, const QString &path,
                                  const RouteOverride &o) {
  Json j = Json::object();
  j["service"] = service.toStdString();
  j["method"] = method.toStdString();
  j["path"] = path.toStdString();
  if (!o.query.isEmpty()) j["query"] = o.query.toStdString();
  if (o.status > 0) j["status"] = o.status;
  if (o.json) j["json"] = *o.json;
  if (o.raw) j["text"] = o.raw->toStdString();
  if (!o.contentType.isEmpty()) j["contentType"] = o.contentType.toStdString();
  j["delayMs"] = o.delayMs;
  j["drop"] = o.drop;
  if (o.dropAfterRoute) j["dropAfterRoute"] = true;
  if (o.runRoute) j["runRoute"] = true;
  j["times"] = o.times;
  if (o.hold) j["hold"] = true;
  if (o.routeAtRelease) j["routeAtRelease"] = true;
  if (o.padTo > 0) j["padTo"] = o.padTo;
  if (!o.stream.isEmpty()) {
    j["stream"] = o.stream.toStdString();
    j["dripMs"] = o.dripMs;
    j["streamLimitMs"] = o.streamLimitMs;
  }
  control("POST", "/__control/override", json::dump(j));
}

void LocalBackOffice::clearOverrides() { control("POST", "/__control/clear"); }

void LocalBackOffice::setSettings(const Json &settings) { control("POST", "/__control/settings", json::dump(settings)); }

namespace {
// A count in a control reply; -1 when the control listener did not answer with one.
int countIn(const Json &reply, const char *key) {
  const Json &n = json::at(reply, key);
  return n.is_number_integer() ? n.get<int>() : -1;
}
} // namespace

int LocalBackOffice::heldReplies() const { return countIn(control("GET", "/__control/held"), "held"); }

int LocalBackOffice::releaseHeld() { return countIn(control("POST", "/__control/release"), "released"); }

Json LocalBackOffice::state() const { return control("GET", "/__control/state"); }

int LocalBackOffice::countRequests(const Json &journal, const QString &method, const QString &pathStart) {
  int n = 0;
  for (const Json &e : journal) {
    if (json::str(e, "method") == method && json::str(e, "path").startsWith(pathStart)) ++n;
  }
  return n;
}
