#include "support/cups_queue.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUuid>

CupsQueue::~CupsQueue() { stop(); }

bool CupsQueue::start() {
  if (m_started) return true;
  const auto fail = [this](const QString &step) {
    m_why = step + m_cups.whyNot();
    m_cups.stop();
    return false;
  };
  if (!m_cups.start()) return fail(QString());
  if (!m_cups.addPdfQueue(QString::fromLatin1(kReceiptQueue))) return fail(QStringLiteral("the receipt queue: "));
  if (!m_cups.setDefault(QString::fromLatin1(kReceiptQueue))) return fail(QStringLiteral("the default printer: "));
  const QString stopped = QString::fromLatin1(kStoppedQueue);
  if (!m_cups.addRawQueue(stopped, QString::fromLatin1(kStoppedDevice)) || !m_cups.stopQueue(stopped))
    return fail(QStringLiteral("the stopped queue: "));
  m_hadLpdest = qEnvironmentVariableIsSet("LPDEST");
  m_previousLpdest = qgetenv("LPDEST");
  qputenv("LPDEST", kReceiptQueue);
  m_started = true;
  return true;
}

void CupsQueue::stop() {
  if (m_started) {
    if (m_hadLpdest) qputenv("LPDEST", m_previousLpdest);
    else qunsetenv("LPDEST");
    m_started = false;
  }
  m_cups.stop();
}

QString CupsQueue::waitForPdf(const QString &title, int ms) const {
  QString found;
  // cupsd is another process and sends no event: the spool folder is read again while the event loop runs.
  const bool whole = QTest::qWaitFor(
      [&] {
        if (found.isEmpty()) {
          const QFileInfoList files = QDir(pdfDir()).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files);
          for (const QFileInfo &f : files)
            if (f.fileName().contains(title)) found = f.filePath();
        }
        if (found.isEmpty()) return false;
        // cups-pdf writes the file in place: it is whole once it ends with the PDF trailer.
        QFile f(found);
        if (!f.open(QIODevice::ReadOnly) || f.size() <= 16) return false;
        f.seek(qMax<qint64>(0, f.size() - 64));
        return f.readAll().trimmed().endsWith("%%EOF");
      },
      ms);
  return whole ? found : QString();
}

struct SlowCupsProxy::HoldLog {
  mutable QMutex mutex;
  QList<Hold> holds;
  int requests = 0;
  bool silent = false;
  int bodyLateMs = 0;
  int delayMs = 0;
};

SlowCupsProxy::SlowCupsProxy(QString target, int delayMs)
    : m_target(std::move(target)), m_log(std::make_shared<HoldLog>()) {
  m_log->delayMs = delayMs;
  m_path = QStringLiteral("/tmp/slowcups-%1.sock").arg(QUuid::createUuid().toString(QUuid::Id128).left(10));
}

SlowCupsProxy::~SlowCupsProxy() {
  if (m_thread) {
    m_thread->quit();
    m_thread->wait(10000);
  }
  QFile::remove(m_path);
}

QList<SlowCupsProxy::Hold> SlowCupsProxy::holds() const {
  const QMutexLocker lock(&m_log->mutex);
  return m_log->holds;
}

void SlowCupsProxy::setSilent(bool silent) {
  const QMutexLocker lock(&m_log->mutex);
  m_log->silent = silent;
}

void SlowCupsProxy::setDelayMs(int ms) {
  const QMutexLocker lock(&m_log->mutex);
  m_log->delayMs = ms;
}

void SlowCupsProxy::setBodyLateMs(int ms) {
  const QMutexLocker lock(&m_log->mutex);
  m_log->bodyLateMs = ms;
}

int SlowCupsProxy::requests() const {
  const QMutexLocker lock(&m_log->mutex);
  return m_log->requests;
}

