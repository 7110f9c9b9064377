/*
 * Backs key/value boxes and per-box row lists with one process-wide SQLite connection, storing
 * every value as JSON text in two tables keyed by box name. open() creates the file with
 * owner-only permissions, turns on WAL with full sync and runs upgradeSchema, which brings older
 * layouts to version 4 and hands legacy catalogue tables to CatalogueStore. RecordBox holds only a
 * box name: each of its methods prepares a statement on recordDb(), which opens the default store
 * on first use if initHive() has not run. putThroughOwnConnection writes one entry through a
 * separate connection for worker threads. Values that do not parse are reported as Unreadable and
 * left as stored.
 */
#include "utils/local_storage/record_store.h"
#include "core/log.h"
#include "core/json.h"

#include "utils/app_paths.h"
#include "utils/local_storage/catalogue_store.h"
#include "utils/local_storage/sql_statement.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace {

// The shared connection and its path: null and empty until open() succeeds, and again after
// close().
sqlite3 *g_db = nullptr;
QString g_path;
// Counts successful opens, so a caller can tell the connection was replaced since it last looked.
quint64 g_openings = 0;

// box_entries holds one value per (box, key), and box_rows holds ordered rows per box, whose id
// gives insertion order. The index serves the per-box scans by id. Every statement uses IF NOT
// EXISTS, so the schema runs on each open without effect on a current file.
const char *kSchema = R"sql(
CREATE TABLE IF NOT EXISTS box_entries(
  box TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY(box, key));
CREATE TABLE IF NOT EXISTS box_rows(
  id INTEGER PRIMARY KEY AUTOINCREMENT, box TEXT NOT NULL, value TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS box_rows_by_box ON box_rows(box, id);
CREATE TABLE IF NOT EXISTS catalogue_state(key TEXT PRIMARY KEY, value INTEGER NOT NULL);
)sql";

constexpr int kSchemaVersion = 4;

// The catalogue tables of the main file in stores of layout 2 (before the code forms).
constexpr char kLegacyCodes[] = R"sql(
CREATE TABLE IF NOT EXISTS catalogue_codes(generation INTEGER NOT NULL, code TEXT NOT NULL, position INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS catalogue_codes_code ON catalogue_codes(generation, code, position);
)sql";

// Files of an earlier layout. Before version 2 the catalogue tables are dropped (the next synchronisation fills
// them); a version 2 catalogue gains its code forms in place; up to version 3 the catalogue lived in the main
// file, and its committed generation moves into a file of its own. The boxes keep their rows. Each step is one
// transaction: a failed upgrade leaves the file as it was, and the next start tries again.
bool upgradeSchema(sqlite3 *handle, const QString &path) {
  qint64 v = 0;
  bool hasItems = false;
  {
    // An unversioned file reads as 0. hasItems tells whether the main file still holds catalogue
    // tables, the only case that needs the migration steps. The probe statements sit in their own
    // scope so they are released before the transaction starts.
    sql::Statement version(handle, "PRAGMA user_version");
    v = version.step() ? version.int64(0) : 0;
    sql::Statement items(handle, "SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = 'catalogue_items'");
    hasItems = items.step();
  }
  {
    sql::Transaction tx(handle);
    if (!tx.ok() || !sql::exec(handle, kSchema)) return false;
    // Worked case: a version 1 file with catalogue_items drops those tables here and empties
    // catalogue_state. hasItems becomes false, so the file is stamped 4 and the move below is
    // skipped.
    if (hasItems && v < 2) {
      qCWarning(lcStore) << "Record store: dropping the catalogue tables of an earlier layout";
      if (!CatalogueStore::dropLegacyTables(handle) || !sql::exec(handle, "DELETE FROM catalogue_state")) return false;
      hasItems = false;
    }
    // A version 2 file gains its code forms in place and is stamped 3 in the same transaction.
    // hasItems stays true, so the catalogue is still moved to its own file after the commit.
    if (hasItems && v == 2) {
      qCInfo(lcStore) << "Record store: adding the code forms of the stored catalogue";
      if (!sql::exec(handle, kLegacyCodes) || !CatalogueStore::migrateCodeForms(handle) ||
          !sql::exec(handle, "PRAGMA user_version = 3"))
        return false;
    }
    // Files without a catalogue in the main file, including new ones at version 0, go straight to
    // version 4.
    if (!hasItems && v != kSchemaVersion &&
        !sql::exec(handle, QByteArray("PRAGMA user_version = " + QByteArray::number(kSchemaVersion)).constData()))
      return false;
    if (!tx.commit()) return false;
  }
  // The move runs after the first commit, because it writes another file. The legacy tables are
  // dropped and version 4 stamped only after it succeeds, so a failure leaves version 2 or 3 with
  // the tables in place, and the next open repeats the move.
  if (!hasItems) return true;
  qCInfo(lcStore) << "Record store: moving the stored catalogue into its own file";
  if (!CatalogueStore::moveLegacyCatalogue(handle, path)) return false;
  {
    sql::Transaction tx(handle);
    if (!tx.ok() || !CatalogueStore::dropLegacyTables(handle) ||
        !sql::exec(handle, QByteArray("PRAGMA user_version = " + QByteArray::number(kSchemaVersion)).constData()) ||
        !tx.commit())
      return false;
  }
  // The space the old tables held goes back to the disk (the boxes that remain are small).
  if (!sql::exec(handle, "VACUUM") || !sql::exec(handle, "PRAGMA wal_checkpoint(TRUNCATE)"))
    qCWarning(lcStore) << "Record store: the file could not be compacted";
  return true;
}

