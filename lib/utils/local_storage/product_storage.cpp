/*
 * Typed save and load operations over named boxes of the record store, with the catalogue itself
 * handed to CatalogueStore. Small helpers hold the shared shapes: listOrEmpty and saveList for
 * list-valued entries, vendorText and putVendorText for text entries of the vendor-details box,
 * and putOnWorker for writes made on a worker through a separate SQLite connection. The
 * synchronous methods go through RecordStore::box on the shared connection. The OnWorker
 * coroutines capture RecordStore::path() and resume their caller only once the worker's write has
 * returned. Read failures become an empty list, null or nullopt, while the vendor-text saves, the
 * named-store save and clearProductDetails throw.
 */
#include "utils/local_storage/product_storage.h"
#include "core/log.h"
#include "core/json.h"

#include "core/on_worker.h"
#include "app/model/record_read_error.h"
#include "utils/local_storage/record_store.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <exception>

namespace {

// Three cases are told apart so that only a value that is really there but bad gets logged. A key
// never written gives an empty array without a warning. An unreadable value or a non-array value
// is logged with errorText as its prefix and also gives an empty array, so every caller receives
// an array.
Json listOrEmpty(const char *box, const char *key, const char *errorText) {
  RecordRead r = RecordStore::box(QString::fromLatin1(box)).read(QString::fromLatin1(key));
  if (r.status == RecordRead::Status::Absent) return Json::array();
  if (!r.ok()) {
    qCWarning(lcStore).noquote() << errorText << "the stored value cannot be read";
    return Json::array();
  }
  if (!r.value.is_array()) {
    qCWarning(lcStore).noquote() << errorText << "the stored value is not a list";
    return Json::array();
  }
  return std::move(r.value);
}

// Anything that is not a JSON array is refused before the store is touched, so the entry keeps the
// shape listOrEmpty expects. A refused or failed write is only logged; the caller learns nothing
// of it.
void saveList(const char *box, const char *key, const Json &list, const char *okText, const char *errorText) {
  if (!list.is_array()) {
    qCWarning(lcStore).noquote() << errorText << "not a list";
    return;
  }
  if (RecordStore::box(QString::fromLatin1(box)).put(QString::fromLatin1(key), list))
    qCInfo(lcStore).noquote() << okText;
  else
    qCWarning(lcStore).noquote() << errorText << "the record store refused the write";
}

// get() turns an absent or unreadable entry into null, which gives nullopt without a warning. A
// stored value of another type, for example a number, also gives nullopt but is logged with its
// key.
std::optional<QString> vendorText(const char *key) {
  const Json v = RecordStore::box(QString::fromLatin1(boxes::vendorDetails)).get(QString::fromLatin1(key));
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  if (!v.is_null()) qCWarning(lcStore).noquote() << "Vendor details:" << key << "is not a text";
  return std::nullopt;
}

// Unlike saveList, a refused write throws std::runtime_error naming the key, so the store-name,
// device-id, client-id and catalogue-store saves all pass the failure to their caller.
void putVendorText(const char *key, const QString &value) {
  if (!RecordStore::box(QString::fromLatin1(boxes::vendorDetails)).put(QString::fromLatin1(key), value.toStdString()))
    throw std::runtime_error(std::string("cannot save ") + key);
}

// One box value written on a worker (RecordStore::putThroughOwnConnection); true once it is on disk.
QCoro::Task<bool> putOnWorker(const char *box, const char *key, Json value) {
  // The path is read here on the calling thread and copied into the lambda with the box, key and
  // value, so the worker needs nothing but its captures.
  const QString path = RecordStore::path();
  const QString boxName = QString::fromLatin1(box), keyName = QString::fromLatin1(key);
  // Named values only across the wait (GCC 12 may destroy an argument temporary of a co_await twice).
  WorkerCall<bool> writing = onWorker<bool>([path, boxName, keyName, value = std::move(value)] {
    return RecordStore::putThroughOwnConnection(path, boxName, keyName, value);
  });
  const bool written = co_await writing;
  co_return written;
}

} // namespace

// initHive returns early when the default store is already open at that path, so further calls to
// init reuse the existing connection.
ProductStorageImp ProductStorageImp::init() {
  initHive();
  return ProductStorageImp();
}

