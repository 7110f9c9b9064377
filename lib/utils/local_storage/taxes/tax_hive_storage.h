#pragma once
// Entry to the offline tax engine: refreshes the stored tax tables from the back office and answers a tax
// request from the stored tables and catalogue when the terminal works offline.
#include "core/json_fwd.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <utility>

struct TaxCalculationRelatedData; // tax_calculator.h

class TaxHiveStorage {
public:
  // Opens the local store (and the "paymentModes" box) and returns an entry object; every one is equivalent.
  static QCoro::Task<TaxHiveStorage> init();
  // Fetches the tax table and then the assignment table and stores each; failures reach the log only.
  QCoro::Task<void> loadAllTaxRelatedDataFromApi(QObject *context = nullptr);
  // The data one calculation works on, read from the local store; products are looked up by item code in
  // the indexed catalogue. A stored table that cannot be read in full counts as empty.
  static TaxCalculationRelatedData getAllTaxRelatedData();
  // {"result", "taxAppliedResult"} for {"warehouse_id", "cart_items"}; never throws. The offline branch of the
  // back-office client's tax calculation (SaleRepository::useOfflineTaxEngine).
  static QCoro::Task<Json> calculateTaxesOffline(Json request);
  // TaxCalculator::rowsByLine over the stored tables and catalogue, for the warehouse `warehouseId`.
  static QList<QList<bool>> taxRowsByLine(const QList<QStringList> &rows,
                                          const QList<std::pair<QString, QString>> &lines, const QString &warehouseId);
};
