// The sale controller's product-list state: pages of the product grid from the indexed catalogue, the item
// groups behind the category tabs, and the synchronisation's catalogue and tax steps.
#include "app/controller/offline_controller/offline_controller.h"
#include "core/log.h"
#include "core/json.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/items_model/item_group_data.h"
#include "core/registry.h"
#include "utils/local_storage/catalogue_store.h"
#include "utils/local_storage/product_storage.h"
#include "utils/repository/repository_frame.h"
#include "utils/repository/rudido_network_repository.h"

#include <QPointer>
#include <QDebug>
#include <QSet>

namespace {
CatalogueQuery::Sort sortOf(const QString &sortBy) {
  if (sortBy == QLatin1String("Price: Low to High")) return CatalogueQuery::Sort::PriceAscending;
  if (sortBy == QLatin1String("Price: High to Low")) return CatalogueQuery::Sort::PriceDescending;
  return CatalogueQuery::Sort::Stored;
}
} // namespace

std::optional<Json> SalesController::getItemsUtil(bool, std::optional<QString> group, bool) {
  qCDebug(lcSale).noquote() << "Products synchronised:" << isProductsSynced;

  CatalogueQuery query;
  query.search = searchController.value();
  query.searchFields = CatalogueQuery::SearchName;
  query.group = group.value_or(QString());
  query.sort = sortOf(sortBy.value());
  query.inStock = inStockFilter.value();
  query.outOfStock = outOfStockFilter.value();
  query.offset = std::max(0, gridOffset.value());
  query.limit = kItemsPageSize;
  query.countTotal = false; // the grid pages on ("load more"); counting every match would read them all
  const CataloguePage page = CatalogueStore::page(query);

  Json result = Json::object();
  result["total"] = 0;
  result["recall"] = false;
  if (page.items.empty()) {
    // Nothing matched, or nothing is stored at all (asked only now: the common case needs no second count).
    if (!CatalogueStore::hasItems()) return std::nullopt;
    return result;
  }

  QList<MainItemData> pageItems;
  Json pageJson = Json::array();
  for (const Json &map : page.items) {
    QString error;
    auto item = MainItemData::tryFromJson(map, &error);
    if (!item) {
      qCWarning(lcSale).noquote() << "Stored item" << json::str(map, "id") << "unreadable:" << error;
      continue;
    }
    pageItems.append(std::move(*item));
    pageJson.push_back(map);
  }
  itemsPage = Json{{"data", pageJson}};

  QSet<QString> shown;
  for (const MainItemData &item : displayedItems.value()) shown.insert(item.idText());
  displayedItems.update([&](QList<MainItemData> &list) {
    for (MainItemData &item : pageItems) {
      if (shown.contains(item.idText())) continue;
      shown.insert(item.idText());
      list.append(std::move(item));
    }
  });
  isItemsLoading = false;
  result["total"] = qint64(page.items.size());
  return result;
}

void SalesController::getItems(bool leading, std::optional<QString> group, bool trailing) {
  try {
    const auto result = getItemsUtil(leading, std::move(group), trailing);
    if (result) qCDebug(lcSale).noquote() << "Items page:" << json::dump(*result);
  } catch (const std::exception &e) {
    qCWarning(lcSale).noquote() << "Loading a product page failed:" << e.what();
  }
}

std::optional<QString> SalesController::selectedGroupName() const {
  const int tab = selectedGroupTab.value();
  if (tab <= 0) return std::nullopt;
  const Json &groups = json::at(itemsGroupData.value(), "result");
  if (!groups.is_array() || size_t(tab) >= groups.size()) return std::nullopt;
  const QString name = json::str(groups[size_t(tab)], "name");
  if (name.isEmpty()) return std::nullopt;
  return name;
}

void SalesController::restartItems() {
  displayedItems.set({});
  gridOffset = 0;
  getItems(false, selectedGroupName(), false);
}

void SalesController::loadMoreItems() {
  gridOffset = gridOffset.value() + kItemsPageSize;
  getItems(false, selectedGroupName(), false);
}

void SalesController::takeItemGroups(const Json &groups) {
  auto model = GetAllItemsGroupModel::tryFromJson(Json{{"result", groups}});
  if (!model) {
    qCWarning(lcSale) << "Item groups unreadable; the tabs stay as they were";
    return;
  }
  itemsGroupData.set(model->forTabs().toJson());
  selectedGroupTab = 0;
  itemsGroupData.refresh(); // a new tab strip, even when the groups are the same
}

QCoro::Task<void> SalesController::getAllItemsGroup() {
  ProductStorageImp store = ProductStorageImp::init();
  const auto *offline = Get::tryFind<OfflineController>();
  if (offline && offline->isOfflineMode.value()) {
    const Json stored = store.getItemGroupsJson();
    takeItemGroups(stored.is_array() ? stored : Json::array());
    co_return;
  }
  if (isLoadingItemGroups.value()) co_return;
  isLoadingItemGroups = true;
  // The controller may be gone when the reply comes (a sign-out, the end of a session).
  QPointer<SalesController> self(this);
  bool loaded = false;
  try {
    const Json reply = co_await RudIdoNetworkRepository::gteAllAItemsGroup();
    if (!self) co_return;
    // Only a reply that holds a list replaces the stored groups (an empty list is the back office's answer);
    // a 200 without one keeps them, as for the taxes.
    const bool holdsList = json::at(json::at(reply, "body"), "result").is_array();
    std::optional<GetAllItemsGroupModel> model;
    if (holdsList) model = GetAllItemsGroupModel::fromReply(reply);
    if (model) {
      Json groups = Json::array();
      for (const ItemGroupData &g : model->result) groups.push_back(g.toJson());
      store.saveItemGroups(groups);
      takeItemGroups(groups);
      loaded = true;
    } else {
      // No answer, a refused or an unreadable one: the stored groups stay as they are.
      qCWarning(lcSale).noquote() << "Item groups not loaded (status" << json::str(reply, "statusCode", "none")
                                  << "); the stored groups are kept";
    }
  } catch (...) {
    qCWarning(lcSale).noquote() << "Item groups not loaded:" << repo::errorText(std::current_exception());
  }
  if (!self) co_return;
  if (loaded) {
    itemGroupsNotice = QString();
  } else {
    // The screen is never left without tabs: the stored groups, or "All Items" alone when none are stored
    // (or what is stored cannot be read). Tabs already shown stay as they are.
    if (json::at(itemsGroupData.value(), "result").empty()) {
      const Json stored = store.getItemGroupsJson();
      takeItemGroups(stored.is_array() ? stored : Json::array());
      if (json::at(itemsGroupData.value(), "result").empty()) takeItemGroups(Json::array());
    }
    itemGroupsNotice = QStringLiteral("Product groups could not be refreshed; the stored groups are shown.");
  }
  isLoadingItemGroups = false;
}

QCoro::Task<CatalogueDownloadResult> SalesController::fetchAndStoreItemsInBackground(QObject *context,
                                                                                   CatalogueProgress onProgress) {
  QPointer<SalesController> self(this);
  CatalogueDownloadResult r = co_await downloadCatalogue(context, std::move(onProgress));
  if (self && r.completed) isProductsSynced = true;
  co_return r;
}

QCoro::Task<bool> SalesController::getTaxTable(QObject *context) { co_return co_await downloadTaxTable(context); }
