// The readers of the invoice replies: one invoice's details, an upload of a kept invoice (made now, or already
// held under the same client reference) and a card payment recorded on it. Each well-formed reply gives its
// typed value, each malformed one a typed failure with the status and the back office's message.
#include <QtTest>
#include "support/json_text.h"
#include "core/json.h"

#include "app/model/back_office_reply.h"
#include "support/reply_table.h"
#include "utils/repository/card_flow_replies.h"
#include "utils/repository/invoice_replies.h"
#include "utils/repository/invoice_sync_replies.h"

using namespace reply_table;

namespace {

QString describeUpload(const UploadedInvoice &u) {
  return u.id + "|" + u.name + (u.alreadyHeld ? "|held" : "|made");
}

} // namespace

Json replyValue(const ShownInvoiceLine &l) {
  const auto &[name, itemName, itemGroup, catalogSku, qtyText, refundedQtyText, baseAmountText, amountText, itemScanned,
               qty, refundedQty] = l;
  return replyFields({"name", "itemName", "itemGroup", "catalogSku", "qtyText", "refundedQtyText", "baseAmountText",
                      "amountText", "itemScanned", "qty", "refundedQty"},
                     name, itemName, itemGroup, catalogSku, qtyText, refundedQtyText, baseAmountText, amountText,
                     itemScanned, qty, refundedQty);
}
Json replyValue(const ShownInvoicePayment &p) {
  const auto &[mode, amount] = p;
  return replyFields({"mode", "amount"}, mode, amount);
}
Json replyValue(const ShownInvoiceCustomer &c) {
  const auto &[customerName, emailId, mobileNo] = c;
  return replyFields({"customerName", "emailId", "mobileNo"}, customerName, emailId, mobileNo);
}
Json replyValue(const ShownInvoice &i) {
  const auto &[title, name, formattedDate, isRefundValue, containsDeliveryReceiptValue, rewardRedeemId, baseTotal,
               totalTaxesAndCharges, discountAmount, rewardRedeemAmount, allDeposits, grandTotal, lines, payments,
               customer, document, printedDocument] = i;
  return replyFields({"title", "name", "formattedDate", "isRefund", "containsDeliveryReceipt", "rewardRedeemId",
                      "baseTotal", "totalTaxesAndCharges", "discountAmount", "rewardRedeemAmount", "allDeposits",
                      "grandTotal", "lines", "payments", "customer", "document", "printedDocument"},
                     title, name, formattedDate, isRefundValue, containsDeliveryReceiptValue, rewardRedeemId,
                     baseTotal, totalTaxesAndCharges, discountAmount, rewardRedeemAmount, allDeposits, grandTotal,
                     lines, payments, customer, document, printedDocument);
}

