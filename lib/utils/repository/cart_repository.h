#pragma once
// The sale's cart as the local cart store keeps it (session key "cart"), for the sale controller: the stored
// document read into its record, new and changed documents written by cart_document from the controller's
// typed values, and the stored lines cleared. The JSON stays in cart_repository.cpp; the store calls are
// NetworkRepository's cart calls, unchanged.
#include "app/model/cart_model/total_cart_data.h"
#include "app/model/items_model/main_item_data.h"
#include "app/model/kept_value.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

// What a full line map is made from beside the given map: the scanned items, the price set last, the cart.
struct CartLineSources {
  QList<MainItemData> scanned;
  double mrp = 0;
  const TotalCartData *doc = nullptr; // the cart now (read before the call returns)
};

class CartRepository {
public:
  // The local cart store writes an empty document with the cart record's writer.
  static void useEmptyCartDocument();
  // The stored cart under "data" ({} when none). Raises what the store raises, and RecordReadError when a value
  // cannot be read.
  static QCoro::Task<GetAllCartDataModel> load(QObject *context);
  // The full line map for the line map `given` (see cart_document::lineMap), batches from the saved ones.
  static KeptValue fullLine(const KeptValue &given, const CartLineSources &sources);
  // Stores a new cart whose only line is one unit of `item` at `price` (`label`: the price label naming it),
  // for the stored customer and `customerName`. False, with nothing stored, when the document holds a number
  // that is not finite.
  static QCoro::Task<bool> create(QObject *context, const MainItemData &item, double price,
                                  const std::optional<QString> &label, const CartLineSources &sources,
                                  const QString &customerName);
  // Stores the cart `current` with these lines, and one unit of `added` at `price` after them when given; the
  // stored customer's name, the fixed tax rows and the weight go with them. False as for create.
  static QCoro::Task<bool> update(QObject *context, const TotalCartData &current, const QList<ProductItem> &lines,
                                  const std::optional<MainItemData> &added, double price,
                                  const std::optional<QString> &label, const CartLineSources &sources);
  // Stores an empty cart document.
  static QCoro::Task<void> remove(QObject *context);
  // The stored document loses its lines and weight.
  static QCoro::Task<void> clearLines();
};
