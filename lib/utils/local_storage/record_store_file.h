#pragma once
// The record store's database file: opening and closing it, its path and its health. The boxes and rows it
// holds are record_store.h's (their values are JSON); code that only opens or closes the store includes this
// (the JSON type is only declared here).
#include "core/json_fwd.h"

#include <QList>
#include <QtGlobal>
#include <QString>

struct sqlite3;
class RecordBox;
struct RecordRow;

// Sets up the store's folder and marker file and opens the database. Calling it again with the store open
// does nothing. Throws std::runtime_error when the folder or the database cannot be set up.
void initHive();

class RecordStore {
public:
  // Opens the database file at `path` (tests, tools); initHive() opens the default one. Throws
  // std::runtime_error on failure.
  static void open(const QString &path);
  static bool isOpen();
  // Closes the database (exit handler, tests). A later use opens the default store again.
  static void close();
  static QString path();
  // How many times a store was opened in this process: a step done once per opened store compares it.
  static quint64 openings();
  // "<appDataDir()>/pos_store.sqlite"
  static QString defaultPath();

  // A box and its rows (record_store.h).
  static RecordBox box(const QString &name);
  static qint64 appendRow(const QString &box, const Json &value);
  static QList<RecordRow> rows(const QString &box);
  static bool removeRow(const QString &box, qint64 id);
  // One atomic upsert into the store at `storePath` through a connection of its own, for a worker thread: the
  // write and its flush never hold the store's thread, whose readers see the value at their next read. False on
  // failure (logged).
  static bool putThroughOwnConnection(const QString &storePath, const QString &box, const QString &key,
                                      const Json &value);

  // "ok" when the database is sound (PRAGMA integrity_check).
  static QString integrityCheck();
  // The raw connection for the stores of this folder (opened by initHive() when still closed); nullptr when it
  // cannot be opened.
  static sqlite3 *handle();
};
