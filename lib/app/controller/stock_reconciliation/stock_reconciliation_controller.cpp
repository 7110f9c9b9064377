#include "app/controller/stock_reconciliation/stock_reconciliation_controller.h"
#include "core/log.h"
#include "core/json.h"

#include "app/controller/sales_controller/product_controller.h"
#include "app/controller/sales_controller/product_grid_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/model/items_model/embedded_barcode_rule.h"
#include "core/common_method.h"
#include "core/registry.h"
#include "core/task.h"
#include "utils/local_storage/product_storage.h"
#include "utils/repository/repository_frame.h"
#include "utils/repository/stock_replies.h"

#include <QPointer>
#include <QDebug>

namespace {

void reconciliationToast(const QString &message, const QString &title, const QString &kind) {
  CommonMethod::showToastUsingDefaultSystem(nullptr, message, title, kind);
}

// The scanned code split by the store's rule; a code that cannot be split stays a plain code.
EmbeddedBarcodeSplit splitCode(const QString &code) {
  if (auto *product = Get::tryFind<ProductController>()) return product->splitScannedValue(code);
  try {
    return splitScannedCode(code, ProductStorageImp::init().getEmbeddedBarcode());
  } catch (const std::exception &e) {
    qCWarning(lcControllers).noquote() << "Error in parsing value:" << e.what();
    EmbeddedBarcodeSplit s;
    s.upc = code;
    return s;
  }
}

} // namespace

StockReconciliationController::StockReconciliationController(QObject *context, QObject *parent)
    : QObject(parent), m_context(context) {}

// ------------------------------------------------------------------------------------------ fetching

QCoro::Task<void> StockReconciliationController::getStockReconciliationData() {
  const quint64 generation = ++m_fetchGeneration;
  const QString groupName = group.value();
  const int pageNumber = page.value();
  const QString search = searchText.value();
  // The page (and this controller with it) may be gone when the reply comes: the cashier left the page.
  QPointer<StockReconciliationController> self(this);
  Reply<InventoryPage> reply = BackOfficeFailure{};
  try {
    reply = co_await StockRepository::inventoryPage(groupName, pageNumber, search);
  } catch (...) {
    qCWarning(lcControllers).noquote() << "Inventory page not loaded:" << repo::errorText(std::current_exception());
    co_return;
  }
  if (!self) co_return;
  if (generation != m_fetchGeneration) co_return; // a newer search, group or page is on its way
  if (!reply) {
    qCWarning(lcControllers).noquote() << "Inventory page not read; the rows stay as they were";
    co_return;
  }
  rows = reply->rows;
  totalPages = reply->totalPages;
  Q_EMIT pageLoaded();
}

void StockReconciliationController::startFetch() { startTask(getStockReconciliationData(), "inventory page"); }

void StockReconciliationController::setSearchText(const QString &text) {
  searchText = text;
  page = 1;
  startFetch();
}

void StockReconciliationController::setGroup(const QString &groupName) {
  group = groupName;
  page = 1;
  startFetch();
}

void StockReconciliationController::setRoom(const QString &value) { room = value; }

void StockReconciliationController::handlePageChange(int pageNumber) {
  page = pageNumber;
  startFetch();
}

// ------------------------------------------------------------------------------------------ tables

bool StockReconciliationController::containsId(const Json &list, const Json &id) {
  if (!list.is_array()) return false;
  for (const Json &row : list)
    if (json::at(row, "id") == id) return true;
  return false;
}

Json StockReconciliationController::uncountedRows() const {
  Json out = Json::array();
  for (const Json &row : rows.value())
    if (!containsId(countedList.value(), json::at(row, "id"))) out.push_back(row);
  return out;
}

Json StockReconciliationController::roomStock(const Json &row, const QString &room) {
  return json::at(row, room == QLatin1String("1") ? "totalBackRoomStock" : "totalFrontRoomStock");
}

QString StockReconciliationController::shortName(const QString &name) {
  return name.size() > kMaxNameLength ? name.left(kMaxNameLength) + QStringLiteral("...") : name;
}

QList<QPair<QString, QString>> StockReconciliationController::groupChoices(const ProductGridController *grid) {
  QList<QPair<QString, QString>> out{{QStringLiteral("All Groups"), QString()}};
  if (!grid) return out;
  for (const ItemGroupData &g : grid->itemGroups.value()) {
    if (g.id.value_or(QString()).isEmpty()) continue; // "All Items" has no id
    const QString name = g.name.value_or(QString());
    out.append({name, name});
  }
  return out;
}

// ------------------------------------------------------------------------------------------ counting

QCoro::Task<std::optional<Json>> StockReconciliationController::handleScannedValue(QString code) {
  const EmbeddedBarcodeSplit split = splitCode(code);
  co_return co_await addItemToScannedList(split.upc);
}

