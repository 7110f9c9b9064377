// The refund's documents without a back office: the invoice a refund works on, read by its own rules (a line
// must name its item and carry its units, its refunded units and its amount, or the whole invoice is refused;
// the totals it shares out are loose; its record strict), and the documents the refund sends and shows.
#include <QtTest>

#include "app/controller/refund_controller/refund_controller.h"
#include "app/model/order_model/refund_documents.h"
#include "app/model/order_model/refund_invoice.h"
#include "app/model/record_read_error.h"
#include "core/json.h"

namespace {

// Every input the tests give is JSON text, turned here into the Json the readers take.
Json parse(const QString &text) { return *json::parse(text.toStdString()); }

QString optional(const std::optional<QString> &v) { return v ? *v : QStringLiteral("<none>"); }
QString optional(const std::optional<double> &v) { return v ? QString::number(*v) : QStringLiteral("<none>"); }

// Ten fields joined by '|'; an empty one leaves two bars together, as a null catalog_sku gives
// "7||10".
QString describeLine(const InvoiceLine &l) {
  return QStringList{l.itemCode, l.name, QString::number(l.qty), QString::number(l.refundedQty), QString::number(l.amount),
                     l.itemName, l.itemGroup, l.catalogSku, l.baseAmountText, l.amountText}
      .join('|');
}

// What a read gives: the lines, the totals, the texts and the customer; or the error's kind and text.
QString describeRead(const Json &invoice, const Json &customer) {
  // The result is one text, its parts joined by " ; ": the lines first, then title, name, totals
  // and, if read, the customer; an error replaces it all.
  try {
    const RefundInvoice r = RefundInvoice::fromJson(invoice, customer);
    QStringList out;
    for (const InvoiceLine &l : r.lines) out << describeLine(l);
    out << "title " + r.title << "name " + optional(r.name)
        << "totals " + optional(r.totalTaxesAndCharges) + "/" + optional(r.discountAmount) + "/" + optional(r.baseTotal);
    // The customer part appears only when the reader keeps a customer; a customer given as a text
    // is dropped without an error.
    if (r.customer)
      out << "customer " + optional(r.customer->customerName) + "/" + optional(r.customer->emailId) + "/" +
                 optional(r.customer->mobileNo);
    return out.join(" ; ");
  } catch (const RefundReadError &e) {
    // A refund error keeps its message, which the rows match word for word.
    return "refund error: " + QString::fromUtf8(e.what());
  } catch (const RecordReadError &) {
    // A record error is matched only by its kind, as "record error".
    return QStringLiteral("record error");
  }
}

} // namespace

