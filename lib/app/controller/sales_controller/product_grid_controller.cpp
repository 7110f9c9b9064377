#include "app/controller/sales_controller/product_grid_controller.h"
#include "core/log.h"

#include "app/controller/offline_controller/offline_controller.h"
#include "core/registry.h"
#include "utils/local_storage/product_storage.h"
#include "utils/repository/catalogue_repository.h"
#include "utils/repository/repository_calls.h"

#include <QDebug>
#include <QPointer>

ProductGridController::ProductGridController(QObject *parent)
    : QObject(parent), m_model(new ProductListModel(this)) {}

std::optional<QString> ProductGridController::selectedGroupName() const {
  const int tab = selectedGroupTab.value();
  const QList<ItemGroupData> &groups = itemGroups.value();
  if (tab <= 0 || tab >= groups.size()) return std::nullopt;
  const QString name = groups.at(tab).name.value_or(QString());
  if (name.isEmpty()) return std::nullopt;
  return name;
}

void ProductGridController::selectGroupTab(int index) {
  selectedGroupTab = index;
  m_model->setGroup(selectedGroupName().value_or(QString()));
}

void ProductGridController::clearSearch() {
  m_model->setSearch(QString());
  Q_EMIT searchCleared();
}

void ProductGridController::onSignOut() {
  selectedGroupTab = 0;
  ProductListModel::Filters filters = m_model->filters();
  filters.search.clear();
  filters.group.clear();
  m_model->setFilters(filters);
  Q_EMIT searchCleared();
}

void ProductGridController::takeItemGroups(const QList<ItemGroupData> &groups) {
  GetAllItemsGroupModel model;
  model.result = groups;
  itemGroups.set(model.forTabs().result);
  // New tabs start on "All Items": the list follows the tab, so the two always agree.
  selectGroupTab(0);
  itemGroups.refresh(); // a new tab strip, even when the groups are the same
}

QCoro::Task<void> ProductGridController::getAllItemsGroup() {
  ProductStorageImp store = ProductStorageImp::init();
  const auto *offline = Get::tryFind<OfflineController>();
  if (offline && offline->isOfflineMode.value()) {
    if (const auto stored = store.itemGroupList()) takeItemGroups(*stored);
    else qCWarning(lcSale) << "Item groups unreadable; the tabs stay as they were";
    co_return;
  }
  if (isLoadingItemGroups.value()) co_return;
  isLoadingItemGroups = true;
  // The controller may be gone when the reply comes (a sign-out, the end of a session).
  QPointer<ProductGridController> self(this);
  bool loaded = false;
  try {
    auto call = CatalogueRepository::itemGroups(); // made outside the co_await (GCC 12)
    const Reply<QList<ItemGroupData>> groups = co_await std::move(call);
    if (!self) co_return;
    // Only a reply that holds a list replaces the stored groups (an empty list is the back office's answer).
    if (groups) {
      store.saveItemGroupList(*groups);
      takeItemGroups(*groups);
      loaded = true;
    } else {
      // No answer, a refused or an unreadable one: the stored groups stay as they are.
      const auto status = groups.failure().status;
      qCWarning(lcSale).noquote() << "Item groups not loaded (status"
                                  << (status ? QString::number(*status) : QStringLiteral("none"))
                                  << "); the stored groups are kept";
    }
  } catch (...) {
    qCWarning(lcSale).noquote() << "Item groups not loaded:" << repo::errorText(std::current_exception());
  }
  if (!self) co_return;
  if (loaded) {
    itemGroupsNotice = QString();
  } else {
    // The page is never left without tabs: the stored groups, or "All Items" alone when none are stored (or
    // what is stored cannot be read). Tabs already shown stay as they are.
    if (itemGroups.value().isEmpty()) takeItemGroups(store.itemGroupList().value_or(QList<ItemGroupData>()));
    itemGroupsNotice = QStringLiteral("Product groups could not be refreshed; the stored groups are shown.");
  }
  isLoadingItemGroups = false;
}
