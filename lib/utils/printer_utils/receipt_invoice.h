#pragma once
// An invoice to print on a receipt: the back office's invoice, one kept offline (its "MMM dd, yyyy | HH:mm:ss"
// creation included) or one read back for the details. It is read into the receipt's cart document when the
// receipt is built, so a time the invoice lacks is the time of printing, and a kept invoice uploaded since
// prints under the back office's name.
//
//   new PrintInvoiceBtn(invoiceMap, true);   // an invoice map is an invoice to print
#include "app/model/cart_model/total_cart_data.h"
#include "app/model/kept_value.h"
#include "core/json_fwd.h"

#include <QByteArray>
#include <memory>

// The cart document the receipt reads, made from an invoice map by the key tables of its lines, payment rows and
// header. Without "items" the invoice itself is the one line; without "payments" it is the one payment row.
// Throws RecordReadError naming the key when a value has the wrong kind (a list where a number is expected, a
// number text that is not a number).
TotalCartData mapInvoiceDataAsCartData(const Json &invoice);

class ReceiptInvoice {
public:
  // Not explicit: wherever an invoice map is handed over to be printed, it is the invoice to print.
  ReceiptInvoice(Json invoice);
  // An invoice a record carries as it came (the Invoice page's details).
  explicit ReceiptInvoice(const KeptValue &invoice);
  // The invoice map from its compact JSON text (a text that is not JSON is a null map).
  static ReceiptInvoice fromDocument(const QByteArray &document);

  // The receipt's cart document (mapInvoiceDataAsCartData), named as the back office names it when it is a kept
  // invoice uploaded since. Throws as mapInvoiceDataAsCartData does.
  TotalCartData cartData() const;

private:
  std::shared_ptr<const Json> m_invoice; // shared: the buttons of one screen print the same invoice
};
