// Leaving a finished refund through the terminal's own navigator and pages: "View Order" shows the refunded
// invoice's details on the Invoice page, "Back To Sales" the Sales page, and a tap on the side bar's Invoice
// entry the invoice list; none of them lands back on the refund that was left.
#include <QtTest>
#include "core/json.h"

#include "app/app.h"
#include "app/components/app_navigator.h"
#include "app/components/modal_dialog.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/auth_controller/device_id_provider.h"
#include "app/controller/controllers.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/product_sync/product_sync_manager.h"
#include "app/controller/refund_controller/refund_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/model/order_model/sale_result.h"
#include "app/pages/custom_drawer/custom_drawer.h"
#include "app/pages/custom_drawer/nav_bar_item.h"
#include "app/pages/home_screen/home_registration.h"
#include "app/pages/home_screen/home_screen.h"
#include "app/pages/invoice_screen/invoice_details_screen.h"
#include "app/pages/invoice_screen/invoice_screen.h"
#include "app/pages/sales_screen/sale_transaction_result.h"
#include "app/pages/splash_screen/splash_screen.h"
#include "core/registry.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/record_store.h"
#include "utils/network_connectivity/network_connectivity.h"
#include "utils/network_http/network_http.h"
#include "support/fake_connectivity.h"
#include "support/local_back_office.h"
#include "support/network_probe.h"
#include "support/process_guard.h"
#include "support/sale_seed.h"
#include "support/temp_stores.h"
#include "support/terminal_app.h"
#include "support/wait_task.h"

// Every test slot shares the one terminal app started in initTestCase and posts its own invoice,
// so each refund starts from a fresh invoice while earlier tests' routes and pages may still be in
// place.
class TestRefundLeaving : public QObject, public TerminalAppSuite {
  Q_OBJECT

  HomeScreenController *home() { return Get::find<HomeScreenController>(); }
  // Null whenever the navigator's current screen is not the home screen, for example while the
  // refund's result page is on top.
  HomeScreen *homeScreen() { return qobject_cast<HomeScreen *>(nav()->currentScreen()); }
  // The Invoice page the home screen shows now.
  InvoiceScreen *invoicePage() {
    // Null before any search when the home screen is not current, so the waits below keep polling
    // instead of dereferencing.
    HomeScreen *screen = homeScreen();
    if (!screen) return nullptr;
    // The first visible InvoiceScreen is returned; a hidden one counts as absent, which is how the
    // Back To Sales test sees that the Invoice page is gone.
    for (InvoiceScreen *p : screen->findChildren<InvoiceScreen *>())
      if (p->isVisible()) return p;
    return nullptr;
  }

  // An invoice on the back office for a guest, paid in cash; its name.
  static QString postInvoice() {
    // One line of one unit, none refunded, at 20.00, totalling 20.00; the tests treat an empty
    // name as a failed post.
    return sale_seed::guestCashInvoice(Json::array({Json{{"item_code", "ITM-A"}, {"item_name", "Blue Dream 3.5g"},
                                                         {"name", "line-a"}, {"qty", 1}, {"refunded_item_qty", 0},
                                                         {"rate", 20.0}, {"base_amount", 20.0}, {"amount", 20.0}}}),
                                       20.0);
  }

