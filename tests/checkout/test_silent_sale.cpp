// Cash sales through the real window while the local back office holds every request and never answers. The
// terminal signed in online, then the back office went silent: the cart says its totals are being worked out
// (never $0.00) until the pricing deadline has passed, the checkout page offers at once the payment modes this
// terminal holds (here the cash mode kept on disk: the back office's list never came this session), the sale is
// kept on this terminal and the result page shown, and the next sale goes through at once. Once the back office
// answers again, the upload makes each kept sale on it exactly once.
//
//
// A half-silent back office costs a silence one wait, not every sale: with only the invoice write held, the
// second sale is kept at once and the check that ends the silence is the upload of the oldest kept sale (a post
// under its client reference), never a read; with only the pricing calls held, the tax call goes silent with
// the promotions call, and the second cart's pricing is this terminal's at once.
//
// Every wait is for the thing itself; the held answers (ten minutes, or until released) are far past every
// deadline.
#include <QtTest>
#include "core/json.h"

#include "app/app.h"
#include "app/components/app_navigator.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/controllers.h"
#include "app/controller/invoice_controller/invoice_sync_controller.h"
#include "app/controller/product_sync/product_sync_manager.h"
#include "app/controller/sales_controller/payment_modes_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/pages/home_screen/home_screen.h"
#include "app/pages/login_module/login_picker_new_screen.h"
#include "app/pages/sales_screen/cart/saved_cart_details.h"
#include "app/pages/splash_screen/splash_screen.h"
#include "core/registry.h"
#include "app/widget/common_button.h"
#include "signin/signin_support.h"
#include "support/cash_sale_walk.h"
#include "support/frame_wait.h"
#include "support/screen_checks.h"
#include "support/screenshots.h"
#include "support/signed_in_home.h"
#include "support/terminal_app.h"
#include "support/waits.h"
#include "utils/local_storage/invoice_hive_storage.h"
#include "utils/local_storage/payment_hive_storage.h"
#include "utils/network_http/call_deadlines.h"
#include "utils/repository/checkout_repository.h"
#include "utils/repository/pricing_silence.h"
#include "utils/repository/sale_repository.h"

#include <QElapsedTimer>

namespace {

// An item of the generated catalogue sold without a question on the way (no batch, variant or open price); this
// terminal's tax tables tax every item.
const QString kItem = QStringLiteral("ITM-000001");

// Every request accepted and held: an answer that would come after ten minutes, the route never run.
RouteOverride held() {
  RouteOverride o;
  o.json = Json{{"message", "late"}};
  o.delayMs = 600000;
  return o;
}

// The route runs when the request comes (what it makes stays); its reply waits for releaseHeld().
RouteOverride heldAfterTheRoute() {
  RouteOverride o;
  o.hold = true;
  return o;
}

const char *const kTaxPath = "/api/invoices/taxes/calculate";
const char *const kPromotionsPath = "/api/promotions/apply";

} // namespace

class TestSilentSale : public QObject, public TerminalAppSuite {
  Q_OBJECT
  std::unique_ptr<RecordingNotifier> m_notices;

  HomeScreen *home() const { return qobject_cast<HomeScreen *>(nav()->currentScreen()); }
  cash_sale::Walk walk() const { return cash_sale::Walk{nav()}; }
  static QStringList modeNames(const QList<PaymentMode> &modes) {
    QStringList names;
    for (const PaymentMode &m : modes) names << m.name;
    return names;
  }

  void startApp() { m_app = restartTerminalApp(m_host, m_notices, QSize(1280, 720)); }
  // The terminal closed (its stores stay), as at the end of a day.
  void closeApp() { closeTerminalApp(m_host, m_app, m_notices); }
  // Signed in on the home screen with its start-up loads done (the drawer this terminal opened among them).
  void signInToHome() {
    ::signInToHome(nav());
    if (QTest::currentTestFailed()) return;
    QCOMPARE(getSelectedPOSProfileName().value_or(QString()), QStringLiteral("Till 2"));
  }

