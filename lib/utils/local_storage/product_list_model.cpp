#include "utils/local_storage/product_list_model.h"
#include "core/log.h"
#include "core/json.h"

#include "app/model/cart_model/cart_fields.h"
#include "app/model/items_model/main_item_records.h"
#include "app/model/items_model/record_fields.h"
#include "utils/local_storage/catalogue_store.h"

#include <QDebug>
#include <cmath>

namespace {

using cart_fields::Field;
using cart_fields::Form;
using cart_fields::Nested;
using cart_fields::Rule;
using Row = ProductCardRow;
using Variant = ProductCardRow::Variant;

// A weight variant: its weight in grams (also written as text; 0 when not a number) and its item code.
const Field<Variant> kCardVariantFields[] = {
    {"equivalent_to", Rule::LooseReal, &Variant::grams},
    {"item_code", Rule::TextForm, &Variant::itemCode},
};

// The first variants the card shows, from a list (anything else: none; an element that is not a map: a
// variant without weight or code). Never refused.
constexpr Nested<Row> cardVariants() {
  return Nested<Row>{[](Row &r, const Json &v, const char *, Form) {
                       r.variants.clear();
                       if (!v.is_array()) return;
                       for (const Json &e : v) {
                         if (r.variants.size() >= Row::kMaxVariants) break;
                         Variant variant;
                         cart_fields::readFields(variant, kCardVariantFields, e);
                         r.variants.append(std::move(variant));
                       }
                     },
                     [](const Row &r, Form) -> Json {
                       Json list = Json::array();
                       for (const Variant &v : r.variants) list.push_back(cart_fields::writeTable(v, kCardVariantFields));
                       return list;
                     }};
}

// What the card shows of a stored item: texts (anything else reads as empty), never refused.
const Field<Row> kCardFields[] = {
    {"id", Rule::LooseText, &Row::id},
    {"item_code", Rule::LooseText, &Row::itemCode},
    {"catalog_sku", Rule::LooseText, &Row::catalogSku},
    {"item_name", Rule::LooseText, &Row::itemName, true, nullptr, false, "-"},
    {"supplier_sku", Rule::LooseText, &Row::supplierSku},
    {"item_group", Rule::LooseText, &Row::itemGroup},
    {"variants", Rule::Custom, cardVariants()},
    {"volume", Rule::TextOrNumber, &Row::volume},
};

// The price and stock as stored (numbers only) and the weight (stored as text), before the card decides what
// it shows of them.
struct CardFigures {
  std::optional<double> price;
  std::optional<double> stock;
  std::optional<QString> weight;
};
const Field<CardFigures> kCardFigureFields[] = {
    {"price_list_rate", Rule::LooseNumber, &CardFigures::price},
    {"actual_qty", Rule::LooseNumber, &CardFigures::stock},
    {"equivalent_to", Rule::LooseText, &CardFigures::weight},
};

} // namespace

ProductCardRow ProductCardRow::fromJson(const Json &item) {
  ProductCardRow r;
  cart_fields::readFields(r, kCardFields, item);
  CardFigures figures;
  cart_fields::readFields(figures, kCardFigureFields, item);
  // A stored row from before the range checks may hold a price or stock no store has: it is never shown
  // as such ("$ -5.99", "1e+09 Left"). An oversold item shows its stock below 0 ("-10 Left").
  if (figures.price && *figures.price >= 0.0 && *figures.price <= MainItemData::kMaxPrice)
    r.priceText = QString::number(*figures.price, 'g', 15);
  const double stock = figures.stock.value_or(0.0);
  r.actualQuantity = std::fabs(stock) <= MainItemData::kMaxQuantity ? stock : 0.0;
  if (figures.weight) r.weight = record::parseDecimal(figures.weight->toStdString()).value_or(0.0);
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
  m_query.sort = f.sort == kPriceLowToHigh   ? CatalogueQuery::Sort::PriceAscending
                 : f.sort == kPriceHighToLow ? CatalogueQuery::Sort::PriceDescending
                                             : CatalogueQuery::Sort::Stored;
  m_query.inStock = f.inStock;
  m_query.outOfStock = f.outOfStock;
  restart();
}

ProductListModel::Filters ProductListModel::filters() const {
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

void ProductListModel::restart() {
  beginResetModel();
  m_rows.clear();
  m_hasMore = false;
  endResetModel();
  if (appendPage()) Q_EMIT pageLoaded();
}

void ProductListModel::clear() {
  beginResetModel();
  m_rows.clear();
  m_hasMore = false;
  endResetModel();
}

int ProductListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant ProductListModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= m_rows.size()) return {};
  const ProductCardRow &r = m_rows.at(index.row());
  switch (role) {
  case Qt::DisplayRole: return r.itemName;
  case ItemCodeRole: return r.itemCode;
  case IdRole: return r.id;
  default: return {};
  }
}

bool ProductListModel::canFetchMore(const QModelIndex &parent) const { return !parent.isValid() && m_hasMore; }

void ProductListModel::fetchMore(const QModelIndex &parent) {
  if (parent.isValid() || !m_hasMore) return;
  if (appendPage()) Q_EMIT pageLoaded();
}

bool ProductListModel::appendPage() {
  CatalogueQuery q = m_query;
  q.offset = int(m_rows.size());
  q.limit = kPageSize;
  CataloguePage page;
  try {
    page = CatalogueStore::page(q);
  } catch (const std::exception &e) {
    qCWarning(lcRecords).noquote() << "Loading a product page failed:" << e.what();
    m_hasMore = false;
    return false;
  }
  m_hasMore = page.hasMore;
  if (page.items.empty()) return false;
  const int first = int(m_rows.size());
  beginInsertRows(QModelIndex(), first, first + int(page.items.size()) - 1);
  for (const Json &item : page.items) m_rows.append(ProductCardRow::fromJson(item));
  endInsertRows();
  return true;
}

std::optional<MainItemData> ProductListModel::itemAt(int r) const {
  if (r < 0 || r >= m_rows.size()) return std::nullopt;
  const auto stored = CatalogueStore::findById(m_rows.at(r).id);
  if (!stored) return std::nullopt;
  QString error;
  auto item = main_item_records::tryFromJson(*stored, &error);
  if (!item) qCWarning(lcRecords).noquote() << "Stored item" << m_rows.at(r).id << "unreadable:" << error;
  return item;
}