// An empty optional from allItems means no catalogue and gives null; a present one is returned as
// it is, so an empty stored catalogue comes back as an empty array, not null. Exceptions from the
// read are caught here.
Json ProductStorageImp::getProductDetails() const {
  try {
    auto items = CatalogueStore::allItems();
    if (!items) {
      qCInfo(lcStore) << "No product details found in local storage";
      return Json();
    }
    qCInfo(lcStore).noquote() << "Product list successfully fetched. List count: " + QString::number(items->size());
    return std::move(*items);
  } catch (const std::exception &e) {
    qCWarning(lcStore).noquote() << "Error retrieving product details: " + QString::fromUtf8(e.what());
    return Json();
  }
}

// Only the merge's success flag is used; on false the stored list is reported as left as it was.
bool ProductStorageImp::saveProductDetails(const Json &items) {
  if (!CatalogueStore::mergeItems(items)) {
    qCWarning(lcStore).noquote() << "Error saving product details: the stored list is unchanged";
    return false;
  }
  qCInfo(lcStore) << "Product details saved successfully!";
  return true;
}

// CatalogueStore is cleared first, and a failure throws before the productDetails box is touched.
// The entry removed next is keyed by the box's own name, and its result does not change the
// outcome.
void ProductStorageImp::clearProductDetails() {
  if (!CatalogueStore::clear()) throw std::runtime_error("cannot clear the product details");
  RecordStore::box(QString::fromLatin1(boxes::productDetails)).remove(QString::fromLatin1(boxes::productDetails));
}

// The && chain stops at the first step that fails, leaving later boxes untouched. The vendor box
// loses only its two store keys, so storeName, deviceId and clientId survive. Failure is logged,
// not thrown.
void ProductStorageImp::clearAllData() {
  const bool ok = CatalogueStore::clear() &&
                  RecordStore::box(QString::fromLatin1(boxes::vendorDetails)).remove(QStringLiteral("catalogueStoreId")) &&
                  RecordStore::box(QString::fromLatin1(boxes::vendorDetails)).remove(QStringLiteral("namedStore")) &&
                  RecordStore::box(QString::fromLatin1(boxes::productDetails)).clear() &&
                  RecordStore::box(QString::fromLatin1(boxes::taxDetails)).clear() &&
                  RecordStore::box(QString::fromLatin1(boxes::itemGroups)).clear();
  if (ok)
    qCInfo(lcStore) << "All local data cleared successfully!";
  else
    qCWarning(lcStore) << "Error clearing all local data: the record store refused a removal";
}

// The list is logged before saveList checks it, so a value that is then refused still shows in the
// log.
void ProductStorageImp::saveTaxDetails(const Json &taxes) {
  qCInfo(lcStore).noquote() << "Tax details:" << json::logged(taxes);
  saveList(boxes::taxDetails, "taxDetails", taxes, "Tax details saved successfully!", "Error saving tax details: ");
}

// Each TaxModal is turned into its map on the calling thread. The whole array then goes to
// putOnWorker under the key saveTaxDetails and getTaxDetails use, so the stored table is replaced
// as one value; an empty list stores an empty array.
QCoro::Task<void> ProductStorageImp::saveTaxTableOnWorker(QList<TaxModal> taxes) {
  Json list = Json::array();
  for (const TaxModal &tax : taxes) list.push_back(tax.toJson());
  qCInfo(lcStore).noquote() << "Tax details:" << json::logged(list);
  QCoro::Task<bool> writing = putOnWorker(boxes::taxDetails, "taxDetails", std::move(list));
  if (co_await std::move(writing))
    qCInfo(lcStore).noquote() << "Tax details saved successfully!";
  else
    qCWarning(lcStore).noquote() << "Error saving tax details: the record store refused the write";
}

// The box name doubles as the key, matching saveEmbeddedBarcode and getEmbeddedBarcode; only a
// failure is logged.
QCoro::Task<void> ProductStorageImp::saveEmbeddedBarcodeOnWorker(Json rule) {
  QCoro::Task<bool> writing = putOnWorker(boxes::embeddedBarcode, boxes::embeddedBarcode, std::move(rule));
  if (!co_await std::move(writing))
    qCWarning(lcStore) << "Error saving the embedded-barcode rule";
}

