/*
 * Drives the stock reconciliation page: it fetches pages of inventory rows by group, page number
 * and search, looks up scanned codes, keeps the cashier's counted rows and posts them as one
 * reconciliation. Changing the search or group resets the page to 1 and starts a fetch, and a
 * generation counter lets only the latest fetch's reply reach rows and totalPages. A scan resolves
 * to a row through handleScannedValue or addItemToScannedList, and confirmCount then adds it with
 * its quantity to countedList, refusing a second row with the same id. handleCreateReconciliation
 * posts countedList with the warehouse and room header and clears it on success.
 */
#include "app/controller/stock_reconciliation/stock_reconciliation_controller.h"
#include "core/log.h"

#include "app/controller/sales_controller/product_controller.h"
#include "app/controller/sales_controller/product_grid_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/model/items_model/embedded_barcode_rule.h"
#include "core/common_method.h"
#include "core/registry.h"
#include "core/task.h"
#include "utils/local_storage/product_storage.h"
#include "utils/repository/repository_calls.h"
#include "utils/repository/stock_repository.h"

#include <QPointer>
#include <QDebug>

namespace {

// Every message of this page goes through the default toast system with no parent widget.
void reconciliationToast(const QString &message, const QString &title, const QString &kind) {
  CommonMethod::showToastUsingDefaultSystem(nullptr, message, title, kind);
}

// The scanned code split by the store's rule; a code that cannot be split stays a plain code.
EmbeddedBarcodeSplit splitCode(const QString &code) {
  // The registered ProductController's split is used when there is one, otherwise the locally
  // stored rule; if that throws, the whole code becomes the UPC.
  if (auto *product = Get::tryFind<ProductController>()) return product->splitScannedValue(code);
  try {
    return ProductStorageImp::init().splitByStoredRule(code);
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
  // The generation is taken before the await. Example: fetch A gets 1, a search change starts
  // fetch B with 2, and A's late reply sees 1 != 2 and is dropped.
  const quint64 generation = ++m_fetchGeneration;
  // The filters are read before the await, so the request uses the values at the moment of the
  // call.
  const QString groupName = group.value();
  const int pageNumber = page.value();
  const QString search = searchText.value();
  // The page (and this controller with it) may be gone when the reply comes: the cashier left the page.
  QPointer<StockReconciliationController> self(this);
  // Starts as a failure and is replaced by the awaited reply.
  Reply<InventoryPage> reply = BackOfficeFailure{};
  try {
    reply = co_await StockRepository::inventoryPage(groupName, pageNumber, search);
  } catch (...) {
    qCWarning(lcControllers).noquote() << "Inventory page not loaded:" << repo::errorText(std::current_exception());
    // On an exception the rows stay as they were and pageLoaded is not emitted.
    co_return;
  }
  if (!self) co_return;
  if (generation != m_fetchGeneration) co_return; // a newer search, group or page is on its way
  if (!reply) {
    qCWarning(lcControllers).noquote() << "Inventory page not read; the rows stay as they were";
    co_return;
  }
  // Only a complete reply for the latest fetch reaches here; rows and totalPages change together
  // before pageLoaded.
  rows = reply->rows;
  totalPages = reply->totalPages;
  Q_EMIT pageLoaded();
}

void StockReconciliationController::startFetch() { startTask(getStockReconciliationData(), "inventory page"); }

void StockReconciliationController::setSearchText(const QString &text) {
  searchText = text;
  // A new search changes the result set, so paging restarts at page 1.
  page = 1;
  startFetch();
}

void StockReconciliationController::setGroup(const QString &groupName) {
  group = groupName;
  page = 1;
  startFetch();
}

// Only stored; reconciliationHeader reads it, where "1" means the back room.
void StockReconciliationController::setRoom(const QString &value) { room = value; }

// The search and group stay as they are; only the page changes.
void StockReconciliationController::handlePageChange(int pageNumber) {
  page = pageNumber;
  startFetch();
}

// ------------------------------------------------------------------------------------------ tables

bool StockReconciliationController::containsId(const QList<InventoryRow> &list, const QString &id) {
  // Matches by id alone, so two rows with the same id count as one.
  for (const InventoryRow &row : list)
    if (row.id == id) return true;
  return false;
}

// Rows of the current page not yet in countedList, in their page order.
QList<InventoryRow> StockReconciliationController::uncountedRows() const {
  QList<InventoryRow> out;
  for (const InventoryRow &row : rows.value())
    if (!containsId(countedList.value(), row.id)) out.append(row);
  return out;
}

QString StockReconciliationController::shortName(const QString &name) {
  // A name longer than kMaxNameLength keeps its first kMaxNameLength characters plus "...", so it
  // ends three characters past the limit; shorter or equal names come back unchanged.
  return name.size() > kMaxNameLength ? name.left(kMaxNameLength) + QStringLiteral("...") : name;
}

QList<QPair<QString, QString>> StockReconciliationController::groupChoices(const ProductGridController *grid) {
  // The first choice always carries an empty value; with no grid it is the only choice.
  QList<QPair<QString, QString>> out{{QStringLiteral("All Groups"), QString()}};
  if (!grid) return out;
  for (const ItemGroupData &g : grid->itemGroups.value()) {
    if (g.id.value_or(QString()).isEmpty()) continue; // "All Items" has no id
    const QString name = g.name.value_or(QString());
    // Label and value are both the group name, which setGroup passes on to the inventory query.
    out.append({name, name});
  }
  return out;
}

// ------------------------------------------------------------------------------------------ counting

QCoro::Task<std::optional<InventoryRow>> StockReconciliationController::handleScannedValue(QString code) {
  // Only the UPC part is looked up here; addItemToScannedList splits the code again for its SKU
  // fallback.
  const EmbeddedBarcodeSplit split = splitCode(code);
  co_return co_await addItemToScannedList(split.upc);
}

QCoro::Task<std::optional<InventoryRow>> StockReconciliationController::addItemToScannedList(QString code) {
  const QString groupName = group.value();
  // The lookup always asks for page 1 of the current group; a failed reply or an exception becomes
  // nullopt, while an empty list means no match.
  auto search = [groupName](QString text) -> QCoro::Task<std::optional<QList<InventoryRow>>> {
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
  std::optional<QList<InventoryRow>> found = co_await search(code);
  if (!self) co_return std::nullopt;
  if (!found) co_return std::nullopt; // the failing call has shown its own error
  if (found->empty()) {
    // A scale label carries the SKU inside a longer code: look for the SKU only when the whole code matched
    // nothing.
    const EmbeddedBarcodeSplit split = splitCode(code);
    // The second query runs only when the split yields a SKU that differs from the whole code, so
    // the same text is never searched twice.
    if (split.hasSku() && split.sku != code) {
      found = co_await search(split.sku);
      if (!self || !found) co_return std::nullopt;
    }
  }
  if (found->isEmpty()) {
    reconciliationToast(QStringLiteral("No match found in this category!"), QStringLiteral("Failed to find match item"),
          QStringLiteral("error"));
    co_return std::nullopt;
  }
  // When several rows match, the first one is taken.
  const InventoryRow &row = found->first();
  // The row is returned without being added; confirmCount adds it once a quantity is entered.
  if (containsId(countedList.value(), row.id)) {
    reconciliationToast(QStringLiteral("Item already added to scanned list!"), QStringLiteral("Error"), QStringLiteral("error"));
    co_return std::nullopt;
  }
  co_return row;
}

// The row is taken by value, so setting counted leaves the row in rows untouched.
bool StockReconciliationController::confirmCount(InventoryRow row, const QString &countedText) {
  bool ok = false;
  const QString text = countedText.trimmed();
  // Example: " 12 " trims to "12" and gives 12; "1.5" or "abc" fails the conversion and is refused
  // with a toast.
  const qint64 counted = text.toLongLong(&ok);
  if (text.isEmpty() || !ok) {
    reconciliationToast(QStringLiteral("Please enter a valid scanned qty!"), QStringLiteral("Error"), QStringLiteral("error"));
    return false;
  }
  row.counted = counted;
  // Checked again because the same row can be confirmed twice between a scan and its confirmation.
  if (containsId(countedList.value(), row.id)) {
    reconciliationToast(QStringLiteral("Item already added to scanned list!"), QStringLiteral("Error"), QStringLiteral("error"));
    return false;
  }
  countedList.update([&](QList<InventoryRow> &list) { list.append(row); });
  reconciliationToast(QStringLiteral("Item added to scanned list!"), QStringLiteral("Success"), QStringLiteral("success"));
  return true;
}

void StockReconciliationController::removeCounted(const QString &id) {
  // Removes every row with that id; the success toast is shown even when none matched.
  countedList.update([&](QList<InventoryRow> &list) { list.removeIf([&](const InventoryRow &row) { return row.id == id; }); });
  reconciliationToast(QStringLiteral("Item removed!"), QStringLiteral("Success"), QStringLiteral("success"));
}

// ------------------------------------------------------------------------------------------ creation

ReconciliationHeader StockReconciliationController::reconciliationHeader() const {
  const auto warehouse = getSavedWareHouse();
  ReconciliationHeader header;
  // A missing warehouse or warehouse id gives an empty warehouseId.
  header.warehouseId = warehouse && warehouse->id ? *warehouse->id : QString();
  // isBackRoom is true only when room is exactly "1".
  header.isBackRoom = room.value() == QLatin1String("1");
  return header;
}

QCoro::Task<bool> StockReconciliationController::handleCreateReconciliation() {
  // A tap while a post is in flight returns false at once instead of posting again.
  if (busy.value()) co_return false;
  if (countedList.value().isEmpty()) {
    reconciliationToast(QStringLiteral("Please scan items to get started"), QStringLiteral("No Items added"), QStringLiteral("error"));
    co_return false;
  }
  busy = true;
  bool ok = false;
  QPointer<StockReconciliationController> self(this);
  try {
    // countedList is sent as it stands when the call is made.
    const Reply<Accepted> reply =
        co_await StockRepository::createReconciliation(m_context, reconciliationHeader(), countedList.value());
    ok = reply.ok();
  } catch (...) {
    qCWarning(lcControllers).noquote() << "Reconciliation not created:" << repo::errorText(std::current_exception());
  }
  if (ok)
    reconciliationToast(QStringLiteral("Reconciliation created successfully!"), QStringLiteral("Success"), QStringLiteral("success"));
  else
    reconciliationToast(QStringLiteral("Could not create reconciliation!"), QStringLiteral("An error occured"), QStringLiteral("error"));
  if (!self) co_return ok; // the page is gone; the reconciliationToast above still told the cashier
  // The count is posted: the page starts the next count, so a second tap cannot post this one again.
  if (ok) countedList = QList<InventoryRow>();
  // Reset on both outcomes, so a failed post can be retried.
  busy = false;
  // Emitted only after the counted list has been cleared.
  if (ok) Q_EMIT created();
  co_return ok;
}
