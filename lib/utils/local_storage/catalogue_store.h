#pragma once
// The local catalogue: indexed tables, one row per item, in generations.
//
// Each generation is a database file of its own beside the record store ("<store>.catalogue-<n>"); the record
// store's main file says which one is the catalogue ("committed"). Readers always see the committed generation
// (the store's connection has its file attached as "catalogue"). A synchronisation writes a new generation
// through a connection of its own, on a worker thread (CatalogueGeneration), and switches in one small
// transaction of the main file: the switch changes a number, and the replaced generation is removed by deleting
// its file, so neither touches the rows and the disk keeps about one catalogue. A failed or interrupted
// synchronisation leaves the previous catalogue whole (its file is dropped; the next synchronisation removes
// what a killed process left).
//
// Each row keeps the item's JSON as given (main_item_records::toJson) and index columns taken from its keys:
// "id", "item_code", "upc", "supplier_sku", "name" and "item_name" (lowered), "item_group" (lowered),
// "price_list_rate" (else "selling_price"), "actual_qty", and "additional_upc_list" (a list's elements and a text,
// split on commas and blanks: one side-table row per whole entry). A second side table keeps the forms under
// which a code written otherwise still finds the item (lowered; GTIN-14, see app/model/items_model/catalogue_codes.h). Within a
// generation items are merged by "id": an item whose id is already there replaces it and keeps its position;
// items without an id share one slot.
//
// Readers never see an item without an id (it is kept, in its one slot, but not returned).
// A search text of three or more characters is looked up through the generation's full-text (trigram) table;
// shorter texts are matched by reading the rows.
// Hot paths (list page, search keystroke, scan, tax line) query the index and decode only the rows returned.
#include "app/model/items_model/main_item_data.h"
#include "core/json_fwd.h"
#include "utils/local_storage/catalogue_query.h"

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct sqlite3;

struct CataloguePage {
  std::vector<Json> items;    // item maps of the page, in order (a .cpp that reads them includes core/json.h)
  int total = 0;              // items matching the query (before offset/limit); -1 when not counted
  bool hasMore = false;       // more matches follow this page (always set when a limit is given)
};

// One generation being written, through its own file and its own connections (to that file, and to the store's
// main file for its number and its switch). Every call runs on any one thread at a time (a worker), so pages are
// written and the switch is flushed while readers go on with the committed catalogue; the store's thread then
// lets go of the replaced file (CatalogueStore::useCommitted()) before it is deleted. Dropped (abort(), or never
// committed), its file is removed when the last holder lets go.
class CatalogueGeneration {
public:
  // Takes the next generation number of the store at `storePath` (RecordStore::path()) and records it as being
  // written; nullptr on failure.
  static std::shared_ptr<CatalogueGeneration> begin(const QString &storePath);
  ~CatalogueGeneration();
  CatalogueGeneration(const CatalogueGeneration &) = delete;
  CatalogueGeneration &operator=(const CatalogueGeneration &) = delete;

  qint64 number() const { return m_generation; }
  // Removes the files of older generations that are not the catalogue (left by interrupted synchronisations).
  void removeLeftovers() const;
  // Adds a page of item maps (a Json array) in one transaction. False once dropped.
  bool writeRows(const Json &items);
  // Puts the written file on disk and closes it; then it can be committed.
  bool finish();
  // Makes it the catalogue in one small transaction (readers switch at their next query). `replaced` gets the
  // previous generation, whose file CatalogueStore::removeGeneration() deletes. False when it was dropped or
  // not finished: nothing switched.
  bool commit(std::optional<qint64> *replaced = nullptr);
  // Drops it; the committed catalogue stays as it is. A page being written goes into this file only.
  void abort();
  bool stopped() const { return m_stopped; }

private:
  CatalogueGeneration() = default;
  qint64 m_generation = 0;
  qint64 m_committedAtBegin = -1;
  QString m_storePath, m_path;
  sqlite3 *m_h = nullptr, *m_state = nullptr;
  std::atomic<bool> m_stopped{false}, m_open{false};
  std::mutex m_switching;
  bool m_finished = false;
  std::atomic<bool> m_committed{false};
};