QCoro::Task<void> ProductStorageImp::saveInvoiceConfigurationOnWorker(Json config) {
  QCoro::Task<bool> writing = putOnWorker(boxes::invoiceConfiguration, boxes::invoiceConfiguration, std::move(config));
  if (co_await std::move(writing))
    qCInfo(lcStore) << "Invoice configuration data saved successfully!";
  else
    qCWarning(lcStore) << "Error saving invoice configuration data: the record store refused the write";
}

Json ProductStorageImp::getTaxDetails() const {
  return listOrEmpty(boxes::taxDetails, "taxDetails", "Error retrieving tax details: ");
}

// Each stored entry gives one pair in stored order: its name and valueDisplay, each read with
// json::str.
QList<QPair<QString, QString>> ProductStorageImp::taxNamesAndValues() const {
  QList<QPair<QString, QString>> out;
  const Json taxes = getTaxDetails();
  if (!taxes.is_array()) return out;
  for (const Json &tax : taxes) out.append({json::str(tax, "name"), json::str(tax, "valueDisplay")});
  return out;
}

// This list shares the taxDetails box with the tax table under a second key, so clearAllData's
// clear of that box removes both.
void ProductStorageImp::saveTaxAssignmentList(const Json &assignments) {
  qCInfo(lcStore).noquote() << "Tax assignment list:" << json::logged(assignments);
  saveList(boxes::taxDetails, "taxAssignmentList", assignments, "Tax assignment list saved successfully!",
           "Error saving tax assignment list: ");
}

Json ProductStorageImp::getTaxAssignmentList() const {
  return listOrEmpty(boxes::taxDetails, "taxAssignmentList", "Error getting tax assignment list: ");
}

void ProductStorageImp::saveItemGroups(const Json &groups) {
  saveList(boxes::itemGroups, "itemGroups", groups, "✅ Item groups saved successfully!",
           "❌ Error saving item groups: ");
}

Json ProductStorageImp::getItemGroups() const {
  return listOrEmpty(boxes::itemGroups, "itemGroups", "❌ Error retrieving item groups: ");
}

// Reads the same box and key as getItemGroups.
Json ProductStorageImp::getItemGroupsJson() const {
  return listOrEmpty(boxes::itemGroups, "itemGroups", "❌ Error retrieving item groups: ");
}

// The stored list is wrapped as {"result": list} so GetAllItemsGroupModel parses it like a
// response. A parse failure fills error and gives nullopt. Because listOrEmpty yields an empty
// array when nothing is stored, that case gives an empty list, not nullopt.
std::optional<QList<ItemGroupData>> ProductStorageImp::itemGroupList() const {
  QString error;
  auto model = GetAllItemsGroupModel::tryFromJson(Json{{"result", getItemGroupsJson()}}, &error);
  if (!model) {
    qCWarning(lcStore).noquote() << "Stored item groups unreadable:" << error;
    return std::nullopt;
  }
  return model->result;
}

// Each group is written through its own toJson. The built value is always an array, so saveList's
// shape check lets it through.
void ProductStorageImp::saveItemGroupList(const QList<ItemGroupData> &groups) {
  Json list = Json::array();
  for (const ItemGroupData &g : groups) list.push_back(g.toJson());
  saveItemGroups(list);
}

void ProductStorageImp::saveInvoiceConfiguration(const Json &config) {
  if (RecordStore::box(QString::fromLatin1(boxes::invoiceConfiguration))
          .put(QString::fromLatin1(boxes::invoiceConfiguration), config))
    qCInfo(lcStore) << "Invoice configuration data saved successfully!";
  else
    qCWarning(lcStore) << "Error saving invoice configuration data: the record store refused the write";
}

// An absent entry gives null without a warning. An unreadable value or one that is not an object
// is logged and also gives null, so callers receive only null or an object.
Json ProductStorageImp::getInvoiceConfiguration() const {
  RecordRead r = RecordStore::box(QString::fromLatin1(boxes::invoiceConfiguration))
                     .read(QString::fromLatin1(boxes::invoiceConfiguration));
  if (r.status == RecordRead::Status::Absent) return Json();
  if (!r.ok() || !r.value.is_object()) {
    qCWarning(lcStore) << "Error retrieving invoice configuration data: the stored value is not a map";
    return Json();
  }
  return std::move(r.value);
}