// Owner-only permission is applied to the database and to whichever of its WAL, shared-memory and
// rollback-journal files exist at this moment.
void restrictSidecars(const QString &path) {
  for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
    const QString p = path + QLatin1String(suffix);
    if (QFileInfo::exists(p)) restrictToOwner(p);
  }
}

// A parse failure gives Unreadable with a null value. RecordBox::get turns that into null, and
// update refuses to write over it.
RecordRead decode(const QString &box, const QString &key, const std::string &text) {
  RecordRead r;
  auto parsed = json::parse(text);
  if (!parsed) {
    qCWarning(lcStore).noquote() << "Record store: the value of" << box << "/" << key
                         << "cannot be read; it is left as it is";
    r.status = RecordRead::Status::Unreadable;
    return r;
  }
  r.status = RecordRead::Status::Ok;
  r.value = std::move(*parsed);
  return r;
}

// An initHive failure is logged, not rethrown, so the caller may receive null.
sqlite3 *recordDb() {
  if (!g_db) {
    // A store used before the entry sequence opened it: open the default one rather than lose the write.
    qCWarning(lcStore) << "Record store: used before it was opened; opening it now";
    try {
      initHive();
    } catch (const std::exception &e) {
      qCWarning(lcStore).noquote() << "Record store: cannot open:" << e.what();
    }
  }
  return g_db;
}

// Compact one-line output; invalid UTF-8 in strings is replaced instead of throwing, so encoding
// never makes a write fail.
std::string encode(const Json &value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

// Creates the data folder and a marker file once, then opens the default store. A store already
// open at another path is replaced.
void initHive() {
  const QString dir = appDataDir();
  if (!ensurePrivateDir(dir)) throw std::runtime_error("cannot create the data folder " + dir.toStdString());
  const QString marker = QDir(dir).filePath(QStringLiteral("VeltoraPOS.txt"));
  if (!QFileInfo::exists(marker)) {
    QFile f(marker);
    if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write " + marker.toStdString());
    f.write("This is an Product data file.");
    f.close();
    restrictToOwner(marker);
  }
  const QString path = RecordStore::defaultPath();
  // The exact path already open keeps its connection, so repeated calls are cheap.
  if (RecordStore::isOpen() && RecordStore::path() == path) return;
  RecordStore::open(path);
}

// --- RecordStore ---------------------------------------------------------------------------------------

QString RecordStore::defaultPath() { return QDir(appDataDir()).filePath(QStringLiteral("pos_store.sqlite")); }

// close() runs first, so a failure below leaves no store open even if one was open before.
void RecordStore::open(const QString &path) {
  close();
  const QFileInfo info(path);
  if (!ensurePrivateDir(info.absolutePath()))
    throw std::runtime_error("cannot create the folder of " + path.toStdString());
  if (!info.exists()) {
    // Created empty first so that SQLite's WAL and shared-memory files inherit its owner-only mode.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot create " + path.toStdString());
    f.close();
  }
  restrictToOwner(path);
  sqlite3 *handle = nullptr;
  sql::configureLibrary();
  // FULLMUTEX serialises use of the one shared handle across threads; URI lets the path be given
  // as a SQLite URI.
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &handle,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_URI,
                                 nullptr);
  if (rc != SQLITE_OK) {
    const QString err = sql::lastError(handle);
    sqlite3_close(handle);
    throw std::runtime_error("cannot open the record store: " + err.toStdString());
  }
  // Waits up to 10 s when another connection, such as a worker's own, holds the lock.
  sqlite3_busy_timeout(handle, 10000);
  if (!sql::exec(handle, "PRAGMA journal_mode=WAL") || !sql::exec(handle, "PRAGMA synchronous=FULL") ||
      !sql::exec(handle, "PRAGMA cache_size=-16000") || !upgradeSchema(handle, QFileInfo(path).absoluteFilePath())) {
    const QString err = sql::lastError(handle);
    sqlite3_close(handle);
    throw std::runtime_error("cannot set up the record store: " + err.toStdString());
  }
  // The globals are set only here, after every step has succeeded.
  g_db = handle;
  g_path = path;
  ++g_openings;
  restrictSidecars(path);
}

