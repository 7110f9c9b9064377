#pragma once
// Invoices and refunds made on the local back office for a suite to work on, through the typed calls the
// terminal itself makes them with: an invoice posted as the checkout posts one (under a client reference of its
// own), a refund requested as the refund's payment step requests one (as another terminal would, meanwhile),
// and an invoice's map read back as the Invoice page reads it.
//
//   const QString name = sale_seed::postInvoice(Json{{"items", ...}, {"grand_total", 25.0}, {"payments", ...}});
//   QVERIFY(!name.isEmpty());
#include "app/model/kept_value.h"
#include "app/model/order_model/refund_documents.h"
#include "core/json.h"
#include "support/wait_task.h"
#include "utils/repository/checkout_repository.h"
#include "utils/repository/invoice_repository.h"

#include <QString>
#include <QUuid>
#include <optional>

namespace sale_seed {

// Posts the invoice map; the name the back office gave it, empty when it made none.
inline QString postInvoice(const Json &invoice) {
  const Reply<PostedSale> posted = waitOrThrow(
      CheckoutRepository::postInvoice(KeptValue(invoice), QUuid::createUuid().toString(QUuid::WithoutBraces)));
  return posted ? json::str(Json(posted->invoice), "name") : QString();
}

// An invoice for a guest with these lines and no tax or deposit, paid whole in cash; its name.
inline QString guestCashInvoice(const Json &items, double total) {
  return postInvoice(Json{{"items", items},
                          {"title", "Guest"},
                          {"taxes", Json::array()},
                          {"all_deposits", 0.0},
                          {"total", total},
                          {"grand_total", total},
                          {"payments", Json::array({Json{{"mode_of_payment_id", "MOP-CASH"},
                                                         {"mode_of_payment", "Cash"},
                                                         {"amount", total}}})}});
}

// A refund of the invoice `name` without a client reference: the lines it takes back and what each mode pays
// back. The refund the back office made, or its failure (a refusal carries the status).
inline Reply<RefundMade> refund(const QString &name, const QList<RefundRequestLine> &lines,
                                const QList<RefundRequestPayment> &payments) {
  return waitOrThrow(InvoiceRepository::refund(nullptr, name, lines, payments, QString()));
}

// The invoice's map as the back office describes it; null when it describes none.
inline Json invoiceMap(const QString &name) {
  const std::optional<KeptValue> map = waitOrThrow(InvoiceRepository::invoiceDocument(name));
  return map ? Json(*map) : Json();
}

} // namespace sale_seed
