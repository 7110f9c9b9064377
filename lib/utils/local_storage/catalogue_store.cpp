#include "utils/local_storage/catalogue_store.h"

#include "utils/local_storage/record_store.h"
#include "utils/local_storage/sql_statement.h"

#include <QDebug>
#include <QSet>
#include <cmath>
#include <stdexcept>

namespace {

sqlite3 *db() { return RecordStore::handle(); }

// Index columns of one item, taken from its JSON keys.
struct ItemColumns {
  std::optional<QString> id, itemCode, upc, supplierSku, nameLower, itemNameLower, codeLower, upcLower, groupLower,
      additionalUpcText;
  std::optional<double> price, stock;
  QStringList additionalUpcs;
};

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
  const Json &extra = json::at(item, "additional_upc_list");
  if (extra.is_array()) {
    for (const Json &e : extra) {
      if (e.is_string()) c.additionalUpcs << QString::fromStdString(e.get<std::string>());
      else if (e.is_number()) c.additionalUpcs << json::text(e);
    }
  } else if (extra.is_string()) {
    c.additionalUpcText = QString::fromStdString(extra.get<std::string>());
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

bool deleteGeneration(qint64 generation) {
  sql::Statement a(db(), "DELETE FROM catalogue_items WHERE generation = ?1");
  a.bind(1, generation);
  sql::Statement b(db(), "DELETE FROM catalogue_upcs WHERE generation = ?1");
  b.bind(1, generation);
  sql::Statement c(db(), "DELETE FROM catalogue_json WHERE generation = ?1");
  c.bind(1, generation);
  return a.exec() && b.exec() && c.exec();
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
  return a.exec() && b.exec() && c.exec();
}

qint64 nextPosition(qint64 generation) {
  sql::Statement st(db(), "SELECT COALESCE(MAX(position) + 1, 0) FROM catalogue_items WHERE generation = ?1");
  st.bind(1, generation);
  return st.step() ? st.int64(0) : 0;
}

// Inserts or replaces (by id) one item of `generation`; must run inside a transaction.
bool upsertItem(qint64 generation, const Json &item, qint64 &next) {
  if (!item.is_object()) {
    qWarning() << "Catalogue: an item is not a JSON object";
    return false;
  }
  const ItemColumns c = columnsOf(item);
  const std::string text = item.dump(-1, ' ', false, Json::error_handler_t::replace);

  std::optional<qint64> position;
  {
    // Ids are unique within a generation; the index is named so the planner never walks the positions instead.
    sql::Statement find(db(), "SELECT position FROM catalogue_items INDEXED BY catalogue_items_id "
                              "WHERE generation = ?1 AND item_id IS ?2 LIMIT 1");
    find.bind(1, generation).bind(2, c.id);
    if (find.step()) position = find.int64(0);
    if (find.failed()) return false;
  }
  const bool replacing = position.has_value();
  if (!replacing) position = next++;
  sql::Statement row(db(), "INSERT OR REPLACE INTO catalogue_items(generation, position, item_id, item_code, upc, "
                           "supplier_sku, name_lower, item_name_lower, code_lower, upc_lower, group_lower, price, "
                           "stock, additional_upc_text) VALUES(?1, ?2, ?14, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
                           "?12, ?13)");
  row.bind(1, generation).bind(2, *position).bind(3, c.itemCode).bind(4, c.upc).bind(5, c.supplierSku)
      .bind(6, c.nameLower).bind(7, c.itemNameLower).bind(8, c.codeLower).bind(9, c.upcLower)
      .bind(10, c.groupLower).bind(11, c.price).bind(12, c.stock).bind(13, c.additionalUpcText).bind(14, c.id);
  if (!row.exec()) return false;
  sql::Statement body(db(), "INSERT OR REPLACE INTO catalogue_json(generation, position, json) VALUES(?1, ?2, ?3)");
  body.bind(1, generation).bind(2, *position).bind(3, text);
  if (!body.exec()) return false;
  if (replacing) {
    sql::Statement del(db(), "DELETE FROM catalogue_upcs WHERE generation = ?1 AND position = ?2");
    del.bind(1, generation).bind(2, *position);
    if (!del.exec()) return false;
  }
  if (!c.additionalUpcs.isEmpty()) {
    sql::Statement add(db(), "INSERT INTO catalogue_upcs(generation, upc, position) VALUES(?1, ?2, ?3)");
    for (const QString &u : c.additionalUpcs) {
      add.reset();
      add.bind(1, generation).bind(2, u).bind(3, *position);
      if (!add.exec()) return false;
    }
  }
  return true;
}

std::optional<Json> decodeRow(const std::string &text, qint64 position) {
  auto parsed = json::parse(text);
  if (!parsed) {
    qWarning().noquote() << "Catalogue: the item at position" << position << "cannot be read; it is left as it is";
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

// Position of the first item whose main UPC or additional UPCs hold `upc`.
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
  // Additional UPCs given as one text: the code anywhere inside it (only items that have such a text are read).
  p = earliest(p, firstPosition("SELECT position FROM catalogue_items INDEXED BY catalogue_items_upc_text "
                                "WHERE generation = ?1 AND additional_upc_text IS NOT NULL "
                                "AND instr(additional_upc_text, ?2) > 0 AND item_id IS NOT NULL "
                                "ORDER BY position LIMIT 1",
                                generation, upc));
  return p;
}

std::optional<qint64> g_building; // the generation this process is writing

} // namespace

// --- generations ----------------------------------------------------------------------------------------

bool CatalogueStore::beginGeneration() {
  sql::Transaction tx(db());
  if (!tx.ok()) return false;
  const auto committed = stateValue("committed");
  // Leftovers of an unfinished synchronisation, or of an old generation not yet removed.
  if (!deleteOtherGenerations(committed, std::nullopt)) return false;
  const qint64 generation = takeNextGeneration();
  if (!setState("building", generation) || !tx.commit()) {
    qWarning() << "Catalogue: cannot start a new generation";
    return false;
  }
  g_building = generation;
  return true;
}

bool CatalogueStore::writeRows(const Json &items) {
  if (!g_building) {
    qWarning() << "Catalogue: rows written without a generation being written";
    return false;
  }
  if (!items.is_array()) {
    qWarning() << "Catalogue: a page of rows is not a list";
    return false;
  }
  sql::Transaction tx(db());
  if (!tx.ok()) return false;
  qint64 next = nextPosition(*g_building);
  for (const Json &item : items) {
    if (!upsertItem(*g_building, item, next)) {
      qWarning() << "Catalogue: writing a page failed; the page is not kept";
      return false;
    }
  }
  return tx.commit();
}

bool CatalogueStore::commitGeneration() {
  if (!g_building) {
    qWarning() << "Catalogue: commit without a generation being written";
    return false;
  }
  const qint64 generation = *g_building;
  std::optional<qint64> previous;
  {
    sql::Transaction tx(db());
    if (!tx.ok()) return false;
    if (stateValue("building") != generation) {
      qWarning() << "Catalogue: the generation being written was dropped; nothing switched";
      g_building.reset();
      return false;
    }
    previous = stateValue("committed");
    if (!setState("committed", generation) || !removeState("building") || !tx.commit()) {
      qWarning() << "Catalogue: switching to the new generation failed; the previous catalogue stays";
      return false;
    }
  }
  g_building.reset();
  if (previous && *previous != generation) {
    sql::Transaction tx(db());
    if (tx.ok() && deleteGeneration(*previous)) tx.commit();
  }
  return true;
}

void CatalogueStore::abortGeneration() {
  if (!g_building) return;
  const qint64 generation = *g_building;
  g_building.reset();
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
    qWarning() << "Catalogue: items to save are not a list";
    return false;
  }
  sql::Transaction tx(db());
  if (!tx.ok()) return false;
  auto committed = stateValue("committed");
  if (!committed) {
    committed = takeNextGeneration();
    if (!setState("committed", *committed)) return false;
  }
  qint64 next = nextPosition(*committed);
  for (const Json &item : items)
    if (!upsertItem(*committed, item, next)) return false;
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

// --- indexed queries ------------------------------------------------------------------------------------

CataloguePage CatalogueStore::page(const CatalogueQuery &q) {
  CataloguePage out;
  sql::Transaction tx(db(), false); // one snapshot for the count and the page
  const auto committed = stateValue("committed");
  if (!committed) return out;

  // The statement text is built from fixed fragments only; the user's text is always a bound parameter.
  // Items without an id are not part of the catalogue readers see (as in allItems()).
  QByteArray where = " FROM catalogue_items WHERE generation = ?1 AND item_id IS NOT NULL";
  const QString search = q.search.toLower();
  if (!search.isEmpty()) {
    QList<QByteArray> parts;
    if (q.searchFields & CatalogueQuery::SearchName) parts << "instr(name_lower, ?2) > 0";
    if (q.searchFields & CatalogueQuery::SearchItemName) parts << "instr(item_name_lower, ?2) > 0";
    if (q.searchFields & CatalogueQuery::SearchItemCode) parts << "instr(code_lower, ?2) > 0";
    if (q.searchFields & CatalogueQuery::SearchUpc) parts << "instr(upc_lower, ?2) > 0";
    if (parts.isEmpty()) parts << "instr(name_lower, ?2) > 0";
    where += " AND (" + parts.join(" OR ") + ")";
  }
  const QString group = q.group.toLower();
  if (!group.isEmpty()) where += " AND instr(group_lower, ?3) > 0";
  if (q.inStock != q.outOfStock) where += q.inStock ? " AND COALESCE(stock, 0) > 0" : " AND COALESCE(stock, 0) = 0";

  auto bindAll = [&](sql::Statement &st) {
    st.bind(1, *committed);
    if (!search.isEmpty()) st.bind(2, search);
    if (!group.isEmpty()) st.bind(3, group);
  };

  {
    sql::Statement count(db(), QByteArray("SELECT COUNT(*)" + where).constData());
    bindAll(count);
    out.total = count.step() ? int(count.int64(0)) : 0;
  }

  QByteArray order;
  switch (q.sort) {
  case CatalogueQuery::Sort::Stored: order = " ORDER BY position"; break;
  case CatalogueQuery::Sort::PriceAscending: order = " ORDER BY COALESCE(price, 0) ASC, position"; break;
  case CatalogueQuery::Sort::PriceDescending: order = " ORDER BY COALESCE(price, 0) DESC, position"; break;
  case CatalogueQuery::Sort::NameAscending: order = " ORDER BY name_lower, position"; break;
  }
  // Positions first (the index table's small rows), then the JSON of the page's rows only.
  QList<qint64> positions;
  {
    sql::Statement st(db(), QByteArray("SELECT position" + where + order + " LIMIT ?4 OFFSET ?5").constData());
    bindAll(st);
    st.bind(4, q.limit > 0 ? qint64(q.limit) : qint64(-1)).bind(5, qint64(qMax(0, q.offset)));
    while (st.step()) positions << st.int64(0);
  }
  for (qint64 p : positions)
    if (auto item = itemAt(*committed, p)) out.items.push_back(std::move(*item));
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
