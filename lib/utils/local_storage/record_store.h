#pragma once
// The typed-record store: one SQLite file (WAL, synchronous=FULL) in appDataDir() (0700 folder, 0600 files).
//
// A box is a named map of text keys to JSON values, stored as rows of (box, key, JSON). One put is one atomic
// upsert; update() runs a read-modify-write in one transaction. Boxes also hold rows with their own sequence
// id (offline invoices and the like): appendRow() returns the id, removeRow() touches that row only.
// A stored value that cannot be read is logged and left in place; nothing here overwrites it with a default.
//
// Everything runs on the UI thread; calls are synchronous (the catalogue writes its new generations on a worker,
// through connections of their own: catalogue_store.h; so does RecordStore::putThroughOwnConnection).
#include "core/json.h"
#include "utils/local_storage/record_store_file.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The outcome of reading one value.
struct RecordRead {
  enum class Status { Absent, Ok, Unreadable };
  Status status = Status::Absent;
  Json value; // null unless Ok
  bool ok() const { return status == Status::Ok; }
};

// One stored row of a box's row list.
struct RecordRow {
  qint64 id = 0;
  Json value;
};

class RecordBox {
public:
  explicit RecordBox(QString name) : m_name(std::move(name)) {}
  const QString &name() const { return m_name; }

  // Absent, the value, or Unreadable (logged; the stored text is left as it is).
  RecordRead read(const QString &key) const;
  // The value; a null Json when absent or unreadable.
  Json get(const QString &key) const;
  bool contains(const QString &key) const;
  QStringList keys() const;
  // One atomic upsert. False on failure (logged).
  bool put(const QString &key, const Json &value);
  bool remove(const QString &key);
  // Removes every key and every row of the box.
  bool clear();
  // Read-modify-write in one transaction: `fn` gets the current value (null when absent) and returns the new
  // value, or std::nullopt to leave it unchanged. An unreadable stored value is not passed to `fn`: the call
  // fails and the value stays.
  bool update(const QString &key, const std::function<std::optional<Json>(const Json &current)> &fn);

  // Rows with their own sequence id (ids grow and are never reused). -1 on failure.
  qint64 appendRow(const Json &value);
  // Every readable row in id order; unreadable rows are logged and skipped (left in place).
  QList<RecordRow> rows() const;
  std::optional<Json> row(qint64 id) const;
  bool replaceRow(qint64 id, const Json &value);
  bool removeRow(qint64 id);
  int rowCount() const;

private:
  QString m_name;
};