void ProductStorageImp::saveEmbeddedBarcode(const Json &rule) {
  if (!RecordStore::box(QString::fromLatin1(boxes::embeddedBarcode)).put(QString::fromLatin1(boxes::embeddedBarcode), rule))
    qCWarning(lcStore) << "Error saving the embedded-barcode rule";
}

// An absent rule and an unreadable one both come back as null.
Json ProductStorageImp::getEmbeddedBarcode() const {
  return RecordStore::box(QString::fromLatin1(boxes::embeddedBarcode)).get(QString::fromLatin1(boxes::embeddedBarcode));
}

void ProductStorageImp::saveStoreName(const QString &name) { putVendorText("storeName", name); }
// The device id is trimmed before storing, e.g. " T01 " is saved as "T01".
void ProductStorageImp::saveDeviceId(const QString &deviceId) { putVendorText("deviceId", deviceId.trimmed()); }
void ProductStorageImp::saveClientId(const QString &clientId) { putVendorText("clientId", clientId); }
std::optional<QString> ProductStorageImp::getDeviceId() const { return vendorText("deviceId"); }
std::optional<QString> ProductStorageImp::getClientId() const { return vendorText("clientId"); }
std::optional<QString> ProductStorageImp::getStoreName() const { return vendorText("storeName"); }

// The name is written before the id, so if the id write throws, the new name stays stored beside
// the earlier id. A missing name or id is stored as empty text.
void ProductStorageImp::saveCatalogueStore(const GetStoreData &store) {
  putVendorText("catalogueStoreName", store.name.value_or(QString()));
  putVendorText("catalogueStoreId", store.id.value_or(QString()));
}

// The two writes run one after the other. A failed name write returns false without attempting the
// id.
QCoro::Task<bool> ProductStorageImp::saveCatalogueStoreOnWorker(GetStoreData store) {
  QCoro::Task<bool> naming =
      putOnWorker(boxes::vendorDetails, "catalogueStoreName", Json(store.name.value_or(QString()).toStdString()));
  const bool named = co_await std::move(naming);
  if (!named) co_return false;
  QCoro::Task<bool> placing = putOnWorker(boxes::vendorDetails, "catalogueStoreId", Json(store.id.value_or(QString()).toStdString()));
  const bool placed = co_await std::move(placing);
  co_return placed;
}

// Only the id decides presence: a missing or empty id gives nullopt even when a name is stored,
// while a missing name becomes empty text.
std::optional<GetStoreData> ProductStorageImp::getCatalogueStore() const {
  const std::optional<QString> id = vendorText("catalogueStoreId");
  if (!id || id->isEmpty()) return std::nullopt;
  return GetStoreData{id, vendorText("catalogueStoreName").value_or(QString())};
}

// A present store is written as its map, and an absent one removes the key from the vendor box.
// Both paths throw when the store reports failure.
void ProductStorageImp::saveNamedStore(const std::optional<GetStoreData> &store) {
  RecordBox box = RecordStore::box(QString::fromLatin1(boxes::vendorDetails));
  const bool saved = store ? box.put(QStringLiteral("namedStore"), store->toJson()) : box.remove(QStringLiteral("namedStore"));
  if (!saved) throw std::runtime_error("cannot save the named store");
}

// A non-map value, or a map whose id is missing or empty, is rejected with RecordReadError. The
// handler logs the reason and gives nullopt, as it does for a failure inside
// GetStoreData::fromJson.
std::optional<GetStoreData> ProductStorageImp::getNamedStore() const {
  const Json v = RecordStore::box(QString::fromLatin1(boxes::vendorDetails)).get(QStringLiteral("namedStore"));
  if (v.is_null()) return std::nullopt;
  try {
    if (!v.is_object()) throw RecordReadError("the named store is not a map");
    GetStoreData store = GetStoreData::fromJson(v);
    if (store.id.value_or(QString()).isEmpty()) throw RecordReadError("the named store has no id");
    return store;
  } catch (const std::exception &e) {
    qCWarning(lcStore).noquote() << "Vendor details: namedStore cannot be read:" << e.what();
    return std::nullopt;
  }
}

// The rule is read again on every call, so a rule saved between two scans applies to the next
// split.
EmbeddedBarcodeSplit ProductStorageImp::splitByStoredRule(const QString &code) const {
  return splitScannedCode(code, getEmbeddedBarcode());
}
