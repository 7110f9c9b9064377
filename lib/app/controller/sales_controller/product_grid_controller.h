#pragma once
// The Sales page's product grid as it stands between two visits of the page: the grid's model (the catalogue
// under its search, group, sort and stock filters, see product_list_model.h) and the item groups behind the
// category tabs with the tab chosen. The page is rebuilt at each visit and shows this model again, so the
// cashier finds the search and the filters as they were left.
#include "app/model/items_model/item_group_data.h"
#include "utils/local_storage/product_list_model.h"
#include "core/observable.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

class ProductGridController : public QObject {
  Q_OBJECT
public:
  explicit ProductGridController(QObject *parent = nullptr);

  ProductListModel *model() const { return m_model; }

  // The tabs' groups, "All Items" (no id) first; empty until a first load.
  Rx<QList<ItemGroupData>> itemGroups;
  Rx<bool> isLoadingItemGroups{false};
  // One line for the Sales page when the last load of the groups failed ("" when it succeeded): the tabs then
  // show the stored groups, or "All Items" alone.
  Rx<QString> itemGroupsNotice;
  Rx<int> selectedGroupTab{0};

  // The group name of selectedGroupTab (tab 0 "All Items": none).
  std::optional<QString> selectedGroupName() const;
  // The tab the cashier chose: the list keeps that tab's group and starts over.
  void selectGroupTab(int index);
  // After a sale: no search text, the list from its first page (group, sort and stock filters stay).
  void clearSearch();
  // The end of a session: the next one starts on "All Items" with no group and no search text, whatever this
  // one chose.
  void onSignOut();

  // The item groups behind the tabs: from the back office (kept in the store for offline use), or from the
  // store in offline mode. A failed or unanswered load keeps the groups shown; tabs are never left empty.
  QCoro::Task<void> getAllItemsGroup();

Q_SIGNALS:
  // The search text was cleared from outside the page (after a sale).
  void searchCleared();

private:
  void takeItemGroups(const QList<ItemGroupData> &groups);

  ProductListModel *m_model = nullptr;
};