  // The invoice posts of the journal that carry this client reference.
  QList<Json> invoicePostsOf(const QString &reference) const {
    QList<Json> out;
    for (const Json &e : m_office.journal("INVOICE"))
      if (e["method"] == "POST" && e["path"] == "/api/invoices" && json::str(e["json"], "client_reference") == reference)
        out << e["json"];
    return out;
  }
  // How many requests of the journal have this method and exactly this path.
  int requestsTo(const char *service, const char *method, const char *path) const {
    int n = 0;
    for (const Json &e : m_office.journal(service)) n += e["method"] == method && e["path"] == path;
    return n;
  }
  // How many invoices the back office holds under this client reference.
  int madeUnder(const QString &reference) const {
    int n = 0;
    const Json office = m_office.state();
    for (const Json &inv : office["invoices"]) n += json::str(inv, "client_reference") == reference;
    return n;
  }
  // The kept invoices' client references, oldest first.
  static QStringList keptReferences() {
    QStringList references;
    for (const StoredInvoice &row : QCoro::waitFor(InvoiceHiveStorage::init()).rows()) references.prepend(row.clientReference);
    return references;
  }
  // A cash sale from the scan to its result page (its time printed under `what`), with `notice` when one is
  // given, back on the Sales page after it.
  bool sellOne(const char *what, const QString &notice) {
    const cash_sale::Walk sell = walk();
    m_notices->clear();
    if (!sell.ready()) return false;
    QElapsedTimer clock;
    clock.start();
    if (!sell.scan(kItem) || !sell.checkout() || !sell.payInCash() || !sell.resultPage(60000)) return false;
    qInfo("%s: %lld ms from the scan to the result page", what, clock.elapsed());
    if (!notice.isEmpty() && !QTest::qWaitFor([&] { return m_notices->has(notice, QStringLiteral("Saved Offline")); }))
      return false;
    return sell.backToSales();
  }

private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(m_office.start(), qPrintable(m_office.errorString()));
    m_office.applyEnvironment();
    QVERIFY(m_stores.openCase());
    dataStorages().erase();
    Preferences::setTenant(QStringLiteral("demo"));
    m_connectivity.kinds = {engine::ConnectionKind::Ethernet};
    NetworkConnectivity::setSource(&m_connectivity);
    NetworkHttp::setProbe(probeAnswering(NetworkHttp::ProbeResult::Reachable));
    device_id::setProvider([] { return std::optional<QString>(QStringLiteral("connected-device-1")); });
    SplashScreen::setWaitMs(10);
    ProductSyncManager::setStartDelay(0);
    SavedCartDetails::setRevealDelay(std::chrono::milliseconds(0));
    CheckoutRepository::setSilenceCheckInterval(std::chrono::milliseconds(500));
  }
  void cleanupTestCase() {
    closeApp();
    RecordStore::close();
  }

  // A first day: the catalogue is downloaded, and the payment modes listed keep the cash mode on disk.
  void aFirstDayKeepsTheCashMode() {
    startApp();
    signInToHome();
    if (QTest::currentTestFailed()) return;
    QTRY_COMPARE_WITH_TIMEOUT(modeNames(Get::find<PaymentModesController>()->paymentModes.value()),
                              (QStringList{"Cash", "Credit Card", "Debit", "Gift Card"}), 20000);
    QCOMPARE(modeNames(QCoro::waitFor(PaymentHiveStorage::init()).getPaymentModes()), QStringList{"Cash"});
    closeApp();
  }

  // The next day the back office takes the payment-mode list and never answers it, then goes wholly silent.
  void cashSalesWhileTheBackOfficeIsSilent() {
    m_office.setOverride("CASHMANAGEMENT", "GET", "mode-of-payments/for-mobile", held());
    startApp();
    signInToHome();
    if (QTest::currentTestFailed()) return;
    QVERIFY(Get::find<PaymentModesController>()->paymentModes.value().isEmpty());
    m_office.setOverride("", "", "/**", held());
    m_office.clearJournal();
    SalesController *sale = Get::find<SalesController>();
    const cash_sale::Walk sell = walk();

    // The first sale: while its totals are worked out the cart says so, and Checkout waits for them.
    QElapsedTimer clock;
    QVERIFY(sell.ready());
    clock.start();
    QVERIFY(sell.scan(kItem));
    QVERIFY(sale->totalsPending());
    QCOMPARE(sell.summary()->headerValue()->text(), SavedCartDetails::workingText());
    QVERIFY(waitForFrame(sell.summary()));
    QVERIFY(saveScreenshot(m_host.get(), QStringLiteral("cart_working_out_totals")));
    sell.summary()->setExpanded(true);
    QCOMPARE(sell.summary()->row(QStringLiteral("Final Total"))->valueLabel()->text(), SavedCartDetails::workingValue());
    QCOMPARE(sell.summary()->row(QStringLiteral("Tax"))->valueLabel()->text(), SavedCartDetails::workingValue());
    QVERIFY(waitForFrame(sell.summary()));
    QVERIFY(saveScreenshot(m_host.get(), QStringLiteral("cart_working_out_totals_expanded")));
    QWidget *totals = sell.summary()->totalsTile();
    QCOMPARE(screen_checks::clippedTexts(totals) + screen_checks::lowContrastTexts(totals), QStringList());
    sell.summary()->setExpanded(false);
    QVERIFY(sell.checkout());
    QVERIFY(!sale->totalsPending());
    QCOMPARE(sale->taxNote(), QStringLiteral("Tax worked out on this terminal"));

    // The checkout page offers the cash mode this terminal kept, and only it: the list was never answered.
    QVERIFY(sell.tile(QStringLiteral("Cash")));
    QVERIFY(!sell.tile(QStringLiteral("Debit")));
    QCOMPARE(sell.checkoutPage()->state()->amountsReceived.size(), 1);
    QVERIFY(waitForFrame(sell.checkoutPage()));
    QVERIFY(saveScreenshot(m_host.get(), QStringLiteral("checkout_on_the_kept_cash_mode")));
    QVERIFY(sell.payInCash());
    QVERIFY(sell.resultPage(60000));
    const qint64 firstMs = clock.elapsed();
    QVERIFY(sell.result());
    QTRY_VERIFY(m_notices->has(
        QStringLiteral("The back office did not answer: the invoice is kept on this terminal and will be uploaded."),
        QStringLiteral("Saved Offline")));
    QVERIFY(sell.backToSales());

    // The next sale goes through at once: the pricing calls and the invoice are answered here while silent.
    m_notices->clear();
    QVERIFY(sell.ready());
    clock.restart();
    QVERIFY(sell.scan(kItem));
    QVERIFY(sell.checkout());
    QVERIFY(sell.tile(QStringLiteral("Cash")));
    QVERIFY(sell.payInCash());
    QVERIFY(sell.resultPage(60000));
    const qint64 nextMs = clock.elapsed();
    QTRY_VERIFY(m_notices->has(
        QStringLiteral("The back office is not answering: the invoice is kept on this terminal and will be uploaded."),
        QStringLiteral("Saved Offline")));
    QVERIFY(sell.backToSales());
    qInfo("silent back office: first sale %lld ms from the scan to the result page, the next %lld ms", firstMs, nextMs);

    // Both kept; the back office holds neither.
    InvoiceHiveStorage store = QCoro::waitFor(InvoiceHiveStorage::init());
    QStringList references;
    for (const StoredInvoice &row : store.rows()) references << row.clientReference;
    QCOMPARE(references.size(), 2);
    const auto made = [this](const QString &reference) {
      int n = 0;
      const Json office = m_office.state();
      for (const Json &inv : office["invoices"]) n += json::str(inv, "client_reference") == reference;
      return n;
    };
    for (const QString &reference : references) QCOMPARE(made(reference), 0);

    // The back office answers again: the check ends the silence, the upload makes each sale once.
    m_office.clearOverrides();
    QTRY_VERIFY_WITH_TIMEOUT(!CheckoutRepository::invoiceCallSilent(), 30000);
    QCoro::waitFor(Get::find<InvoiceSyncController>()->sync());
    QCOMPARE(InvoiceSyncController::pendingCount(), 0);
    for (const QString &reference : references) QCOMPARE(made(reference), 1);
  }

  // Only the invoice write is silent (its route makes the invoice, its reply never comes); reads and pricing
  // answer. The first sale waits out the invoice's deadline and is kept; the second is kept at once with no post
  // of its own. The check is the upload of the oldest kept sale under its reference, again and again while held;
  // its first answer (a 409: the held post had made it) ends the silence; the upload then makes the second sale.
  void salesWhileOnlyTheInvoiceWriteIsSilent() {
    CheckoutRepository::forgetSilence();
    pricing_silence::forget();
    m_office.clearOverrides();
    m_office.setOverride("INVOICE", "POST", "invoices", heldAfterTheRoute());
    m_office.clearJournal();
    QVERIFY(keptReferences().isEmpty());

    QVERIFY(sellOne("invoice write silent, first sale",
                    QStringLiteral("The back office did not answer: the invoice is kept on this terminal and will be"
                                   " uploaded.")));
    QVERIFY(CheckoutRepository::invoiceCallSilent());
    QVERIFY(sellOne("invoice write silent, next sale",
                    QStringLiteral("The back office is not answering: the invoice is kept on this terminal and will"
                                   " be uploaded.")));
    const QStringList references = keptReferences();
    QCOMPARE(references.size(), 2);
    const QString oldest = references[0];
    const QString second = references[1];
    // The second sale was kept without a post. The tax call answers: it is not silent with the invoice write.
    QCOMPARE(invoicePostsOf(second).size(), 0);
    QVERIFY(!SaleRepository::taxSilent());

    // The check: the oldest kept sale's upload (its body as the upload sends it), not a read of the invoices.
    QTRY_VERIFY_WITH_TIMEOUT(invoicePostsOf(oldest).size() >= 2, 30000);
    QCOMPARE(invoicePostsOf(oldest).last().value("sync", false), true);
    QCOMPARE(requestsTo("INVOICE", "GET", "/api/invoices"), 0);
    QVERIFY(CheckoutRepository::invoiceCallSilent());
    QCOMPARE(invoicePostsOf(second).size(), 0);

    // The back office answers: the oldest sale's 409 ends the silence and takes it off the terminal.
    m_office.clearOverrides();
    m_office.releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(!CheckoutRepository::invoiceCallSilent(), 30000);
    QCOMPARE(keptReferences(), QStringList{second});
    QCOMPARE(invoicePostsOf(second).size(), 0);
    QCoro::waitFor(Get::find<InvoiceSyncController>()->sync());
    QCOMPARE(InvoiceSyncController::pendingCount(), 0);
    // Each sale made once: the oldest by its first post, the second by its one upload.
    QCOMPARE(madeUnder(oldest), 1);
    QCOMPARE(madeUnder(second), 1);
    QCOMPARE(invoicePostsOf(second).size(), 1);
  }

  // Only the pricing calls are silent. The first cart waits out the totals' allowance on the promotions call,
  // and the tax call goes silent with it: its check is sent at once, and neither call of the next cart is asked
  // other than as a check: its totals are this terminal's at once. Both sales are made on the back office.
  void salesWhileOnlyThePricingIsSilent() {
    CheckoutRepository::forgetSilence();
    pricing_silence::forget();
    m_office.clearOverrides();
    m_office.setOverride("PROMOTIONS", "POST", "promotions/apply", heldAfterTheRoute());
    m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate", heldAfterTheRoute());
    m_office.clearJournal();
    SalesController *sale = Get::find<SalesController>();
    const auto calls = [this](const char *service, const char *path) { return requestsTo(service, "POST", path); };

    QVERIFY(sellOne("pricing silent, first sale", QString()));
    // The promotions call passed the deadline; the tax call is taken as silent with it and checked.
    QVERIFY(SaleRepository::promotionsSilent());
    QVERIFY(SaleRepository::taxSilent());
    QTRY_VERIFY_WITH_TIMEOUT(calls("INVOICE", kTaxPath) >= 1, 20000);
    const int taxBefore = calls("INVOICE", kTaxPath);
    const int promotionsBefore = calls("PROMOTIONS", kPromotionsPath);
    qInfo("first cart: %d promotions and %d tax requests", promotionsBefore, taxBefore);

    // The next cart: its tax is this terminal's, and its pricing calls go only as checks, one at a time.
    const cash_sale::Walk sell = walk();
    QVERIFY(sell.ready());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(sell.scan(kItem));
    QVERIFY(sell.checkout());
    QCOMPARE(sale->taxNote(), QStringLiteral("Tax worked out on this terminal"));
    QVERIFY(sell.payInCash());
    QVERIFY(sell.resultPage(60000));
    qInfo("pricing silent, next sale: %lld ms from the scan to the result page", clock.elapsed());
    QVERIFY(sell.backToSales());
    qInfo("next cart: %d promotions and %d tax requests", calls("PROMOTIONS", kPromotionsPath) - promotionsBefore,
          calls("INVOICE", kTaxPath) - taxBefore);
    QVERIFY(calls("INVOICE", kTaxPath) <= taxBefore + 1);
    QVERIFY(calls("PROMOTIONS", kPromotionsPath) <= promotionsBefore + 1);
    QVERIFY(SaleRepository::promotionsSilent() && SaleRepository::taxSilent());
    QCOMPARE(requestsTo("INVOICE", "POST", "/api/invoices"), 2);
    QVERIFY(keptReferences().isEmpty());
    m_office.clearOverrides();
    m_office.releaseHeld();
  }
};

QTEST_MAIN(TestSilentSale)
#include "test_silent_sale.moc"
