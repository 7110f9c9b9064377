#pragma once
// Invoices to refund, made on the local back office for each case: two lines (A: 2 units for 20.00, B: 1 for
// 5.00), tax 3.25, deposits 0.20 (grand total 28.45; 25.00 untaxed), paid in the given modes. A card payment carries the
// stored result of a terminal approval, as the checkout records it.
#include "app/controller/refund_controller/refund_controller.h"
#include "core/json.h"
#include "support/back_office_reads.h"
#include "support/local_back_office.h"
#include "support/sale_seed.h"
#include "utils/local_storage/catalogue_store.h"
#include "utils/local_storage/product_storage.h"
#include "utils/local_storage/taxes/tax_hive_storage.h"
#include "utils/repository/catalogue_repository.h"
#include "utils/repository/payment_terminal_exchange.h"

#include "fake_terminal.h"

#include <QString>

namespace refund_fixture {

// The key of the first refund line of this item code (for invoices whose codes are each on one row).
inline QString keyOf(const RefundController &refund, const QString &itemCode) {
  for (const RefundItem &item : refund.refundItems.value())
    if (item.itemCode == itemCode) return item.key;
  return QString();
}

// The catalogue (its first page), the item groups and the tax tables kept on this terminal as a synchronised
// terminal keeps them, read from the local back office: a refund then tells each line's deposits and the lines
// of each tax row from the same tables as the back office. False when one could not be read or kept.
inline bool keepTheTerminalsTables() {
  const Json rows = back_office_reads::catalogueRows(0);
  if (!rows.is_array() || rows.empty()) return false;
  if (!CatalogueStore::beginGeneration() || !CatalogueStore::writeRows(rows) || !CatalogueStore::commitGeneration())
    return false;
  const Reply<QList<ItemGroupData>> groups = waitOrThrow(CatalogueRepository::itemGroups());
  if (!groups) return false;
  ProductStorageImp store = ProductStorageImp::init();
  store.saveItemGroupList(*groups);
  TaxHiveStorage tables = QCoro::waitFor(TaxHiveStorage::init());
  QCoro::waitFor(tables.loadAllTaxRelatedDataFromApi(nullptr));
  return !store.getTaxAssignmentList().empty();
}

// The stored form of an approval of a card sale (what the back office keeps with the card payment): of
// `amount`, naming the terminal's transaction `referenceNumber`.
inline QString storedCardResult(double amount = 28.45, qint64 referenceNumber = 987654) {
  const Json request = PaymentTerminalExchange::saleRequest(amount, "123456", "654321");
  Json approval = FakeTerminal::approval(request);
  approval["data"]["data"]["host"]["referenceNumber"] = referenceNumber;
  return QString::fromStdString(paymentTerminalFromJson(QByteArray::fromStdString(approval.dump())).toJson().dump());
}

// A refund request whose reply is lost: the route runs, then the connection closes without a reply.
inline RouteOverride lostReply() {
  RouteOverride o;
  o.drop = true;
  o.delayMs = 1;
  return o;
}

struct Payment {
  const char *modeId;
  const char *mode;
  double amount;
  bool stored = false; // carries the stored terminal result
  qint64 referenceNumber = 987654; // the transaction that result names
};

// Makes the invoice and returns its name (empty on failure).
inline QString makeInvoice(const QList<Payment> &payments, qint64 refundedA = 0, bool taxed = true) {
  Json pays = Json::array();
  for (const Payment &p : payments)
    pays.push_back(Json{{"mode_of_payment_id", p.modeId},
                        {"mode_of_payment", p.mode},
                        {"amount", p.amount},
                        {"payment_transaction_result",
                         p.stored ? Json(storedCardResult(p.amount, p.referenceNumber).toStdString()) : Json()}});
  Json items = Json::array();
  items.push_back(Json{{"item_code", "ITM-A"}, {"item_name", "Blue Dream 3.5g"}, {"item_group", "Flower"},
                       {"name", "line-a"}, {"catalog_sku", "SKU-A"}, {"qty", 2}, {"refunded_item_qty", refundedA},
                       {"rate", 10.0}, {"base_amount", 10.0}, {"amount", 20.0}});
  items.push_back(Json{{"item_code", "ITM-B"}, {"item_name", "Rolling Papers"}, {"item_group", "Accessories"},
                       {"name", "line-b"}, {"catalog_sku", "SKU-B"}, {"qty", 1}, {"refunded_item_qty", 0},
                       {"rate", 5.0}, {"base_amount", 5.0}, {"amount", 5.0}});
  Json body = Json::object();
  body["items"] = items;
  body["title"] = "Refund Customer";
  body["customer_name"] = "Refund Customer";
  body["taxes"] = taxed ? Json::array({Json{{"accountHead", "GST 13%"}, {"taxAmount", 3.25}}}) : Json::array();
  body["all_deposits"] = taxed ? 0.2 : 0.0;
  body["total"] = 25.0;
  body["grand_total"] = taxed ? 28.45 : 25.0;
  body["payments"] = pays;
  return sale_seed::postInvoice(body);
}

} // namespace refund_fixture
