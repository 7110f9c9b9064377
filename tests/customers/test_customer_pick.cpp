// The customer pick dialog as the cashier uses it from the cart: the first customers on opening, a search per
// keystroke (only the newest reply is listed), "No customer Found", "N/A" for a missing e-mail, a pick with
// and without a cart document, the close button, and a failed search; real widgets over the local back office.
#include <QtTest>
#include "core/json.h"

#include "app/components/modal_dialog.h"
#include "app/components/overlay_layer.h"
#include "app/components/search_input.h"
#include "app/controller/customer_controller/customer_pop_up_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/controller/switch_controller/switch_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/pages/customer_screen/customer_list_dialog.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/task.h"
#include "support/back_office_services.h"
#include "support/local_back_office.h"
#include "support/log_capture.h"
#include "support/network_probe.h"
#include "support/recording_notifier.h"
#include "support/sale_services.h"
#include "support/screen_checks.h"
#include "support/temp_stores.h"
#include "support/ui_actions.h"
#include "support/process_guard.h"
#include "support/terminal_controllers.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/network_http/network_http.h"

#include <QCoroTask>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// What the cashier cannot read: clipped text, text or buttons with too little contrast.
inline QStringList unreadable(QWidget *root) {
  return screen_checks::clippedTexts(root) + screen_checks::lowContrastTexts(root) +
         screen_checks::lowContrastControls(root);
}

using office::reply;
} // namespace

class TestCustomerPick : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends
  TempStores m_stores{TempStores::KeyValue};
  LocalBackOffice m_office;
  RecordingNotifier m_toasts;
  QWidget *m_window = nullptr;
  QPointer<CustomerListDialogWidget> m_dialog;
  bool m_closed = false;

  SalesController &sale() { return *Get::find<SalesController>(); }
  CustomerListDialogWidget &dialog() { return *m_dialog; }

  Json searches() {
    Json out = Json::array();
    for (const auto &e : m_office.journal("CUSTOMER"))
      if (e["method"] == "GET" && e["path"] == "/api/customers") out.push_back(e);
    return out;
  }
  QStringList names() {
    QStringList out;
    for (CustomerCard *c : dialog().cards()) out << c->accessibleName();
    return out;
  }
  CustomerCard *cardOf(const QString &name) {
    for (CustomerCard *c : dialog().cards())
      if (c->accessibleName() == name) return c;
    return nullptr;
  }
  // Every request the dialog started has been answered (each shows and hides the busy overlay once).
  void settleRequests() { QTRY_COMPARE(m_toasts.hidden, m_toasts.shown); }

  void open() {
    m_closed = false;
    startTask([](TestCustomerPick *self) -> QCoro::Task<void> {
      co_await showCustomerListDialog(self->m_window);
      self->m_closed = true;
    }(this));
    const QList<DialogBarrier *> open = DialogBarrier::openDialogs(m_window);
    QVERIFY(!open.isEmpty());
    m_dialog = qobject_cast<CustomerListDialogWidget *>(open.last()->content());
    QVERIFY(m_dialog);
  }
  // Opens the dialog and waits for both opening searches to be answered.
  void openAndSettle() {
    open();
    QTRY_COMPARE(searches().size(), size_t(2));
    settleRequests();
    QTRY_COMPARE(dialog().cards().size(), 10);
  }

