// The readers of the invoice replies: one invoice's details, an upload of a kept invoice (made now, or already
// held under the same client reference) and a card payment recorded on it. Each well-formed reply gives its
// typed value, each malformed one a typed failure with the status and the back office's message.
#include <QtTest>
#include "core/json.h"

#include "app/model/back_office_reply.h"
#include "support/reply_table.h"
#include "utils/repository/invoice_replies.h"
#include "utils/repository/invoice_sync_replies.h"

using namespace reply_table;

namespace {

QString describeUpload(const UploadedInvoice &u) {
  return u.id + "|" + u.name + (u.alreadyHeld ? "|held" : "|made");
}

} // namespace

class TestInvoiceReplies : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void details_data() {
    columns();
    const Json invoice{{"name", "ACC-1"}, {"grand_total", 12.5}, {"payments", Json::array()}};
    okRow("invoice and customer", replyOf(200, Json{{"data", invoice}, {"customer", Json{{"customer_name", "Ann"}}}}),
          "ACC-1|Ann");
    okRow("recorded from the local back office", recorded("invoices-mobile"), "ACC-PSINV-2026-00012|Owen Campbell");
    okRow("no customer", replyOf(200, Json{{"data", invoice}, {"customer", "none"}}), "ACC-1|-");
    failRow("no invoice map", replyOf(200, Json{{"data", Json::array()}, {"message", "ok"}}), Kind::Unreadable, 200, "ok");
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
    okRow("made", replyOf(200, Json{{"result", Json{{"id", "INV-9"}, {"name", "ACC-9"}}}}), "INV-9|ACC-9|made");
    okRow("made, named only", replyOf(200, Json{{"result", Json{{"name", "ACC-9"}}}}), "ACC-9|ACC-9|made");
    okRow("made, nothing named", replyOf(200, Json{{"statusCode", 200}}), "||made");
    okRow("already held under this reference",
          replyOf(409, Json{{"client_reference", "ref-1"}, {"name", "ACC-7"}, {"result", Json{{"id", "INV-7"}}}}),
          "INV-7|ACC-7|held");
    failRow("409 for another reference", replyOf(409, Json{{"client_reference", "ref-2"}, {"message", "Duplicate"}}),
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
        invoice_sync_replies::readUpload(replyOf(409, Json{{"client_reference", ""}, {"name", "ACC-7"}}), "");
    QVERIFY(!got.ok());
    QCOMPARE(got.failure().kind, Kind::Refused);
  }

  void cardPayment_data() {
    columns();
    okRow("recorded", replyOf(200, Json{{"message", "ok"}}), "recorded");
    commonFailures(QStringLiteral("Invoice not found"));
  }
  void cardPayment() {
    QFETCH(Json, reply);
    check(invoice_sync_replies::readCardPaymentRecorded(reply), [](const Accepted &) { return QStringLiteral("recorded"); });
  }
};

QTEST_GUILESS_MAIN(TestInvoiceReplies)
#include "test_invoice_replies.moc"