QCoro::Task<std::optional<Json>> StockReconciliationController::addItemToScannedList(QString code) {
  const QString groupName = group.value();
  auto search = [groupName](QString text) -> QCoro::Task<std::optional<Json>> {
    try {
      const Reply<InventoryPage> found = co_await StockRepository::inventoryPage(groupName, 1, text);
      if (!found) {
        qCWarning(lcControllers).noquote() << "Scanned code look-up without result";
        co_return std::nullopt;
      }
      co_return found->rows;
    } catch (...) {
      qCWarning(lcControllers).noquote() << "Scanned code look-up failed:" << repo::errorText(std::current_exception());
      co_return std::nullopt;
    }
  };

  QPointer<StockReconciliationController> self(this);
  std::optional<Json> found = co_await search(code);
  if (!self) co_return std::nullopt;
  if (!found) co_return std::nullopt; // the failing call has shown its own error
  if (found->empty()) {
    // A scale label carries the SKU inside a longer code: look for the SKU only when the whole code matched
    // nothing.
    const EmbeddedBarcodeSplit split = splitCode(code);
    if (split.hasSku() && split.sku != code) {
      found = co_await search(split.sku);
      if (!self || !found) co_return std::nullopt;
    }
  }
  Json row;
  for (const Json &r : *found) {
    if (r.is_object()) {
      row = r;
      break;
    }
  }
  if (!row.is_object()) {
    reconciliationToast(QStringLiteral("No match found in this category!"), QStringLiteral("Failed to find match item"),
          QStringLiteral("error"));
    co_return std::nullopt;
  }
  if (containsId(countedList.value(), json::at(row, "id"))) {
    reconciliationToast(QStringLiteral("Item already added to scanned list!"), QStringLiteral("Error"), QStringLiteral("error"));
    co_return std::nullopt;
  }
  co_return row;
}

bool StockReconciliationController::confirmCount(Json row, const QString &countedText) {
  bool ok = false;
  const QString text = countedText.trimmed();
  const qint64 counted = text.toLongLong(&ok);
  if (text.isEmpty() || !ok) {
    reconciliationToast(QStringLiteral("Please enter a valid scanned qty!"), QStringLiteral("Error"), QStringLiteral("error"));
    return false;
  }
  row["scanned_qty"] = counted;
  if (containsId(countedList.value(), json::at(row, "id"))) {
    reconciliationToast(QStringLiteral("Item already added to scanned list!"), QStringLiteral("Error"), QStringLiteral("error"));
    return false;
  }
  countedList.update([&](Json &list) { list.push_back(row); });
  reconciliationToast(QStringLiteral("Item added to scanned list!"), QStringLiteral("Success"), QStringLiteral("success"));
  return true;
}

void StockReconciliationController::removeCounted(const Json &id) {
  countedList.update([&](Json &list) {
    Json kept = Json::array();
    for (const Json &row : list)
      if (json::at(row, "id") != id) kept.push_back(row);
    list = kept;
  });
  reconciliationToast(QStringLiteral("Item removed!"), QStringLiteral("Success"), QStringLiteral("success"));
}

// ------------------------------------------------------------------------------------------ creation

Json StockReconciliationController::reconciliationMap() const {
  const auto warehouse = getSavedWareHouse();
  Json map = Json::object();
  map["warehouse_id"] = warehouse && warehouse->id ? warehouse->id->toStdString() : std::string();
  map["is_back_room"] = room.value() == QLatin1String("1");
  return map;
}

Json StockReconciliationController::reconciliationLines() const {
  Json lines = Json::array();
  for (const Json &row : countedList.value()) {
    Json line = Json::object();
    line["item_id"] = json::at(row, "id");
    line["name"] = json::at(row, "name");
    line["image"] = json::at(row, "image");
    // Inventory rows may come without "stock": the stock shown for the chosen room is what was counted against.
    const Json &stock = json::at(row, "stock");
    line["stock_qty"] = stock.is_null() ? roomStock(row) : stock;
    line["stock_qty_reconciled"] = json::at(row, "scanned_qty");
    lines.push_back(line);
  }
  return lines;
}

QCoro::Task<bool> StockReconciliationController::handleCreateReconciliation() {
  if (busy.value()) co_return false;
  if (countedList.value().empty()) {
    reconciliationToast(QStringLiteral("Please scan items to get started"), QStringLiteral("No Items added"), QStringLiteral("error"));
    co_return false;
  }
  busy = true;
  bool ok = false;
  QPointer<StockReconciliationController> self(this);
  try {
    Json map = reconciliationMap();
    Json lines = reconciliationLines();
    const Reply<Accepted> reply = co_await StockRepository::createReconciliation(m_context, std::move(map), std::move(lines));
    ok = reply.ok();
  } catch (...) {
    qCWarning(lcControllers).noquote() << "Reconciliation not created:" << repo::errorText(std::current_exception());
  }
  if (ok)
    reconciliationToast(QStringLiteral("Reconciliation created successfully!"), QStringLiteral("Success"), QStringLiteral("success"));
  else
    reconciliationToast(QStringLiteral("Could not create reconciliation!"), QStringLiteral("An error occured"), QStringLiteral("error"));
  if (!self) co_return ok; // the page is gone; the reconciliationToast above still told the cashier
  busy = false;
  if (ok) Q_EMIT created();
  co_return ok;
}
