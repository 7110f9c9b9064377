// The refund page driven like a cashier against the local back office: choosing lines and units, then the
// payment rows, the refund sent and the result page; both steps checked for clipped text and contrast.
#include "app/components/custom_dropdown.h"
#include "app/components/elided_label.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/order_controller/order_controller.h"
#include "app/controller/refund_controller/refund_controller.h"
#include "app/controller/refund_controller/refund_payment_state.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/pages/invoice_screen/invoice_details_screen.h"
#include "app/pages/invoice_screen/invoice_refund_screen.h"
#include "app/pages/invoice_screen/refunds/invoice_refund_payment_screen.h"
#include "app/pages/invoice_screen/refunds/invoice_refund_products_screen.h"
#include "core/json.h"
#include "core/money.h"
#include "core/registry.h"
#include "support/waits.h"
#include "support/full_disk.h"
#include "support/local_back_office.h"
#include "support/network_probe.h"
#include "support/recording_navigator.h"
#include "support/recording_notifier.h"
#include "support/screen_checks.h"
#include "support/sale_suite.h"
#include "support/screenshots.h"
#include "support/temp_stores.h"
#include "support/ui_actions.h"
#include "support/process_guard.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/refund_reference_store.h"
#include "utils/network_http/network_http.h"
#include "utils/repository/payment_terminal_exchange.h"

#include "refund_fixture.h"
#include "refund_pages.h"

#include <QCheckBox>
#include <QDir>
#include <QGraphicsEffect>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QVBoxLayout>
#include <QtTest>

using refund_fixture::makeInvoice;

namespace {
QStringList refundUnreadable(QWidget *root) {
  return screen_checks::clippedTexts(root) + screen_checks::lowContrastTexts(root) +
         screen_checks::lowContrastControls(root);
}
} // namespace

class TestRefundScreens : public QObject, public SaleSuite {
  Q_OBJECT
  QWidget m_window;
  QPointer<InvoiceRefundScreen> m_page;
  int m_backs = 0;

  void open(const QString &name) {
    m_page = new InvoiceRefundScreen(name, [this] { ++m_backs; }, &m_window);
    m_window.layout()->addWidget(m_page);
    m_page->show();
  }
  InvoiceRefundProductsScreen *products() { return refund_pages::products(m_page); }
  InvoiceRefundPaymentScreen *payment() { return refund_pages::payment(m_page); }
  template <class T> T *child(QWidget *root, const QString &name) { return root->findChild<T *>(name); }
  // The invoice opened for a refund, the lines of `rows` ticked, and its payment step; none when a step did not
  // come.
  InvoiceRefundPaymentScreen *paymentStep(const QString &name, const QList<int> &rows) {
    open(name);
    InvoiceRefundProductsScreen *p = products();
    if (!p) return nullptr;
    for (int r : rows) click(child<QCheckBox>(p, QStringLiteral("refundSelect_%1").arg(r)));
    click(p->nextButton());
    return payment();
  }
  QStringList amounts(InvoiceRefundPaymentScreen *p) {
    QStringList out;
    for (QLineEdit *e : p->amountFields()) out << e->text();
    return out;
  }
  void typeAmount(InvoiceRefundPaymentScreen *p, int row, const QString &text) {
    QLineEdit *field = p->amountFields().value(row);
    QVERIFY(field);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
  }
  void save(QWidget *w, const char *file) { saveScreenshot(w, QString::fromLatin1(file).chopped(4)); }
  static QString plain(const QLabel *l) { return QTextDocumentFragment::fromHtml(l->text()).toPlainText().trimmed(); }
  // What a totals row pays back in cents: "-$ 1.30" is 130 back, "+$ 0.50" is 50 less.
  static qint64 rowCents(const QLabel *l) {
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("([+-])\\$ ?(\\d+\\.\\d\\d)$")).match(plain(l));
    if (!m.hasMatch()) return std::numeric_limits<qint64>::min();
    const qint64 c = money::toCents(m.captured(2).toDouble());
    return m.captured(1) == QLatin1String("-") ? c : -c;
  }

