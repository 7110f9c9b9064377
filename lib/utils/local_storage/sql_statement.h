#pragma once
// Small RAII helpers over the SQLite C interface, for the stores of this folder.
#include <QByteArray>
#include <QString>
#include <sqlite3.h>
#include <optional>
#include <string>

namespace sql {

// One prepared statement; parameters are always bound, never spliced into the text.
class Statement {
public:
  Statement(sqlite3 *db, const char *text);
  ~Statement();
  Statement(const Statement &) = delete;
  Statement &operator=(const Statement &) = delete;

  bool ok() const { return m_stmt != nullptr; }
  Statement &bind(int index, const QString &value);
  Statement &bind(int index, const std::string &value);
  Statement &bind(int index, const QByteArray &value);
  Statement &bind(int index, qint64 value);
  Statement &bind(int index, int value) { return bind(index, qint64(value)); }
  Statement &bind(int index, double value);
  Statement &bindNull(int index);
  Statement &bind(int index, const std::optional<QString> &value);
  Statement &bind(int index, const std::optional<double> &value);

  // SQLITE_ROW: true; SQLITE_DONE: false; an error: false with failed() set.
  bool step();
  // Runs to completion; false on an error.
  bool exec();
  void reset();
  bool failed() const { return m_failed; }

  qint64 int64(int col) const;
  double real(int col) const;
  bool isNull(int col) const;
  QString text(int col) const;
  std::string stdText(int col) const;

private:
  sqlite3 *m_db;
  sqlite3_stmt *m_stmt = nullptr;
  bool m_failed = false;
};

// Runs statements without parameters; false on an error (logged).
bool exec(sqlite3 *db, const char *text);

// A transaction that rolls back unless committed.
class Transaction {
public:
  explicit Transaction(sqlite3 *db, bool immediate = true);
  ~Transaction();
  bool ok() const { return m_open; }
  bool commit();

private:
  sqlite3 *m_db;
  bool m_open = false;
};

QString lastError(sqlite3 *db);

// Sets the library up for this process once, before its first connection opens (every opening calls it). SQLite
// counts its memory under one process-wide lock by default: a catalogue page written on a background thread (at
// a low priority) that is held off a core while it holds that lock stopped the UI thread's next statement for
// tens of milliseconds. The counts are not used, so they are turned off.
void configureLibrary();

} // namespace sql