class TestRefundRecords : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // One line per row, with either its ten fields or the error that refuses the whole invoice.
  void refundInvoiceLines_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("read");
    QTest::newRow("every value") << R"({"item_code":"A","name":"line-a","qty":2,"refunded_item_qty":"1","amount":20.5,
                                       "item_name":"Blue","item_group":7,"catalog_sku":null,"base_amount":10})"
                                 << "A|line-a|2|1|20.5|Blue|7||10|20.5";
    // Numbers written as texts are read: code 12 becomes "12", qty " 3 " reads 3, amount " 3.5 "
    // reads 3.5, while the shown amount keeps " 3.5 " and base_amount "x" is kept as the text "x".
    QTest::newRow("numbers as texts") << R"({"item_code":12,"name":"n","qty":" 3 ","refunded_item_qty":0,"amount":" 3.5 ",
                                            "base_amount":"x"})"
                                      << "12|n|3|0|3.5||||x| 3.5 ";
    // Shown texts of another kind do not refuse the line: item_name false becomes "false", and
    // base_amount true is expected as "0".
    QTest::newRow("shown amounts of another kind") << R"({"item_code":"A","name":"n","qty":1,"refunded_item_qty":0,"amount":2,
                                                         "base_amount":true,"item_name":false})"
                                                   << "A|n|1|0|2|false|||0|2";
    QTest::newRow("no units") << R"({"item_code":"A","name":"n","refunded_item_qty":0,"amount":2})"
                              << R"(refund error: a line has no "qty")";
    QTest::newRow("units not a number") << R"({"item_code":"A","name":"n","qty":"abc","refunded_item_qty":0,"amount":2})"
                                        << R"(refund error: a line's "qty" is not a number)";
    QTest::newRow("units refunded a list") << R"({"item_code":"A","name":"n","qty":1,"refunded_item_qty":[],"amount":2})"
                                           << R"(refund error: a line's "refunded_item_qty" is not a number)";
    QTest::newRow("no refunded units") << R"({"item_code":"A","name":"n","qty":1,"amount":2})"
                                       << R"(refund error: a line has no "refunded_item_qty")";
    QTest::newRow("no item code") << R"({"name":"n","qty":1,"refunded_item_qty":0,"amount":2})"
                                  << R"(refund error: a line has no "item_code")";
    QTest::newRow("no name") << R"({"item_code":"A","qty":1,"refunded_item_qty":0,"amount":2})"
                             << R"(refund error: a line has no "name")";
    QTest::newRow("no amount") << R"({"item_code":"A","name":"n","qty":1,"refunded_item_qty":0})"
                               << R"(refund error: a line has no "amount")";
    // With every required key missing, the qty is the one reported, so qty is checked ahead of
    // refunded units, code, name and amount.
    QTest::newRow("the units are told first") << R"({"refunded_item_qty":0})" << R"(refund error: a line has no "qty")";
    // A line that is no map is refused as one with no "qty".
    QTest::newRow("not a map") << R"("a line")" << R"(refund error: a line has no "qty")";
  }
  void refundInvoiceLines() {
    QFETCH(QString, line);
    QFETCH(QString, read);
    // The line is wrapped in an items list with a null customer; section 0 is the line's fields,
    // or the whole error text, since an error holds no " ; ".
    const QString got = describeRead(parse(R"({"items":[)" + line + "]}"), Json());
    QCOMPARE(got.section(" ; ", 0, 0), read);
  }

  void refundInvoice_data() {
    QTest::addColumn<QString>("invoice");
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("read");
    // With nothing given, the title is empty, not absent, and every total is absent.
    QTest::newRow("bare") << "{}" << "null" << "title  ; name <none> ; totals <none>/<none>/<none>";
    // Items that are no list give no lines and no error; a title 5 and a name 12 read as texts.
    QTest::newRow("lines not a list") << R"({"items":"none","title":5,"name":12})" << "null"
                                      << "title 5 ; name 12 ; totals <none>/<none>/<none>";
    // "1.5" reads 1.5 and " 2 " reads 2; grand_total "28.50" is accepted though not printed.
    QTest::newRow("totals as numbers or decimal texts")
        << R"({"total_taxes_and_charges":"1.5","discount_amount":" 2 ","base_total":25,"grand_total":"28.50"})" << "null"
        << "title  ; name <none> ; totals 1.5/2/25";
    // An empty text counts as no total rather than as zero or an error.
    QTest::newRow("the empty text is no total") << R"({"discount_amount":""})" << "null"
                                                << "title  ; name <none> ; totals <none>/<none>/<none>";
    QTest::newRow("a total that is no amount") << R"({"discount_amount":"abc"})" << "null" << "record error";
    QTest::newRow("a tax total given as true") << R"({"total_taxes_and_charges":true})" << "null" << "record error";
    QTest::newRow("customer") << "{}" << R"({"customer_name":"Ann","email_id":null,"mobile_no":555})"
                              << "title  ; name <none> ; totals <none>/<none>/<none> ; customer Ann/<none>/555";
    QTest::newRow("customer not a map") << "{}" << R"("guest")" << "title  ; name <none> ; totals <none>/<none>/<none>";
    // grand_total is not printed, yet "abc" there still refuses the read: the record is strict
    // where the printed totals are loose.
    QTest::newRow("a record value of the wrong kind") << R"({"grand_total":"abc"})" << "null" << "record error";
    // The lines are read before the record, so the line's missing qty is reported rather than the
    // bad grand_total.
    QTest::newRow("an unreadable line before the record")
        << R"({"grand_total":"abc","items":[{"item_code":"A"}]})" << "null" << R"(refund error: a line has no "qty")";
  }
  void refundInvoice() {
    QFETCH(QString, invoice);
    QFETCH(QString, customer);
    QFETCH(QString, read);
    QCOMPARE(describeRead(parse(invoice), parse(customer)), read);
  }

  // The record part: taxes, deposits, grand total and date; its amounts read as money (a number or a decimal
  // text).
  void refundInvoiceRecord() {
    // Record amounts read as money from numbers or decimal texts: "0.20" gives 0.2, 28 gives 28.0,
    // "1.25" gives 1.25, "13" gives 13.0.
    const RefundInvoice r = RefundInvoice::fromJson(
        parse(R"({"id":"INV-1","all_deposits":"0.20","grand_total":28,"taxes":[{"accountHead":"GST","taxAmount":"1.25",
                  "rate":"13"}],"formatted_date":"May 7, 2024","items":[]})"),
        Json());
    QCOMPARE(r.detail.id, std::optional<QString>("INV-1"));
    QCOMPARE(r.detail.grand_total, std::optional<double>(28.0));
    QCOMPARE(r.detail.all_deposits, std::optional<double>(0.2));
    QVERIFY(r.detail.taxes && r.detail.taxes->size() == 1);
    QCOMPARE(r.detail.taxes->first().taxAmount, std::optional<double>(1.25));
    QCOMPARE(r.detail.taxes->first().rate, std::optional<double>(13.0));
  }

  // A tax row of an invoice is named on the refund page as the checkout named it: its shown name (written under
  // "description", the tax's display name), never its account ("accountHead"); the rate after a name without it.
  void taxRowNames_data() {
    // Expected names: a description that already holds its rate stays as it is; "HST" at rate 13
    // becomes "HST 13%"; a rate of 0 adds nothing; no description falls back to the account; a
    // blank description counts as none, giving "PST 7%"; nothing at all gives "Unknown tax".
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("name");
    QTest::newRow("posted by this checkout")
        << R"({"accountHead":"Cannabis Excise","rate":10.0,"charge_type":"Actual","description":"Excise Duty 10%"})"
        << "Excise Duty 10%";
    QTest::newRow("a name without its rate") << R"({"accountHead":"HST","rate":13,"description":"HST"})" << "HST 13%";
    QTest::newRow("a fee charged by amount") << R"({"accountHead":"Bag Fee","rate":0.0,"description":"Bag Fee"})" << "Bag Fee";
    QTest::newRow("the account alone") << R"({"accountHead":"GST 13%","taxAmount":3.25})" << "GST 13%";
    QTest::newRow("a blank shown name") << R"({"accountHead":"PST","description":"  ","rate":7})" << "PST 7%";
    QTest::newRow("no name") << R"({"taxAmount":1.0})" << "Unknown tax";
    // The newline becomes a space and the trailing U+202E is dropped, giving "GST 5%".
    QTest::newRow("control characters") << R"({"description":"GST\n5%\u202e"})" << "GST 5%";
  }
  void taxRowNames() {
    QFETCH(QString, row);
    QFETCH(QString, name);
    QCOMPARE(refundTaxRowName(Taxes::fromJson(parse(row))), name);
  }

  // What the refund sends, byte for byte: keys, order and kinds.
  void requestDocuments() {
    // Keys come out in the order item_code, qty; a whole quantity is written without a decimal,
    // and no lines give "[]".
    QCOMPARE(json::dump(refund_documents::requestLines({{"ITM-A", 2}, {"ITM-B", 1}})),
             QByteArray(R"([{"item_code":"ITM-A","qty":2},{"item_code":"ITM-B","qty":1}])"));
    QCOMPARE(json::dump(refund_documents::requestLines({})), QByteArray("[]"));
    // A fractional piece as its decimal, and the invoice row each line comes from as the last key.
    QCOMPARE(json::dump(refund_documents::requestLines({{"ITM-A", 2, "Blue Dream"}, {"ITM-A", 0.5, "Blue Dream #2"}})),
             QByteArray(R"([{"item_code":"ITM-A","qty":2,"invoice_item":"Blue Dream"},)"
                        R"({"item_code":"ITM-A","qty":0.5,"invoice_item":"Blue Dream #2"}])"));
    // Payments are given in cents and sent as decimal amounts: 2845 gives 28.45 and 1000 gives
    // 10.0, written with its decimal.
    QCOMPARE(json::dump(refund_documents::requestPayments({{"MOP-CASH", 2845}, {"MOP-CARD", 1000}})),
             QByteArray(R"([{"modeOfPaymentId":"MOP-CASH","amount":28.45},{"modeOfPaymentId":"MOP-CARD","amount":10.0}])"));
    // 500 cents become 5.0; the timestamp passes through unchanged.
    QCOMPARE(json::dump(refund_documents::cashRecord(500, "2026-12-15T10:00:00.000")),
             QByteArray(R"({"status":"success","method":"Cash","amount":5.0,"timestamp":"2026-12-15T10:00:00.000"})"));
  }

  // The return invoice made here when the back office returned none, as the result page gets it.
  void localReturnInvoice() {
    LocalReturnInvoice local;
    local.name = "RET-1";
    local.id = "R1";
    local.returnAgainst = "ACC-1";
    local.lines = {{"ITM-A", "line-a", 2, 20.0}};
    local.payments = {{"MOP-CASH", "Cash", 21.8}};
    // Quantities and amounts are sent negated (2 to -2, 20.0 to -20.0, 21.8 to -21.8); item_name
    // repeats the line's name, is_return is 1 and is_refund is true.
    QCOMPARE(json::dump(refund_documents::localReturnDocument(local)),
             QByteArray(R"({"name":"RET-1","id":"R1","is_return":1,"is_refund":true,"return_against":"ACC-1",)"
                        R"("items":[{"item_code":"ITM-A","name":"line-a","item_name":"line-a","qty":-2,"amount":-20.0}],)"
                        R"("payments":[{"mode_of_payment_id":"MOP-CASH","mode_of_payment":"Cash","amount":-21.8}]})"));
    // Figures already negative are written as they are, between return_against and items, in the
    // order base total, discount, taxes, deposits, grand total; without figures those keys are
    // left out.
    local.figures = LocalReturnInvoice::Figures{-20.0, -1.0, -2.6, -0.2, -21.8};
    QCOMPARE(json::dump(refund_documents::localReturnDocument(local)),
             QByteArray(R"({"name":"RET-1","id":"R1","is_return":1,"is_refund":true,"return_against":"ACC-1",)"
                        R"("base_total":-20.0,"discount_amount":-1.0,"total_taxes_and_charges":-2.6,"all_deposits":-0.2,)"
                        R"("grand_total":-21.8,)"
                        R"("items":[{"item_code":"ITM-A","name":"line-a","item_name":"line-a","qty":-2,"amount":-20.0}],)"
                        R"("payments":[{"mode_of_payment_id":"MOP-CASH","mode_of_payment":"Cash","amount":-21.8}]})"));
    // Nothing paid back is 0.0, never -0.0 (a list would show "$ -0.0").
    local.figures.reset();
    local.lines = {{"ITM-F", "free", 1, 0.0}};
    local.payments = {{"MOP-CASH", "Cash", 0.0}};
    QCOMPARE(json::dump(refund_documents::localReturnDocument(local)),
             QByteArray(R"({"name":"RET-1","id":"R1","is_return":1,"is_refund":true,"return_against":"ACC-1",)"
                        R"("items":[{"item_code":"ITM-F","name":"free","item_name":"free","qty":-1,"amount":0.0}],)"
                        R"("payments":[{"mode_of_payment_id":"MOP-CASH","mode_of_payment":"Cash","amount":0.0}]})"));
  }

  // Which return invoice the result page shows: the one returned when it has its lines, else the one fetched
  // when it has them, else the one made here; the returned payments when it has none; its deposits twice.
  void resultInvoice_data() {
    QTest::addColumn<QString>("returned");
    QTest::addColumn<QString>("fetched");
    QTest::addColumn<QString>("shown");
    // An empty items list still counts as having lines, so the returned invoice is kept, and its
    // all_deposits -0.2 is copied to "deposit".
    QTest::newRow("returned with its lines")
        << R"({"name":"RET-9","items":[],"all_deposits":-0.2,"payments":[{"amount":-1}]})" << "<none>"
        << R"({"name":"RET-9","items":[],"all_deposits":-0.2,"payments":[{"amount":-1}],"deposit":-0.2})";
    // The returned invoice has no items, so the fetched one is shown, carrying the returned
    // payments; with no all_deposits the deposit is null.
    QTest::newRow("fetched, the returned payments")
        << R"({"name":"RET-9","payments":[{"amount":-1}]})" << R"({"name":"RET-9","items":[{"qty":-1}]})"
        << R"({"name":"RET-9","items":[{"qty":-1}],"payments":[{"amount":-1}],"deposit":null})";
    QTest::newRow("fetched without lines: made here")
        << R"({"name":"RET-9","payments":[]})" << R"({"name":"RET-9"})"
        << R"({"name":"RET-1","id":"R1","is_return":1,"is_refund":true,"return_against":"ACC-1","items":[],"payments":[],"deposit":null})";
    QTest::newRow("nothing fetched: made here")
        << R"({"id":"R1"})" << "<none>"
        << R"({"name":"RET-1","id":"R1","is_return":1,"is_refund":true,"return_against":"ACC-1","items":[],"payments":[],"deposit":null})";
  }
  void resultInvoice() {
    QFETCH(QString, returned);
    QFETCH(QString, fetched);
    QFETCH(QString, shown);
    // The refund made and the local return share the id R1, so a local document can stand in for
    // the returned one.
    RefundMade made;
    made.refundInvoiceId = "R1";
    made.invoice = KeptValue(parse(returned));
    LocalReturnInvoice local;
    local.name = "RET-1";
    local.id = "R1";
    local.returnAgainst = "ACC-1";
    const std::optional<KeptValue> got = fetched == "<none>" ? std::nullopt : std::optional<KeptValue>(KeptValue(parse(fetched)));
    QCOMPARE(refund_documents::resultInvoice(made, got, local).document, shown.toUtf8());
  }
};

// No widgets are made here, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(TestRefundRecords)
#include "test_refund_records.moc"
