/*
 * Links the offline tax engine to local storage. The fetch stores the back office's tax and
 * assignment tables through ProductStorageImp. getAllTaxRelatedData reads those tables back,
 * together with the item groups and a catalogue lookup by item code, to feed TaxCalculator.
 * calculateTaxesOffline and taxRowsByLine wrap the calculator so that storage errors become a
 * cannot-tell answer instead of an exception.
 */
#include "utils/local_storage/taxes/tax_hive_storage.h"
#include "utils/local_storage/taxes/tax_calculator.h"
#include "core/log.h"
#include "core/json.h"

#include "app/model/common/record_fields.h"
#include "utils/local_storage/catalogue_store.h"
#include "utils/local_storage/product_storage.h"
#include "utils/local_storage/record_store.h"
#include "utils/repository/catalogue_repository.h"

#include <QDebug>

QCoro::Task<TaxHiveStorage> TaxHiveStorage::init() {
  initHive();
  RecordStore::box(QStringLiteral("paymentModes"));
  co_return TaxHiveStorage();
}

namespace {
Json listToJson(const auto &records) {
  Json out = Json::array();
  for (const auto &r : records) out.push_back(r.toJson());
  return out;
}
} // namespace

QCoro::Task<void> TaxHiveStorage::loadAllTaxRelatedDataFromApi(QObject *context) {
  try {
    ProductStorageImp store = ProductStorageImp::init();
    // The tax table is fetched and stored before the assignments are requested. If it fails,
    // nothing more is fetched; if the assignments fail, the new tax table stays stored.
    const Reply<QList<TaxModal>> taxes = co_await CatalogueRepository::taxTable(context);
    if (!taxes) throw std::runtime_error(taxes.failure().messageOr(QStringLiteral("no tax table")).toStdString());
    store.saveTaxDetails(listToJson(*taxes));
    const Reply<QList<TaxAssignmentModal>> rules = co_await CatalogueRepository::taxAssignmentTable(context);
    if (!rules) throw std::runtime_error(rules.failure().messageOr(QStringLiteral("no tax assignments")).toStdString());
    store.saveTaxAssignmentList(listToJson(*rules));
    qCDebug(lcStore).noquote() << "successfully loaded data required for offline tax calculation";
  } catch (const std::exception &e) {
    qCDebug(lcStore).noquote() << "Error in loading tax data from api: " << e.what();
  }
}

TaxCalculationRelatedData TaxHiveStorage::getAllTaxRelatedData() {
  ProductStorageImp store = ProductStorageImp::init();
  TaxCalculationRelatedData data;
  // Items are looked up lazily, one item code at a time, rather than by loading the whole
  // catalogue.
  data.products = [](const QString &itemCode) { return CatalogueStore::findByItemCode(itemCode); };
  try {
    // Each table is read in its own try, so one unreadable table leaves the other usable. The
    // unreadable table stays empty and unreadable is set, which makes answer and rowsByLine report
    // that they cannot tell.
    data.assignments = TaxAssignmentModal::listFromJson(store.getTaxAssignmentList());
  } catch (const std::exception &e) {
    qCWarning(lcStore).noquote() << "stored tax assignments unreadable:" << e.what();
    data.unreadable = true;
  }
  try {
    data.taxes = TaxModal::listFromJson(store.getTaxDetails());
  } catch (const std::exception &e) {
    qCWarning(lcStore).noquote() << "stored tax table unreadable:" << e.what();
    data.unreadable = true;
  }
  const Json groups = store.getItemGroups();
  // A stored value that is not a list is replaced by an empty one, so no group resolves.
  data.itemGroups = groups.is_array() ? groups : Json::array();
  return data;
}

// The request is taken by value, so the coroutine frame owns its own copy.
QCoro::Task<Json> TaxHiveStorage::calculateTaxesOffline(Json request) {
  try {
    qCDebug(lcStore).noquote() << "offline tax request" << json::logged(request);
    const TaxCalculationRelatedData data = getAllTaxRelatedData();
    co_return TaxCalculator::answer(request, data);
  } catch (const std::exception &e) {
    qCDebug(lcStore).noquote() << "error in calculating taxes offline" << e.what();
    // Same fallback shape that TaxCalculator::answer uses for a malformed request.
    co_return Json{{"result", Json::array()}, {"taxAppliedResult", Json::array()}, {"unreadable", true}};
  }
}

QList<QList<bool>> TaxHiveStorage::taxRowsByLine(const QList<QStringList> &rows,
                                                const QList<std::pair<QString, QString>> &lines,
                                                const QString &warehouseId) {
  try {
    // The warehouse id becomes a JSON string, so it matches only string ids in the rules' province
    // lists. On an exception every row gets an empty list.
    return TaxCalculator::rowsByLine(rows, lines, getAllTaxRelatedData(), Json(json::toStd(warehouseId)));
  } catch (const std::exception &e) {
    qCWarning(lcStore).noquote() << "the tax tables could not be read for a refund:" << e.what();
    return QList<QList<bool>>(rows.size());
  }
}
