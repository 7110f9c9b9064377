#include "utils/local_storage/catalogue_store.h"
#include "core/log.h"
#include "core/json.h"

#include "app/model/items_model/main_item_records.h"
#include "utils/local_storage/catalogue_codes.h"
#include "utils/local_storage/record_store.h"
#include "utils/local_storage/sql_statement.h"

#include <QDebug>
#include <QSet>
#include <memory>
#include <cmath>
#include <stdexcept>

namespace {

sqlite3 *db() { return RecordStore::handle(); }

// Index columns of one item, taken from its JSON keys.
struct ItemColumns {
  std::optional<QString> id, itemCode, upc, supplierSku, nameLower, itemNameLower, codeLower, upcLower, groupLower;
  std::optional<double> price, stock;
  QStringList additionalUpcs; // whole entries
};

// The keys under which a code that is not written alike still finds the item (see catalogue_codes.h).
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

std::optional<qint64> stateValue(const char *key) {
  sql::Statement st(db(), "SELECT value FROM catalogue_state WHERE key = ?1");
  st.bind(1, QString::fromLatin1(key));
  if (!st.step()) return std::nullopt;
  return st.int64(0);
}

bool setState(const char *key, qint64 value) {
  sql::Statement st(db(), "INSERT INTO catalogue_state(key, value) VALUES(?1, ?2) "
                          "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  st.bind(1, QString::fromLatin1(key)).bind(2, value);
  return st.exec();
}

bool removeState(const char *key) {
  sql::Statement st(db(), "DELETE FROM catalogue_state WHERE key = ?1");
  st.bind(1, QString::fromLatin1(key));
  return st.exec();
}

qint64 takeNextGeneration() {
  const qint64 next = stateValue("next").value_or(1);
  setState("next", next + 1);
  return next;
}

// --- search tables ---------------------------------------------------------------------------------------
// Each generation has its own full-text table of the lowered search columns (trigram tokens, so any substring
// of three or more characters is found through the index). Its rowid is the item's position; only items with
// an id are in it. It is created, filled and dropped together with the generation's rows, inside the same
// transactions, so a failed or interrupted synchronisation leaves the committed catalogue and its search
// table whole. A generation without a table (written before search tables existed) is searched by a scan.

constexpr char kSearchPrefix[] = "catalogue_search_";

QByteArray searchTable(qint64 generation) { return QByteArray(kSearchPrefix) + QByteArray::number(generation); }

bool searchTableExists(qint64 generation) {
  sql::Statement st(db(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
  st.bind(1, searchTable(generation));
  return st.step();
}

bool createSearchTable(qint64 generation) {
  const QByteArray text = "CREATE VIRTUAL TABLE IF NOT EXISTS " + searchTable(generation) +
                          " USING fts5(name, item_name, code, upc, tokenize = 'trigram case_sensitive 1', "
                          "columnsize = 0)";
  // Each page's commit adds a small index segment; merging them 16 at a time instead of the default 4 keeps the
  // merge work of a whole catalogue close to linear (with 4, a 100k catalogue cost well over twice a 50k one).
  // The setting is stored in the table itself.
  const QByteArray merge = "INSERT INTO " + searchTable(generation) + "(" + searchTable(generation) +
                           ", rank) VALUES('automerge', 16)";
  return sql::exec(db(), text.constData()) && sql::exec(db(), merge.constData());
}

// Generations that have a search table (the full-text table itself, not its shadow tables).
QList<qint64> searchTableGenerations() {
  QList<qint64> out;
  sql::Statement st(db(), "SELECT name FROM sqlite_master WHERE type = 'table' AND name GLOB 'catalogue_search_*'");
  while (st.step()) {
    const QByteArray suffix = st.stdText(0).substr(sizeof(kSearchPrefix) - 1).c_str();
    bool ok = false;
    const qint64 g = suffix.toLongLong(&ok);
    if (ok && !suffix.isEmpty() && QByteArray::number(g) == suffix) out << g;
  }
  return out;
}

bool dropSearchTable(qint64 generation) {
  return sql::exec(db(), QByteArray("DROP TABLE IF EXISTS " + searchTable(generation)).constData());
}

// Indexes of the catalogue table that the list pages rely on (added to stores made before they existed).
void ensureIndexes() {
  {
    sql::Statement st(db(), "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' "
                            "AND name IN ('catalogue_items_price_order', 'catalogue_items_page')");
    if (!st.step() || st.int64(0) == 2) return;
  }
  // The price sorts of the list walk the first one and stop after the page (no sort of the whole catalogue);
  // the second one answers a search's join and filters from the index alone (no read of the table's rows).
  sql::exec(db(), "CREATE INDEX IF NOT EXISTS catalogue_items_price_order ON "
                  "catalogue_items(generation, COALESCE(price, 0), position);"
                  "CREATE INDEX IF NOT EXISTS catalogue_items_page ON "
                  "catalogue_items(generation, position, item_id, group_lower, stock, price)");
}

bool deleteGeneration(qint64 generation) {
  sql::Statement a(db(), "DELETE FROM catalogue_items WHERE generation = ?1");
  a.bind(1, generation);
  sql::Statement b(db(), "DELETE FROM catalogue_upcs WHERE generation = ?1");
  b.bind(1, generation);
  sql::Statement c(db(), "DELETE FROM catalogue_json WHERE generation = ?1");
  c.bind(1, generation);
  sql::Statement d(db(), "DELETE FROM catalogue_codes WHERE generation = ?1");
  d.bind(1, generation);
  return a.exec() && b.exec() && c.exec() && d.exec() && dropSearchTable(generation);
}

// Rows of every generation other than `keep` (committed) and `keep2` (being written).
bool deleteOtherGenerations(std::optional<qint64> keep, std::optional<qint64> keep2) {
  const qint64 k1 = keep.value_or(-1), k2 = keep2.value_or(-1);
  sql::Statement a(db(), "DELETE FROM catalogue_items WHERE generation <> ?1 AND generation <> ?2");
  a.bind(1, k1).bind(2, k2);
  sql::Statement b(db(), "DELETE FROM catalogue_upcs WHERE generation <> ?1 AND generation <> ?2");
  b.bind(1, k1).bind(2, k2);
  sql::Statement c(db(), "DELETE FROM catalogue_json WHERE generation <> ?1 AND generation <> ?2");
  c.bind(1, k1).bind(2, k2);
  sql::Statement d(db(), "DELETE FROM catalogue_codes WHERE generation <> ?1 AND generation <> ?2");
  d.bind(1, k1).bind(2, k2);
  if (!a.exec() || !b.exec() || !c.exec() || !d.exec()) return false;
  for (qint64 g : searchTableGenerations())
    if (g != k1 && g != k2 && !dropSearchTable(g)) return false;
  return true;
}

qint64 nextPosition(qint64 generation) {
  sql::Statement st(db(), "SELECT COALESCE(MAX(position) + 1, 0) FROM catalogue_items WHERE generation = ?1");
  st.bind(1, generation);
  return st.step() ? st.int64(0) : 0;
}

// Writes items into one generation, inside the caller's transaction. The statements are prepared once per
// page, not once per item (preparing dominated the cost of writing a whole catalogue).
class RowWriter {
public:
  explicit RowWriter(qint64 generation)
      : m_generation(generation),
        // Ids are unique within a generation; the index is named so the planner never walks the positions.
        m_find(db(), "SELECT position FROM catalogue_items INDEXED BY catalogue_items_id "
                     "WHERE generation = ?1 AND item_id IS ?2 LIMIT 1"),
        m_row(db(), "INSERT OR REPLACE INTO catalogue_items(generation, position, item_id, item_code, upc, "
                    "supplier_sku, name_lower, item_name_lower, code_lower, upc_lower, group_lower, price, "
                    "stock, additional_upc_text) VALUES(?1, ?2, ?14, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
                    "?12, ?13)"),
        m_body(db(), "INSERT OR REPLACE INTO catalogue_json(generation, position, json) VALUES(?1, ?2, ?3)"),
        m_deleteUpcs(db(), "DELETE FROM catalogue_upcs WHERE generation = ?1 AND position = ?2"),
        m_addUpc(db(), "INSERT INTO catalogue_upcs(generation, upc, position) VALUES(?1, ?2, ?3)"),
        m_deleteKeys(db(), "DELETE FROM catalogue_codes WHERE generation = ?1 AND position = ?2"),
        m_addKey(db(), "INSERT INTO catalogue_codes(generation, code, position) VALUES(?1, ?2, ?3)") {
    if (searchTableExists(generation)) {
      const QByteArray table = searchTable(generation);
      m_searchDelete = std::make_unique<sql::Statement>(db(), QByteArray("DELETE FROM " + table +
                                                                         " WHERE rowid = ?1").constData());
      m_searchInsert = std::make_unique<sql::Statement>(
          db(), QByteArray("INSERT INTO " + table + "(rowid, name, item_name, code, upc) VALUES(?1, ?2, ?3, ?4, ?5)")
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
      if (replacing) {
        m_searchDelete->reset();
        m_searchDelete->bind(1, *position);
        if (!m_searchDelete->exec()) return false;
      }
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
    sql::Statement st(db(), text.constData());
    st.bind(1, m_generation).bind(2, m_pageStart).bind(3, next);
    return st.exec();
  }

private:
  qint64 m_generation;
  qint64 m_pageStart = 0;
  sql::Statement m_find, m_row, m_body, m_deleteUpcs, m_addUpc, m_deleteKeys, m_addKey;
  std::unique_ptr<sql::Statement> m_searchDelete, m_searchInsert;
};

std::optional<Json> decodeRow(const std::string &text, qint64 position) {
  auto parsed = json::parse(text);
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

std::optional<qint64> g_building; // the generation this process is writing

// While a page of a generation being written is committed, the log is not flushed to disk: a power cut can
// only lose pages of a generation nobody reads yet, and the switch (at the store's full synchronisation) flushes
// every page before it. Saves one disk flush per page of 200 items.
class UnflushedPages {
public:
  UnflushedPages() { m_on = sql::exec(db(), "PRAGMA synchronous=NORMAL"); }
  ~UnflushedPages() {
    if (m_on) sql::exec(db(), "PRAGMA synchronous=FULL");
  }
  UnflushedPages(const UnflushedPages &) = delete;
  UnflushedPages &operator=(const UnflushedPages &) = delete;

private:
  bool m_on = false;
};

// A whole generation is removed without overwriting its freed pages with zeros (the SQLite build's default here):
// they hold product data the back office publishes, and zeroing them writes the size of the catalogue again.
// The setting is put back afterwards, for the store's other contents.
class PlainDeletes {
public:
  PlainDeletes() {
    {
      sql::Statement st(db(), "PRAGMA secure_delete");
      m_was = st.step() ? st.int64(0) : 0;
    }
    if (m_was != 0 && !sql::exec(db(), "PRAGMA secure_delete=0")) m_was = 0;
  }
  ~PlainDeletes() {
    if (m_was != 0) sql::exec(db(), m_was == 2 ? "PRAGMA secure_delete=FAST" : "PRAGMA secure_delete=1");
  }
  PlainDeletes(const PlainDeletes &) = delete;
  PlainDeletes &operator=(const PlainDeletes &) = delete;

private:
  qint64 m_was = 0;
};

// While a generation is written its indexes grow past the usual page cache; the inserts land at random
// places in them, so with the small cache every page would read back most of what the previous page wrote.
// The log is also copied into the database less often while a generation is written (every 64 MB instead of
// every 4 MB): pages that every page of rows changes again, the indexes' among them, are copied once, not each
// time. A log emptied by a copy is cut back to 8 MB on disk.
constexpr char kWritingCache[] =
    "PRAGMA cache_size=-65536; PRAGMA wal_autocheckpoint=16384; PRAGMA journal_size_limit=8388608"; // 64 MB
constexpr char kReadingCache[] =
    "PRAGMA cache_size=-16000; PRAGMA wal_autocheckpoint=1000; PRAGMA journal_size_limit=8388608";

} // namespace

// --- generations ----------------------------------------------------------------------------------------

bool CatalogueStore::beginGeneration() {
  ensureIndexes(); // before the rows are written: filled as they come, not built afterwards
  PlainDeletes plain; // outlives the transaction: the setting changes outside it
  sql::Transaction tx(db());
  if (!tx.ok()) return false;
  const auto committed = stateValue("committed");
  // Leftovers of an unfinished synchronisation, or of an old generation not yet removed.
  if (!deleteOtherGenerations(committed, std::nullopt)) return false;
  const qint64 generation = takeNextGeneration();
  if (!createSearchTable(generation) || !setState("building", generation) || !tx.commit()) {
    qCWarning(lcStore) << "Catalogue: cannot start a new generation";
    return false;
  }
  g_building = generation;
  sql::exec(db(), kWritingCache);
  return true;
}

bool CatalogueStore::writeRows(const Json &items) {
  if (!g_building) {
    qCWarning(lcStore) << "Catalogue: rows written without a generation being written";
    return false;
  }
  if (!items.is_array()) {
    qCWarning(lcStore) << "Catalogue: a page of rows is not a list";
    return false;
  }
  UnflushedPages unflushed; // outlives the transaction: the setting changes outside it
  sql::Transaction tx(db());
  if (!tx.ok()) return false;
  RowWriter writer(*g_building);
  if (!writer.ok()) return false;
  qint64 next = nextPosition(*g_building);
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

bool CatalogueStore::commitGeneration() {
  if (!g_building) {
    qCWarning(lcStore) << "Catalogue: commit without a generation being written";
    return false;
  }
  const qint64 generation = *g_building;
  std::optional<qint64> previous;
  {
    sql::Transaction tx(db());
    if (!tx.ok()) return false;
    if (stateValue("building") != generation) {
      qCWarning(lcStore) << "Catalogue: the generation being written was dropped; nothing switched";
      g_building.reset();
      return false;
    }
    previous = stateValue("committed");
    if (!setState("committed", generation) || !removeState("building") || !tx.commit()) {
      qCWarning(lcStore) << "Catalogue: switching to the new generation failed; the previous catalogue stays";
      return false;
    }
  }
  g_building.reset();
  if (previous && *previous != generation) {
    PlainDeletes plain;
    sql::Transaction tx(db());
    if (tx.ok() && deleteGeneration(*previous)) tx.commit();
  }
  sql::exec(db(), kReadingCache);
  return true;
}

void CatalogueStore::abortGeneration() {
  if (!g_building) {
    if (RecordStore::isOpen()) sql::exec(db(), kReadingCache); // after a failed switch
    return;
  }
  const qint64 generation = *g_building;
  g_building.reset();
  sql::exec(db(), kReadingCache);
  PlainDeletes plain;
  sql::Transaction tx(db());
  if (!tx.ok()) return;
  if (stateValue("building") == generation) removeState("building");
  if (stateValue("committed") != generation) deleteGeneration(generation);
  tx.commit();
}

bool CatalogueStore::isGenerationOpen() { return g_building.has_value(); }

// --- whole catalogue ------------------------------------------------------------------------------------

bool CatalogueStore::isPresent() { return stateValue("committed").has_value(); }

bool CatalogueStore::mergeItems(const Json &items) {
  if (!items.is_array()) {
    qCWarning(lcStore) << "Catalogue: items to save are not a list";
    return false;
  }
  sql::Transaction tx(db());
  if (!tx.ok()) return false;
  auto committed = stateValue("committed");
  if (!committed) {
    committed = takeNextGeneration();
    if (!createSearchTable(*committed) || !setState("committed", *committed)) return false;
  }
  RowWriter writer(*committed);
  if (!writer.ok()) return false;
  qint64 next = nextPosition(*committed);
  writer.beginPage(next);
  for (const Json &item : items)
    if (!writer.upsert(item, next)) return false;
  if (!writer.finishPage(next)) return false;
  return tx.commit();
}

std::optional<Json> CatalogueStore::allItems() {
  sql::Transaction tx(db(), false);
  const auto committed = stateValue("committed");
  if (!committed) return std::nullopt;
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
  sql::Transaction tx(db());
  if (!tx.ok()) return false;
  const auto building = stateValue("building");
  if (!deleteOtherGenerations(building, std::nullopt) || !removeState("committed")) return false;
  return tx.commit();
}

int CatalogueStore::count() {
  sql::Statement st(db(), "SELECT COUNT(*) FROM catalogue_items WHERE generation = "
                          "(SELECT value FROM catalogue_state WHERE key = 'committed') AND item_id IS NOT NULL");
  return st.step() ? int(st.int64(0)) : 0;
}

bool CatalogueStore::hasItems() {
  sql::Statement st(db(), "SELECT 1 FROM catalogue_items WHERE generation = "
                          "(SELECT value FROM catalogue_state WHERE key = 'committed') AND item_id IS NOT NULL LIMIT 1");
  return st.step();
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

} // namespace

CataloguePage CatalogueStore::page(const CatalogueQuery &q) {
  CataloguePage out;
  if (!q.countTotal) out.total = -1;
  ensureIndexes();
  sql::Transaction tx(db(), false); // one snapshot for the count and the page
  const auto committed = stateValue("committed");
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
  QList<qint64> positions;
  {
    sql::Statement st(db(), QByteArray("SELECT i.position" + pageFrom + pageWhere + order + " LIMIT ?4 OFFSET ?5").constData());
    bindAll(st);
    st.bind(4, q.limit > 0 ? qint64(q.limit) + 1 : qint64(-1)).bind(5, qint64(qMax(0, q.offset)));
    while (st.step()) positions << st.int64(0);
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
    if (auto item = decodeRow(body.stdText(0), p)) out.items.push_back(std::move(*item));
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
  sql::Transaction tx(db(), false);
  const auto committed = stateValue("committed");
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
  sql::Transaction tx(db(), false);
  const auto committed = stateValue("committed");
  if (!committed) return std::nullopt;
  const auto p = firstIdPosition(*committed, id);
  if (!p) return std::nullopt;
  return itemAt(*committed, *p);
}

std::optional<Json> CatalogueStore::findByCodeForms(const QString &code) {
  const QStringList keys = catalogue_codes::scannedKeys(code);
  if (keys.isEmpty()) return std::nullopt;
  sql::Transaction tx(db(), false);
  const auto committed = stateValue("committed");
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
