#pragma once
// Seeded catalogue generator: the same seed and size always give the same items, in the same order.
#include <nlohmann/json.hpp>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

using Json = nlohmann::ordered_json;

namespace fbo {

// The generated catalogue of `count` items. Its random draws are made at start, a few dozen engine calls per
// item; an item is built from its draws when it is asked for. A synchronisation page builds its own items
// (build()); the first use of the whole list (look-ups, notes, stock lists: items()) builds every item once
// and keeps them, and changes are made there. An item asked for by its code (a cart's pricing, an invoice's
// deposits) is found from the code itself and built alone: pricing a cart never builds the whole list.
class Catalogue {
public:
  Catalogue();
  // `groups` is the list of item groups [{id, name}]: items take their names in turn. With `storeData`, items
  // read the way a small store's own data reads: names in the "Brand - Product" form the cards show after the
  // first "-", a batch entry for every item with a stock figure (a tap adds it), and each variant's weight in
  // grams.
  Catalogue(int count, quint32 seed, const Json &groups, bool storeData);
  ~Catalogue();
  Catalogue(Catalogue &&) noexcept;
  Catalogue &operator=(Catalogue &&) noexcept;

  int size() const;
  bool empty() const { return size() == 0; }
  // Item `index` (from 0) as generated, built now.
  Json build(int index) const;
  // Item `index` as it is now (as kept once every item is built, else built now).
  Json item(int index) const { return built() ? (*m_items)[size_t(index)] : build(index); }
  // Every item, built at the first call and kept (the server has one thread).
  bool built() const { return m_items.has_value(); }
  Json &items();
  const Json &items() const;
  // The item whose item code is `code` (variants excluded), as it is now; nullptr when no item has it. Before
  // the whole list is built, the item is built alone and kept (nothing changes an item before then).
  const Json *find(const QString &code) const;
  // The item code of item `index` (from 0), and the index an item code names (-1: none of this catalogue's).
  static std::string codeOf(int index);
  int indexOfCode(const QString &code) const;

private:
  struct Plan;
  std::unique_ptr<Plan> m_plan;
  mutable std::optional<Json> m_items;
  mutable std::unordered_map<int, Json> m_alone; // items found by code before the whole list was built
};

// The detail form of an item for the look-up by code: the item's own keys plus the product-details keys.
Json itemDetail(const Json &item);

// Stock is kept per store, as a back office's bins are: the item as generated holds the stock of the first
// warehouse of the fixtures (index 0); every other warehouse holds its own quantity, worked out from it.
int stockIn(int generated, int warehouseIndex);
// The item with the stock of warehouse `warehouseIndex` (its quantity, batches, variants and balances); index 0
// is the item as it is.
Json inWarehouse(const Json &item, int warehouseIndex);

// Stock rows of an item per warehouse, for the look-up by code.
Json stockRows(const Json &item, const Json &warehouses);

// UPC-A check digit of the first eleven digits.
int upcCheckDigit(const QByteArray &elevenDigits);

} // namespace fbo