  // The Invoice page on the refund of `name`, with the refund's result page opened above it as the refund's
  // payment step opens it.
  SalesTransactionScreen *finishRefundOf(const QString &name) {
    // The invoice is named before the Invoice page opens; the wait below then expects that page to
    // show the invoice's details.
    Get::find<RefundController>()->showInvoiceNext(name);
    home()->openPage(HomePages::Invoice);
    // Each wait returns nullptr from the helper on timeout, so the calling test fails at its
    // QVERIFY(result).
    if (!QTest::qWaitFor([&] { return invoicePage() && invoicePage()->details(); })) return nullptr;
    // Raising this flag is what the next wait expects to bring the refund page up on the Invoice
    // page.
    home()->invoiceRefundShown = true;
    if (!QTest::qWaitFor([&] { return invoicePage() && invoicePage()->refundPage(); })) return nullptr;
    // Filled as the payment step fills them: a successful refund, its return invoice under a fixed
    // name, and the refunded invoice it came from.
    SaleResultArgs args;
    args.isSuccess = true;
    args.isRefund = true;
    args.invoice.name = QStringLiteral("ACC-PSINV-RET-1");
    args.refundedInvoice = name;
    // Pushed on top of /home, so the stack is /home then /sale_result; the View Order test later
    // checks that only /home remains.
    nav()->push(QStringLiteral("/sale_result"), QVariant::fromValue(args));
    if (!QTest::qWaitFor([&] { return qobject_cast<SalesTransactionScreen *>(nav()->currentScreen()); })) return nullptr;
    return qobject_cast<SalesTransactionScreen *>(nav()->currentScreen());
  }

private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(m_office.start(), qPrintable(m_office.errorString()));
    useTerminalServices(m_connectivity);
    // A 1280x720 window gives the side bar and the pages room to lay out before the tests click
    // them.
    m_app = startTerminalApp(m_stores, m_office, m_connectivity, m_host, QSize(1280, 720));
    QVERIFY(m_app);
    auto *auth = Get::find<AuthenticationController>();
    auth->loginIdController.set(QStringLiteral("admin"));
    auth->passcodeController.set(QStringLiteral("9999"));
    // Logging in as the admin must land on /home before any test runs, since every helper reads
    // the home screen.
    QVERIFY(waitOrThrow(auth->userLogin(nullptr)));
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/home"));
    QVERIFY(homeScreen());
  }
  void cleanupTestCase() {
    // The app is stopped before the back office it talks to, and the guard is dropped in between.
    stopTerminalApp(m_host, m_app);
    m_guard.reset();
    m_office.stop();
  }

  void viewOrderShowsTheRefundedInvoice() {
    const QString name = postInvoice();
    QVERIFY(!name.isEmpty());
    SalesTransactionScreen *result = finishRefundOf(name);
    QVERIFY(result);
    QTest::mouseClick(result->viewOrderButton(), Qt::LeftButton);
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/home"));
    // Only /home on the stack means the result page was not left beneath it to come back to.
    QCOMPARE(nav()->routeStack(), QStringList{"/home"});
    QCOMPARE(home()->pageIndex(), int(HomePages::Invoice));
    QTRY_VERIFY(invoicePage() && invoicePage()->details() && invoicePage()->details()->isVisible());
    QCOMPARE(invoicePage()->details()->invoiceName(), name);
    // The refund page must be gone, so leaving does not reopen the refund that was left.
    QVERIFY(!invoicePage()->refundPage());
  }

  void backToSalesShowsTheSalesPage() {
    const QString name = postInvoice();
    SalesTransactionScreen *result = finishRefundOf(name);
    QVERIFY(result);
    QTest::mouseClick(result->backToSalesButton(), Qt::LeftButton);
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/home"));
    // The controller's page index and the screen's shown page are both checked, since the screen
    // may switch after the controller.
    QCOMPARE(home()->pageIndex(), int(HomePages::Sales));
    QTRY_COMPARE(homeScreen()->currentPageIndex(), int(HomePages::Sales));
    QTRY_VERIFY(!invoicePage());
  }

  // From the refund page itself, the side bar's Invoice entry opens the invoice list.
  void sideBarTapOpensThePageTapped() {
    const QString name = postInvoice();
    SalesTransactionScreen *result = finishRefundOf(name);
    QVERIFY(result);
    // Popping the result page leaves the home screen on the Invoice page with its refund page
    // still open, the state the side-bar tap starts from.
    nav()->back();
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/home"));
    QVERIFY(invoicePage() && invoicePage()->refundPage());
    NavBarItem *entry = homeScreen()->drawer()->item(HomePages::Invoice);
    QVERIFY(entry);
    QTest::mouseClick(entry, Qt::LeftButton);
    // The tap must leave the refund page and show the invoice list, not the refunded invoice.
    QTRY_VERIFY(invoicePage() && invoicePage()->list() && invoicePage()->list()->isVisible());
    QVERIFY(!invoicePage()->refundPage());
  }
};

// A full QApplication is needed here because the tests show and click widgets.
QTEST_MAIN(TestRefundLeaving)
#include "test_refund_leaving.moc"