bool RecordStore::isOpen() { return g_db != nullptr; }

void RecordStore::close() {
  if (!g_db) return;
  sqlite3_close_v2(g_db);
  g_db = nullptr;
  g_path.clear();
}

QString RecordStore::path() { return g_path; }

quint64 RecordStore::openings() { return g_openings; }

sqlite3 *RecordStore::handle() { return recordDb(); }

RecordBox RecordStore::box(const QString &name) { return RecordBox(name); }
qint64 RecordStore::appendRow(const QString &box, const Json &value) { return RecordBox(box).appendRow(value); }
QList<RecordRow> RecordStore::rows(const QString &box) { return RecordBox(box).rows(); }
bool RecordStore::removeRow(const QString &box, qint64 id) { return RecordBox(box).removeRow(id); }

bool RecordStore::putThroughOwnConnection(const QString &storePath, const QString &box, const QString &key,
                                          const Json &value) {
  sqlite3 *h = nullptr;
  sql::configureLibrary();
  // Opened without CREATE, so a missing file makes the write fail instead of creating a file
  // without tables. The upsert matches RecordBox::put, so the main connection reads the value once
  // this statement completes.
  const bool opened = sqlite3_open_v2(storePath.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                                      nullptr) == SQLITE_OK;
  bool ok = false;
  if (opened) {
    sqlite3_busy_timeout(h, 10000);
    if (sql::exec(h, "PRAGMA synchronous=FULL")) {
      sql::Statement st(h, "INSERT INTO box_entries(box, key, value) VALUES(?1, ?2, ?3) "
                           "ON CONFLICT(box, key) DO UPDATE SET value = excluded.value");
      st.bind(1, box).bind(2, key).bind(3, encode(value));
      ok = st.exec();
    }
  }
  if (!ok) qCWarning(lcStore).noquote() << "Record store: writing" << box << "/" << key << "failed:" << sql::lastError(h);
  // sqlite3_open_v2 can hand back a handle even when it fails, so closing runs on every path.
  sqlite3_close_v2(h);
  return ok;
}

QString RecordStore::integrityCheck() {
  sql::Statement st(recordDb(), "PRAGMA integrity_check");
  QStringList lines;
  while (st.step()) lines << st.text(0);
  if (st.failed()) return QStringLiteral("error: ") + sql::lastError(g_db);
  return lines.join(QLatin1Char('\n'));
}

// --- RecordBox ------------------------------------------------------------------------------------------

RecordRead RecordBox::read(const QString &key) const {
  // A missing row and a failed query are told apart through st.failed(): the first returns a
  // default RecordRead, the second Unreadable.
  sql::Statement st(recordDb(), "SELECT value FROM box_entries WHERE box = ?1 AND key = ?2");
  st.bind(1, m_name).bind(2, key);
  if (!st.step()) {
    if (st.failed()) {
      qCWarning(lcStore).noquote() << "Record store: reading" << m_name << "/" << key << "failed";
      return RecordRead{RecordRead::Status::Unreadable, Json()};
    }
    return RecordRead{};
  }
  return decode(m_name, key, st.stdText(0));
}

Json RecordBox::get(const QString &key) const {
  RecordRead r = read(key);
  return r.ok() ? std::move(r.value) : Json();
}

// Tests presence only, so a stored value that does not parse still counts.
bool RecordBox::contains(const QString &key) const {
  sql::Statement st(recordDb(), "SELECT 1 FROM box_entries WHERE box = ?1 AND key = ?2");
  st.bind(1, m_name).bind(2, key);
  return st.step();
}

QStringList RecordBox::keys() const {
  sql::Statement st(recordDb(), "SELECT key FROM box_entries WHERE box = ?1 ORDER BY key");
  st.bind(1, m_name);
  QStringList out;
  while (st.step()) out << st.text(0);
  return out;
}

