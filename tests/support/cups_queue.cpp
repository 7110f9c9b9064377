#include "support/cups_queue.h"

#include <algorithm>
#include <deque>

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
  bool untilUiTicks = false;
  qint64 lastUiTickMs = 0;
};

namespace {

// What goes to one client, in the order the server sent it: answers (each held), late bodies and the close.
// Each piece waits for the ones before it. An answer past its delay waits besides, while the test asks for it,
// until the UI thread has ticked since the answer came from the server (SlowCupsProxy::uiTicked()), at most
// kLongestUiWaitMs: then it goes on and its hold shows no tick.
class ClientOutbox : public QObject {
public:
  static constexpr qint64 kLongestUiWaitMs = 30000;

  ClientOutbox(QLocalSocket *client, std::shared_ptr<SlowCupsProxy::HoldLog> log)
      : QObject(client), m_client(client), m_log(std::move(log)) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer); // a coarse timer may fire up to 5 % early or late
    connect(&m_timer, &QTimer::timeout, this, [this] { pump(); });
  }
  // An answer that came from the server at `from`, due after the delay.
  void answer(QByteArray data, qint64 from, qint64 due) { push(Piece{std::move(data), due, from, false}); }
  void body(QByteArray data, qint64 due) { push(Piece{std::move(data), due, -1, false}); }
  void close(qint64 due) { push(Piece{{}, due, -1, true}); }

private:
  struct Piece {
    QByteArray data;
    qint64 due = 0;
    qint64 heldFrom = -1; // an answer: logged as a hold, and waits for the UI thread when asked
    bool close = false;
  };
  void push(Piece piece) {
    m_pieces.push_back(std::move(piece));
    if (!m_timer.isActive()) pump();
  }
  void pump() {
    while (!m_pieces.empty()) {
      const Piece &next = m_pieces.front();
      const qint64 now = SlowCupsProxy::nowMs();
      qint64 wait = next.due - now;
      if (wait <= 0 && next.heldFrom >= 0) {
        const QMutexLocker lock(&m_log->mutex);
        if (m_log->untilUiTicks && m_log->lastUiTickMs <= next.heldFrom && now - next.heldFrom < kLongestUiWaitMs)
          wait = 5;
      }
      if (wait > 0) {
        m_timer.start(int(wait));
        return;
      }
      if (!m_client) return;
      if (next.close) m_client->disconnectFromServer();
      else m_client->write(next.data);
      if (next.heldFrom >= 0) {
        const QMutexLocker lock(&m_log->mutex);
        m_log->holds.append(SlowCupsProxy::Hold{next.heldFrom, SlowCupsProxy::nowMs()});
      }
      m_pieces.pop_front();
    }
  }

  QPointer<QLocalSocket> m_client;
  std::shared_ptr<SlowCupsProxy::HoldLog> m_log;
  QTimer m_timer;
  std::deque<Piece> m_pieces;
};

} // namespace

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

void SlowCupsProxy::setHeldUntilUiTicks(bool on) {
  const QMutexLocker lock(&m_log->mutex);
  m_log->untilUiTicks = on;
}

void SlowCupsProxy::uiTicked(qint64 atMs) {
  const QMutexLocker lock(&m_log->mutex);
  m_log->lastUiTickMs = std::max(m_log->lastUiTickMs, atMs);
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
        auto *outbox = new ClientOutbox(client, log);
        // Each answer is held, in order, before it reaches the client.
        QObject::connect(upstream, &QLocalSocket::readyRead, client, [upstream, log, outbox] {
          QByteArray data = upstream->readAll();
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
          outbox->answer(std::move(data), from, from + delay);
          if (!body.isEmpty()) outbox->body(std::move(body), from + delay + bodyLateMs);
        });
        // The server's close follows its last answer, late body included.
        QObject::connect(upstream, &QLocalSocket::disconnected, client, [log, outbox] {
          int delay = 0;
          {
            const QMutexLocker lock(&log->mutex);
            delay = log->delayMs;
          }
          outbox->close(nowMs() + delay + 10);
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