bool SlowCupsProxy::start() {
  QLocalServer::removeServer(m_path);
  m_thread = std::make_unique<QThread>();
  QSemaphore ready;
  bool listening = false;
  const QString target = m_target, path = m_path;
  const std::shared_ptr<HoldLog> log = m_log;
  QObject::connect(m_thread.get(), &QThread::started, m_thread.get(), [&, target, path, log] {
    // Everything below lives on the proxy's thread and goes with it.
    auto *server = new QLocalServer;
    QObject::connect(QThread::currentThread(), &QThread::finished, server, &QObject::deleteLater);
    listening = server->listen(path);
    QObject::connect(server, &QLocalServer::newConnection, server, [server, target, log] {
      while (QLocalSocket *client = server->nextPendingConnection()) {
        auto *upstream = new QLocalSocket(client);
        auto pending = std::make_shared<QByteArray>();
        QObject::connect(upstream, &QLocalSocket::connected, client, [upstream, pending] {
          upstream->write(*pending);
          pending->clear();
        });
        QObject::connect(client, &QLocalSocket::readyRead, client, [client, upstream, pending, log] {
          const QByteArray data = client->readAll();
          // A request starts with its request line; a body sent after "100 Continue" does not.
          {
            const QMutexLocker lock(&log->mutex);
            if (data.startsWith("POST ") || data.startsWith("GET ") || data.startsWith("PUT ")) ++log->requests;
            if (log->silent) return; // taken, never passed on: no answer comes
          }
          if (upstream->state() == QLocalSocket::ConnectedState) upstream->write(data);
          else *pending += data;
        });
        // When the last write to the client is due (SlowCupsProxy::nowMs()): each write waits for the ones before
        // it, a late body included, so the client gets the bytes in the order the server sent them.
        auto lastDue = std::make_shared<qint64>(0);
        auto waitFor = [lastDue](qint64 due) {
          *lastDue = std::max(*lastDue, due);
          return int(std::max<qint64>(0, *lastDue - nowMs()));
        };
        // Each answer is held, in order, before it reaches the client.
        QObject::connect(upstream, &QLocalSocket::readyRead, client, [client, upstream, log, waitFor] {
          QByteArray data = upstream->readAll();
          QPointer<QLocalSocket> to(client);
          const qint64 from = nowMs();
          int bodyLateMs = 0, delay = 0;
          {
            const QMutexLocker lock(&log->mutex);
            bodyLateMs = log->bodyLateMs;
            delay = log->delayMs;
          }
          // The body: what follows the last header's blank line in this read.
          const qsizetype headerEnd = data.lastIndexOf("\r\n\r\n");
          QByteArray body;
          if (bodyLateMs > 0 && headerEnd >= 0 && headerEnd + 4 < data.size()) {
            body = data.mid(headerEnd + 4);
            data.truncate(headerEnd + 4);
          }
          // Precise timers: a coarse one may fire up to 5 % early or late.
          QTimer::singleShot(waitFor(from + delay), Qt::PreciseTimer, client, [to, data, log, from] {
            if (to) to->write(data);
            const QMutexLocker lock(&log->mutex);
            log->holds.append(Hold{from, nowMs()});
          });
          if (!body.isEmpty())
            QTimer::singleShot(waitFor(from + delay + bodyLateMs), Qt::PreciseTimer, client, [to, body] {
              if (to) to->write(body);
            });
        });
        // The server's close follows its last answer, late body included.
        QObject::connect(upstream, &QLocalSocket::disconnected, client, [client, log, waitFor] {
          QPointer<QLocalSocket> to(client);
          int delay = 0;
          {
            const QMutexLocker lock(&log->mutex);
            delay = log->delayMs;
          }
          QTimer::singleShot(waitFor(nowMs() + delay + 10), Qt::PreciseTimer, client, [to] {
            if (to) to->disconnectFromServer();
          });
        });
        QObject::connect(client, &QLocalSocket::disconnected, client, [client] { client->deleteLater(); });
        upstream->connectToServer(target);
      }
    });
    ready.release();
  }, Qt::DirectConnection); // runs on the new thread as it starts
  m_thread->start();
  ready.acquire();
  return listening;
}