private Q_SLOTS:
  void initTestCase() {
    const QString why = startBackOfficeServices(m_stores, m_office, m_toasts);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    SearchInput::setInitialReportMs(60);
    saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")});
    m_window = new QWidget;
    m_window->resize(1280, 720);
    new QVBoxLayout(m_window);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
  }
  void init() {
    m_office.clearOverrides();
    quietPromotionsAndTaxes(m_office);
    m_office.clearJournal();
    for (const char *key : {"cart", "customer", "customer_name", "loyaltyTier"}) dataStorages().remove(key);
    m_toasts.clear();
    // Each test starts with its own sale controller.
    restartTerminalControllers();
  }
  void cleanup() {
    closeAllDialogs();
    QTRY_VERIFY(m_closed);
    QCoro::waitFor(sale().waitForTotals());
  }
  void cleanupTestCase() {
    delete m_window;
    m_guard.reset();
    m_office.stop();
  }

  void opensWithTheFirstTenCustomers() {
    open();
    // The dialog fills 60 % by 80 % of the window.
    QTRY_COMPARE(dialog().size(), QSize(768, 576));
    // The opening search, then the search field's own first report: both for the first page of everything.
    QTRY_COMPARE(searches().size(), size_t(2));
    for (const auto &s : searches())
      QCOMPARE(s["query"], Json("start=0&limit=10&search=&limited_fields=true&search_type=null"));
    settleRequests();
    QCOMPARE(dialog().cards().size(), 10);
    QCOMPARE(names().first(), QStringLiteral("Olivia Martin"));
    QVERIFY(!dialog().emptyLabel()->isVisible());
    CustomerCard *olivia = cardOf("Olivia Martin");
    if (qEnvironmentVariableIsSet("POS_SCREENSHOTS")) m_window->grab().save(qEnvironmentVariable("POS_SCREENSHOTS") + "/pick.png");
    QVERIFY2(unreadable(m_dialog).isEmpty(), qPrintable(unreadable(m_dialog).join('\n')));
    QCOMPARE(olivia->email(), QStringLiteral("olivia.martin@example.com"));
    QCOMPARE(olivia->mobileLabel()->text(), QStringLiteral("| 4165550101"));
    QCOMPARE(olivia->pointsValueLabel()->text(), QStringLiteral("$12.50"));
    // Cards are at most 300 wide, in the ratio 300 : 132.
    QVERIFY(olivia->width() <= 300);
    QCOMPARE(olivia->height(), olivia->width() * 132 / 300);
    // A focus change of the field takes the keyboard from the scanner, so typed keys reach the field.
    switchController()->turnSwitchOn();
    dialog().closeButton()->setFocus();
    QTRY_VERIFY(!switchController()->isSwitchOn.value());
  }

  void typingSearchesPerKeystrokeAndListsTheNewest() {
    openAndSettle();
    m_office.clearJournal();
    // The first keystroke's reply comes late and holds another customer: it must not replace the newer list.
    m_office.setOverride("CUSTOMER", "GET", "customers",
                         reply(Json{{"statusCode", 200},
                                    {"result", Json::array({Json{{"id", "OLD-1"}, {"first_name", "Stale"}, {"last_name", "Row"}}})},
                                    {"total_records", 1}},
                               700, 1));
    dialog().searchInput()->field()->setFocus();
    QTest::keyClicks(dialog().searchInput()->field(), "Ol");
    QTRY_COMPARE(searches().size(), size_t(2));
    QCOMPARE(searches()[0]["query"], Json("start=0&limit=10&search=O&limited_fields=true&search_type=null"));
    QCOMPARE(searches()[1]["query"], Json("start=0&limit=10&search=Ol&limited_fields=true&search_type=null"));
    QTRY_COMPARE(names(), QStringList{"Olivia Martin"});
    settleRequests(); // the late reply has arrived too
    QCOMPARE(names(), QStringList{"Olivia Martin"});
    QVERIFY(!dialog().controller()->isLoading.value());
  }

  void noMatchAndMissingEmail() {
    openAndSettle();
    dialog().searchInput()->field()->setFocus();
    QTest::keyClicks(dialog().searchInput()->field(), "zzqx");
    QTRY_VERIFY(dialog().emptyLabel()->isVisible());
    QCOMPARE(dialog().emptyLabel()->text(), QStringLiteral("No customer Found"));
    QVERIFY(dialog().cards().isEmpty());

    // The clear button lists the first customers again.
    click(dialog().searchInput()->clearButton());
    QTRY_COMPARE(dialog().cards().size(), 10);
    QVERIFY(dialog().controller()->searchController.value().isEmpty());

    // A customer without an e-mail shows "N/A" in its place.
    QTest::keyClicks(dialog().searchInput()->field(), "Murphy");
    QTRY_COMPARE(names(), QStringList{"Ethan Murphy"});
    QTRY_COMPARE(cardOf("Ethan Murphy")->emailLabel()->text(), QStringLiteral("N/A"));
  }

  void pickWithoutACart() {
    LogCapture log;
    openAndSettle();
    QVERIFY(!sale().activeCartData.value().data);
    click(cardOf("Olivia Martin"));
    QTRY_VERIFY(m_closed);
    QVERIFY(sale().selectedCustomer.value());
    QCOMPARE(sale().selectedCustomer.value()->id, QStringLiteral("CUST-2024-00001"));
    QCOMPARE(sale().selectedCustomerName.value(), QStringLiteral("Olivia Martin"));
    QCOMPARE(sale().selectedCustomerTier.value(), QStringLiteral("Gold"));
    QVERIFY(!sale().isGuestCustomer.value());
    QCOMPARE(dataStorages().read("customer"), Json("CUST-2024-00001"));
    QCOMPARE(dataStorages().read("customer_name"), Json("Olivia Martin"));
    QCOMPARE(dataStorages().read("loyaltyTier"), Json("Gold"));
    QVERIFY(!sale().activeCartData.value().data);
    QVERIFY(m_toasts.has("Customer Selected successfully!", "Customer", "success"));
    // The log names the picked customer by id only.
    QVERIFY(log.text().contains("CUST-2024-00001"));
    for (const char *personal : {"Olivia", "Martin", "olivia.martin", "4165550101"})
      QVERIFY2(!log.text().contains(personal, Qt::CaseInsensitive), personal);
  }

  void pickIntoTheCartDocumentWithoutATier() {
    saveCartToMemory(Json{{"items", Json::array()}, {"customer_name", "guest"}, {"customer", nullptr}});
    QCoro::waitFor(sale().getCartData());
    QVERIFY(sale().activeCartData.value().data);
    openAndSettle();
    dialog().searchInput()->field()->setFocus();
    QTest::keyClicks(dialog().searchInput()->field(), "Gagnon");
    QTRY_COMPARE(names(), QStringList{"Noah Gagnon"});
    click(cardOf("Noah Gagnon"));
    QTRY_VERIFY(m_closed);
    QCOMPARE(sale().activeCartData.value().data->customer.value(), QStringLiteral("CUST-2024-00004"));
    QCOMPARE(sale().activeCartData.value().data->customer_name, QStringLiteral("Noah Gagnon"));
    // No tier: an empty selected tier, and null under the session key.
    QCOMPARE(sale().selectedCustomerTier.value(), QString());
    QVERIFY(dataStorages().contains("loyaltyTier"));
    QVERIFY(dataStorages().read("loyaltyTier").is_null());
  }

  void closeButtonPicksNothing() {
    openAndSettle();
    click(dialog().closeButton());
    QTRY_VERIFY(m_closed);
    QVERIFY(!sale().selectedCustomer.value());
    QVERIFY(sale().isGuestCustomer.value());
    QVERIFY(!m_toasts.hasTitle("Customer"));
  }

  void failedSearchLeavesTheAreaBlank() {
    m_office.setOverride("CUSTOMER", "GET", "customers", [] {
      RouteOverride o;
      o.status = 500;
      o.json = Json{{"message", "down"}};
      return o;
    }());
    open();
    QTRY_COMPARE(searches().size(), size_t(2));
    QTRY_VERIFY(m_toasts.hidden >= 2); // both refusals have come back
    // Still "searching": neither cards nor "No customer Found".
    QVERIFY(dialog().controller()->isLoading.value());
    QVERIFY(dialog().cards().isEmpty());
    QVERIFY(!dialog().emptyLabel()->isVisible());
  }
};

QTEST_MAIN(TestCustomerPick)
#include "test_customer_pick.moc"
