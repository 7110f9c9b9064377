// The documents a sale writes, byte for byte: the stored cart, the invoice posted to the back office and the
// invoice kept on this terminal, for a cart made the way the cashier makes one (catalogue items added and
// raised, a price label, promotions sent as a number and as a text, a line discount, a cart discount, a
// customer, deposits), against the local back office. The expected texts are in tests/cart/golden; only the
// values that depend on the moment or on this run (dates, the client reference, generated names) are masked.
#include <QtTest>
#include "core/json.h"

#include "app/model/items_model/main_item_records.h"
#include "app/controller/order_controller/checkout_state.h"
#include "app/controller/sales_controller/discount_dialog_state.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/controller/sales_controller/sales_dialogs.h"
#include "app/model/customer/get_customer_data.h"
#include "core/clock.h"
#include "core/registry.h"
#include "support/local_back_office.h"
#include "support/process_guard.h"
#include "support/recording_navigator.h"
#include "support/recording_notifier.h"
#include "support/sale_builders.h"
#include "support/sale_services.h"
#include "support/temp_stores.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/record_store.h"

#include <QCoroTask>

namespace {

using office::reply;
using sale_builders::item;
using sale_builders::parse;

QString goldenPath(const QString &name) {
  return QString::fromUtf8(qgetenv("POS_SOURCE_DIR")) + QStringLiteral("/tests/cart/golden/") + name;
}

// Values of these keys differ from run to run (the moment, this run's references and generated names): they
// are written as "<masked>" wherever they occur, so the rest of the document is compared byte for byte.
Json masked(Json j) {
  static const QStringList volatileKeys = {"client_reference", "posting_date", "posting_time", "creation",
                                           "modified",         "formatted_date", "transaction_date",
                                           "due_date",         "name",           "orderNumber",
                                           "created_at",       "createdAt",      "updatedAt"};
  if (j.is_object()) {
    for (auto &[k, v] : j.items()) {
      if (volatileKeys.contains(QString::fromStdString(k)) && !v.is_null() && !v.is_object() && !v.is_array())
        v = "<masked>";
      else v = masked(v);
    }
  } else if (j.is_array()) {
    for (auto &e : j) e = masked(e);
  }
  return j;
}

} // namespace

