/*
 * Backs a paged Qt list of product cards. A change of search, group or filters resets the rows and
 * loads the first page from CatalogueStore, and Qt's canFetchMore/fetchMore pull further pages
 * while the store reports more. Each stored JSON item becomes a small ProductCardRow: display
 * text, a range-checked price and stock, and at most kMaxVariants variants. The full MainItemData
 * is read again from the store by id only when itemAt asks for it. A failed page load logs a
 * warning and stops paging instead of throwing.
 */
#include "app/model/items_model/product_list_model.h"
#include "core/log.h"
#include "core/json.h"

#include "app/model/items_model/record_fields.h"

#include <QDebug>
#include <cmath>

namespace {

// A value that is not a string gives an empty QString, so a numeric id such as 42 reads as empty
// text.
QString textOf(const Json &item, const char *key) {
  const Json &v = json::at(item, key);
  if (v.is_string()) return QString::fromStdString(v.get_ref<const std::string &>());
  return QString();
}

// NaN, infinity and every non-number give std::nullopt, so callers can fall back with value_or or
// skip the field.
std::optional<double> finiteNumber(const Json &v) {
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

// A number of the back office, also written as text (the variants' weights).
double looseNumber(const Json &v) {
  // Tried in order: a finite JSON number, then trimmed text such as " 2.5 " giving 2.5; unparsable
  // or infinite text and any other kind give 0.0.
  if (auto d = finiteNumber(v)) return *d;
  if (v.is_string()) {
    bool ok = false;
    const double d = QString::fromStdString(v.get_ref<const std::string &>()).trimmed().toDouble(&ok);
    if (ok && std::isfinite(d)) return d;
  }
  return 0.0;
}

} // namespace

ProductCardRow ProductCardRow::fromJson(const Json &item) {
  ProductCardRow r;
  r.id = textOf(item, "id");
  r.itemCode = textOf(item, "item_code");
  r.catalogSku = textOf(item, "catalog_sku");
  const Json &name = json::at(item, "item_name");
  // A missing or non-text name shows as "-", so a card never has an empty title.
  r.itemName = name.is_string() ? QString::fromStdString(name.get_ref<const std::string &>()) : QStringLiteral("-");
  // A stored row from before the range checks may hold a price or stock no store has: it is never shown
  // as such ("$ -5.99", "-10 Left").
  if (auto price = finiteNumber(json::at(item, "price_list_rate")); price && *price >= 0.0 && *price <= MainItemData::kMaxPrice)
    r.priceText = QString::number(*price, 'g', 15);
  // priceText stays empty when the price fails the check above, while stock falls back to 0.0:
  // both -10 and a value over kMaxQuantity become 0.0.
  const double stock = finiteNumber(json::at(item, "actual_qty")).value_or(0.0);
  r.actualQuantity = stock >= 0.0 && stock <= MainItemData::kMaxQuantity ? stock : 0.0;
  r.supplierSku = textOf(item, "supplier_sku");
  r.itemGroup = textOf(item, "item_group");
  const Json &variants = json::at(item, "variants");
  if (variants.is_array()) {
    for (const Json &v : variants) {
      // A long variant list is cut at kMaxVariants; the extra entries are dropped without failing
      // the row.
      if (r.variants.size() >= kMaxVariants) break;
      r.variants.append(Variant{looseNumber(json::at(v, "equivalent_to")), json::str(v, "item_code")});
    }
  }
  const Json &volume = json::at(item, "volume");
  // Volume accepts a number or text, and any other kind leaves it at its default.
  if (volume.is_string() || volume.is_number()) r.volume = json::text(volume);
  const Json &weight = json::at(item, "equivalent_to");
  // Weight is read only from text: a number leaves it at its default, and text such as "abc" gives
  // 0.0.
  if (weight.is_string()) {
    const auto grams = record::parseDecimal(weight.get_ref<const std::string &>());
    r.weight = grams && std::isfinite(*grams) ? *grams : 0.0;
  }
  return r;
}

const QString ProductListModel::kPriceLowToHigh = QStringLiteral("Price: Low to High");
const QString ProductListModel::kPriceHighToLow = QStringLiteral("Price: High to Low");

ProductListModel::ProductListModel(QObject *parent) : QAbstractListModel(parent) {
  m_query.searchFields = CatalogueQuery::SearchName;
  m_query.countTotal = false; // the list pages on; counting every match would read them all
}

void ProductListModel::setFilters(const Filters &f) {
  m_query.search = f.search;
  m_query.group = f.group;
  // Any other sort label, including an empty one, falls back to the stored order.
  m_query.sort = f.sort == kPriceLowToHigh   ? CatalogueQuery::Sort::PriceAscending
                 : f.sort == kPriceHighToLow ? CatalogueQuery::Sort::PriceDescending
                                             : CatalogueQuery::Sort::Stored;
  m_query.inStock = f.inStock;
  m_query.outOfStock = f.outOfStock;
  restart();
}

ProductListModel::Filters ProductListModel::filters() const {
  // The sort label is rebuilt from the query, so a label that setFilters did not know comes back
  // empty.
  Filters f{m_query.search, m_query.group, QString(), m_query.inStock, m_query.outOfStock};
  if (m_query.sort == CatalogueQuery::Sort::PriceAscending) f.sort = kPriceLowToHigh;
  else if (m_query.sort == CatalogueQuery::Sort::PriceDescending) f.sort = kPriceHighToLow;
  return f;
}

void ProductListModel::setSearch(const QString &text) {
  m_query.search = text;
  restart();
}

void ProductListModel::setGroup(const QString &group) {
  m_query.group = group;
  restart();
}

// The reset drops every row before the first page loads, so the offset starts at 0; pageLoaded
// fires only when that page added rows.
void ProductListModel::restart() {
  beginResetModel();
  m_rows.clear();
  m_hasMore = false;
  endResetModel();
  if (appendPage()) Q_EMIT pageLoaded();
}

// Unlike restart, loads nothing; canFetchMore then stays false until a filter change calls
// restart.
void ProductListModel::clear() {
  beginResetModel();
  m_rows.clear();
  m_hasMore = false;
  endResetModel();
}

int ProductListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant ProductListModel::data(const QModelIndex &index, int role) const {
  // An out-of-range row or an unknown role gives an empty QVariant.
  if (!index.isValid() || index.row() >= m_rows.size()) return {};
  const ProductCardRow &r = m_rows.at(index.row());
  switch (role) {
  case Qt::DisplayRole: return r.itemName;
  case ItemCodeRole: return r.itemCode;
  case IdRole: return r.id;
  default: return {};
  }
}

// The list is flat, so only the invisible root can fetch more.
bool ProductListModel::canFetchMore(const QModelIndex &parent) const { return !parent.isValid() && m_hasMore; }

void ProductListModel::fetchMore(const QModelIndex &parent) {
  if (parent.isValid() || !m_hasMore) return;
  if (appendPage()) Q_EMIT pageLoaded();
}

bool ProductListModel::appendPage() {
  // The offset is the number of rows already held, so each page starts where the last one ended:
  // with 50 rows held, the next query uses offset 50.
  CatalogueQuery q = m_query;
  q.offset = int(m_rows.size());
  q.limit = kPageSize;
  CataloguePage page;
  try {
    page = CatalogueStore::page(q);
  } catch (const std::exception &e) {
    qCWarning(lcRecords).noquote() << "Loading a product page failed:" << e.what();
    // Clearing hasMore makes canFetchMore false, so Qt stops calling fetchMore on the failing
    // query.
    m_hasMore = false;
    return false;
  }
  // hasMore is taken before the empty check, so an empty page with hasMore false still ends
  // paging.
  m_hasMore = page.hasMore;
  if (page.items.empty()) return false;
  const int first = int(m_rows.size());
  // Rows are announced as one range matching the appends below: 50 held and 20 arriving gives rows
  // 50 to 69.
  beginInsertRows(QModelIndex(), first, first + int(page.items.size()) - 1);
  for (const Json &item : page.items) m_rows.append(ProductCardRow::fromJson(item));
  endInsertRows();
  return true;
}

std::optional<MainItemData> ProductListModel::itemAt(int r) const {
  if (r < 0 || r >= m_rows.size()) return std::nullopt;
  // Rows keep only card fields, so the full record is read again from the store by id; an id no
  // longer stored gives std::nullopt.
  const auto stored = CatalogueStore::findById(m_rows.at(r).id);
  if (!stored) return std::nullopt;
  QString error;
  auto item = MainItemData::tryFromJson(*stored, &error);
  // An unreadable stored record is logged and returned as std::nullopt.
  if (!item) qCWarning(lcRecords).noquote() << "Stored item" << m_rows.at(r).id << "unreadable:" << error;
  return item;
}
