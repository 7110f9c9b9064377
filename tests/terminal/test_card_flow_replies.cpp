// The readers of the back office's replies in the card flow of a sale and a refund: a well-formed reply gives its
// typed value, a wrong shape, a refusal or no reply a typed failure carrying the status and the back office's
// message. The result maps are shaped as the transport hands them over ({"body", "headers", "statusCode",
// "error_description"}, or null for no reply at all).
#include <QtTest>
#include "core/json.h"

#include "app/model/back_office_reply.h"
#include "app/model/payment_model/payment_mode_records.h"
#include "support/reply_table.h"
#include "utils/repository/card_flow_replies.h"
#include "utils/repository/invoice_post_replies.h"
#include "utils/repository/payment_mode_replies.h"

using namespace reply_table;

namespace {

// The client reference handed to the post and refund readers. A 409 whose body's client_reference
// equals this text is read as made by this sale. Any other reference is read as a refusal.
const QString kReference = QStringLiteral("5d0c2f7e-0000-4000-8000-00000000abcd");

// The invoice the success rows carry. Its "name" is the text each ok row of postedInvoice expects
// after the status, as in "200|INV-0001".
const Json kInvoice{{"id", "INV-ID-1"}, {"name", "INV-0001"}, {"grand_total", 21.5}};

} // namespace

// A structured binding must name exactly as many fields as the record has, in order. If a field is
// added to or removed from the record, this stops compiling, so the Json built here always follows
// the record's full shape.
Json replyValue(const InvoicePayment &p) {
  const auto &[modeId, transactionResult, amount, refunded] = p;
  return replyFields({"modeId", "transactionResult", "amount", "refunded"}, modeId, transactionResult, amount, refunded);
}
Json replyValue(const PaymentMode &m) {
  const auto &[id, name, type, idIsText, record] = m;
  return replyFields({"id", "name", "type", "idIsText", "record"}, id, name, type, idIsText, record);
}
Json replyValue(const InvoiceDetails &d) {
  const auto &[invoice, customer] = d;
  return replyFields({"invoice", "customer"}, invoice, customer);
}

