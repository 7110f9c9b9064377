#include "utils/local_storage/key_value_store.h"
#include "core/log.h"
#include "core/json.h"

#include "core/on_worker.h"
#include "core/task.h"
#include "utils/app_paths.h"
#include "utils/local_storage/disk_space.h"

#include <QCoro/QCoroFuture>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <memory>

namespace {
// A write that failed for lack of space (Qt reports ENOSPC as a resource error) is noted, so the message of
// what could not be saved can name the cause.
void noteSessionWriteFull(const QSaveFile &file, int error) {
  if (file.error() == QFileDevice::ResourceError || error == ENOSPC) disk_space::noteFull();
}

std::unique_ptr<KeyValueStore> &defaultSlot() {
  static std::unique_ptr<KeyValueStore> slot;
  return slot;
}

void flushDefaultAtExit() {
  if (defaultSlot()) defaultSlot()->flush();
}
} // namespace

// Writes of snapshots, from any thread: one at a time, and only a snapshot newer than the one on disk.
struct KeyValueStore::Writer {
  QString path;
  QMutex mutex;
  quint64 written = 0; // the newest snapshot on disk

  quint64 newestWritten() {
    QMutexLocker lock(&mutex);
    return written;
  }

  bool write(quint64 snapshot, const QByteArray &bytes) {
    QMutexLocker lock(&mutex);
    if (snapshot <= written) return true;
    const QFileInfo info(path);
    ensurePrivateDir(info.absolutePath());
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
      noteSessionWriteFull(file, errno);
      qCWarning(lcStore).noquote() << "Key-value store: cannot write" << path << ":" << file.errorString();
      return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    errno = 0;
    // The bytes are pushed to the file before commit(): Qt 6.4's QSaveFile commits (renames over the document)
    // even when the write made while closing failed, which on a full disk would leave an empty document.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
      noteSessionWriteFull(file, errno);
      const QString why = file.errorString();
      file.cancelWriting();
      qCWarning(lcStore).noquote() << "Key-value store: writing" << path << "failed:" << why;
      return false;
    }
    restrictToOwner(path);
    written = snapshot;
    return true;
  }
};

KeyValueStore::KeyValueStore(const QString &filePath, QObject *parent)
    : QObject(parent), m_path(filePath), m_data(std::make_unique<Json>(Json::object())),
      m_writer(std::make_shared<Writer>()) {
  m_writer->path = filePath;
  m_timer.setSingleShot(true);
  m_timer.setInterval(250);
  connect(&m_timer, &QTimer::timeout, this, [this] { startTask(flushInBackground(), "session store write"); });
  if (auto *app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, [this] { flush(); });
  load();
}

KeyValueStore::~KeyValueStore() { flush(); }

void KeyValueStore::load() {
  const QFileInfo info(m_path);
  if (!ensurePrivateDir(info.absolutePath()))
    qCWarning(lcStore).noquote() << "Key-value store: cannot prepare the folder" << info.absolutePath();
  if (!info.exists()) return;

  QFile file(m_path);
  if (!file.open(QIODevice::ReadOnly)) {
    // Cannot tell what is in it: keep it untouched and work from memory only.
    qCWarning(lcStore).noquote() << "Key-value store: cannot open" << m_path << "(" << file.errorString()
                         << "); changes will not be saved over it";
    m_persistent = false;
    return;
  }
  const QByteArray bytes = file.readAll();
  file.close();
  auto parsed = json::parse(bytes);
  if (parsed && parsed->is_object()) {
    *m_data = std::move(*parsed);
    restrictToOwner(m_path);
    return;
  }
  // Unreadable document: move it aside (never overwrite it) and start empty.
  const QString aside =
      m_path + QStringLiteral(".corrupt-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  if (QFile::rename(m_path, aside)) {
    m_setAside = aside;
    qCWarning(lcStore).noquote() << "Key-value store: the document could not be read; kept as" << aside
                         << "and starting empty";
  } else {
    m_persistent = false;
    qCWarning(lcStore).noquote() << "Key-value store: the document could not be read and could not be moved aside;"
                         << "changes will not be saved over it";
  }
}

