#pragma once
// The sale page's pricing calls as the cart's totals run uses them: the requests of the network repositories
// unchanged, the replies read by sale_replies.h.
#include "utils/repository/sale_replies.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

// One line of the cart as the tax call prices it.
struct TaxedLine {
  std::optional<QString> itemCode; // null when the line has none
  money::Cents subTotal = 0;
};

// The sale page's pricing calls as the cart's totals run uses them (the request of NetworkRepository unchanged,
// the reply read above).
class SaleRepository {
public:
  // The tax call's offline branch works the tax out with this terminal's tables.
  static void useOfflineTaxEngine();
  // promotions {"cart_items": [{"id"}], "warehouse_id"}.
  // Each call fails without a status when its reply is not whole within `deadline`. A call to the back office
  // that names no store (empty or "null", repo::namesStore) sends nothing and fails at once without a status,
  // its transport error the no-store text (repo::noStoreText).
  static QCoro::Task<Reply<CartPromotions>> promotions(QList<std::optional<QString>> itemCodes, QString warehouseId,
                                                       std::chrono::milliseconds deadline = call_deadlines::pricing);
  // tax {"warehouse_id", "cart_items": [{"id", "subTotal" in dollars}]}, online or with this terminal's tables
  // (these answer without a store as well).
  static QCoro::Task<Reply<CartTaxRows>> tax(QList<TaxedLine> lines, QString warehouseId, bool offline,
                                             std::chrono::milliseconds deadline = call_deadlines::pricing);

  // A promotions or tax call that passes its deadline without any answer makes that call silent: the totals
  // runs then answer it on this terminal at once and send it only as a check (the call once more, within the
  // pricing deadline, its answer not used); the next answer of the back office to that call, a check's or a
  // run's, ends the silence. The tax worked out here is not a call and changes nothing. A promotions call that
  // goes silent makes the tax call silent as well (the run's allowance is spent, and the next cart would wait
  // a fresh one for it): one wait per silence, and the tax call's own check ends its part.
  static bool promotionsSilent();
  static bool taxSilent();
  // A check of the silent call; true when its answer ended the silence. False at once when the call is not
  // silent or a check of it is under way.
  static QCoro::Task<bool> checkPromotions(QList<std::optional<QString>> itemCodes, QString warehouseId);
  static QCoro::Task<bool> checkTax(QList<TaxedLine> lines, QString warehouseId);
  // Tests forget both silences with pricing_silence::forget().
};
