/*
 * Wraps the SQLite C calls the stores use. Statement prepares one statement, binds its parameters,
 * steps through its rows, reads its columns and finalizes itself on destruction. exec runs text
 * that has no parameters, and Transaction opens on construction and rolls back on destruction
 * unless commit succeeded. Failures are logged and recorded rather than thrown, and errors that
 * found the disk full are passed on to disk_space::noteFull.
 */
#include "utils/local_storage/sql_statement.h"
#include "core/log.h"

#include "utils/local_storage/disk_space.h"

#include <QDebug>
#include <cerrno>
#include <mutex>

namespace sql {

void configureLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    // sqlite3_config only works before the library is initialized, so once a connection has opened
    // it returns an error, which is only logged; call_once makes every later caller skip the
    // attempt.
    if (sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) != SQLITE_OK)
      qCWarning(lcStore) << "SQLite was set up before the store: its memory counts stay on";
  });
}

QString lastError(sqlite3 *db) { return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("no database"); }

// A failed call that found the disk full is noted, so the message of what failed can name the cause.
void noteFailure(sqlite3 *db, int rc) {
  // The mask keeps the primary result code, so extended codes derived from SQLITE_FULL count too;
  // the system errno covers a write the OS refused for lack of space.
  if ((rc & 0xff) == SQLITE_FULL || (db && sqlite3_system_errno(db) == ENOSPC)) disk_space::noteFull();
}

Statement::Statement(sqlite3 *db, const char *text) : m_db(db) {
  if (!db) {
    m_failed = true;
    return;
  }
  // A length of -1 reads the text up to its terminating NUL. On failure the handle is forced to
  // null, so ok() is false, binds and resets do nothing, and the destructor finalizes nothing.
  if (sqlite3_prepare_v2(db, text, -1, &m_stmt, nullptr) != SQLITE_OK) {
    qCWarning(lcStore).noquote() << "Record store: cannot prepare a statement:" << lastError(db);
    m_stmt = nullptr;
    m_failed = true;
  }
}

Statement::~Statement() {
  if (m_stmt) sqlite3_finalize(m_stmt);
}

// The UTF-8 copy is a temporary; SQLITE_TRANSIENT in the overload below makes SQLite copy the
// bytes, so the copy may die after the call.
Statement &Statement::bind(int index, const QString &value) { return bind(index, value.toUtf8()); }

Statement &Statement::bind(int index, const std::string &value) {
  if (m_stmt) sqlite3_bind_text(m_stmt, index, value.data(), int(value.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement &Statement::bind(int index, const QByteArray &value) {
  if (m_stmt) sqlite3_bind_text(m_stmt, index, value.constData(), int(value.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement &Statement::bind(int index, qint64 value) {
  if (m_stmt) sqlite3_bind_int64(m_stmt, index, value);
  return *this;
}

Statement &Statement::bind(int index, double value) {
  if (m_stmt) sqlite3_bind_double(m_stmt, index, value);
  return *this;
}

Statement &Statement::bindNull(int index) {
  if (m_stmt) sqlite3_bind_null(m_stmt, index);
  return *this;
}

Statement &Statement::bind(int index, const std::optional<QString> &value) {
  return value ? bind(index, *value) : bindNull(index);
}

Statement &Statement::bind(int index, const std::optional<double> &value) {
  return value ? bind(index, *value) : bindNull(index);
}

bool Statement::step() {
  if (!m_stmt) return false;
  const int rc = sqlite3_step(m_stmt);
  if (rc == SQLITE_ROW) return true;
  // Anything but a row or completion marks the statement failed, and reset does not clear
  // m_failed, so it stays set.
  if (rc != SQLITE_DONE) {
    m_failed = true;
    noteFailure(m_db, rc);
    qCWarning(lcStore).noquote() << "Record store: statement failed:" << lastError(m_db);
  }
  return false;
}

bool Statement::exec() {
  while (step()) {
  }
  // Rows are discarded; the result reflects every failure so far, including a failed prepare.
  return !m_failed;
}

void Statement::reset() {
  if (!m_stmt) return;
  sqlite3_reset(m_stmt);
  // Bindings go back to NULL, so each run after a reset must bind its parameters again.
  sqlite3_clear_bindings(m_stmt);
}

qint64 Statement::int64(int col) const { return sqlite3_column_int64(m_stmt, col); }
double Statement::real(int col) const { return sqlite3_column_double(m_stmt, col); }
bool Statement::isNull(int col) const { return sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }

QString Statement::text(int col) const {
  const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col));
  if (!p) return QString();
  // The length is read after the text pointer, so it counts the bytes of the UTF-8 form just
  // produced; an SQL NULL gives a null pointer and an empty string.
  return QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, col));
}

std::string Statement::stdText(int col) const {
  const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col));
  if (!p) return std::string();
  return std::string(p, size_t(sqlite3_column_bytes(m_stmt, col)));
}

bool exec(sqlite3 *db, const char *text) {
  if (!db) return false;
  char *err = nullptr;
  // sqlite3_exec can run several statements separated by semicolons; its message, when given, is
  // allocated by SQLite and freed below.
  if (const int rc = sqlite3_exec(db, text, nullptr, nullptr, &err); rc != SQLITE_OK) {
    noteFailure(db, rc);
    qCWarning(lcStore).noquote() << "Record store: statement failed:" << (err ? QString::fromUtf8(err) : lastError(db));
    sqlite3_free(err);
    return false;
  }
  return true;
}

Transaction::Transaction(sqlite3 *db, bool immediate) : m_db(db) {
  m_open = exec(db, immediate ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
  if (m_open) exec(m_db, "ROLLBACK");
}

bool Transaction::commit() {
  if (!m_open) return false;
  // Cleared before COMMIT so the destructor never rolls back a second time; a failed COMMIT is
  // rolled back here instead.
  m_open = false;
  if (!exec(m_db, "COMMIT")) {
    exec(m_db, "ROLLBACK");
    return false;
  }
  return true;
}

} // namespace sql