class TestCartDocuments : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends
  TempStores m_stores{TempStores::KeyValue | TempStores::Preferences | TempStores::Records};
  LocalBackOffice m_office;
  RecordingNotifier m_toasts;
  RecordingNavigator m_nav;
  SalesController *m_sale = nullptr;

  SalesController &sale() { return *m_sale; }
  void settle() { QCoro::waitFor(sale().waitForTotals()); }

  Json invoicePosts() {
    Json out = Json::array();
    for (const Json &e : m_office.journal("INVOICE"))
      if (e["method"] == "POST" && e["path"] == "/api/invoices") out.push_back(e["json"]);
    return out;
  }

  // Compares `written` (masked) with the golden file `name`. With POS_WRITE_GOLDEN set, writes the file instead.
  void compareWithGolden(const Json &written, const QString &name) {
    const QByteArray text = json::dump(masked(written));
    QFile f(goldenPath(name));
    if (qEnvironmentVariableIsSet("POS_WRITE_GOLDEN")) {
      QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(text);
      f.write("\n");
      return;
    }
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(name));
    const QByteArray expected = f.readAll().trimmed();
    if (text == expected) return;
    // Where they part, with some text either side.
    qsizetype at = 0;
    while (at < text.size() && at < expected.size() && text[at] == expected[at]) ++at;
    const qsizetype from = std::max<qsizetype>(0, at - 80);
    QFAIL(qPrintable(name + QStringLiteral(" differs at ") + QString::number(at) + QStringLiteral(":\n  written:  ") +
                     QString::fromUtf8(text.mid(from, 200)) + QStringLiteral("\n  expected: ") +
                     QString::fromUtf8(expected.mid(from, 200))));
  }

  // The cart as the cashier makes it: A twice (a promotion as a number), B (a promotion as a text), a price
  // label of C, D at 50 % off (a half cent), $2.00 off the cart, a customer.
  void makeCart() {
    m_office.setOverride("PROMOTIONS", "POST", "promotions/apply", reply(parse(R"({
      "appliedPromotions":[{"id":"P-1","name":"Spring"},{"id":"P-2","name":"Weekday"}],
      "discountedItems":[{"itemCode":"A","discountedSellingPrice":9.5,"promotionId":"P-1"},
                         {"itemCode":"B","discountedSellingPrice":"3.25","promotionId":"P-2"}]})")));
    m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate", reply(parse(R"({"result":[
      {"display_name":"HST","taxAmount":2.61,"isPercentType":true,"value":13},
      {"display_name":"Levy","taxAmount":0.5}]})")));
    QVERIFY(QCoro::waitFor(sale().addItemToCart(nullptr, item("A", 10.0, "1.5", 0.1), 10.0)));
    QVERIFY(QCoro::waitFor(sale().addItemToCart(nullptr, item("A", 10.0, "1.5", 0.1), 10.0)));
    QVERIFY(QCoro::waitFor(sale().addItemToCart(nullptr, item("B", 4.0, "0.5", 0.0), 4.0)));
    QVERIFY(QCoro::waitFor(
        sale().addItemToCart(nullptr, item("C", 15.0, "2", 0.25), 12.34, QStringLiteral("212345012349#1"))));
    QVERIFY(QCoro::waitFor(sale().addItemToCart(nullptr, item("D", 5.85, "1", 0.0), 5.85)));
    settle();
    sale().selectCustomer(GetCustomerData::fromJson(parse(R"({"id":"C-7","first_name":"Ann","last_name":"Lee",
                                                             "loyalty_program_tier":"Gold"})")));
    settle();
    {
      DiscountDialogState dialog(&sale());
      QVERIFY(QCoro::waitFor(dialog.prepareDiscountDialog(sale().activeCartItems.value().last())));
      dialog.selectDiscountType(1);
      dialog.discountInputController = QStringLiteral("50");
      dialog.handleInputChange(QStringLiteral("50"));
      QVERIFY(QCoro::waitFor(dialog.submitDiscount(true)));
    }
    settle();
    {
      DiscountDialogState dialog(&sale());
      QVERIFY(QCoro::waitFor(dialog.prepareDiscountDialog(std::nullopt)));
      dialog.selectDiscountType(0);
      dialog.discountInputController = QStringLiteral("2");
      dialog.handleInputChange(QStringLiteral("2"));
      QVERIFY(QCoro::waitFor(dialog.submitDiscount(true)));
    }
    settle();
    QCOMPARE(sale().activeCartItems.value().size(), 4);
  }

  // Pays the cart in cash and returns once the sale's result page opened.
  void payCash() {
    CheckoutState checkout(true);
    QCoro::waitFor(checkout.open());
    const int cash = sale_builders::paymentIndex(checkout, "Cash");
    QVERIFY(cash >= 0);
    checkout.select(cash);
    checkout.setAllowTender(true);
    QCoro::waitFor(checkout.confirm(100.0));
    QVERIFY(waitForSaleResult(m_nav));
  }

private Q_SLOTS:
  void initTestCase() {
    const QString why = startSaleServices(m_stores, m_office, m_toasts, m_nav, nullptr);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    m_sale = registerSaleControllers();
  }
  void init() {
    m_office.clearOverrides();
    m_office.clearJournal();
    m_nav.clear();
    Get::find<OfflineController>()->isOfflineMode = false;
    RecordStore::box("invoiceList").clear();
    QCoro::waitFor(sale().deleteCArt());
    sale().clearSelectedCustomer();
    sale().clearDiscountsAndRewards();
    settle();
  }
  void cleanupTestCase() {
    m_guard.reset();
    m_office.stop();
  }

  void storedCart() {
    makeCart();
    compareWithGolden(getCartFromMemory(), QStringLiteral("made_cart_stored.json"));
    // Read back as the sale reads it and written again: the same document.
    const Json again = GetAllCartDataModel::fromJson(Json{{"data", getCartFromMemory()}}).data->toJson();
    compareWithGolden(again, QStringLiteral("made_cart_rewritten.json"));
  }

  void postedInvoice() {
    makeCart();
    payCash();
    const Json posts = invoicePosts();
    QCOMPARE(posts.size(), size_t(1));
    compareWithGolden(posts[0], QStringLiteral("made_cart_posted_invoice.json"));
  }

  void keptInvoice() {
    makeCart();
    Get::find<OfflineController>()->isOfflineMode = true;
    payCash();
    QCOMPARE(invoicePosts().size(), size_t(0));
    const QList<RecordRow> rows = RecordStore::rows(QStringLiteral("invoiceList"));
    QCOMPARE(rows.size(), 1);
    compareWithGolden(rows[0].value, QStringLiteral("made_cart_kept_invoice.json"));
  }
};

QTEST_MAIN(TestCartDocuments)
#include "test_cart_documents.moc"