Json KeyValueStore::read(const QString &key) const {
  auto it = m_data->find(key.toStdString());
  return it == m_data->end() ? Json() : *it;
}

void KeyValueStore::write(const QString &key, const Json &value) {
  (*m_data)[key.toStdString()] = value;
  scheduleFlush();
}

void KeyValueStore::remove(const QString &key) {
  if (m_data->erase(key.toStdString()) > 0) scheduleFlush();
}

std::optional<QString> KeyValueStore::readText(const QString &key) const {
  auto it = m_data->find(key.toStdString());
  if (it == m_data->end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

std::optional<bool> KeyValueStore::readFlag(const QString &key) const {
  auto it = m_data->find(key.toStdString());
  if (it == m_data->end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

std::optional<qint64> KeyValueStore::readInteger(const QString &key) const {
  auto it = m_data->find(key.toStdString());
  if (it == m_data->end() || !it->is_number_integer()) return std::nullopt;
  return it->get<qint64>();
}

bool KeyValueStore::holdsValue(const QString &key) const {
  auto it = m_data->find(key.toStdString());
  return it != m_data->end() && !it->is_null();
}

void KeyValueStore::writeText(const QString &key, const QString &value) { write(key, Json(value.toStdString())); }
void KeyValueStore::writeFlag(const QString &key, bool value) { write(key, Json(value)); }
void KeyValueStore::writeInteger(const QString &key, qint64 value) { write(key, Json(value)); }

bool KeyValueStore::contains(const QString &key) const { return m_data->contains(key.toStdString()); }

QStringList KeyValueStore::keys() const {
  QStringList out;
  for (auto it = m_data->begin(); it != m_data->end(); ++it) out << QString::fromStdString(it.key());
  return out;
}

void KeyValueStore::erase() {
  *m_data = Json::object();
  scheduleFlush();
}

void KeyValueStore::setFlushDelay(int ms) { m_timer.setInterval(qMax(0, ms)); }

void KeyValueStore::scheduleFlush() {
  m_dirty = true;
  if (!m_timer.isActive()) m_timer.start();
}

bool KeyValueStore::onDisk() const { return !m_dirty && m_writer->newestWritten() >= m_snapshots; }

bool KeyValueStore::flush() {
  m_timer.stop();
  if (onDisk()) return true;
  if (!m_persistent) return false;
  // A snapshot still on its way from a worker is overtaken by this newer one.
  const quint64 snapshot = ++m_snapshots;
  m_dirty = false;
  const bool ok = m_writer->write(snapshot, json::dump(*m_data));
  if (!ok) m_dirty = true;
  return ok;
}

QCoro::Task<bool> KeyValueStore::flushInBackground() {
  m_timer.stop();
  if (onDisk()) co_return true;
  if (!m_persistent) co_return false;
  const quint64 snapshot = ++m_snapshots;
  m_dirty = false;
  QPointer<KeyValueStore> self(this);
  // Named values only across the wait (GCC 12 may destroy an argument temporary of a co_await twice).
  WorkerCall<bool> writing =
      onWorker<bool>([writer = m_writer, snapshot, bytes = json::dump(*m_data)] { return writer->write(snapshot, bytes); });
  const bool ok = co_await writing;
  // Not written: the changes stay pending (a later write or flush tries again).
  if (!ok && self) self->m_dirty = true;
  co_return ok;
}

void KeyValueStore::init(const QString &dir) {
  if (defaultSlot()) defaultSlot()->flush();
  defaultSlot() = std::make_unique<KeyValueStore>(QDir(dir).filePath(QStringLiteral("session_store.json")));
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    qAddPostRoutine(flushDefaultAtExit);
  }
}

void KeyValueStore::shutdown() {
  if (!defaultSlot()) return;
  defaultSlot()->flush();
  defaultSlot().reset();
}

KeyValueStore &KeyValueStore::defaultStore() {
  if (!defaultSlot()) init(appDataDir());
  return *defaultSlot();
}

KeyValueStore &dataStorages() { return KeyValueStore::defaultStore(); }
