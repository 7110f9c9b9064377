/*
 * Builds the item records the store suites write and reads single fields back from lists of them.
 * The second half turns an open record store's committed catalogue into the main-file layout of
 * layout 3. It copies the attached generation's tables into the main file and rebuilds the
 * full-text table there. It then closes the store and deletes that generation's file, so that
 * reopening the store exercises migration from the older layout.
 */
#pragma once
// Rows of the store suites: an item record and the fields read back from a list of them.
#include "core/json.h"

#include <QStringList>
#include <string>

// An item with this id (none when empty) and name, plus the extra fields.
inline Json item(const std::string &id, const std::string &name, Json extra = Json::object()) {
  // The id key is left out entirely when the id is empty, so the stored item has no id rather than
  // an empty one.
  Json j = Json::object();
  if (!id.empty()) j["id"] = id;
  j["name"] = name;
  // Extra fields are copied last, so an extra "id" or "name" key overrides the one set above.
  for (auto it = extra.begin(); it != extra.end(); ++it) j[it.key()] = it.value();
  return j;
}

// Reads the key from each element in list order, so the result lines up position by position with
// the stored order the tests compare against.
inline QStringList fieldOf(const Json &items, const char *key) {
  QStringList out;
  for (const Json &i : items) out << json::str(i, key);
  return out;
}
inline QStringList namesOf(const Json &items) { return fieldOf(items, "name"); }
inline QStringList idsOf(const Json &items) { return fieldOf(items, "id"); }

// --- the layout of an earlier build --------------------------------------------------------------------------
#include "utils/local_storage/catalogue_store.h"
#include "utils/local_storage/record_store.h"
#include "utils/local_storage/sql_statement.h"

#include <QFile>

// Rewrites the open store as builds up to layout 3 kept it: the committed catalogue in the main file's own
// tables beside the boxes, no generation file. The store is closed afterwards.
inline bool toMainFileLayout() {
  // The path is captured before the store is closed further down, because the generation file's
  // name is derived from it.
  const QString path = RecordStore::path();
  if (!CatalogueStore::hasItems()) return false; // attaches the committed generation
  sqlite3 *h = RecordStore::handle();
  qint64 committed = -1;
  {
    sql::Statement committedAt(h, "SELECT value FROM catalogue_state WHERE key = 'committed'");
    // With no committed row in catalogue_state there is no generation to copy, so the conversion
    // fails.
    if (!committedAt.step()) return false;
    committed = committedAt.int64(0);
  }
  // The full-text table is named after the committed generation, e.g. generation 2 gives
  // catalogue_search_2.
  const QByteArray search = "catalogue_search_" + QByteArray::number(committed);
  // Every table is copied with SELECT * from the attached "catalogue" schema, so the column order
  // here must match the generation file's. The search table is refilled only from rows with an
  // item id, keyed by position.
  const bool ok = sql::exec(h, QByteArray(R"sql(
CREATE TABLE main.catalogue_items(
  generation INTEGER NOT NULL, position INTEGER NOT NULL,
  item_id TEXT, item_code TEXT, upc TEXT, supplier_sku TEXT,
  name_lower TEXT, item_name_lower TEXT, code_lower TEXT, upc_lower TEXT, group_lower TEXT,
  price REAL, stock REAL, additional_upc_text TEXT);
CREATE UNIQUE INDEX main.catalogue_items_position ON catalogue_items(generation, position);
CREATE INDEX main.catalogue_items_id ON catalogue_items(generation, item_id);
CREATE INDEX main.catalogue_items_code ON catalogue_items(generation, item_code, position);
CREATE INDEX main.catalogue_items_upc ON catalogue_items(generation, upc, position);
CREATE INDEX main.catalogue_items_sku ON catalogue_items(generation, supplier_sku, position);
CREATE TABLE main.catalogue_json(generation INTEGER NOT NULL, position INTEGER NOT NULL, json TEXT NOT NULL);
CREATE UNIQUE INDEX main.catalogue_json_position ON catalogue_json(generation, position);
CREATE TABLE main.catalogue_upcs(generation INTEGER NOT NULL, upc TEXT NOT NULL, position INTEGER NOT NULL);
CREATE INDEX main.catalogue_upcs_upc ON catalogue_upcs(generation, upc, position);
CREATE INDEX main.catalogue_upcs_position ON catalogue_upcs(generation, position);
CREATE TABLE main.catalogue_codes(generation INTEGER NOT NULL, code TEXT NOT NULL, position INTEGER NOT NULL);
CREATE INDEX main.catalogue_codes_code ON catalogue_codes(generation, code, position);
CREATE INDEX main.catalogue_codes_position ON catalogue_codes(generation, position);
INSERT INTO main.catalogue_items SELECT * FROM catalogue.catalogue_items;
INSERT INTO main.catalogue_json SELECT * FROM catalogue.catalogue_json;
INSERT INTO main.catalogue_upcs SELECT * FROM catalogue.catalogue_upcs;
INSERT INTO main.catalogue_codes SELECT * FROM catalogue.catalogue_codes;
CREATE VIRTUAL TABLE main.)sql" + search + R"sql( USING fts5(name, item_name, code, upc,
  tokenize = 'trigram case_sensitive 1', columnsize = 0);
INSERT INTO main.)sql" + search + R"sql((rowid, name, item_name, code, upc) SELECT position, name_lower,
  item_name_lower, code_lower, upc_lower FROM main.catalogue_items WHERE item_id IS NOT NULL;
DETACH DATABASE catalogue;
PRAGMA user_version = 3;)sql").constData());
  RecordStore::close();
  const QString file = CatalogueStore::generationPath(path, committed);
  // Removes the generation file with its -wal and -shm companions; removal failures are ignored,
  // and the result reflects only the SQL.
  for (const char *suffix : {"", "-wal", "-shm"}) QFile::remove(file + QLatin1String(suffix));
  return ok;
}
