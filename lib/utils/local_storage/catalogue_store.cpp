#include "utils/local_storage/catalogue_store.h"
#include "core/json_keeping.h"
#include "core/log.h"
#include "core/json.h"

#include "app/model/items_model/main_item_records.h"
#include "app/model/items_model/catalogue_codes.h"
#include "utils/local_storage/record_store.h"
#include "utils/local_storage/sql_statement.h"

#include "utils/app_paths.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unistd.h>

namespace {

sqlite3 *db() { return RecordStore::handle(); }

// Index columns of one item, taken from its JSON keys.
struct ItemColumns {
  std::optional<QString> id, itemCode, upc, supplierSku, nameLower, itemNameLower, codeLower, upcLower, groupLower;
  std::optional<double> price, stock;
  QStringList additionalUpcs; // whole entries
};

// The keys under which a code that is not written alike still finds the item (see app/model/items_model/catalogue_codes.h).
QStringList codeKeysOf(const std::optional<QString> &itemCode, const std::optional<QString> &upc,
                       const QStringList &additional) {
  QStringList keys;
  auto add = [&keys](const QStringList &more) {
    for (const QString &k : more)
      if (!keys.contains(k)) keys << k;
  };
  if (itemCode && !itemCode->isEmpty()) add(catalogue_codes::storedItemCodeKeys(*itemCode));
  if (upc && !upc->isEmpty()) add(catalogue_codes::storedBarcodeKeys(*upc));
  for (const QString &a : additional) add(catalogue_codes::storedBarcodeKeys(a));
  return keys;
}

std::optional<QString> textOf(const Json &item, const char *key) {
  const Json &v = json::at(item, key);
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  if (v.is_number()) return json::text(v);
  return std::nullopt;
}

std::optional<QString> lowered(const std::optional<QString> &s) {
  if (!s) return std::nullopt;
  return s->toLower();
}

std::optional<double> numberOf(const Json &item, const char *key) {
  const Json &v = json::at(item, key);
  if (v.is_number()) {
    const double d = v.get<double>();
    if (std::isfinite(d)) return d;
    return std::nullopt;
  }
  if (v.is_string()) {
    bool ok = false;
    const double d = QString::fromStdString(v.get<std::string>()).trimmed().toDouble(&ok);
    if (ok && std::isfinite(d)) return d;
  }
  return std::nullopt;
}

ItemColumns columnsOf(const Json &item) {
  ItemColumns c;
  c.id = textOf(item, "id");
  c.itemCode = textOf(item, "item_code");
  c.upc = textOf(item, "upc");
  c.supplierSku = textOf(item, "supplier_sku");
  c.nameLower = lowered(textOf(item, "name"));
  c.itemNameLower = lowered(textOf(item, "item_name"));
  c.codeLower = lowered(c.itemCode);
  c.upcLower = lowered(c.upc);
  c.groupLower = lowered(textOf(item, "item_group"));
  c.price = numberOf(item, "price_list_rate");
  if (!c.price) c.price = numberOf(item, "selling_price");
  c.stock = numberOf(item, "actual_qty");
  // Whole entries only: a list's elements and a text, split on commas and blanks (a code never matches a piece
  // of another code).
  const Json &extra = json::at(item, "additional_upc_list");
  auto addEntries = [&c](const QString &text) {
    for (const QString &e : catalogue_codes::splitCodeList(text))
      if (!c.additionalUpcs.contains(e)) c.additionalUpcs << e;
  };
  if (extra.is_array()) {
    for (const Json &e : extra) {
      if (e.is_string()) addEntries(QString::fromStdString(e.get<std::string>()));
      else if (e.is_number()) addEntries(json::text(e));
    }
  } else if (extra.is_string()) {
    addEntries(QString::fromStdString(extra.get<std::string>()));
  }
  return c;
}


// --- state (the record store's main file) -----------------------------------------------------------------
// "committed": the generation readers see; "building": the one a synchronisation writes; "next": the number the
// next generation takes. Each generation lives in a file of its own beside the store (generationPath()); the
// store's connection reads the committed one attached as "catalogue", so a switch is a change of that number and
// a removal is the deletion of a file: neither touches the rows.

std::optional<qint64> stateValue(sqlite3 *h, const char *key) {
  sql::Statement st(h, "SELECT value FROM catalogue_state WHERE key = ?1");
  st.bind(1, QString::fromLatin1(key));
  if (!st.step()) return std::nullopt;
  return st.int64(0);
}
std::optional<qint64> stateValue(const char *key) { return stateValue(db(), key); }

bool setState(sqlite3 *h, const char *key, qint64 value) {
  sql::Statement st(h, "INSERT INTO catalogue_state(key, value) VALUES(?1, ?2) "
                       "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  st.bind(1, QString::fromLatin1(key)).bind(2, value);
  return st.exec();
}

bool removeState(sqlite3 *h, const char *key) {
  sql::Statement st(h, "DELETE FROM catalogue_state WHERE key = ?1");
  st.bind(1, QString::fromLatin1(key));
  return st.exec();
}
bool removeState(const char *key) { return removeState(db(), key); }

qint64 takeNextGeneration(sqlite3 *h) {
  const qint64 next = stateValue(h, "next").value_or(1);
  setState(h, "next", next + 1);
  return next;
}

// --- tables of a generation ------------------------------------------------------------------------------

// Every generation file holds one generation (the column is kept so the rows read the same in every layout).
constexpr char kGenerationSchema[] = R"sql(
CREATE TABLE IF NOT EXISTS catalogue_items(
  generation INTEGER NOT NULL, position INTEGER NOT NULL,
  item_id TEXT, item_code TEXT, upc TEXT, supplier_sku TEXT,
  name_lower TEXT, item_name_lower TEXT, code_lower TEXT, upc_lower TEXT, group_lower TEXT,
  price REAL, stock REAL, additional_upc_text TEXT);
CREATE UNIQUE INDEX IF NOT EXISTS catalogue_items_position ON catalogue_items(generation, position);
CREATE INDEX IF NOT EXISTS catalogue_items_id ON catalogue_items(generation, item_id);
CREATE INDEX IF NOT EXISTS catalogue_items_code ON catalogue_items(generation, item_code, position);
CREATE INDEX IF NOT EXISTS catalogue_items_upc ON catalogue_items(generation, upc, position);
CREATE INDEX IF NOT EXISTS catalogue_items_sku ON catalogue_items(generation, supplier_sku, position);
CREATE INDEX IF NOT EXISTS catalogue_items_price_order ON catalogue_items(generation, COALESCE(price, 0), position);
CREATE INDEX IF NOT EXISTS catalogue_items_page ON catalogue_items(generation, position, item_id, group_lower, stock, price);
CREATE TABLE IF NOT EXISTS catalogue_json(generation INTEGER NOT NULL, position INTEGER NOT NULL, json TEXT NOT NULL);
CREATE UNIQUE INDEX IF NOT EXISTS catalogue_json_position ON catalogue_json(generation, position);
CREATE TABLE IF NOT EXISTS catalogue_upcs(generation INTEGER NOT NULL, upc TEXT NOT NULL, position INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS catalogue_upcs_upc ON catalogue_upcs(generation, upc, position);
CREATE INDEX IF NOT EXISTS catalogue_upcs_position ON catalogue_upcs(generation, position);
CREATE TABLE IF NOT EXISTS catalogue_codes(generation INTEGER NOT NULL, code TEXT NOT NULL, position INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS catalogue_codes_code ON catalogue_codes(generation, code, position);
CREATE INDEX IF NOT EXISTS catalogue_codes_position ON catalogue_codes(generation, position);
CREATE TABLE IF NOT EXISTS catalogue_meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL);
)sql";

// Each generation has its own full-text table of the lowered search columns (trigram tokens, so any substring
// of three or more characters is found through the index). Its rowid is the item's position; only items with
// an id are in it. A generation without one (its table was lost) is searched by a scan.
constexpr char kSearchPrefix[] = "catalogue_search_";

QByteArray searchTable(qint64 generation) { return QByteArray(kSearchPrefix) + QByteArray::number(generation); }

// `schema`: "main" on a generation's own connection, "catalogue" on the store's.
bool tableExists(sqlite3 *h, const char *schema, const QByteArray &name) {
  sql::Statement st(h, QByteArray("SELECT 1 FROM " + QByteArray(schema) +
                                  ".sqlite_master WHERE type = 'table' AND name = ?1").constData());
  st.bind(1, name);
  return st.step();
}

bool searchTableExists(qint64 generation) { return tableExists(db(), "catalogue", searchTable(generation)); }

bool createSearchTable(sqlite3 *h, qint64 generation) {
  const QByteArray text = "CREATE VIRTUAL TABLE IF NOT EXISTS " + searchTable(generation) +
                          " USING fts5(name, item_name, code, upc, tokenize = 'trigram case_sensitive 1', "
                          "columnsize = 0)";
  // Each page's commit adds a small index segment; merging them 16 at a time instead of the default 4 keeps the
  // merge work of a whole catalogue close to linear (with 4, a 100k catalogue cost well over twice a 50k one).
  // The setting is stored in the table itself.
  const QByteArray merge = "INSERT INTO " + searchTable(generation) + "(" + searchTable(generation) +
                           ", rank) VALUES('automerge', 16)";
  return sql::exec(h, text.constData()) && sql::exec(h, merge.constData());
}

qint64 nextPosition(sqlite3 *h, qint64 generation) {
  sql::Statement st(h, "SELECT COALESCE(MAX(position) + 1, 0) FROM catalogue_items WHERE generation = ?1");
  st.bind(1, generation);
  return st.step() ? st.int64(0) : 0;
}

// Writes items into one generation, inside the caller's transaction on `h` (a generation's own connection, or
// the store's with the generation attached). The statements are prepared once per page, not once per item
// (preparing dominated the cost of writing a whole catalogue).
class RowWriter {
public:
  RowWriter(sqlite3 *h, qint64 generation, bool searchTable)
      : m_h(h), m_generation(generation),
        // Ids are unique within a generation; the index is named so the planner never walks the positions.
        m_find(h, "SELECT position FROM catalogue_items INDEXED BY catalogue_items_id "
                  "WHERE generation = ?1 AND item_id IS ?2 LIMIT 1"),
        m_row(h, "INSERT OR REPLACE INTO catalogue_items(generation, position, item_id, item_code, upc, "
                 "supplier_sku, name_lower, item_name_lower, code_lower, upc_lower, group_lower, price, "
                 "stock, additional_upc_text) VALUES(?1, ?2, ?14, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
                 "?12, ?13)"),
        m_body(h, "INSERT OR REPLACE INTO catalogue_json(generation, position, json) VALUES(?1, ?2, ?3)"),
        m_deleteUpcs(h, "DELETE FROM catalogue_upcs WHERE generation = ?1 AND position = ?2"),
        m_addUpc(h, "INSERT INTO catalogue_upcs(generation, upc, position) VALUES(?1, ?2, ?3)"),
        m_deleteKeys(h, "DELETE FROM catalogue_codes WHERE generation = ?1 AND position = ?2"),
        m_addKey(h, "INSERT INTO catalogue_codes(generation, code, position) VALUES(?1, ?2, ?3)") {
    if (searchTable) {
      const QByteArray table = ::searchTable(generation);
      m_searchDelete = std::make_unique<sql::Statement>(h, QByteArray("DELETE FROM " + table +
                                                                      " WHERE rowid = ?1").constData());
      m_searchInsert = std::make_unique<sql::Statement>(
          h, QByteArray("INSERT INTO " + table + "(rowid, name, item_name, code, upc) VALUES(?1, ?2, ?3, ?4, ?5)")
                 .constData());
    }
  }

  bool ok() const {
    return m_find.ok() && m_row.ok() && m_body.ok() && m_deleteUpcs.ok() && m_addUpc.ok() && m_deleteKeys.ok() &&
           m_addKey.ok() &&
           (!m_searchDelete || (m_searchDelete->ok() && m_searchInsert->ok()));
  }

  // Inserts or replaces (by id) one item; `next` is the position a new item takes.
  bool upsert(const Json &item, qint64 &next) {
    if (!item.is_object()) {
      qCWarning(lcStore) << "Catalogue: an item is not a JSON object";
      return false;
    }
    const ItemColumns c = columnsOf(item);
    const std::string text = item.dump(-1, ' ', false, Json::error_handler_t::replace);

    std::optional<qint64> position;
    m_find.reset();
    m_find.bind(1, m_generation).bind(2, c.id);
    if (m_find.step()) position = m_find.int64(0);
    if (m_find.failed()) return false;
    const bool replacing = position.has_value();
    if (!replacing) position = next++;

    m_row.reset();
    m_row.bind(1, m_generation).bind(2, *position).bind(3, c.itemCode).bind(4, c.upc).bind(5, c.supplierSku)
        .bind(6, c.nameLower).bind(7, c.itemNameLower).bind(8, c.codeLower).bind(9, c.upcLower)
        .bind(10, c.groupLower).bind(11, c.price).bind(12, c.stock).bindNull(13).bind(14, c.id);
    if (!m_row.exec()) return false;
    m_body.reset();
    m_body.bind(1, m_generation).bind(2, *position).bind(3, text);
    if (!m_body.exec()) return false;
    if (replacing) {
      m_deleteUpcs.reset();
      m_deleteUpcs.bind(1, m_generation).bind(2, *position);
      if (!m_deleteUpcs.exec()) return false;
      m_deleteKeys.reset();
      m_deleteKeys.bind(1, m_generation).bind(2, *position);
      if (!m_deleteKeys.exec()) return false;
    }
    for (const QString &u : c.additionalUpcs) {
      m_addUpc.reset();
      m_addUpc.bind(1, m_generation).bind(2, u).bind(3, *position);
      if (!m_addUpc.exec()) return false;
    }
    for (const QString &k : codeKeysOf(c.itemCode, c.upc, c.additionalUpcs)) {
      m_addKey.reset();
      m_addKey.bind(1, m_generation).bind(2, k).bind(3, *position);
      if (!m_addKey.exec()) return false;
    }
    // The search table holds the items readers see: those with an id (a replaced item keeps its id). Rows new
    // in this page are added in one statement by finishPage(); a row of an earlier page is replaced here.
    if (m_searchInsert && c.id && replacing && *position < m_pageStart) {
      m_searchDelete->reset();
      m_searchDelete->bind(1, *position);
      if (!m_searchDelete->exec()) return false;
      m_searchInsert->reset();
      m_searchInsert->bind(1, *position).bind(2, c.nameLower).bind(3, c.itemNameLower).bind(4, c.codeLower)
          .bind(5, c.upcLower);
      if (!m_searchInsert->exec()) return false;
    }
    return true;
  }

  // Rows from `next` on are new in this page.
  void beginPage(qint64 next) { m_pageStart = next; }
  // The page's new rows into the search table, in one statement rather than one per row.
  bool finishPage(qint64 next) {
    if (!m_searchInsert || next <= m_pageStart) return true;
    const QByteArray text = "INSERT INTO " + searchTable(m_generation) +
                            "(rowid, name, item_name, code, upc) SELECT position, name_lower, item_name_lower, "
                            "code_lower, upc_lower FROM catalogue_items INDEXED BY catalogue_items_position "
                            "WHERE generation = ?1 AND position >= ?2 AND position < ?3 AND item_id IS NOT NULL";
    sql::Statement st(m_h, text.constData());
    st.bind(1, m_generation).bind(2, m_pageStart).bind(3, next);
    return st.exec();
  }

  // Writes a page of items (a Json array) in one transaction.
  static bool writePage(sqlite3 *h, qint64 generation, bool searchTable, const Json &items) {
    if (!items.is_array()) {
      qCWarning(lcStore) << "Catalogue: a page of rows is not a list";
      return false;
    }
    sql::Transaction tx(h);
    if (!tx.ok()) return false;
    RowWriter writer(h, generation, searchTable);
    if (!writer.ok()) return false;
    qint64 next = nextPosition(h, generation);
    writer.beginPage(next);
    for (const Json &item : items) {
      if (!writer.upsert(item, next)) {
        qCWarning(lcStore) << "Catalogue: writing a page failed; the page is not kept";
        return false;
      }
    }
    if (!writer.finishPage(next)) {
      qCWarning(lcStore) << "Catalogue: writing a page's search rows failed; the page is not kept";
      return false;
    }
    return tx.commit();
  }

private:
  sqlite3 *m_h;
  qint64 m_generation;
  qint64 m_pageStart = 0;
  sql::Statement m_find, m_row, m_body, m_deleteUpcs, m_addUpc, m_deleteKeys, m_addKey;
  std::unique_ptr<sql::Statement> m_searchDelete, m_searchInsert;
};

// --- generation files ------------------------------------------------------------------------------------

const char *const kSidecars[] = {"", "-wal", "-shm", "-journal"};

// A file and its sidecars; what is absent is skipped. Safe on any thread.
void removeFiles(const QString &path) {
  for (const char *suffix : kSidecars) QFile::remove(path + QLatin1String(suffix));
}

// The generations that have a file beside `storePath`.
QList<qint64> generationsOnDisk(const QString &storePath) {
  const QFileInfo store(storePath);
  const QString prefix = store.fileName() + QStringLiteral(".catalogue-");
  QList<qint64> out;
  for (const QString &name : QDir(store.absolutePath()).entryList({prefix + QLatin1Char('*')}, QDir::Files)) {
    bool ok = false;
    const qint64 g = name.mid(prefix.size()).toLongLong(&ok);
    if (ok && g > 0 && name == prefix + QString::number(g)) out << g;
  }
  return out;
}

// Opens a generation's file for writing on a connection of its own. The file is nobody else's until it is
// committed, so it is written without a journal on disk and without flushing (a write cut short leaves a file
// nobody reads, removed by the next synchronisation); finish() flushes it before the switch.
sqlite3 *openGenerationFile(const QString &path, bool create) {
  if (create) {
    removeFiles(path);
    QFile f(path); // created empty first so that its sidecars inherit its owner-only mode
    if (!f.open(QIODevice::WriteOnly)) return nullptr;
    f.close();
    restrictToOwner(path);
  }
  sqlite3 *h = nullptr;
  sql::configureLibrary();
  if (sqlite3_open_v2(path.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
      SQLITE_OK) {
    qCWarning(lcStore).noquote() << "Catalogue: cannot open" << path << ":" << sql::lastError(h);
    sqlite3_close_v2(h);
    return nullptr;
  }
  sqlite3_busy_timeout(h, 10000);
  return h;
}

bool flushFile(const QString &path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

constexpr char kReadingCache[] = "PRAGMA catalogue.cache_size=-16000; PRAGMA catalogue.synchronous=FULL";

// Bumped whenever the catalogue readers see may have changed (another generation attached, items merged in).
quint64 g_readersCatalogue = 1;

// The committed generation, attached to the store's connection (attaching it when it changed). std::nullopt when
// no catalogue is stored, or its file cannot be opened (logged). Never inside a transaction: a schema cannot be
// attached or detached there.
std::optional<qint64> attachCommitted() {
  sqlite3 *h = db();
  if (!h) return std::nullopt;
  const auto committed = stateValue("committed");
  static sqlite3 *attachedOn = nullptr;
  static qint64 attached = -1;
  const bool isAttached = sqlite3_db_filename(h, "catalogue") != nullptr;
  if (committed && isAttached && attachedOn == h && attached == *committed) return committed;
  if (isAttached) sql::exec(h, "DETACH DATABASE catalogue");
  attachedOn = nullptr;
  attached = -1;
  if (!committed) return std::nullopt;
  // mode=rw: a file that is gone is an error, never a new empty file.
  const QString path = CatalogueStore::generationPath(RecordStore::path(), *committed);
  sql::Statement st(h, "ATTACH DATABASE ?1 AS catalogue");
  st.bind(1, QString(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw")));
  if (!st.exec()) {
    qCWarning(lcStore).noquote() << "Catalogue: generation" << *committed << "cannot be opened:" << sql::lastError(h);
    return std::nullopt;
  }
  sql::exec(h, kReadingCache);
  // Letting go of a generation (the detach after a switch) leaves its log files in place: deleting them on this
  // thread waited on the disk. They go with the generation's file, on a worker (removeGeneration()).
  int persist = 1;
  sqlite3_file_control(h, "catalogue", SQLITE_FCNTL_PERSIST_WAL, &persist);
  attachedOn = h;
  attached = *committed;
  ++g_readersCatalogue;
  return committed;
}

// The filter columns of the catalogue readers see (group, stock, price by position), kept in memory so that a
// page with the count of every match filters the search table's matches without looking each one up in the
// catalogue's tables. Read once per catalogue (one pass over a covering index); a switch, an attach or a merge
// of items makes it stale.
struct FilterColumns {
  quint64 catalogue = 0; // g_readersCatalogue it was read for; 0: not read
  std::vector<qint32> group; // per position: index into groups, -1 when the position holds no item readers see
  std::vector<double> price; // COALESCE(price, 0)
  std::vector<signed char> stock; // the sign of COALESCE(stock, 0)
  QStringList groups;        // distinct lowered groups

  bool holds(qint64 position) const { return position >= 0 && position < qint64(group.size()) && group[size_t(position)] >= 0; }
};

// The columns of the attached generation; nullptr when they cannot be read (logged).
const FilterColumns *filterColumns(qint64 generation) {
  static FilterColumns columns;
  if (columns.catalogue == g_readersCatalogue) return &columns;
  columns = FilterColumns();
  sql::Statement size(db(), "SELECT COALESCE(MAX(position) + 1, 0) FROM catalogue_items WHERE generation = ?1");
  size.bind(1, generation);
  const qint64 rows = size.step() ? size.int64(0) : 0;
  columns.group.assign(size_t(rows), -1);
  columns.price.assign(size_t(rows), 0.0);
  columns.stock.assign(size_t(rows), 0);
  QHash<QString, qint32> groupIndex;
  sql::Statement st(db(), "SELECT position, COALESCE(group_lower, ''), COALESCE(price, 0), "
                          "CASE WHEN COALESCE(stock, 0) > 0 THEN 1 WHEN COALESCE(stock, 0) = 0 THEN 0 ELSE -1 END "
                          "FROM catalogue_items INDEXED BY catalogue_items_page "
                          "WHERE generation = ?1 AND item_id IS NOT NULL");
  st.bind(1, generation);
  while (st.step()) {
    const qint64 p = st.int64(0);
    if (p < 0 || p >= rows) continue;
    const QString g = st.text(1);
    auto it = groupIndex.find(g);
    if (it == groupIndex.end()) {
      it = groupIndex.insert(g, qint32(columns.groups.size()));
      columns.groups << g;
    }
    columns.group[size_t(p)] = *it;
    columns.price[size_t(p)] = st.real(2);
    columns.stock[size_t(p)] = static_cast<signed char>(st.int64(3));
  }
  if (size.failed() || st.failed()) {
    qCWarning(lcStore) << "Catalogue: the filter columns cannot be read";
    columns = FilterColumns();
    return nullptr;
  }
  columns.catalogue = g_readersCatalogue;
  return &columns;
}

std::optional<Json> decodeRow(const std::string &text, qint64 position, const std::vector<std::string_view> &keys = {}) {
  auto parsed = keys.empty() ? json::parse(text) : json::parseKeeping(text.data(), text.data() + text.size(), keys);
  if (!parsed) {
    qCWarning(lcStore).noquote() << "Catalogue: the item at position" << position << "cannot be read; it is left as it is";
    return std::nullopt;
  }
  return std::move(*parsed);
}

std::optional<Json> itemAt(qint64 generation, qint64 position) {
  sql::Statement st(db(), "SELECT json FROM catalogue_json WHERE generation = ?1 AND position = ?2");
  st.bind(1, generation).bind(2, position);
  if (!st.step()) return std::nullopt;
  return decodeRow(st.stdText(0), position);
}

std::optional<qint64> firstPosition(const char *text, qint64 generation, const QString &value) {
  sql::Statement st(db(), text);
  st.bind(1, generation).bind(2, value);
  if (!st.step() || st.isNull(0)) return std::nullopt;
  return st.int64(0);
}

std::optional<qint64> earliest(std::optional<qint64> a, std::optional<qint64> b) {
  if (!a) return b;
  if (!b) return a;
  return qMin(*a, *b);
}

// Each look-up names its index: without statistics the planner may otherwise walk every position.
std::optional<qint64> firstItemCodePosition(qint64 generation, const QString &code) {
  return firstPosition("SELECT position FROM catalogue_items INDEXED BY catalogue_items_code WHERE generation = ?1 "
                       "AND item_code = ?2 AND item_id IS NOT NULL ORDER BY position LIMIT 1",
                       generation, code);
}

std::optional<qint64> firstSkuPosition(qint64 generation, const QString &sku) {
  return firstPosition("SELECT position FROM catalogue_items INDEXED BY catalogue_items_sku WHERE generation = ?1 "
                       "AND supplier_sku = ?2 AND item_id IS NOT NULL ORDER BY position LIMIT 1",
                       generation, sku);
}

std::optional<qint64> firstIdPosition(qint64 generation, const QString &id) {
  return firstPosition("SELECT position FROM catalogue_items INDEXED BY catalogue_items_id WHERE generation = ?1 "
                       "AND item_id = ?2 LIMIT 1",
                       generation, id);
}

// Position of the first item whose main UPC or one of whose additional codes is `upc`.
std::optional<qint64> firstUpcPosition(qint64 generation, const QString &upc) {
  auto p = firstPosition("SELECT position FROM catalogue_items INDEXED BY catalogue_items_upc WHERE generation = ?1 "
                         "AND upc = ?2 AND item_id IS NOT NULL ORDER BY position LIMIT 1",
                         generation, upc);
  p = earliest(p, firstPosition("SELECT u.position FROM catalogue_upcs u INDEXED BY catalogue_upcs_upc "
                                "JOIN catalogue_items i INDEXED BY catalogue_items_position "
                                "ON i.generation = u.generation AND i.position = u.position "
                                "WHERE u.generation = ?1 AND u.upc = ?2 AND i.item_id IS NOT NULL "
                                "ORDER BY u.position LIMIT 1",
                                generation, upc));
  return p;
}


std::shared_ptr<CatalogueGeneration> g_building;     // written through the synchronous calls below
std::weak_ptr<CatalogueGeneration> g_latest;         // the last one begun (abortGeneration() stops it too)
std::atomic<int> g_open{0};                          // begun and neither committed nor dropped

} // namespace

// --- one generation being written ---------------------------------------------------------------------

QString CatalogueStore::generationPath(const QString &storePath, qint64 generation) {
  return QFileInfo(storePath).absoluteFilePath() + QStringLiteral(".catalogue-") + QString::number(generation);
}

std::shared_ptr<CatalogueGeneration> CatalogueGeneration::begin(const QString &storePath) {
  if (storePath.isEmpty()) return nullptr;
  std::shared_ptr<CatalogueGeneration> g(new CatalogueGeneration);
  g->m_storePath = storePath;
  // The store's main file through a connection of this generation: its number and its switch are written (and
  // flushed) by whichever thread runs them, not by the store's.
  sql::configureLibrary();
  if (sqlite3_open_v2(storePath.toUtf8().constData(), &g->m_state, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    qCWarning(lcStore).noquote() << "Catalogue: cannot open the store:" << sql::lastError(g->m_state);
    return nullptr;
  }
  sqlite3_busy_timeout(g->m_state, 10000);
  std::optional<qint64> committed;
  {
    sql::Transaction tx(g->m_state);
    if (!tx.ok()) return nullptr;
    committed = stateValue(g->m_state, "committed");
    g->m_generation = takeNextGeneration(g->m_state);
    if (!setState(g->m_state, "building", g->m_generation) || !tx.commit()) {
      qCWarning(lcStore) << "Catalogue: cannot start a new generation";
      return nullptr;
    }
  }
  g->m_committedAtBegin = committed.value_or(-1);
  g->m_path = CatalogueStore::generationPath(storePath, g->m_generation);
  g->m_h = openGenerationFile(g->m_path, true);
  // The file is this connection's alone until it is committed: no journal on disk, no flushes, no locks taken
  // per page (finish() flushes it once).
  if (!g->m_h ||
      !sql::exec(g->m_h, "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF; "
                         "PRAGMA cache_size=-65536") ||
      !sql::exec(g->m_h, kGenerationSchema) || !createSearchTable(g->m_h, g->m_generation)) {
    qCWarning(lcStore) << "Catalogue: cannot prepare generation" << g->m_generation;
    g->abort();
    return nullptr;
  }
  ++g_open;
  g->m_open = true;
  g_latest = g;
  return g;
}

CatalogueGeneration::~CatalogueGeneration() {
  if (m_h) sqlite3_close_v2(m_h);
  if (m_state) sqlite3_close_v2(m_state);
  if (m_open.exchange(false)) --g_open;
  if (!m_committed) removeFiles(m_path);
}

void CatalogueGeneration::removeLeftovers() const {
  // Files of older generations that never became the catalogue (an interrupted or killed synchronisation), and
  // of ones replaced but not yet removed. Newer ones belong to synchronisations begun after this one.
  for (qint64 g : generationsOnDisk(m_storePath))
    if (g < m_generation && g != m_committedAtBegin) removeFiles(CatalogueStore::generationPath(m_storePath, g));
}

bool CatalogueGeneration::writeRows(const Json &items) {
  if (m_stopped || !m_h) {
    qCWarning(lcStore) << "Catalogue: rows written without a generation being written";
    return false;
  }
  return RowWriter::writePage(m_h, m_generation, true, items);
}

bool CatalogueGeneration::finish() {
  if (m_stopped || !m_h) return false;
  // The count readers ask for, worked out here rather than by the store's thread after the switch; then the file
  // is read as every file of the store is (also by other processes).
  const bool ok = sql::exec(m_h, "INSERT OR REPLACE INTO catalogue_meta(key, value) SELECT 'count', COUNT(*) "
                                 "FROM catalogue_items WHERE item_id IS NOT NULL") &&
                  sql::exec(m_h, "PRAGMA locking_mode=NORMAL; PRAGMA journal_mode=WAL");
  const bool closed = sqlite3_close_v2(m_h) == SQLITE_OK;
  m_h = nullptr;
  // On disk before the switch refers to it.
  if (!ok || !closed || !flushFile(m_path) || !flushFile(QFileInfo(m_path).absolutePath())) {
    qCWarning(lcStore) << "Catalogue: generation" << m_generation << "could not be written to disk";
    return false;
  }
  m_finished = true;
  return true;
}

bool CatalogueGeneration::commit(std::optional<qint64> *replaced) {
  if (replaced) replaced->reset();
  const std::lock_guard<std::mutex> lock(m_switching); // either this switch or abort(), never both
  if (m_stopped || !m_finished) {
    qCWarning(lcStore) << "Catalogue: the generation being written was not finished; nothing switched";
    return false;
  }
  std::optional<qint64> previous;
  {
    sql::Transaction tx(m_state);
    if (!tx.ok()) return false;
    if (stateValue(m_state, "building") != m_generation) {
      qCWarning(lcStore) << "Catalogue: the generation being written was dropped; nothing switched";
      return false;
    }
    previous = stateValue(m_state, "committed");
    if (!setState(m_state, "committed", m_generation) || !removeState(m_state, "building") || !tx.commit()) {
      qCWarning(lcStore) << "Catalogue: switching to the new generation failed; the previous catalogue stays";
      return false;
    }
  }
  m_committed = true;
  if (m_open.exchange(false)) --g_open;
  if (replaced && previous && *previous != m_generation) *replaced = previous;
  return true;
}

void CatalogueGeneration::abort() {
  m_stopped = true;
  const std::lock_guard<std::mutex> lock(m_switching);
  if (m_committed) return;
  if (m_open.exchange(false)) --g_open;
  if (!m_state) return;
  sql::Transaction tx(m_state);
  if (tx.ok() && stateValue(m_state, "building") == m_generation && removeState(m_state, "building")) tx.commit();
  // The file goes when the last holder lets go (a worker may still be writing its page into it).
}

void CatalogueStore::useCommitted() { attachCommitted(); }

void CatalogueStore::removeGeneration(const QString &storePath, qint64 generation) {
  removeFiles(generationPath(storePath, generation));
}

// --- generations (synchronous) --------------------------------------------------------------------------

bool CatalogueStore::beginGeneration() {
  if (g_building) g_building->abort();
  g_building = CatalogueGeneration::begin(RecordStore::path());
  if (!g_building) return false;
  g_building->removeLeftovers();
  return true;
}

bool CatalogueStore::writeRows(const Json &items) {
  if (!g_building) {
    qCWarning(lcStore) << "Catalogue: rows written without a generation being written";
    return false;
  }
  return g_building->writeRows(items);
}

bool CatalogueStore::commitGeneration() {
  if (!g_building) {
    qCWarning(lcStore) << "Catalogue: commit without a generation being written";
    return false;
  }
  std::shared_ptr<CatalogueGeneration> generation = std::move(g_building);
  g_building.reset();
  std::optional<qint64> previous;
  if (!generation->finish() || !generation->commit(&previous)) {
    generation->abort();
    return false;
  }
  useCommitted();
  if (previous) removeGeneration(RecordStore::path(), *previous);
  return true;
}

void CatalogueStore::abortGeneration() {
  if (g_building) {
    g_building->abort();
    g_building.reset();
  }
  if (auto latest = g_latest.lock()) latest->abort();
}

bool CatalogueStore::isGenerationOpen() { return g_open.load() > 0; }

// --- whole catalogue ------------------------------------------------------------------------------------

bool CatalogueStore::isPresent() { return stateValue("committed").has_value(); }

bool CatalogueStore::mergeItems(const Json &items) {
  if (!items.is_array()) {
    qCWarning(lcStore) << "Catalogue: items to save are not a list";
    return false;
  }
  const auto committed = attachCommitted();
  if (!committed) {
    if (isPresent()) return false; // a catalogue whose file cannot be opened is not replaced by a few items
    auto generation = CatalogueGeneration::begin(RecordStore::path());
    if (!generation) return false;
    if (!generation->writeRows(items) || !generation->finish() || !generation->commit()) {
      generation->abort();
      return false;
    }
    useCommitted();
    return true;
  }
  // The stored count no longer holds once items are merged in: count() counts the rows instead.
  if (tableExists(db(), "catalogue", "catalogue_meta")) sql::exec(db(), "DELETE FROM catalogue.catalogue_meta WHERE key = 'count'");
  const bool written = RowWriter::writePage(db(), *committed, searchTableExists(*committed), items);
  ++g_readersCatalogue;
  return written;
}

std::optional<Json> CatalogueStore::allItems() {
  const auto committed = attachCommitted();
  if (!committed) return std::nullopt;
  sql::Transaction tx(db(), false);
  sql::Statement st(db(), "SELECT i.position, i.item_id, j.json FROM catalogue_items i "
                          "INDEXED BY catalogue_items_position JOIN catalogue_json j "
                          "ON j.generation = i.generation AND j.position = i.position "
                          "WHERE i.generation = ?1 AND i.item_id IS NOT NULL ORDER BY i.position");
  st.bind(1, *committed);
  Json out = Json::array();
  QSet<QString> seen;
  while (st.step()) {
    const QString id = st.text(1);
    if (seen.contains(id)) continue;
    seen.insert(id);
    auto item = decodeRow(st.stdText(2), st.int64(0));
    if (!item) throw std::runtime_error("a stored item cannot be read");
    out.push_back(std::move(*item));
  }
  if (st.failed()) throw std::runtime_error("reading the catalogue failed");
  return out;
}

bool CatalogueStore::clear() {
  const auto committed = stateValue("committed");
  {
    sql::Transaction tx(db());
    if (!tx.ok() || !removeState("committed") || !tx.commit()) return false;
  }
  attachCommitted(); // lets go of its file
  if (committed) removeGeneration(RecordStore::path(), *committed);
  return true;
}

int CatalogueStore::count() {
  const auto committed = attachCommitted();
  if (!committed) return 0;
  if (tableExists(db(), "catalogue", "catalogue_meta")) {
    sql::Statement stored(db(), "SELECT value FROM catalogue.catalogue_meta WHERE key = 'count'");
    if (stored.step()) return int(stored.int64(0));
  }
  sql::Statement st(db(), "SELECT COUNT(*) FROM catalogue_items WHERE generation = ?1 AND item_id IS NOT NULL");
  st.bind(1, *committed);
  return st.step() ? int(st.int64(0)) : 0;
}

bool CatalogueStore::hasItems() {
  const auto committed = attachCommitted();
  if (!committed) return false;
  sql::Statement st(db(), "SELECT 1 FROM catalogue_items WHERE generation = ?1 AND item_id IS NOT NULL LIMIT 1");
  st.bind(1, *committed);
  return st.step();
}

qint64 CatalogueStore::diskBytes() {
  const QString store = RecordStore::path();
  if (store.isEmpty()) return 0;
  qint64 bytes = 0;
  auto add = [&bytes](const QString &path) {
    for (const char *suffix : kSidecars) bytes += QFileInfo(path + QLatin1String(suffix)).size();
  };
  add(store);
  for (qint64 g : generationsOnDisk(store)) add(generationPath(store, g));
  return bytes;
}

// --- indexed queries ------------------------------------------------------------------------------------

namespace {

// The full-text query for `lowered` in the chosen columns: one quoted phrase (a double quote inside is
// doubled), so every character the cashier typed, "%", "_", "*", "-" and words like OR included, is plain text.
QString searchPhrase(const QString &lowered, int fields) {
  QStringList columns;
  if (fields & CatalogueQuery::SearchName) columns << QStringLiteral("name");
  if (fields & CatalogueQuery::SearchItemName) columns << QStringLiteral("item_name");
  if (fields & CatalogueQuery::SearchItemCode) columns << QStringLiteral("code");
  if (fields & CatalogueQuery::SearchUpc) columns << QStringLiteral("upc");
  if (columns.isEmpty()) columns << QStringLiteral("name");
  QString phrase = lowered;
  phrase.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('{') + columns.join(QLatin1Char(' ')) + QStringLiteral("} : \"") + phrase + QLatin1Char('"');
}

// Trigram tokens: texts shorter than three characters cannot be looked up through the search table.
constexpr int kShortestIndexedSearch = 3;

// A page and the count of every match from one pass over the search table's matches, filtered by the filter
// columns in memory (the same rules as the statements of page()). False when the columns or the matches cannot
// be read: page() then asks its statements.
bool pageFromMatches(qint64 generation, const QString &phrase, const QString &group, const CatalogueQuery &q,
                     bool stockFilter, int &total, QList<qint64> &positions) {
  const FilterColumns *f = filterColumns(generation);
  if (!f) return false;
  std::vector<char> groupPasses(size_t(f->groups.size()), 1);
  if (!group.isEmpty())
    for (qsizetype i = 0; i < f->groups.size(); ++i) groupPasses[size_t(i)] = f->groups[i].contains(group);
  const QByteArray table = searchTable(generation);
  sql::Statement st(db(), QByteArray("SELECT rowid FROM " + table + " WHERE " + table + " MATCH ?1 ORDER BY rowid").constData());
  st.bind(1, phrase);
  std::vector<qint64> kept;
  while (st.step()) {
    const qint64 p = st.int64(0);
    if (!f->holds(p) || !groupPasses[size_t(f->group[size_t(p)])]) continue;
    if (stockFilter && (q.inStock ? f->stock[size_t(p)] <= 0 : f->stock[size_t(p)] != 0)) continue;
    kept.push_back(p);
  }
  if (st.failed()) return false;
  total = int(kept.size());
  // The rows of the page and one more (it tells whether another page follows), in the page's order.
  const size_t from = size_t(qMax(0, q.offset));
  const size_t to = q.limit > 0 ? std::min(kept.size(), from + size_t(q.limit) + 1) : kept.size();
  if (from >= to) return true;
  if (q.sort != CatalogueQuery::Sort::Stored) {
    const bool ascending = q.sort == CatalogueQuery::Sort::PriceAscending;
    std::partial_sort(kept.begin(), kept.begin() + qint64(to), kept.end(), [&](qint64 a, qint64 b) {
      const double pa = f->price[size_t(a)], pb = f->price[size_t(b)];
      if (pa != pb) return ascending ? pa < pb : pa > pb;
      return a < b;
    });
  }
  for (size_t i = from; i < to; ++i) positions << kept[i];
  return true;
}

} // namespace

CataloguePage CatalogueStore::page(const CatalogueQuery &q) {
  CataloguePage out;
  if (!q.countTotal) out.total = -1;
  const auto committed = attachCommitted();
  sql::Transaction tx(db(), false); // one snapshot for the count and the page
  if (!committed) {
    out.total = 0;
    return out;
  }

  // The statement text is built from fixed fragments and the generation number only; the user's text is always
  // a bound parameter. Items without an id are not part of the catalogue readers see (as in allItems()).
  const QString search = q.search.toLower();
  const QString group = q.group.toLower();
  const bool indexed = search.toUcs4().size() >= kShortestIndexedSearch && !search.contains(QChar(0)) &&
                       searchTableExists(*committed);

  QByteArray from, where;
  if (indexed) {
    // The search table drives (CROSS JOIN keeps that order): only matching positions are looked up.
    const QByteArray table = searchTable(*committed);
    from = " FROM " + table + " CROSS JOIN catalogue_items i ON i.generation = ?1 AND i.position = " + table + ".rowid";
    where = " WHERE " + table + " MATCH ?2 AND i.item_id IS NOT NULL";
  } else {
    from = " FROM catalogue_items i";
    where = " WHERE i.generation = ?1 AND i.item_id IS NOT NULL";
    if (!search.isEmpty()) {
      QList<QByteArray> parts;
      if (q.searchFields & CatalogueQuery::SearchName) parts << "instr(i.name_lower, ?2) > 0";
      if (q.searchFields & CatalogueQuery::SearchItemName) parts << "instr(i.item_name_lower, ?2) > 0";
      if (q.searchFields & CatalogueQuery::SearchItemCode) parts << "instr(i.code_lower, ?2) > 0";
      if (q.searchFields & CatalogueQuery::SearchUpc) parts << "instr(i.upc_lower, ?2) > 0";
      if (parts.isEmpty()) parts << "instr(i.name_lower, ?2) > 0";
      where += " AND (" + parts.join(" OR ") + ")";
    }
  }
  QByteArray filters;
  if (!group.isEmpty()) filters += " AND instr(i.group_lower, ?3) > 0";
  const bool stockFilter = q.inStock != q.outOfStock;
  if (stockFilter) filters += q.inStock ? " AND COALESCE(i.stock, 0) > 0" : " AND COALESCE(i.stock, 0) = 0";
  where += filters;

  const QString searchParameter = indexed ? searchPhrase(search, q.searchFields) : search;
  auto bindAll = [&](sql::Statement &st) {
    st.bind(1, *committed);
    if (!search.isEmpty()) st.bind(2, searchParameter);
    if (!group.isEmpty()) st.bind(3, group);
  };

  // With the count of every match, a search the search table answers goes through its matches once: the
  // catalogue's filter columns in memory give the count and, for the stored or a price order, the page.
  QList<qint64> positions;
  const bool fromMatches = q.countTotal && indexed && q.sort != CatalogueQuery::Sort::NameAscending &&
                           pageFromMatches(*committed, searchParameter, group, q, stockFilter, out.total, positions);
  if (!fromMatches) {
    // Every row of the search table is an item readers see: without other filters the matches are the count.
    const bool matchesOnly = indexed && group.isEmpty() && !stockFilter;
    if (q.countTotal) {
      const QByteArray table = searchTable(*committed);
      const QByteArray text = matchesOnly ? QByteArray("SELECT COUNT(*) FROM " + table + " WHERE " + table + " MATCH ?1")
                                          : QByteArray("SELECT COUNT(*)" + from + where);
      sql::Statement count(db(), text.constData());
      if (matchesOnly) count.bind(1, searchParameter);
      else bindAll(count);
      out.total = count.step() ? int(count.int64(0)) : 0;
    }

    QByteArray order;
    switch (q.sort) {
    case CatalogueQuery::Sort::Stored:
      // Through the search table, its rowid is the position and it hands rows over in that order: the page stops
      // after its last row instead of sorting every match.
      order = indexed ? " ORDER BY " + searchTable(*committed) + ".rowid" : QByteArray(" ORDER BY i.position");
      break;
    case CatalogueQuery::Sort::PriceAscending: order = " ORDER BY COALESCE(i.price, 0) ASC, i.position"; break;
    case CatalogueQuery::Sort::PriceDescending: order = " ORDER BY COALESCE(i.price, 0) DESC, i.position"; break;
    case CatalogueQuery::Sort::NameAscending: order = " ORDER BY i.name_lower, i.position"; break;
    }
    // A price sort of a search that many items match walks the price index and keeps the matches it meets,
    // stopping after the page, instead of looking up every match and sorting them all. With few matches the
    // matches drive: the walk would pass most of the catalogue before it filled the page.
    QByteArray pageFrom = from, pageWhere = where;
    const bool priceSort =
        q.sort == CatalogueQuery::Sort::PriceAscending || q.sort == CatalogueQuery::Sort::PriceDescending;
    if (indexed && priceSort && q.limit > 0) {
      const QByteArray table = searchTable(*committed);
      qint64 matches = q.countTotal && matchesOnly ? out.total : -1;
      if (matches < 0) {
        sql::Statement count(db(), QByteArray("SELECT COUNT(*) FROM " + table + " WHERE " + table + " MATCH ?1").constData());
        count.bind(1, searchParameter);
        matches = count.step() ? count.int64(0) : 0;
      }
      sql::Statement size(db(), "SELECT COALESCE(MAX(position) + 1, 0) FROM catalogue_items WHERE generation = ?1");
      size.bind(1, *committed);
      const double rows = size.step() ? double(size.int64(0)) : 0.0;
      const double wanted = double(qMax(0, q.offset)) + double(q.limit) + 1.0;
      // The walk passes about wanted * rows / matches rows, each much cheaper than looking up one match.
      if (double(matches) * double(matches) >= wanted * rows) {
        pageFrom = " FROM catalogue_items i INDEXED BY catalogue_items_price_order";
        pageWhere = " WHERE i.generation = ?1 AND i.item_id IS NOT NULL AND i.position IN (SELECT rowid FROM " + table +
                    " WHERE " + table + " MATCH ?2)" + filters;
      }
    }

    // Positions first (the index table's small rows), then the JSON of the page's rows only. One row more than
    // the page tells whether another page follows.
    {
      sql::Statement st(db(), QByteArray("SELECT i.position" + pageFrom + pageWhere + order + " LIMIT ?4 OFFSET ?5").constData());
      bindAll(st);
      st.bind(4, q.limit > 0 ? qint64(q.limit) + 1 : qint64(-1)).bind(5, qint64(qMax(0, q.offset)));
      while (st.step()) positions << st.int64(0);
    }
  }
  if (q.limit > 0 && positions.size() > q.limit) {
    out.hasMore = true;
    positions.resize(q.limit);
  }
  sql::Statement body(db(), "SELECT json FROM catalogue_json WHERE generation = ?1 AND position = ?2");
  for (qint64 p : positions) {
    body.reset();
    body.bind(1, *committed).bind(2, p);
    if (!body.step()) continue;
    if (auto item = decodeRow(body.stdText(0), p, q.keys)) out.items.push_back(std::move(*item));
  }
  return out;
}

std::optional<Json> CatalogueStore::findByItemCode(const QString &itemCode) {
  return findFirstMatch(itemCode, std::nullopt, std::nullopt);
}

std::optional<Json> CatalogueStore::findByUpc(const QString &upc) {
  return findFirstMatch(std::nullopt, upc, std::nullopt);
}

std::optional<Json> CatalogueStore::findBySupplierSku(const QString &sku) {
  return findFirstMatch(std::nullopt, std::nullopt, sku);
}

std::optional<Json> CatalogueStore::findFirstMatch(const std::optional<QString> &itemCode,
                                                   const std::optional<QString> &upc,
                                                   const std::optional<QString> &sku) {
  const auto committed = attachCommitted();
  sql::Transaction tx(db(), false);
  if (!committed) return std::nullopt;
  std::optional<qint64> best;
  auto consider = [&](std::optional<qint64> p) {
    if (p && (!best || *p < *best)) best = p;
  };
  if (itemCode && !itemCode->isEmpty()) consider(firstItemCodePosition(*committed, *itemCode));
  if (upc && !upc->isEmpty()) consider(firstUpcPosition(*committed, *upc));
  if (sku && !sku->isEmpty()) consider(firstSkuPosition(*committed, *sku));
  if (!best) return std::nullopt;
  return itemAt(*committed, *best);
}

std::optional<Json> CatalogueStore::findById(const QString &id) {
  const auto committed = attachCommitted();
  sql::Transaction tx(db(), false);
  if (!committed) return std::nullopt;
  const auto p = firstIdPosition(*committed, id);
  if (!p) return std::nullopt;
  return itemAt(*committed, *p);
}

std::optional<Json> CatalogueStore::findByCodeForms(const QString &code) {
  const QStringList keys = catalogue_codes::scannedKeys(code);
  if (keys.isEmpty()) return std::nullopt;
  const auto committed = attachCommitted();
  sql::Transaction tx(db(), false);
  if (!committed) return std::nullopt;
  // At most three keys (lowered text, two GTIN forms): one statement with a fixed number of parameters.
  sql::Statement st(db(), "SELECT k.position FROM catalogue_codes k INDEXED BY catalogue_codes_code "
                          "JOIN catalogue_items i INDEXED BY catalogue_items_position "
                          "ON i.generation = k.generation AND i.position = k.position "
                          "WHERE k.generation = ?1 AND k.code IN (?2, ?3, ?4) AND i.item_id IS NOT NULL "
                          "ORDER BY k.position LIMIT 1");
  st.bind(1, *committed);
  for (int i = 0; i < 3; ++i) st.bind(2 + i, keys.value(i, keys.first()));
  if (!st.step()) return std::nullopt;
  return itemAt(*committed, st.int64(0));
}

namespace {
// A stored item map as a record; an unreadable one is logged and counts as not found.
std::optional<MainItemData> readStoredItem(const std::optional<Json> &map) {
  if (!map) return std::nullopt;
  QString error;
  auto item = main_item_records::tryFromJson(*map, &error);
  if (!item) qCWarning(lcStore).noquote() << "Stored item" << json::str(*map, "id") << "unreadable:" << error;
  return item;
}
} // namespace

std::optional<MainItemData> CatalogueStore::itemFirstMatch(const std::optional<QString> &itemCode,
                                                           const std::optional<QString> &upc,
                                                           const std::optional<QString> &sku) {
  return readStoredItem(findFirstMatch(itemCode, upc, sku));
}

std::optional<MainItemData> CatalogueStore::itemByCodeForms(const QString &code) {
  return readStoredItem(findByCodeForms(code));
}

bool CatalogueStore::migrateCodeForms(sqlite3 *h) {
  // Additional codes kept as one text, or as list elements holding several codes: whole entries instead.
  {
    sql::Statement texts(h, "SELECT generation, position, additional_upc_text FROM catalogue_items "
                            "WHERE additional_upc_text IS NOT NULL");
    sql::Statement lists(h, "SELECT rowid, generation, position, upc FROM catalogue_upcs "
                            "WHERE upc GLOB '*[, \t\n\r]*'");
    sql::Statement add(h, "INSERT INTO catalogue_upcs(generation, upc, position) VALUES(?1, ?2, ?3)");
    sql::Statement drop(h, "DELETE FROM catalogue_upcs WHERE rowid = ?1");
    struct Entry { qint64 rowid, generation, position; QString text; };
    QList<Entry> entries;
    while (texts.step()) entries << Entry{-1, texts.int64(0), texts.int64(1), texts.text(2)};
    while (lists.step()) entries << Entry{lists.int64(0), lists.int64(1), lists.int64(2), lists.text(3)};
    if (texts.failed() || lists.failed()) return false;
    for (const Entry &e : entries) {
      if (e.rowid >= 0) {
        drop.reset();
        drop.bind(1, e.rowid);
        if (!drop.exec()) return false;
      }
      for (const QString &code : catalogue_codes::splitCodeList(e.text)) {
        add.reset();
        add.bind(1, e.generation).bind(2, code).bind(3, e.position);
        if (!add.exec()) return false;
      }
    }
    if (!sql::exec(h, "UPDATE catalogue_items SET additional_upc_text = NULL WHERE additional_upc_text IS NOT NULL"))
      return false;
  }
  // The code forms of every row of every generation (the committed one and one being written).
  sql::Statement rows(h, "SELECT generation, position, item_code, upc FROM catalogue_items");
  sql::Statement extra(h, "SELECT upc FROM catalogue_upcs WHERE generation = ?1 AND position = ?2");
  sql::Statement add(h, "INSERT INTO catalogue_codes(generation, code, position) VALUES(?1, ?2, ?3)");
  if (!sql::exec(h, "DELETE FROM catalogue_codes")) return false;
  while (rows.step()) {
    const qint64 generation = rows.int64(0), position = rows.int64(1);
    const std::optional<QString> code = rows.isNull(2) ? std::nullopt : std::optional<QString>(rows.text(2));
    const std::optional<QString> upc = rows.isNull(3) ? std::nullopt : std::optional<QString>(rows.text(3));
    QStringList additional;
    extra.reset();
    extra.bind(1, generation).bind(2, position);
    while (extra.step()) additional << extra.text(0);
    if (extra.failed()) return false;
    for (const QString &k : codeKeysOf(code, upc, additional)) {
      add.reset();
      add.bind(1, generation).bind(2, k).bind(3, position);
      if (!add.exec()) return false;
    }
  }
  return !rows.failed();
}

bool CatalogueStore::moveLegacyCatalogue(sqlite3 *h, const QString &storePath) {
  const auto committed = stateValue(h, "committed");
  if (!committed) return true;
  const QString path = generationPath(storePath, *committed);
  {
    sqlite3 *target = openGenerationFile(path, true);
    const bool ok = target && sql::exec(target, "PRAGMA journal_mode=WAL") && sql::exec(target, kGenerationSchema) &&
                    createSearchTable(target, *committed);
    if (target) sqlite3_close_v2(target);
    if (!ok) {
      removeFiles(path);
      return false;
    }
  }
  sql::Statement attach(h, "ATTACH DATABASE ?1 AS moving");
  attach.bind(1, path);
  if (!attach.exec()) {
    removeFiles(path);
    return false;
  }
  bool ok = sql::exec(h, "PRAGMA moving.synchronous=FULL");
  if (ok) {
    sql::Transaction tx(h);
    const QByteArray g = QByteArray::number(*committed);
    const QByteArray search = searchTable(*committed);
    ok = tx.ok() &&
         sql::exec(h, QByteArray(
             "INSERT INTO moving.catalogue_items(generation, position, item_id, item_code, upc, supplier_sku, "
             "name_lower, item_name_lower, code_lower, upc_lower, group_lower, price, stock, additional_upc_text) "
             "SELECT generation, position, item_id, item_code, upc, supplier_sku, name_lower, item_name_lower, "
             "code_lower, upc_lower, group_lower, price, stock, additional_upc_text FROM main.catalogue_items "
             "WHERE generation = " + g + " ORDER BY position;"
             "INSERT INTO moving.catalogue_json(generation, position, json) SELECT generation, position, json "
             "FROM main.catalogue_json WHERE generation = " + g + " ORDER BY position;"
             "INSERT INTO moving.catalogue_upcs(generation, upc, position) SELECT generation, upc, position "
             "FROM main.catalogue_upcs WHERE generation = " + g + ";"
             "INSERT INTO moving.catalogue_codes(generation, code, position) SELECT generation, code, position "
             "FROM main.catalogue_codes WHERE generation = " + g + ";"
             "INSERT INTO moving." + search + "(rowid, name, item_name, code, upc) SELECT position, name_lower, "
             "item_name_lower, code_lower, upc_lower FROM moving.catalogue_items WHERE item_id IS NOT NULL "
             "ORDER BY position").constData()) &&
         tx.commit();
  }
  sql::exec(h, "DETACH DATABASE moving");
  if (!ok) {
    qCWarning(lcStore) << "Catalogue: the stored catalogue could not be moved into its own file";
    removeFiles(path);
  }
  return ok;
}

bool CatalogueStore::dropLegacyTables(sqlite3 *h) {
  QList<QByteArray> tables;
  {
    sql::Statement st(h, "SELECT name FROM main.sqlite_master WHERE type = 'table' AND name GLOB 'catalogue_search_*' "
                         "AND sql LIKE 'CREATE VIRTUAL TABLE%'");
    while (st.step()) tables << QByteArray::fromStdString(st.stdText(0));
  }
  tables << "catalogue_items" << "catalogue_json" << "catalogue_upcs" << "catalogue_codes";
  for (const QByteArray &t : tables)
    if (!sql::exec(h, QByteArray("DROP TABLE IF EXISTS main.\"" + t + "\"").constData())) return false;
  return sql::exec(h, "DELETE FROM catalogue_state WHERE key = 'building'");
}
