#pragma once
// The key-value container (session store): one JSON document on disk, kept in memory.
// A write changes the in-memory copy at once; the document is rewritten atomically (QSaveFile) on a worker after
// a short coalescing timer or by flushInBackground(), and on the calling thread by flush() and before the
// application exits. Snapshots reach the disk in the order they were taken (an older one never replaces a newer
// one). The file is 0600 in a 0700 folder.
//
// A document that cannot be read is never overwritten: when its text is not a JSON object it is renamed to
// "<name>.corrupt-<yyyyMMdd-HHmmss>" and the container starts empty; when it cannot even be opened, the
// container stays in memory only (isPersistent() is false) and never writes over it.
#include "core/json_fwd.h"
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

class KeyValueStore : public QObject {
  Q_OBJECT
public:
  // Opens (or creates) the document at `filePath`.
  explicit KeyValueStore(const QString &filePath, QObject *parent = nullptr);
  ~KeyValueStore() override; // flushes

  // The stored value; a null Json when absent.
  Json read(const QString &key) const;
  void write(const QString &key, const Json &value);
  // Typed reads: the value when it is stored with that kind, std::nullopt otherwise (absent, null, another kind).
  std::optional<QString> readText(const QString &key) const;
  std::optional<bool> readFlag(const QString &key) const;
  std::optional<qint64> readInteger(const QString &key) const;
  // True when the key holds a value other than null.
  bool holdsValue(const QString &key) const;
  // Typed writes: the value is stored as a JSON string, true/false or integer.
  void writeText(const QString &key, const QString &value);
  void writeFlag(const QString &key, bool value);
  void writeInteger(const QString &key, qint64 value);
  void remove(const QString &key);
  bool contains(const QString &key) const;
  QStringList keys() const;
  // Removes every key.
  void erase();
  // Writes pending changes to disk now. False when the document could not be written.
  bool flush();
  // Writes pending changes on a worker; ends once they are on disk. False when the document could not be written
  // (the changes stay pending for the next flush).
  QCoro::Task<bool> flushInBackground();

  QString filePath() const { return m_path; }
  // False when the document on disk could not be opened: nothing is ever written over it.
  bool isPersistent() const { return m_persistent; }
  // Path the unreadable document was moved to at open, or empty.
  QString setAsidePath() const { return m_setAside; }
  // Delay of the coalescing timer (default 250 ms; 0 writes on the next loop turn).
  void setFlushDelay(int ms);

  // Opens the application's default container in `dir` ("session_store.json"); replaces one opened before.
  static void init(const QString &dir);
  // Flushes and closes the default container (exit handler, tests).
  static void shutdown();
  // The default container; opened in appDataDir() at the first use when init() was not called.
  static KeyValueStore &defaultStore();

private:
  struct Writer;
  void load();
  void scheduleFlush();
  bool onDisk() const;

  QString m_path;
  std::unique_ptr<Json> m_data; // always an object
  bool m_dirty = false;
  bool m_persistent = true;
  QString m_setAside;
  QTimer m_timer;
  std::shared_ptr<Writer> m_writer; // shared with the writes still running on a worker
  quint64 m_snapshots = 0;          // snapshots taken so far
};

// The application's default container (the handle called dataStorages / dataStorage elsewhere).
KeyValueStore &dataStorages();
