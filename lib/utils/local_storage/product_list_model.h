#pragma once
// The sales list's rows: the local catalogue under the list's search, group, sort and stock filters, fetched
// from the indexed store one page at a time as the view scrolls to its end ("load more"). The filters are the
// model's own: each change starts the list over with one indexed query of its first page, so a keystroke never
// reads more of the catalogue than the page it shows. A row keeps only what its card shows; the full item
// record is read from the store when a card is tapped or opened, so the memory of the list stays small however
// far the cashier scrolls.
#include "app/model/items_model/main_item_data.h"
#include "core/json_fwd.h"
#include "utils/local_storage/catalogue_query.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <optional>

// What one card shows.
struct ProductCardRow {
  struct Variant {
    double grams = 0;
    QString itemCode;
  };
  QString id;
  QString itemCode;
  QString catalogSku;
  QString itemName;  // "-" when the item has none
  QString priceText; // the price list rate written as text (empty when absent)
  double actualQuantity = 0;
  QString supplierSku;
  QString itemGroup;
  QList<Variant> variants; // at most the three the card shows
  QString volume;
  double weight = 0; // "equivalent_to" as a number, 0 when absent or not a number

  static constexpr int kMaxVariants = 3;
  // From a stored item map (the keys the card reads, nothing else decoded).
  static ProductCardRow fromJson(const Json &item);
};

class ProductListModel : public QAbstractListModel {
  Q_OBJECT
public:
  static constexpr int kPageSize = 12;
  enum Roles { ItemCodeRole = Qt::UserRole + 1, IdRole };

  // The sort menu's choices.
  static const QString kPriceLowToHigh;  // "Price: Low to High"
  static const QString kPriceHighToLow;  // "Price: High to Low"

  explicit ProductListModel(QObject *parent = nullptr);

  // What the list shows. The search looks in the item's name (case-insensitive, "%" and "_" plain); the
  // group is a case-insensitive part of the item's group (empty: every group); the sort is kPriceLowToHigh,
  // kPriceHighToLow or anything else for the stored order; both stock filters on or both off keep every item.
  struct Filters {
    QString search;
    QString group;
    QString sort;
    bool inStock = false;
    bool outOfStock = false;
  };
  // Each setter starts the list over from its first page, also when nothing changed (the catalogue may have).
  void setFilters(const Filters &filters);
  Filters filters() const;
  void setSearch(const QString &text);
  void setGroup(const QString &group);

  // Starts the list over under the filters as they are: the first page only.
  void restart();
  // Drops every row (no catalogue shown); the filters stay.
  void clear();
  const CatalogueQuery &query() const { return m_query; }

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  bool canFetchMore(const QModelIndex &parent) const override;
  void fetchMore(const QModelIndex &parent) override;

  const ProductCardRow &row(int r) const { return m_rows.at(r); }
  // The full record of a row, read from the store (std::nullopt when it is gone or unreadable).
  std::optional<MainItemData> itemAt(int r) const;

Q_SIGNALS:
  // A page was added (after restart or fetchMore).
  void pageLoaded();

private:
  bool appendPage();

  CatalogueQuery m_query;
  QList<ProductCardRow> m_rows;
  bool m_hasMore = false;
};