class CatalogueStore {
public:
  // "<store>.catalogue-<generation>", absolute.
  static QString generationPath(const QString &storePath, qint64 generation);
  // On the store's thread after a switch: readers use the committed generation and the replaced file is let go.
  static void useCommitted();
  // Deletes a generation's file (any thread); never the committed one.
  static void removeGeneration(const QString &storePath, qint64 generation);
  // Bytes on disk of the store: its main file, every generation's file and their logs.
  static qint64 diskBytes();

  // --- generations, written on the calling thread ------------------------------------------------------
  // Starts a new generation (removing leftovers of an unfinished one). False on failure.
  static bool beginGeneration();
  // Adds a page of item maps (a Json array) to the generation being written, in one transaction.
  static bool writeRows(const Json &items);
  // Makes the generation being written the catalogue, in one small transaction; the old file is removed after.
  static bool commitGeneration();
  // Drops the generation being written (and stops the last one begun through CatalogueGeneration); the
  // committed catalogue stays as it is.
  static void abortGeneration();
  // A generation of this process is being written.
  static bool isGenerationOpen();

  // --- whole catalogue (the productDetails operations) ---------------------------------------------------
  // False when no catalogue is stored (never saved, or cleared).
  static bool isPresent();
  // Merges `items` by id into the committed catalogue in one transaction (creates it when absent).
  static bool mergeItems(const Json &items);
  // Every stored item map in stored order (rows with a null id and repeated ids dropped).
  // std::nullopt when absent; throws std::runtime_error when a stored row cannot be read.
  static std::optional<Json> allItems();
  // Removes the catalogue (absent afterwards).
  static bool clear();
  // Items of the committed catalogue that have an id.
  static int count();
  // count() > 0, without counting.
  static bool hasItems();

  // --- indexed queries --------------------------------------------------------------------------------
  static CataloguePage page(const CatalogueQuery &query);
  static std::optional<Json> findByItemCode(const QString &itemCode);
  // Main "upc", then "additional_upc_list" (list element equal, or text containing the code).
  static std::optional<Json> findByUpc(const QString &upc);
  static std::optional<Json> findBySupplierSku(const QString &sku);
  // The first item in stored order that matches any given criterion (empty/absent ones are skipped):
  // "item_code" equal, "upc" equal, "additional_upc_list" holding the UPC, or "supplier_sku" equal.
  static std::optional<Json> findFirstMatch(const std::optional<QString> &itemCode,
                                            const std::optional<QString> &upc,
                                            const std::optional<QString> &sku);
  static std::optional<Json> findById(const QString &id);
  // For a code that no exact look-up found: the first item in stored order whose item code, UPC or one of whose
  // additional codes is the code without regard to case, or the same GTIN (leading zeros, UPC-E). One indexed
  // look-up.
  static std::optional<Json> findByCodeForms(const QString &code);

  // --- the same look-ups as items (for controllers) -------------------------------------------------------
  // The item of findFirstMatch / findByCodeForms read as a catalogue item; a stored row that cannot be read as
  // one is logged and counts as not found.
  static std::optional<MainItemData> itemFirstMatch(const std::optional<QString> &itemCode,
                                                    const std::optional<QString> &upc,
                                                    const std::optional<QString> &sku);
  static std::optional<MainItemData> itemByCodeForms(const QString &code);

  // Fills the code forms of catalogues written by an earlier build and splits their additional codes into whole
  // entries, in place (the record store runs it once, inside its upgrade transaction on `handle`).
  static bool migrateCodeForms(sqlite3 *handle);
  // Stores of an earlier build kept the catalogue in the main file: its committed generation is copied into a
  // generation file of its own (outside any transaction of `handle`; false on failure, the main file unchanged).
  static bool moveLegacyCatalogue(sqlite3 *handle, const QString &storePath);
  // Then the old tables go, inside the caller's transaction.
  static bool dropLegacyTables(sqlite3 *handle);
};

// Free-function forms of the generation switch.
inline bool beginCatalogueGeneration() { return CatalogueStore::beginGeneration(); }
inline bool writeCatalogueRows(const Json &items) { return CatalogueStore::writeRows(items); }
inline bool commitCatalogueGeneration() { return CatalogueStore::commitGeneration(); }
inline void abortCatalogueGeneration() { CatalogueStore::abortGeneration(); }