// Upsert: an existing key's value is replaced in place, keeping one row per (box, key).
bool RecordBox::put(const QString &key, const Json &value) {
  sql::Statement st(recordDb(), "INSERT INTO box_entries(box, key, value) VALUES(?1, ?2, ?3) "
                          "ON CONFLICT(box, key) DO UPDATE SET value = excluded.value");
  st.bind(1, m_name).bind(2, key).bind(3, encode(value));
  if (!st.exec()) {
    qCWarning(lcStore).noquote() << "Record store: writing" << m_name << "/" << key << "failed";
    return false;
  }
  return true;
}

bool RecordBox::remove(const QString &key) {
  sql::Statement st(recordDb(), "DELETE FROM box_entries WHERE box = ?1 AND key = ?2");
  st.bind(1, m_name).bind(2, key);
  return st.exec();
}

// Both tables are emptied in one transaction, so the box's entries and rows go together or not at
// all.
bool RecordBox::clear() {
  sql::Transaction tx(recordDb());
  if (!tx.ok()) return false;
  sql::Statement a(recordDb(), "DELETE FROM box_entries WHERE box = ?1");
  a.bind(1, m_name);
  sql::Statement b(recordDb(), "DELETE FROM box_rows WHERE box = ?1");
  b.bind(1, m_name);
  if (!a.exec() || !b.exec()) return false;
  return tx.commit();
}

// The read, the callback and the write share one transaction. An unreadable value is never handed
// to fn. fn returning nullopt means no change and reports success, and an exception from fn is
// logged and reports failure.
bool RecordBox::update(const QString &key, const std::function<std::optional<Json>(const Json &)> &fn) {
  sql::Transaction tx(recordDb());
  if (!tx.ok()) return false;
  RecordRead current = read(key);
  if (current.status == RecordRead::Status::Unreadable) return false;
  std::optional<Json> next;
  try {
    next = fn(current.value);
  } catch (const std::exception &e) {
    qCWarning(lcStore).noquote() << "Record store: updating" << m_name << "/" << key << "failed:" << e.what();
    return false;
  }
  if (!next) return true;
  if (!put(key, *next)) return false;
  return tx.commit();
}

// Returns the new row id, which grows with every append under AUTOINCREMENT, so rows() lists
// entries in append order; -1 on failure.
qint64 RecordBox::appendRow(const Json &value) {
  sql::Statement st(recordDb(), "INSERT INTO box_rows(box, value) VALUES(?1, ?2)");
  st.bind(1, m_name).bind(2, encode(value));
  if (!st.exec()) {
    qCWarning(lcStore).noquote() << "Record store: adding a row to" << m_name << "failed";
    return -1;
  }
  return sqlite3_last_insert_rowid(g_db);
}

// Rows whose text does not parse are logged by decode and skipped, so the list can be shorter than
// rowCount().
QList<RecordRow> RecordBox::rows() const {
  sql::Statement st(recordDb(), "SELECT id, value FROM box_rows WHERE box = ?1 ORDER BY id");
  st.bind(1, m_name);
  QList<RecordRow> out;
  while (st.step()) {
    const qint64 id = st.int64(0);
    RecordRead r = decode(m_name, QStringLiteral("row %1").arg(id), st.stdText(1));
    if (r.ok()) out.append(RecordRow{id, std::move(r.value)});
  }
  return out;
}

std::optional<Json> RecordBox::row(qint64 id) const {
  sql::Statement st(recordDb(), "SELECT value FROM box_rows WHERE box = ?1 AND id = ?2");
  st.bind(1, m_name).bind(2, id);
  if (!st.step()) return std::nullopt;
  RecordRead r = decode(m_name, QStringLiteral("row %1").arg(id), st.stdText(0));
  if (!r.ok()) return std::nullopt;
  return std::move(r.value);
}

// Succeeds only when exactly one row changed, so an id belonging to another box or to a removed
// row gives false.
bool RecordBox::replaceRow(qint64 id, const Json &value) {
  sql::Statement st(recordDb(), "UPDATE box_rows SET value = ?3 WHERE box = ?1 AND id = ?2");
  st.bind(1, m_name).bind(2, id).bind(3, encode(value));
  return st.exec() && sqlite3_changes(g_db) == 1;
}

// As with replaceRow, an id of another box or an already removed row gives false.
bool RecordBox::removeRow(qint64 id) {
  sql::Statement st(recordDb(), "DELETE FROM box_rows WHERE box = ?1 AND id = ?2");
  st.bind(1, m_name).bind(2, id);
  return st.exec() && sqlite3_changes(g_db) == 1;
}

// Counts every stored row, including those rows() skips as unreadable; 0 when the query fails.
int RecordBox::rowCount() const {
  sql::Statement st(recordDb(), "SELECT COUNT(*) FROM box_rows WHERE box = ?1");
  st.bind(1, m_name);
  return st.step() ? int(st.int64(0)) : 0;
}