class TestInvoiceReplies : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // The local back office's invoice details, recorded, read whole.
  void recordedRepliesWhole_data() {
    wholeColumns();
    wholeRow("invoices-mobile", "ShownInvoice", [](const Json &r) { return whole(invoice_replies::readInvoiceDetails(r)); });
  }
  void recordedRepliesWhole() { checkWhole(); }

  void details_data() {
    columns();
    const Json invoice = R"({"name": "ACC-1", "grand_total": 12.5, "payments": []})"_json_text;
    okRow("invoice and customer", replyOf(200, Json{{"data", invoice}, {"customer", R"({"customer_name": "Ann"})"_json_text}}),
          "ACC-1|Ann");
    okRow("no customer", replyOf(200, Json{{"data", invoice}, {"customer", "none"}}), "ACC-1|-");
    failRow("no invoice map", replyOf(200, R"({"data": [], "message": "ok"})"_json_text), Kind::Unreadable, 200, "ok");
    failRow("body a text", replyOf(200, Json("done")), Kind::Unreadable, 200, "<fallback>");
    commonFailures(QStringLiteral("Invoice not found"));
  }
  void details() {
    QFETCH(Json, reply);
    check(invoice_replies::readInvoiceDetails(reply), [](const ShownInvoice &d) -> QString {
      return d.name + "|" + (d.customer ? d.customer->customerName : QStringLiteral("-"));
    });
  }

  void upload_data() {
    columns();
    okRow("made", replyOf(200, R"({"result": {"id": "INV-9", "name": "ACC-9"}})"_json_text), "INV-9|ACC-9|made");
    okRow("made, named only", replyOf(200, R"({"result": {"name": "ACC-9"}})"_json_text), "ACC-9|ACC-9|made");
    // The invoice names itself, or it is no invoice: the sale stays kept with the back office's words.
    failRow("made, nothing named", replyOf(200, R"({"message": "Error: item out of stock", "result": {"grand_total": 10}})"_json_text),
            Kind::Unreadable, 200, "Error: item out of stock");
    failRow("an empty result", replyOf(200, R"({"message": "Error: item out of stock", "result": {}})"_json_text),
            Kind::Unreadable, 200, "Error: item out of stock");
    failRow("named with zero-width characters only",
            replyOf(200, R"({"message": "Error: item out of stock", "result": {"id": "INV-9", "name": "\u200B\uFEFF"}})"_json_text),
            Kind::Unreadable, 200, "Error: item out of stock");
    // A name draws a letter or a digit once cleaned: the braille blank, combining marks and wide blanks do not.
    for (const char *name : {"\\u2800", "\\u0301\\u0301", "\\u00a0\\u3000\\u2800"})
      failRow((std::string("named ") + name).c_str(),
              replyOf(200, *json::parse(std::string(R"({"message": "Error: item out of stock", "result": {"id": "INV-9", "name": ")") +
                                        name + "\"}}")),
              Kind::Unreadable, 200, "Error: item out of stock");
    failRow("the result a list", replyOf(200, R"({"message": "Error: item out of stock", "result": [{"name": "ACC-9"}]})"_json_text),
            Kind::Unreadable, 200, "Error: item out of stock");
    failRow("the result a text", replyOf(200, R"({"message": "Error: item out of stock", "result": "ACC-9"})"_json_text),
            Kind::Unreadable, 200, "Error: item out of stock");
    failRow("409 under this reference naming nothing",
            replyOf(409, R"({"client_reference": "ref-1", "result": {"id": "INV-7", "name": " "}})"_json_text),
            Kind::Unreadable, 409, "<fallback>");
    okRow("made, answered 201", replyOf(201, R"({"result": {"id": "INV-9", "name": "ACC-9"}})"_json_text), "INV-9|ACC-9|made");
    // A success status without the invoice leaves the sale kept: its words say why.
    failRow("200 without the invoice", replyOf(200, R"({"message": "Error: item out of stock", "result": null})"_json_text),
            Kind::Unreadable, 200, "Error: item out of stock");
    failRow("202 with the invoice", replyOf(202, R"({"result": {"id": "INV-9", "name": "ACC-9"}})"_json_text),
            Kind::Unreadable, 202, "<fallback>");
    okRow("already held under this reference",
          replyOf(409, R"({"client_reference": "ref-1", "name": "ACC-7", "result": {"id": "INV-7"}})"_json_text),
          "INV-7|ACC-7|held");
    failRow("409 for another reference", replyOf(409, R"({"client_reference": "ref-2", )"
                                                      R"("message": "Duplicate"})"_json_text),
            Kind::Refused, 409, "Duplicate");
    failRow("200 that is not a map", replyOf(200, Json("<html>")), Kind::Unreadable, 200, "<fallback>");
    commonFailures(QStringLiteral("Invoice not found"));
  }
  void upload() {
    QFETCH(Json, reply);
    check(invoice_sync_replies::readUpload(reply, "ref-1"), describeUpload);
  }

  // A 409 never counts as held for a row without a reference.
  void uploadWithoutAReferenceIsNeverHeld() {
    const Reply<UploadedInvoice> got =
        invoice_sync_replies::readUpload(replyOf(409, R"({"client_reference": "", "name": "ACC-7"})"_json_text), "");
    QVERIFY(!got.ok());
    QCOMPARE(got.failure().kind, Kind::Refused);
  }

  void cardPayment_data() {
    columns();
    okRow("recorded", replyOf(200, R"({"message": "ok"})"_json_text), "recorded");
    okRow("recorded, answered 201", replyOf(201, R"({"message": "ok"})"_json_text), "recorded");
    commonFailures(QStringLiteral("Invoice not found"));
  }
  void cardPayment() {
    QFETCH(Json, reply);
    // An upload records a kept card by the same call, and reads its reply, as a sale in flight does.
    check(card_flow_replies::readTransactionRecorded(reply), [](const Accepted &) { return QStringLiteral("recorded"); });
  }
};

QTEST_GUILESS_MAIN(TestInvoiceReplies)
#include "test_invoice_replies.moc"