private Q_SLOTS:
  void initTestCase() {
    const QString why = startSuite();
    QVERIFY2(why.isEmpty(), qPrintable(why));
    new QVBoxLayout(&m_window);
    m_window.layout()->setContentsMargins(0, 0, 0, 0);
    m_window.resize(1280, 720);
    m_window.show();
  }
  void init() {
    startCase();
    m_backs = 0;
  }
  void cleanup() {
    delete m_page;
    endCase();
  }
  void cleanupTestCase() { stopSuite(); }

  // Step 1: a line is chosen with its box, its units with minus and plus within what is left; the totals and
  // the button follow; a line with nothing left is dimmed and says so.
  void chooseLinesAndUnits() {
    const QString name = makeInvoice({{"MOP-CASH", "Cash", 28.45}}, 0);
    open(name);
    InvoiceRefundProductsScreen *p = products();
    QVERIFY(p);
    QCOMPARE(p->table()->rowCount(), 2);
    QVERIFY(p->selectHint()->isVisible());
    QVERIFY(!p->nextButton()->isVisible());
    QVERIFY(p->finalTotalLabel()->text().contains("-$ 0.00"));
    // Each text says its colon once.
    QCOMPARE(child<QLabel>(p, "refundSelectHeading")->text(), "Select items to refund:");
    for (QLabel *l : p->findChildren<QLabel *>())
      QVERIFY2(!plain(l).contains(QRegularExpression(QStringLiteral(":\\s*:"))), qPrintable(plain(l)));

    click(child<QCheckBox>(p, "refundSelect_0"));
    QCOMPARE(p->nextButton()->text(), "Refund Selected (1)");
    QVERIFY(p->nextButton()->isVisible());
    QVERIFY(p->subTotalLabel()->text().contains("-$ 20.00"));
    QVERIFY(p->finalTotalLabel()->text().contains("-$ 22.76"));
    click(child<QPushButton>(p, "refundPlus_0"));
    QVERIFY(m_toasts.has("Qty must be less or equal to 2", "Error", "error"));
    click(child<QPushButton>(p, "refundMinus_0"));
    QCOMPARE(child<QLabel>(p, "refundQty_0")->text(), "1");
    QVERIFY(p->finalTotalLabel()->text().contains("-$ 11.38"));
    // The rows between the Sub Total and the Final Total (the tax row, the deposits) add up to it.
    QStringList parts;
    qint64 sum = rowCents(p->subTotalLabel());
    for (QLabel *part : p->partLabels()) {
      parts << plain(part);
      sum += rowCents(part);
    }
    QCOMPARE(parts, (QStringList{"GST 13% : -$ 1.30", "All Deposits : -$ 0.08"}));
    QCOMPARE(sum, rowCents(p->finalTotalLabel()));
    click(child<QPushButton>(p, "refundMinus_0"));
    QVERIFY(m_toasts.has("Qty must be greater than 0", "Error", "error"));
    click(child<QCheckBox>(p, "refundSelect_1"));
    QCOMPARE(p->nextButton()->text(), "Refund Selected (2)");
    settle(); // the rows shown since the last change are drawn too
    save(&m_window, "refund_items.png");
    QCOMPARE(refundUnreadable(p), QStringList());

    // Cleared, the line keeps its chosen units, shown without the buttons.
    click(child<QCheckBox>(p, "refundSelect_0"));
    QCOMPARE(child<QLabel>(p, "refundQty_0")->text(), "1");
    QVERIFY(!child<QPushButton>(p, "refundMinus_0")->isVisible());

    click(p->backLink());
    QCOMPARE(m_backs, 1);
  }

  // What the page shows of the invoice it loaded: its title, name, date and customer, and per line its names,
  // group, SKU, and both amounts as the back office wrote them.
  void invoiceAsShown_data() {
    QTest::addColumn<QByteArray>("reply"); // empty: the invoice as the local back office keeps it
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("cells"); // per row: item name, group, line name, SKU, price, total
    QTest::newRow("as kept") << QByteArray() << QStringList() << QStringList();
    QTest::newRow("a guest") << QByteArray(R"({"data":{"title":"Walk-in","items":[]}})")
                             << QStringList({"Invoice Number : ", "Invoice Date : ", "Customer : <b>Guest</b>"})
                             << QStringList();
    QTest::newRow("customer and texts")
        << QByteArray(R"({"data":{"name":42,"formatted_date":"May 7, 2024","items":[
               {"item_code":"ITM-A","name":"line-a","item_name":"Blue Dream","qty":"2","refunded_item_qty":0,
                "amount":15,"base_amount":"7.5"}]},
             "customer":{"customer_name":"Ann","email_id":null,"mobile_no":5551234}})")
        << QStringList({"Invoice Number : <b>42</b>", "Invoice Date : <b>May 7, 2024</b>",
                        "Customer Name : <b>Ann</b>", "Customer Email : ", "Customer Mobile : <b>5551234</b>"})
        << QStringList({"Blue Dream", "", "line-a", "", "7.5", "15"});
  }
  void invoiceAsShown() {
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, cells);
    const QString name = makeInvoice({{"MOP-CASH", "Cash", 28.45}}, 0);
    QString title;
    if (reply.isEmpty()) {
      title = QStringLiteral("Refund Customer");
      labels = QStringList({"Invoice Number : <b>" + name + "</b>", "Customer Name : <b>Refund Customer</b>",
                            "Customer Email : ", "Customer Mobile : "});
      cells = QStringList({"Blue Dream 3.5g", "Flower", "line-a", "SKU-A", "10.0", "20.0", "Rolling Papers",
                           "Accessories", "line-b", "SKU-B", "5.0", "5.0"});
    } else {
      RouteOverride o;
      o.json = *json::parse(reply.toStdString());
      title = json::str(json::at(*o.json, "data"), "title");
      m_office.setOverride("INVOICE", "GET", "invoices/*/mobile", o);
    }
    open(name);
    InvoiceRefundProductsScreen *p = products();
    QVERIFY(p);
    QCOMPARE(child<QLabel>(p, "refundInvoiceTitle")->text(), title);
    QStringList shown;
    for (QLabel *l : p->findChildren<QLabel *>())
      for (const char *label : {"Invoice Number", "Invoice Date", "Customer"})
        if (l->text().startsWith(QLatin1String(label))) shown << l->text();
    for (const QString &want : labels) QVERIFY2(shown.contains(want), qPrintable(shown.join(" | ")));
    QStringList got;
    for (int r = 0; r < p->table()->rowCount(); ++r) {
      QWidget *details = p->table()->cellWidget(r, 1);
      got << details->findChild<ElidedLabel *>()->text() << details->findChild<QLabel *>()->text();
      for (int c : {2, 3, 5, 6}) got << p->table()->item(r, c)->text();
    }
    QCOMPARE(got, cells);
  }

  void lineWithNothingLeftIsDimmed() {
    open(makeInvoice({{"MOP-CASH", "Cash", 28.45}}, 2));
    InvoiceRefundProductsScreen *p = products();
    QVERIFY(p);
    auto *box = child<QCheckBox>(p, "refundSelect_0");
    QVERIFY(box->graphicsEffect());
    click(box);
    QVERIFY(m_toasts.has("All item qty already refunded", "No Items To Refund", "error"));
    QVERIFY(!box->isChecked());
    QVERIFY(!p->nextButton()->isVisible());
  }

  // The invoice's figures are money whether the back office writes them as numbers or as decimal texts: the
  // same refund, shown and booked alike. A figure that is no amount, or no invoice at all, is named on the page
  // instead of read as nothing; the back link leaves.
  void figuresReadAsMoney_data() {
    QTest::addColumn<QString>("change"); // "texts", "<key>=<JSON>", "<taxes key>=<JSON>" or "status"
    QTest::addColumn<QString>("named");  // empty: the refund goes through
    QTest::newRow("every figure as a decimal text") << "texts" << "";
    QTest::newRow("a tax total that is no amount") << R"(total_taxes_and_charges="n/a")" << "total_taxes_and_charges";
    QTest::newRow("a grand total that is no amount") << R"(grand_total="twelve")" << "grand_total";
    QTest::newRow("a base total given as a list") << "base_total=[]" << "base_total";
    QTest::newRow("a tax row's amount that is no amount") << R"(taxes.taxAmount="x")" << "taxAmount";
    QTest::newRow("no invoice: the back office refuses") << "status" << "status 503";
  }
  void figuresReadAsMoney() {
    QFETCH(QString, change);
    QFETCH(QString, named);
    const QString name = makeInvoice({{"MOP-CASH", "Cash", 28.45}});
    QVERIFY(!name.isEmpty());
    // The invoice as the back office serves it to the refund page, changed as the row says.
    Json body = json::at(waitOrThrow(NetworkHttp::getHttpMethod(
                             m_office.baseUrl("INVOICE") + "invoices/" + name + "/mobile", {})),
                         "body");
    Json &data = body["data"];
    QVERIFY(data.is_object());
    RouteOverride o;
    if (change == QLatin1String("texts")) {
      int changed = 0;
      const auto toText = [&changed](Json &v) {
        if (!v.is_number()) return;
        v = json::text(v).toStdString();
        ++changed;
      };
      for (const char *key : {"grand_total", "total_taxes_and_charges", "base_total", "discount_amount", "all_deposits"})
        if (data.contains(key)) toText(data[key]);
      for (Json &row : data["taxes"])
        for (const char *key : {"rate", "taxAmount"})
          if (row.contains(key)) toText(row[key]);
      QVERIFY2(changed >= 4, qPrintable(QString::fromStdString(data.dump())));
    } else if (change == QLatin1String("status")) {
      o.status = 503;
      body = Json{{"message", "maintenance"}};
      o.contentType = "application/json";
    } else {
      const QString key = change.section('=', 0, 0);
      const Json value = *json::parse(change.section('=', 1).toStdString());
      if (key.startsWith(QLatin1String("taxes."))) {
        QVERIFY(data["taxes"].is_array() && !data["taxes"].empty());
        data["taxes"][0][key.mid(6).toStdString()] = value;
      } else {
        data[key.toStdString()] = value;
      }
    }
    o.json = body;
    m_office.setOverride("INVOICE", "GET", "invoices/*/mobile", o);
    open(name);

    if (!named.isEmpty()) {
      InvoiceRefundProductsScreen *p = nullptr;
      QVERIFY(QTest::qWaitFor([&] { return (p = qobject_cast<InvoiceRefundProductsScreen *>(m_page->currentStep())) != nullptr; }));
      QVERIFY(QTest::qWaitFor([&] { return p->failureLabel() != nullptr; }, 10000));
      QVERIFY(!p->isLoaded());
      QVERIFY2(p->failureLabel()->text().contains(named), qPrintable(p->failureLabel()->text()));
      QVERIFY(!p->failureLabel()->text().contains(QLatin1String("$0.00")));
      QVERIFY(p->failureLabel()->isVisible());
      settle();
      QCOMPARE(refundUnreadable(p), QStringList());
      if (QTest::currentDataTag() == QLatin1String("a tax total that is no amount")) save(&m_window, "refund_unreadable.png");
      QCOMPARE(m_backs, 0); // the page stays until the cashier leaves it
      click(p->backLink());
      QCOMPARE(m_backs, 1);
      return;
    }

    InvoiceRefundProductsScreen *p = products();
    QVERIFY(p);
    click(child<QCheckBox>(p, "refundSelect_0"));
    click(child<QPushButton>(p, "refundMinus_0"));
    QVERIFY(p->finalTotalLabel()->text().contains("-$ 11.38"));
    QStringList parts;
    for (QLabel *part : p->partLabels()) parts << plain(part);
    QCOMPARE(parts, (QStringList{"GST 13% : -$ 1.30", "All Deposits : -$ 0.08"}));
    click(p->nextButton());
    InvoiceRefundPaymentScreen *pay = payment();
    QVERIFY(pay);
    pay->dropdown()->choose(1);
    click(pay->refundButton());
    QTRY_VERIFY_WITH_TIMEOUT(m_nav.calls.contains("push /sale_result"), 15000);
    const Json returned = resultInvoice(m_nav.lastArgs<SaleResultArgs>().value_or(SaleResultArgs()));
    QCOMPARE(returned["grand_total"], Json(-11.38));
  }

  // Step 2: the modes the invoice was paid with; of a sale paid Debit 15.00 + Cash 10.00, each row starts at what
  // its mode paid (the rest of the total, within it), two rows share the total, more than the total is capped,
  // and a row above what its mode paid is refused with words beside the button and sends nothing; the refund
  // goes to the card and in cash to the result page. Going back reloads step 1.
  void payTheRefundBack() {
    const QString name = makeInvoice({{"MOP-DEBIT", "Debit", 15.0, true}, {"MOP-CASH", "Cash", 10.0}}, 0, false);
    InvoiceRefundPaymentScreen *pay = paymentStep(name, {0, 1});
    QVERIFY(pay);
    QVERIFY(pay->emptyRowsText()->isVisible());
    QStringList offered;
    for (const DropdownEntry &e : pay->dropdown()->entries()) offered << e.label;
    QCOMPARE(offered, (QStringList{"Select an option", "Cash", "Debit"}));
    pay->dropdown()->choose(1);
    QCOMPARE(amounts(pay), QStringList{"10.0"});
    pay->dropdown()->choose(2);
    QCOMPARE(amounts(pay), (QStringList{"10.0", "15.0"}));
    pay->dropdown()->choose(2); // a mode already in the table adds nothing
    QCOMPARE(amounts(pay).size(), 2);
    typeAmount(pay, 0, "12");
    QCOMPARE(amounts(pay), (QStringList{"12", "13.0"}));
    typeAmount(pay, 0, "30");
    QCOMPARE(amounts(pay), (QStringList{"25.0", "0.0"}));
    QVERIFY(pay->amountFields().value(1)->isVisible());
    QVERIFY(!pay->emptyRowsText()->isVisible());
    m_window.repaint();
    save(&m_window, "refund_payment.png");
    QCOMPARE(refundUnreadable(pay), QStringList());

    click(pay->removeButtons().value(1));
    QTRY_COMPARE(amounts(pay), QStringList{"25.0"});
    // The whole refund in cash, which paid 10.00 of the sale: refused, with the limit beside the button.
    click(pay->refundButton());
    const QString over = QStringLiteral("Cash paid $10.00 on this invoice ($0.00 refunded before): at most $10.00 can go back to it.");
    QTRY_VERIFY_WITH_TIMEOUT(!pay->state()->isProcessing && pay->refusalText()->isVisible(), 10000);
    QCOMPARE(pay->refusalText()->text(), over);
    QVERIFY(m_toasts.has(over, "Invoice Refund Failed", "error"));
    QCOMPARE(LocalBackOffice::countRequests(m_office.journal("INVOICE"), "POST", "/api/invoices/" + name + "/refund"), 0);
    settle(); // the rows shown since the last change are drawn too
    save(&m_window, "refund_row_above_what_it_paid.png");
    QCOMPARE(refundUnreadable(pay), QStringList());
    // The card row again: it starts at the rest of the total, what the card paid.
    typeAmount(pay, 0, "10");
    pay->dropdown()->choose(2);
    QCOMPARE(amounts(pay), (QStringList{"10", "15.0"}));
    QVERIFY(!pay->refusalText()->isVisible());
    click(pay->refundButton());
    QTRY_VERIFY_WITH_TIMEOUT(m_nav.calls.contains("push /sale_result"), 15000);
    QCOMPARE(m_terminal.journal().size(), 1);
    QCOMPARE(m_terminal.journal()[0].request["data"]["data"]["transaction"]["totalAmount"], "15.00");
    QCOMPARE(pay->refundButton()->text(), "Refund Invoice");
    QVERIFY(!pay->refundButton()->isEnabled());
    QVERIFY(m_toasts.has("Cash refund was processed successfully!", "Cash Refund Processed", "success"));
    QCOMPARE(LocalBackOffice::countRequests(m_office.journal("INVOICE"), "POST", "/api/invoices/" + name + "/refund"), 1);

    QVERIFY(!pay->backLink()->isEnabled()); // the result page is on its way

    delete m_page;
    open(name);
    InvoiceRefundProductsScreen *again = products();
    QVERIFY(again);
    QVERIFY(again->selectHint()->isVisible());
    QVERIFY(Get::find<RefundController>()->selectedItems().isEmpty());
    QCOMPARE(Get::find<RefundController>()->findRefundItem("line-a")->maxQty, 0);
  }

  // A seeded sale of the local back office (the demo's data), one line refunded in cash to the result page.
  void seededInvoiceRefundedInCash() {
    open(QStringLiteral("ACC-PSINV-2026-00001"));
    InvoiceRefundProductsScreen *p = products();
    QVERIFY(p);
    QVERIFY(p->table()->rowCount() >= 1);
    click(child<QCheckBox>(p, "refundSelect_0"));
    click(p->nextButton());
    QVERIFY(payment());
    // Back from the payment step: the invoice is loaded again and every choice is cleared.
    click(payment()->backLink());
    p = products();
    QVERIFY(p);
    QVERIFY(p->selectHint()->isVisible());
    QVERIFY(Get::find<RefundController>()->selectedItems().isEmpty());
    click(child<QCheckBox>(p, "refundSelect_0"));
    click(p->nextButton());
    InvoiceRefundPaymentScreen *pay = payment();
    QVERIFY(pay);
    QCOMPARE(pay->dropdown()->entries().value(1).label, "Cash");
    pay->dropdown()->choose(1);
    QCOMPARE(pay->amountFields().size(), 1);
    click(pay->refundButton());
    QTRY_VERIFY_WITH_TIMEOUT(m_nav.calls.contains("push /sale_result"), 10000);
    const SaleResultArgs args = m_nav.lastArgs<SaleResultArgs>().value_or(SaleResultArgs());
    QCOMPARE(args.refundedInvoice, QStringLiteral("ACC-PSINV-2026-00001"));
    QCOMPARE(resultInvoice(args)["return_against"], "ACC-PSINV-2026-00001");
  }

  // The refund's reply is lost: the cashier is told it may have been made, goes back to the lines, chooses
  // again and refunds: the back office answers with the first refund, which the result page shows. One refund.
  void lostReplyThenBackThenRefundAgain() {
    const QString name = makeInvoice({{"MOP-CASH", "Cash", 28.45}});
    open(name);
    InvoiceRefundProductsScreen *p = products();
    QVERIFY(p);
    QVERIFY(!child<QLabel>(p, "refundInDoubt"));
    click(child<QCheckBox>(p, "refundSelect_0"));
    click(child<QPushButton>(p, "refundMinus_0"));
    click(p->nextButton());
    InvoiceRefundPaymentScreen *pay = payment();
    QVERIFY(pay);
    pay->dropdown()->choose(1);
    m_office.setOverride("INVOICE", "POST", "invoices/*/refund", refund_fixture::lostReply());
    click(pay->refundButton());
    QTRY_VERIFY_WITH_TIMEOUT(m_toasts.has("The refund may have been made. Checking with the back office…"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(pay->backLink()->isEnabled(), 15000);
    QVERIFY(!m_toasts.hasTitle("Invoice Refund Failed"));
    m_office.clearOverrides();

    click(pay->backLink());
    p = products();
    QVERIFY(p);
    QLabel *doubt = child<QLabel>(p, "refundInDoubt");
    QVERIFY(doubt && doubt->isVisible());
    QCOMPARE(refundUnreadable(p), QStringList());
    click(child<QCheckBox>(p, "refundSelect_1"));
    click(p->nextButton());
    pay = payment();
    QVERIFY(pay);
    QTRY_VERIFY(pay->noticeText()->isVisible());
    pay->dropdown()->choose(1);
    click(pay->refundButton());
    QTRY_VERIFY_WITH_TIMEOUT(m_nav.calls.contains("push /sale_result"), 15000);
    const Json invoice = resultInvoice(m_nav.lastArgs<SaleResultArgs>().value_or(SaleResultArgs()));
    QCOMPARE(invoice["items"][0]["item_code"], "ITM-A");
    QCOMPARE(invoice["grand_total"], Json(-11.38));
    int refunds = 0;
    const Json st = m_office.state();
    for (const Json &inv : st["invoices"])
      if (inv.value("return_against", Json()) == name.toStdString()) ++refunds;
    QCOMPARE(refunds, 1);
  }

  // A card invoice whose terminal result is not on file: the step says why the card cannot be refunded on
  // the terminal and offers cash, which refunds it.
  void cardWithoutTerminalResultOffersCash() {
    const QString name = makeInvoice({{"MOP-DEBIT", "Debit", 28.45, false}});
    InvoiceRefundPaymentScreen *pay = paymentStep(name, {1});
    QVERIFY(pay);
    QTRY_VERIFY(pay->noticeText()->isVisible());
    QVERIFY(pay->noticeText()->text().contains(QStringLiteral("refund it in cash")));
    QStringList offered;
    for (const DropdownEntry &e : pay->dropdown()->entries()) offered << e.label;
    QCOMPARE(offered, (QStringList{"Select an option", "Cash", "Debit"}));
    m_window.repaint();
    QCOMPARE(refundUnreadable(pay), QStringList());
    pay->dropdown()->choose(2);
    QVERIFY(m_toasts.has("The terminal result of this card payment is not on file: refund it in cash.",
                         "Card Refund Not Possible", "error"));
    QVERIFY(amounts(pay).isEmpty());
    pay->dropdown()->choose(1);
    QCOMPARE(amounts(pay), QStringList{"5.69"});
    click(pay->refundButton());
    QTRY_VERIFY_WITH_TIMEOUT(m_nav.calls.contains("push /sale_result"), 10000);
  }

  // The card refund waits as the checkout does: "Waiting for the payment terminal…", the time left and "Cancel
  // on the terminal"; the back link and the side bar wait for the answer, and for the cashier's word after a
  // cancel; "It did not go through" frees them.
  void cardRefundWaitsForTheTerminal() {
    const QString name = makeInvoice({{"MOP-DEBIT", "Debit", 28.45, true}});
    HomeScreenController *home = Get::find<HomeScreenController>();
    InvoiceRefundPaymentScreen *pay = paymentStep(name, {1});
    QVERIFY(pay);
    pay->dropdown()->choose(1);
    QCOMPARE(amounts(pay), QStringList{"5.69"});
    QVERIFY(!pay->terminalWait()->isVisible());
    PaymentTerminalExchange::setTimeouts(std::chrono::seconds(10), std::chrono::seconds(60));
    m_terminal.script({FakeTerminal::Behaviour::Silence});
    click(pay->refundButton());
    QTRY_VERIFY_WITH_TIMEOUT(pay->terminalWait()->isVisible(), 10000);
    QTRY_COMPARE(m_terminal.journal().size(), 1);
    QVERIFY(child<QLabel>(pay, "refundTerminalWaitText")->text() == QStringLiteral("Waiting for the payment terminal…"));
    QTRY_VERIFY(pay->terminalWaitTime()->text().startsWith(QStringLiteral("Time left: ")));
    QVERIFY(pay->cancelOnTerminalButton()->isVisible());
    QVERIFY(!pay->backLink()->isEnabled());
    QVERIFY(home->navigationHeld());
    m_window.repaint();
    save(&m_window, "refund_terminal_wait.png");
    QCOMPARE(refundUnreadable(pay), QStringList());
    click(pay->backLink());
    QCOMPARE(m_backs, 0);

    click(pay->cancelOnTerminalButton());
    QTRY_VERIFY(pay->state()->awaitingTerminalAnswer);
    QTRY_VERIFY(!pay->terminalWait()->isVisible());
    QPushButton *no = nullptr;
    auto findAnswer = [] {
      for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String("terminalDidNotGoThrough") && w->isVisible()) return qobject_cast<QPushButton *>(w);
      return static_cast<QPushButton *>(nullptr);
    };
    QTRY_VERIFY((no = findAnswer()) != nullptr);
    QVERIFY(home->navigationHeld());
    QVERIFY(!pay->backLink()->isEnabled());
    click(no);
    QTRY_VERIFY(!home->navigationHeld());
    QTRY_VERIFY(pay->backLink()->isEnabled());
    QCOMPARE(m_terminal.journal().size(), 1);
    PaymentTerminalExchange::resetTimeouts();
  }

  // Every unit of the invoice refunded, every reply of the back office dropped: the details say "This refund is
  // not finished" and offer "Finish the refund" though every line is refunded; it opens the refund on its
  // payment step, which finishes it by itself: the result page, one refund, one cash record.
  void unfinishedRefundFinishedFromTheDetails() {
    const QString name = makeInvoice({{"MOP-CASH", "Cash", 28.45}});
    InvoiceRefundPaymentScreen *pay = paymentStep(name, {0, 1});
    QVERIFY(pay);
    pay->dropdown()->choose(1);
    RouteOverride lost;
    lost.dropAfterRoute = true;
    m_office.setOverride("INVOICE", "POST", "invoices/*/refund", lost);
    click(pay->refundButton());
    QTRY_VERIFY_WITH_TIMEOUT(m_toasts.has("The refund may have been made. Checking with the back office…"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!pay->state()->isProcessing, 15000);
    QVERIFY(!m_nav.calls.contains("push /sale_result"));
    m_office.clearOverrides();
    delete m_page;

    int refundsAsked = 0;
    auto *details = new InvoiceDetailsScreen([] {}, [&refundsAsked](const QString &) { ++refundsAsked; }, name, &m_window);
    m_window.layout()->addWidget(details);
    details->show();
    QTRY_VERIFY_WITH_TIMEOUT(details->isLoaded(), 10000);
    QVERIFY(details->allLinesRefunded());
    QVERIFY(details->unfinishedRefundText());
    QTRY_VERIFY(details->unfinishedRefundText()->isVisible());
    QCOMPARE(details->unfinishedRefundText()->text(), QStringLiteral("This refund is not finished."));
    QCOMPARE(details->refundButton()->text(), QStringLiteral("Finish the refund"));
    m_window.repaint();
    save(&m_window, "refund_unfinished_details.png");
    QCOMPARE(refundUnreadable(details), QStringList());
    click(details->refundButton());
    QCOMPARE(refundsAsked, 1);
    QVERIFY(!m_toasts.has("All items already refunded!"));
    delete details;

    open(name);
    pay = payment();
    QVERIFY(pay);
    QVERIFY(pay->state()->finishing());
    QTRY_VERIFY_WITH_TIMEOUT(m_nav.calls.contains("push /sale_result"), 15000);
    QCOMPARE(refundUnreadable(pay), QStringList());
    const Json invoice = resultInvoice(m_nav.lastArgs<SaleResultArgs>().value_or(SaleResultArgs()));
    QCOMPARE(invoice["grand_total"], Json(-28.45));
    int refunds = 0;
    const Json st = m_office.state();
    for (const Json &inv : st["invoices"])
      if (inv.value("return_against", Json()) == name.toStdString()) ++refunds;
    QCOMPARE(refunds, 1);
    QCOMPARE(LocalBackOffice::countRequests(m_office.journal("INVOICE"), "POST",
                                            "/api/invoices/" + json::str(invoice, "name") + "/transaction"),
             1);
    QVERIFY(!RefundReferenceStore::kept(name));
  }

  // A refused refund says why in its notice and keeps saying it under the button after the notice has gone,
  // until the cashier changes something: the back office's reason; a full disk (the record store on a small
  // tmpfs, filled) named as the cause, with nothing sent.
  void refusalStaysUntilSomethingChanges_data() {
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<QString>("reason");
    QTest::newRow("the back office refuses") << false << "Invoice could not be refunded! Refunds of this invoice are closed";
    QTest::newRow("a full disk") << true
                                 << "The refund could not be noted on this terminal, so it was not sent: this terminal's "
                                    "disk is full. Free space on this terminal's disk";
  }
  void refusalStaysUntilSomethingChanges() {
    QFETCH(bool, fullDisk);
    QFETCH(QString, reason);
    const QString name = makeInvoice({{"MOP-CASH", "Cash", 28.45}});
    InvoiceRefundPaymentScreen *pay = paymentStep(name, {0, 1});
    QVERIFY(pay);
    pay->dropdown()->choose(1);
    QVERIFY(!pay->refusalText()->isVisible());
    std::optional<FullDisk> disk;
    if (fullDisk) {
      disk.emplace();
      if (!disk->mounted()) QSKIP("a tmpfs cannot be mounted here");
      QVERIFY(disk->moveStores(FullDisk::Records));
      disk->fill();
    } else {
      RouteOverride refused;
      refused.status = 422;
      refused.json = Json{{"statusCode", 422}, {"message", "Refunds of this invoice are closed"}};
      m_office.setOverride("INVOICE", "POST", "invoices/*/refund", refused);
    }
    click(pay->refundButton());
    QTRY_VERIFY_WITH_TIMEOUT(!pay->state()->isProcessing && pay->refusalText()->isVisible(), 10000);
    QCOMPARE(pay->refusalText()->text(), reason);
    QVERIFY(m_toasts.has(reason, "Invoice Refund Failed", "error"));
    QCOMPARE(LocalBackOffice::countRequests(m_office.journal("INVOICE"), "POST", "/api/invoices/" + name + "/refund"),
             fullDisk ? 0 : 1);
    QVERIFY(!m_nav.calls.contains("push /sale_result"));
    settle(); // the rows shown since the last change are drawn too
    save(&m_window, fullDisk ? "refund_refused_full_disk.png" : "refund_refused.png");
    QCOMPARE(refundUnreadable(pay), QStringList());
    // The cashier changes an amount: the reason is gone with what it was about.
    typeAmount(pay, 0, "20");
    QVERIFY(!pay->refusalText()->isVisible());
    QCOMPARE(pay->state()->refusal(), QString());
  }

  // The button reads "Please wait.." while the refund is on its way.
  void buttonWaitsWhileSending() {
    const QString name = makeInvoice({{"MOP-CASH", "Cash", 28.45}});
    InvoiceRefundPaymentScreen *pay = paymentStep(name, {1});
    QVERIFY(pay);
    pay->dropdown()->choose(1);
    RouteOverride held; // the refund's answer waits until the taps below are done
    held.hold = true;
    m_office.setOverride("INVOICE", "POST", "invoices/*/refund", held);
    click(pay->refundButton());
    QTRY_COMPARE(pay->refundButton()->text(), "Please wait..");
    QVERIFY(!pay->backLink()->isEnabled());
    click(pay->refundButton()); // a second tap while sending is ignored
    QTRY_COMPARE(m_office.heldReplies(), 1);
    QCOMPARE(m_office.releaseHeld(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_nav.calls.contains("push /sale_result"), 10000);
    QCOMPARE(LocalBackOffice::countRequests(m_office.journal("INVOICE"), "POST", "/api/invoices/" + name + "/refund"), 1);
  }
};

QTEST_MAIN(TestRefundScreens)
#include "test_refund_screens.moc"