class TestCardFlowReplies : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // The local back office's replies, recorded, each read whole by its reader.
  void recordedRepliesWhole_data() {
    wholeColumns();
    // The invoice-payments reader is handed only the reply's body, while the other two readers
    // take the whole reply map with its status.
    wholeRow("invoices-payments", "InvoicePayment",
             [](const Json &r) { return whole(card_flow_replies::readInvoicePayments(json::at(r, "body"))); });
    wholeRow("mode-of-payments", "PaymentMode", [](const Json &r) { return whole(payment_mode_replies::readPaymentModes(r)); });
    // Its customer has no id: the invoice's customer map is kept as sent.
    wholeRow("invoices-mobile", "InvoiceDetails", [](const Json &r) { return whole(card_flow_replies::readInvoiceDetails(r)); });
  }
  void recordedRepliesWhole() { checkWhole(); }

  void postedInvoice_data() {
    columns();
    // Ok rows expect the text built by postedInvoice's lambda: the reply's status, a bar, then the
    // invoice's "name".
    okRow("made now", replyOf(200, Json{{"message", "created"}, {"result", kInvoice}}), "200|INV-0001");
    okRow("made now, answered 201", replyOf(201, Json{{"message", "created"}, {"result", kInvoice}}), "201|INV-0001");
    // A 409 is read as success only because its client_reference matches kReference. The status
    // stays 409 in the result.
    okRow("made by an earlier post of this sale",
          replyOf(409, Json{{"client_reference", kReference.toStdString()}, {"result", kInvoice}}), "409|INV-0001");
    // The same 409 shape with a different reference is a refusal, and the back office's message is
    // kept.
    failRow("409 naming another sale", replyOf(409, Json{{"client_reference", "other"}, {"result", kInvoice}, {"message", "Duplicate"}}),
            Kind::Refused, 409, "Duplicate");
    // It holds an invoice under this sale's reference and names none: no answer to go on, the sale stays kept.
    failRow("409 naming this sale without the invoice",
            replyOf(409, Json{{"client_reference", kReference.toStdString()}, {"message", "Duplicate"}}),
            Kind::Unreadable, 409, "Duplicate");
    // The result has an id but no name, and the body's own "name" supplies it. The invoice read
    // out then names INV-0007.
    okRow("409 naming this sale, the name in its body only",
          replyOf(409, Json{{"client_reference", kReference.toStdString()}, {"name", "INV-0007"}, {"result", Json{{"id", "ID-7"}}}}),
          "409|INV-0007");
    // A success status with no "result" at all cannot be read. The status and the back office's
    // words still travel in the failure.
    failRow("accepted without the invoice", replyOf(200, Json{{"message", "ok"}}), Kind::Unreadable, 200, "ok");
    // The words of a success status without the invoice are kept: they say why there is none.
    failRow("200 without the invoice, its words a failure",
            replyOf(200, Json{{"message", "Error: item out of stock"}, {"result", nullptr}}), Kind::Unreadable, 200,
            "Error: item out of stock");
    failRow("201 without the invoice", replyOf(201, Json{{"message", "queued"}, {"result", nullptr}}), Kind::Unreadable,
            201, "queued");
    // Of the statuses in these rows, only 200, 201 and a matching 409 yield an invoice. A 202
    // carrying a full invoice is still unreadable.
    failRow("202 with the invoice", replyOf(202, Json{{"message", "accepted"}, {"result", kInvoice}}), Kind::Unreadable,
            202, "accepted");
    // The result must be a single map. A list holding the right invoice is refused as a shape.
    failRow("accepted with the invoice a list", replyOf(200, Json{{"result", Json::array({kInvoice})}}), Kind::Unreadable,
            200, "<fallback>");
    // The invoice names itself, or it is no invoice: each is kept for the upload with the back office's words.
    const Json said = Json("Error: item out of stock");
    failRow("200 with an empty result", replyOf(200, Json{{"message", said}, {"result", Json::object()}}),
            Kind::Unreadable, 200, "Error: item out of stock");
    failRow("200 with a result without a name",
            replyOf(200, Json{{"message", said}, {"result", Json{{"id", "INV-1"}, {"grand_total", 7.41}}}}),
            Kind::Unreadable, 200, "Error: item out of stock");
    // Characters that draw nothing do not make a name, even though the string is not empty.
    failRow("200 named with zero-width characters only",
            replyOf(200, Json{{"message", said}, {"result", Json{{"id", "INV-1"}, {"name", "\u200B\u200C\u2060"}}}}),
            Kind::Unreadable, 200, "Error: item out of stock");
    // A name draws a letter or a digit once cleaned.
    for (const auto &[what, name] : {std::pair{"the braille blank", "\u2800"}, std::pair{"combining marks only", "\u0301\u0301"},
                                     std::pair{"wide blanks only", "\u00a0\u3000\u2800"}})
      failRow((std::string("200 named with ") + what).c_str(),
              replyOf(200, Json{{"message", said}, {"result", Json{{"id", "INV-1"}, {"name", name}}}}), Kind::Unreadable,
              200, "Error: item out of stock");
    // A name made of non-Latin letters and digits passes. The letter-or-digit test is not limited
    // to ASCII.
    okRow("200 named in another script", replyOf(200, Json{{"result", Json{{"name", "\u0641\u0627\u0661"}}}}),
          "200|\u0641\u0627\u0661");
    // A numeric "name" is not read as its text here, unlike the payment modes' names further down.
    failRow("200 named with a number", replyOf(200, Json{{"message", said}, {"result", Json{{"name", 17}}}}),
            Kind::Unreadable, 200, "Error: item out of stock");
    failRow("201 with the result a list", replyOf(201, Json{{"message", said}, {"result", Json::array({kInvoice})}}),
            Kind::Unreadable, 201, "Error: item out of stock");
    failRow("200 with the result a text", replyOf(200, Json{{"message", said}, {"result", "INV-0001"}}),
            Kind::Unreadable, 200, "Error: item out of stock");
    // The body itself is a JSON string, not a map, so there is no "message" field to carry.
    failRow("200 whose body is a text", replyOf(200, Json("INV-0001")), Kind::Unreadable, 200, "<fallback>");
    failRow("refused with a message", replyOf(422, Json{{"message", "Customer is blocked"}}), Kind::Refused, 422,
            "Customer is blocked");
    // A refusal keeps its status and kind even when its message cannot be read as text.
    failRow("refused with a message that is not a text", replyOf(422, Json{{"message", 12}}), Kind::Refused, 422,
            "<fallback>");
    // No status is no answer: the sale is kept, never taken as refused.
    failRow("a reply without a status", Json{{"body", Json::object()}}, Kind::NoReply, -1, "<fallback>");
    noReplyRows();
  }
  void postedInvoice() {
    QFETCH(Json, reply);
    // Every row goes through the same reader with kReference. The lambda reduces a success to
    // "status|name", so okRow's expected text can be compared directly.
    check(invoice_post_replies::read(reply, kReference), [](const PostedInvoice &p) -> QString {
      return QString::number(p.status) + QLatin1Char('|') + json::str(p.invoice, "name");
    });
  }

  void transactionRecorded_data() {
    columns();
    // Both 200 and 201 count as recorded. Nothing in the Accepted value is checked beyond that it
    // came back.
    okRow("recorded", replyOf(200, Json{{"message", "saved"}}), "recorded");
    okRow("recorded, answered 201", replyOf(201, Json{{"message", "created"}}), "recorded");
    // A 2xx status other than these two is not taken as recorded. It fails as unreadable with the
    // body's message.
    failRow("another success status", replyOf(202, Json{{"message", "queued"}}), Kind::Unreadable, 202, "queued");
    failRow("refused with a message", replyOf(400, Json{{"message", "Invoice is closed"}}), Kind::Refused, 400,
            "Invoice is closed");
    // The body is null and the transport's text is the third argument. That text becomes the
    // refusal's message.
    failRow("refused, the transport's text", replyOf(500, Json(), "Internal Server Error"), Kind::Refused, 500,
            "Internal Server Error");
    noReplyRows();
  }
  void transactionRecorded() {
    QFETCH(Json, reply);
    check(card_flow_replies::readTransactionRecorded(reply), [](const Accepted &) -> QString { return QStringLiteral("recorded"); });
  }

  void refund_data() {
    columns();
    // The refund result as the back office sends it: the return invoice, without payments of its
    // own, and two per-mode payment results.
    const Json made{{"invoice", Json{{"id", "RET-ID"}, {"name", "RET-0001"}}},
                    {"invoicePaymentResults", Json::array({Json{{"modeOfPaymentId", "MOP-DEBIT"}, {"amount", 20.0}},
                                                           Json{{"modeOfPaymentId", "MOP-CASH"}, {"amount", 8.45}}})}};
    // With no "payments" on the invoice, the invoice is given one entry per payment result, hence
    // "payments 2". QString::number prints 20.0 as "20".
    okRow("made, the payments taken from the results", replyOf(200, Json{{"result", made}}),
          "RET-ID|MOP-DEBIT=20,MOP-CASH=8.45|payments 2");
    // The invoice here lists one payment of its own. The reader keeps it as sent, so the count is
    // 1, while the payment results still give both modes.
    Json ownPayments = made;
    ownPayments["invoice"]["payments"] = Json::array({Json{{"mode_of_payment_id", "MOP-CASH"}}});
    okRow("made, the invoice's own payments kept", replyOf(200, Json{{"result", ownPayments}}),
          "RET-ID|MOP-DEBIT=20,MOP-CASH=8.45|payments 1");
    okRow("made, answered 201", replyOf(201, Json{{"result", made}}), "RET-ID|MOP-DEBIT=20,MOP-CASH=8.45|payments 2");
    // Matches kReference, so a 409 is the refund already made by an earlier visit and reads the
    // same as a 200.
    okRow("made by an earlier visit",
          replyOf(409, Json{{"client_reference", kReference.toStdString()}, {"result", made}}),
          "RET-ID|MOP-DEBIT=20,MOP-CASH=8.45|payments 2");
    // A single amount given as text makes the whole payment list unknown ("unknown"). The
    // invoice's payments are still filled from the two results.
    Json oddPayment = made;
    oddPayment["invoicePaymentResults"][1]["amount"] = "8.45";
    okRow("made, a payment without a numeric amount", replyOf(200, Json{{"result", oddPayment}}),
          "RET-ID|unknown|payments 2");
    // An empty list of payment results makes the reply unreadable, even with a valid invoice.
    failRow("made without payments", replyOf(200, Json{{"result", Json{{"invoice", made["invoice"]}, {"invoicePaymentResults", Json::array()}}}}),
            Kind::Unreadable, 200, "<fallback>");
    // The invoice has a name but no id, and the refund invoice id is required.
    failRow("made without an invoice id",
            replyOf(200, Json{{"result", Json{{"invoice", Json{{"name", "RET"}}}, {"invoicePaymentResults", made["invoicePaymentResults"]}}}}),
            Kind::Unreadable, 200, "<fallback>");
    // Unlike the posted invoice, this refusal carries no message in the body.
    failRow("409 naming another refund", replyOf(409, Json{{"client_reference", "other"}, {"result", made}}),
            Kind::Refused, 409, "<fallback>");
    failRow("refused", replyOf(422, Json{{"message", "Nothing left to refund"}}), Kind::Refused, 422,
            "Nothing left to refund");
    noReplyRows();
  }
  void refund() {
    QFETCH(Json, reply);
    check(card_flow_replies::readRefund(reply, kReference), [](const MadeRefund &m) -> QString {
      QStringList rows;
      // A refund whose payment list could not be read has no value in m.payments. The lambda then
      // writes "unknown" instead of an empty list.
      if (m.payments)
        for (const RefundPaymentResult &p : *m.payments) rows << p.modeId + '=' + QString::number(p.amount);
      // The count is taken from the invoice map itself. This is how the rows tell a list filled
      // from the results apart from the invoice's own.
      return m.refundInvoiceId + QLatin1Char('|') + (m.payments ? rows.join(',') : QStringLiteral("unknown")) +
             QStringLiteral("|payments %1").arg(json::at(m.invoice, "payments").size());
    });
  }

  void invoicePayments_data() {
    QTest::addColumn<Json>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    // A stored terminal reply. Rows compare the transaction result against its compact dump, so a
    // map sent there must come out as that text.
    const Json stored{{"message", "MSG"}, {"data", Json{{"response", "Sale"}}}};
    // Each row reads as "mode:transactionResult amount/refunded" in cents. "-" marks an amount
    // that is not known. A null stored result gives empty text, and an absent refunded amount
    // reads as 0.
    QTest::newRow("card and cash")
        << Json{{"result", Json::array({Json{{"mode_of_payment_id", "MOP-DEBIT"}, {"payment_transaction_result", stored.dump()}},
                                        Json{{"mode_of_payment_id", "MOP-CASH"}, {"payment_transaction_result", nullptr}}})}}
        << true << QString("MOP-DEBIT:" + QString::fromStdString(stored.dump()) + " -/0,MOP-CASH: -/0") << QString();
    // The numeric mode id 7 comes out as the text "7". The stored result sent as a map comes out
    // as its dumped text.
    QTest::newRow("a stored result sent as a map is kept as its text")
        << Json{{"result", Json::array({Json{{"mode_of_payment_id", 7}, {"payment_transaction_result", stored}}})}} << true
        << QString("7:" + QString::fromStdString(stored.dump()) + " -/0") << QString();
    // The first row has an amount but no mode id, so it is dropped and only MOP-CASH remains.
    QTest::newRow("a row without a mode is left out")
        << Json{{"result", Json::array({Json{{"amount", 3}}, Json{{"mode_of_payment_id", "MOP-CASH"}}})}} << true
        << QStringLiteral("MOP-CASH: -/0") << QString();
    // Money as money: a number or a decimal text, rounded once; what is no amount is not known (the mode then
    // takes nothing back); a refunded amount that is absent is 0.
    QTest::newRow("amounts as numbers and as decimal texts")
        << Json{{"result", Json::array({Json{{"mode_of_payment_id", "MOP-DEBIT"}, {"amount", 4.41}, {"refunded_amount", "1.205"}},
                                        Json{{"mode_of_payment_id", "MOP-CASH"}, {"amount", "3.00"}}})}}
        << true << QStringLiteral("MOP-DEBIT: 441/121,MOP-CASH: 300/0") << QString();
    // "four" gives no amount ("-") and no refunded amount, so refunded is 0. A refunded amount
    // given as a list is not known ("-"), while the numeric 3 still reads as 300 cents.
    QTest::newRow("amounts that are no amount")
        << Json{{"result", Json::array({Json{{"mode_of_payment_id", "MOP-DEBIT"}, {"amount", "four"}},
                                        Json{{"mode_of_payment_id", "MOP-CASH"}, {"amount", 3}, {"refunded_amount", Json::array()}}})}}
        << true << QStringLiteral("MOP-DEBIT: -/0,MOP-CASH: 300/-") << QString();
    // A body without a result list fails as unreadable and carries the body's message.
    QTest::newRow("no list") << Json{{"message", "Invoice not found"}} << false << QString()
                             << QStringLiteral("Invoice not found");
    // A null body fails with an empty message.
    QTest::newRow("nothing") << Json() << false << QString() << QString();
  }
  void invoicePayments() {
    QFETCH(Json, body);
    QFETCH(bool, ok);
    QFETCH(QString, value);
    QFETCH(QString, message);
    const Reply<QList<InvoicePayment>> got = card_flow_replies::readInvoicePayments(body);
    // Only unreadable failures are expected from this reader, since it sees a body with no status.
    QCOMPARE(got.ok(), ok);
    if (!ok) {
      QCOMPARE(got.failure().kind, Kind::Unreadable);
      QCOMPARE(got.failure().message, message);
      return;
    }
    QStringList rows;
    // An unknown amount prints as "-", so an absent amount and a zero amount stay distinguishable.
    const auto cents = [](std::optional<qint64> c) { return c ? QString::number(*c) : QStringLiteral("-"); };
    for (const InvoicePayment &p : *got)
      rows << p.modeId + QLatin1Char(':') + p.transactionResult +
                  QLatin1Char(' ') + cents(p.amount) + QLatin1Char('/') + cents(p.refunded);
    QCOMPARE(rows.join(','), value);
  }

  // Each mode as "id:name:type", its id's kind ("t" text, "-" another) and its map as it came.
  void paymentModes_data() {
    columns();
    const Json modes = Json::array({Json{{"id", "MOP-DEBIT"}, {"type", "Integrated"}, {"name", "Debit"}},
                                    Json{{"id", "MOP-CASH"}, {"name", "Cash"}}});
    // The record text keeps the keys in the order they were sent (id, type, name), not sorted. A
    // mode without a type shows an empty type field.
    okRow("the modes", replyOf(200, Json{{"result", modes}}),
          R"(MOP-DEBIT:Debit:Integrated t {"id":"MOP-DEBIT","type":"Integrated","name":"Debit"}|)"
          R"(MOP-CASH:Cash: t {"id":"MOP-CASH","name":"Cash"})");
    // A result list is read even under status 500: for this reader, the list decides and the
    // status does not.
    okRow("a list whatever the status", replyOf(500, Json{{"result", Json::array({Json{{"id", "G"}, {"name", "Gift"}}})}}),
          R"(G:Gift: t {"id":"G","name":"Gift"})");
    // Values of other kinds: a number or a boolean by its text. A row is a mode only with an id and a name that
    // shows something; the name is shown and logged clean (the map keeps it as sent). Nothing throws.
    okRow("other kinds", replyOf(200, Json{{"result", Json::parse(R"([17, {"id": 17, "name": 5, "type": true}, "Cash",)"
                                                                   R"( null, {"name": "Gift", "extra": [1, 2.50]}, []])")}}),
          R"(17:5:true - {"id":17,"name":5,"type":true})");
    // Only B survives. Its shown name turns the newline into a space and drops the control and
    // format characters, while the record keeps the raw name. Z's name draws nothing, the empty id
    // and the null name fail, and {} has neither field.
    okRow("names cleaned, the map as sent",
          replyOf(200, Json{{"result", Json::parse(R"([{"id": "B", "name": "Bit\ncoin\u0007\u202e"}, {"id": "Z", "name": "\u200b\ufeff"},)"
                                                    R"( {"id": "", "name": "No id"}, {"id": "N", "name": null}, {}])")}}),
          QStringLiteral("B:Bit coin: t ") + QString::fromUtf8(json::dump(Json::parse(R"({"id": "B", "name": "Bit\ncoin\u0007\u202e"})"))));
    // A list without a mode to offer is read as no list: the terminal keeps what it holds.
    failRow("an empty list", replyOf(200, Json{{"message", "ok"}, {"result", Json::array()}}), Kind::Unreadable, 200, "ok");
    // Every element fails one of the rules above, so the list as a whole is refused. This is the
    // same outcome as an empty list.
    failRow("no readable row", replyOf(200, Json{{"result", Json::parse(R"([1, "a", null, [], {}, {"id": "X", "name": "\u200b"}])")}}),
            Kind::Unreadable, 200, "<fallback>");
    failRow("no list", replyOf(200, Json{{"message", "none"}}), Kind::Unreadable, 200, "none");
    // A single map where the list belongs is not wrapped into a one-mode list.
    failRow("a map for the list", replyOf(200, Json{{"result", Json{{"id", "C"}}}}), Kind::Unreadable, 200, "<fallback>");
    failRow("refused", replyOf(403, Json{{"message", "Forbidden"}}), Kind::Refused, 403, "Forbidden");
    noReplyRows();
  }
  void paymentModes() {
    QFETCH(Json, reply);
    // The lambda joins modes with "|". Each mode prints its shown fields, then "t" if its id was
    // text or "-" otherwise, then its record exactly as kept.
    check(payment_mode_replies::readPaymentModes(reply), [](const QList<PaymentMode> &modes) -> QString {
      QStringList out;
      for (const PaymentMode &m : modes)
        out << m.id + QLatin1Char(':') + m.name + QLatin1Char(':') + m.type + (m.idIsText ? " t " : " - ") +
                   QString::fromUtf8(m.record);
      return out.join('|');
    });
  }

  // The mode is written back as it came (an invoice names its id and name as the back office sent them); a mode
  // never read writes null, and the loyalty points' mode is the terminal's own.
  void paymentModesWrittenAsTheyCame() {
    // The numeric id, the decimal 2.50 and the null extra field are chosen to show that the
    // written record does not renormalise any of them.
    const Json sent = Json::parse(R"({"id": 7, "name": "Debit", "type": "Integrated", "rate": 2.50, "extra": null})");
    const std::optional<PaymentMode> mode = payment_mode_records::read(sent);
    QVERIFY(mode);
    // Writing the read mode gives the same dump as the map that was read.
    QCOMPARE(json::dump(payment_mode_records::write(*mode)), json::dump(sent));
    // The type "Integrated" marks the mode as integrated, and not as cash.
    QVERIFY(mode->isIntegrated());
    QVERIFY(!mode->isCash());
    // A JSON array is not a mode.
    QVERIFY(!payment_mode_records::read(Json::array()));
    // A default mode, never read, writes null.
    QVERIFY(payment_mode_records::write(PaymentMode()).is_null());
    // readList given a single map rather than a list gives no modes at all.
    QVERIFY(payment_mode_records::readList(Json{{"id", "C"}}).isEmpty());
    // The loyalty points' mode is built by the terminal itself, with this fixed record.
    const PaymentMode redeem = payment_mode_records::redeemPoints();
    QCOMPARE(QString::fromUtf8(redeem.record), QStringLiteral(R"({"id":"redeem_points_id","name":"Redeem Points","type":"redeem"})"));
    QCOMPARE(redeem.name, QStringLiteral("Redeem Points"));
    // The name "CASH" makes the mode a cash mode.
    QVERIFY(payment_mode_records::read(Json{{"id", "C"}, {"name", "CASH"}})->isCash());
    // Without an id or a readable name it is no mode.
    QVERIFY(!payment_mode_records::read(Json{{"name", "CASH"}}));
    // Blanks and zero-width characters alone do not make a readable name.
    QVERIFY(!payment_mode_records::read(Json{{"id", "C"}, {"name", " \u200B\u2060 "}}));
  }

  void invoiceDetails_data() {
    columns();
    const Json invoice{{"name", "INV-0001"}, {"items", Json::array()}};
    // The invoice is read from "data" and the customer from "customer".
    okRow("the invoice and its customer",
          replyOf(200, Json{{"data", invoice}, {"customer", Json{{"name", "CUST-1"}}}}), "INV-0001|CUST-1");
    // A customer that is not a map gives no name. The lambda's json::str falls back to "-".
    okRow("no customer", replyOf(200, Json{{"data", invoice}, {"customer", "none"}}), "INV-0001|-");
    failRow("no invoice", replyOf(200, Json{{"message", "gone"}}), Kind::Unreadable, 200, "gone");
    // A 404 is a refusal carrying the back office's message, not an unreadable reply.
    failRow("not found", replyOf(404, Json{{"message", "Invoice not found"}}), Kind::Refused, 404, "Invoice not found");
    noReplyRows();
  }
  void invoiceDetails() {
    QFETCH(Json, reply);
    check(card_flow_replies::readInvoiceDetails(reply), [](const InvoiceDetails &d) -> QString {
      return json::str(d.invoice, "name") + QLatin1Char('|') + json::str(d.customer, "name", QStringLiteral("-"));
    });
  }
};

// Runs the slots without a GUI application, but with an event loop for the readers' tests.
QTEST_GUILESS_MAIN(TestCardFlowReplies)
#include "test_card_flow_replies.moc"
