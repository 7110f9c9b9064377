#pragma once
// Boxes of the catalogue, tax tables, item groups, invoice configuration, embedded-barcode rule and vendor
// details, with typed save and load operations. The catalogue itself lives in CatalogueStore's indexed table.
// Records are handed over as their JSON maps (each record's toJson / fromJson is its owner's).
#include "app/model/customer/get_store_data.h"
#include "app/model/items_model/embedded_barcode_rule.h"
#include "app/model/items_model/item_group_data.h"
#include "app/model/tax_modal/tax_modal.h"
#include "core/json_fwd.h"
#include "utils/local_storage/catalogue_store.h"
#include "utils/local_storage/record_store_file.h"
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace boxes {
inline constexpr const char *productDetails = "productDetails";
inline constexpr const char *taxDetails = "taxDetails";
inline constexpr const char *invoiceConfiguration = "invoiceConfiguration";
inline constexpr const char *embeddedBarcode = "embeddedBarcode";
inline constexpr const char *paymentTransactionDetailCard = "paymentTransactionDetailCard";
inline constexpr const char *initialPaymentDetail = "initialPaymentDetail";
inline constexpr const char *itemGroups = "itemGroups";
inline constexpr const char *vendorDetails = "vendorDetails";
inline constexpr const char *offlineUsers = "offlineUsers";
} // namespace boxes

class ProductStorageImp {
public:
  // Runs initHive() and returns a handle; every handle shares the same store. Throws when initHive() does.
  static ProductStorageImp init();

  // Catalogue: a Json array of item maps, or null when none is stored. Logs
  // "Product list successfully fetched. List count: N"; any failure logs and yields null.
  Json getProductDetails() const;
  // Merges the item maps by "id" (stored order first, a known id keeps its place, no id: one shared slot).
  bool saveProductDetails(const Json &items);
  // Removes the catalogue (getProductDetails yields null afterwards).
  void clearProductDetails();
  // Empties the product, tax and item-group boxes and forgets the catalogue's and the named store; the rest
  // stays.
  void clearAllData();

  // Tax tables: lists of the records' maps; absent or unreadable: an empty list.
  void saveTaxDetails(const Json &taxes);
  Json getTaxDetails() const;
  // Each stored tax as (name, value as displayed), for the log; throws as getTaxDetails.
  QList<QPair<QString, QString>> taxNamesAndValues() const;
  void saveTaxAssignmentList(const Json &assignments);
  Json getTaxAssignmentList() const;

  // Item groups: list of {"id", "name"} maps.
  void saveItemGroups(const Json &groups);
  Json getItemGroups() const;
  Json getItemGroupsJson() const;
  // The same list as records: std::nullopt when a stored entry cannot be read as a group (nothing stored: an
  // empty list).
  std::optional<QList<ItemGroupData>> itemGroupList() const;
  void saveItemGroupList(const QList<ItemGroupData> &groups);

  // Invoice configuration map as the back office sent it; null when absent or unreadable.
  void saveInvoiceConfiguration(const Json &config);
  Json getInvoiceConfiguration() const;

  // Embedded-barcode rule map (written and read directly by its users; these are conveniences).
  void saveEmbeddedBarcode(const Json &rule);
  Json getEmbeddedBarcode() const;
  // `code` split by the stored rule (outcome NoRule when none is stored, BadRule when it cannot be read).
  EmbeddedBarcodeSplit splitByStoredRule(const QString &code) const;

  // The saves a synchronisation makes at its end, written on a worker through a connection of their own (the
  // store's flush never holds the UI thread); each task ends once the value is on disk and readers see it.
  // Failures are logged and leave what is stored.
  // The tax table as records, each written by its own table of keys; replaces the stored table.
  QCoro::Task<void> saveTaxTableOnWorker(QList<TaxModal> taxes);
  QCoro::Task<void> saveEmbeddedBarcodeOnWorker(Json rule);
  QCoro::Task<void> saveInvoiceConfigurationOnWorker(Json config);

  // Vendor details.
  void saveStoreName(const QString &name);
  void saveDeviceId(const QString &deviceId); // stored trimmed
  void saveClientId(const QString &clientId);
  std::optional<QString> getDeviceId() const;
  std::optional<QString> getClientId() const;
  std::optional<QString> getStoreName() const;
  // The store whose catalogue is in use: written once a synchronisation has switched its catalogue in. None for
  // a catalogue written otherwise (by an earlier build, or merged directly), which counts as the terminal's.
  // The save throws when it cannot be written; the read gives none when nothing readable is stored.
  void saveCatalogueStore(const GetStoreData &store);
  // The same two values written on a worker through a connection of its own; true once both are on disk.
  QCoro::Task<bool> saveCatalogueStoreOnWorker(GetStoreData store);
  std::optional<GetStoreData> getCatalogueStore() const;
  // The store the back office names for this device while the terminal still sells from its own, which it
  // becomes once its catalogue is downloaded ({"id", "name"} under "namedStore"; none: removed). The save
  // throws when it cannot be written; the read gives none when nothing readable with an id is stored.
  void saveNamedStore(const std::optional<GetStoreData> &store);
  std::optional<GetStoreData> getNamedStore() const;

  // Generation switch of the catalogue (same as CatalogueStore's).
  bool beginCatalogueGeneration() { return CatalogueStore::beginGeneration(); }
  bool writeCatalogueRows(const Json &items) { return CatalogueStore::writeRows(items); }
  bool commitCatalogueGeneration() { return CatalogueStore::commitGeneration(); }
  void abortCatalogueGeneration() { CatalogueStore::abortGeneration(); }

private:
  ProductStorageImp() = default;
};
