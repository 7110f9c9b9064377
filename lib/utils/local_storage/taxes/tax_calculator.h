#pragma once
// Offline tax: chooses each cart line's taxes from the stored assignment rules and applies them in three
// levels. Pure functions over the data they are given.
#include "app/model/tax_modal/tax_modal.h"
#include "core/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

namespace tax {

// One line of a tax request: id and itemId are the item code, subTotal the line's taxable amount.
struct CartItem {
  QString id;
  double subTotal = 0.0;
  QString itemId;
};

// Finds a catalogue item by item code (the item's JSON), without reading the whole catalogue.
using ProductLookup = std::function<std::optional<Json>(const QString &itemCode)>;

} // namespace tax

// The taxes chosen for one line.
struct TaxModalItemWise {
  Json itemId; // the catalogue row id of the line's product
  QList<TaxModal> taxList;
  Json toJson() const;
};

// The taxes applied to one line.
struct TaxAppliedCartItem {
  QString id;
  double subTotal = 0.0; // with tax, rounded to cents
  QString itemId;
  double subTotalWithoutTax = 0.0;
  double totalTax = 0.0;
  QList<TaxModal> taxes; // copies with taxAmount set, level 1, then 2, then 3
  qint64 totalLevel1Taxes = 0;
  qint64 totalLevel2Taxes = 0;
  qint64 totalLevel3Taxes = 0;
  Json toJson() const;
};

struct TaxAppliedCartItemResult {
  QList<TaxAppliedCartItem> items;
  QList<TaxModal> applied; // every applied copy, line after line
  QStringList notFound;    // the item codes of the lines whose item the tables do not hold
};

// What one calculation works on.
struct TaxCalculationRelatedData {
  tax::ProductLookup products;
  Json itemGroups = Json::array(); // records {id, name}
  QList<TaxModal> taxes;
  QList<TaxAssignmentModal> assignments;
  bool unreadable = false; // a stored table could not be read: no line's tax can be trusted
};

class TaxCalculator {
public:
  static QList<TaxModalItemWise> getTaxesForCalculationUtil(const QList<tax::CartItem> &cartItems,
                                                            const Json &itemGroups,
                                                            const tax::ProductLookup &products,
                                                            const QList<TaxAssignmentModal> &assignments,
                                                            const QList<TaxModal> &taxes, const Json &warehouseId);
  static TaxAppliedCartItemResult calculateTaxesUtil(const QList<tax::CartItem> &cartItems, const Json &itemGroups,
                                                     const tax::ProductLookup &products,
                                                     const QList<TaxAssignmentModal> &assignments,
                                                     const QList<TaxModal> &taxes, const Json &warehouseId);
  // A percentage of `base` rounded to cents, or the fixed amount as it is.
  static double getTaxAmountCalculation(const TaxModal &tax, double base);
  // Sums the applied copies per tax id, in first-application order (the "result" list of the answer).
  static Json mergeByTax(const QList<TaxModal> &applied);
  // The whole offline answer {"result", "taxAppliedResult"} for a request {"warehouse_id", "cart_items"};
  // never throws: a malformed request answers with empty lists. What could not be worked out is said, never
  // left as no tax: "notWorkedOut" lists the item codes the tables do not hold, "unreadable" is true when
  // the tables or the request could not be read.
  static Json answer(const Json &request, const TaxCalculationRelatedData &data);

  // Which of an invoice's tax rows the tables charge to which of its lines (what a refund shares each row
  // over). `rows`: per row, the names it goes by (its tax id, account head, description), matched to a tax's
  // id, name or display name; `lines`: per line, its item code and the item group it was sold in ("" when the
  // invoice does not say: the catalogue's). Per row, per line: true when the tables charge that line's item
  // the row's tax, or cannot tell for the line (its item unknown, or its group unknown while some rule goes
  // by group). A row whose tax the tables do not hold, or tables that could not be read, give an empty list:
  // the terminal cannot tell.
  static QList<QList<bool>> rowsByLine(const QList<QStringList> &rows,
                                       const QList<std::pair<QString, QString>> &lines,
                                       const TaxCalculationRelatedData &data, const Json &warehouseId);
};
