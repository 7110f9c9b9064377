// The terminal's store is one store, driven through the real window against the local back office: a terminal
// registered by a device code for which the back office names no store; the first user to sign in chooses it,
// and a cashier and a supervisor signing in after work in that store (its drawer list, a cash sale, a stock
// count); then the back office names another store for the device at start-up while a drawer of this terminal
// is open there: the terminal keeps that store until the drawer is cashed out, then changes, the new store's
// catalogue before the next sale. A store whose catalogue the back office refuses is not taken: the terminal
// sells on in its store and says why, across a restart, until the catalogue comes. A store the cashier chooses
// in Settings goes the same way: the Airport Kiosk sells on while Downtown's catalogue is refused, a drawer open
// refuses the change, and "Try again" takes Downtown once its catalogue comes. No request of the run goes out
// with an empty or null store id; a cart priced without a store asks the back office nothing.
#include <QtTest>
#include "core/json.h"
#include <QLineEdit>
#include <QUrlQuery>

#include "app/app.h"
#include "app/components/app_navigator.h"
#include "app/components/custom_dropdown.h"
#include "app/components/elided_label.h"
#include "app/components/modal_dialog.h"
#include "app/components/confirmation_dialog.h"
#include "app/components/toast_overlay.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/auth_controller/device_id_provider.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/controllers.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/product_sync/product_sync_manager.h"
#include "app/controller/sales_controller/payment_modes_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/controller/stock_reconciliation/stock_reconciliation_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/model/route_args.h"
#include "app/pages/cashmanagement_screen/Screens/storesafe_cashmanage.h"
#include "app/components/cash_management/cash_denomination_form.h"
#include "app/pages/cashmanagement_screen/custom_widgets/drawer_open_close_form_dialog.h"
#include "app/pages/custom_drawer/custom_drawer.h"
#include "app/pages/custom_drawer/nav_bar_item.h"
#include "app/pages/home_screen/home_registration.h"
#include "app/pages/home_screen/home_screen.h"
#include "app/pages/home_screen/store_change_banner.h"
#include "app/pages/login_module/login_picker_new_screen.h"
#include "app/pages/login_module/passcode_screen.h"
#include "app/pages/login_module/register_device.h"
#include "app/pages/login_module/user_name_screen.h"
#include "app/pages/login_module/warehouse_selection_screen.h"
#include "app/pages/sales_screen/cart/cart_widget.h"
#include "app/pages/sales_screen/cart/saved_cart_details.h"
#include "app/pages/sales_screen/product_details/checkout_screen.h"
#include "app/pages/sales_screen/sale_transaction_result.h"
#include "app/pages/sales_screen/sales_screen.h"
#include "app/pages/setting_screen/setting_screen.h"
#include "app/pages/sync_screen/product_sync_screen.h"
#include "app/pages/sync_screen/store_change_screen.h"
#include "app/pages/splash_screen/splash_screen.h"
#include "app/pages/stock_reconciliation/stock_reconciliation.h"
#include "app/widget/common_button.h"
#include "app/widget/form_input.h"
#include "app/widget/my_buttom.h"
#include "app/widget/pin_code_input.h"
#include "app/widget/barcode_scanner_toggle.h"
#include "core/clock.h"
#include "core/registry.h"
#include "core/shown_text.h"
#include "cash/cash_screen_actions.h"
#include "signin/signin_support.h"
#include "support/log_capture.h"
#include "support/screen_checks.h"
#include "support/screenshots.h"
#include "support/signed_in_home.h"
#include "support/terminal_app.h"
#include "support/ui_actions.h"
#include "support/wait_task.h"
#include "support/waits.h"
#include "utils/local_storage/catalogue_store.h"
#include "utils/local_storage/product_storage.h"
#include "app/components/permission/permission_wrapper.h"
#include "utils/repository/catalogue_repository.h"
#include "utils/repository/repository_calls.h"
#include "utils/repository/stock_repository.h"

namespace {

// This terminal's id: a device the back office does not know yet.
const QString kDevice = QStringLiteral("store-terminal-1");
// A device code for which the back office names no store.
const QString kCodeWithoutStore = QStringLiteral("1357");
// The Airport Kiosk's name as a back office may send it: a bell, a direction override, an escape and a line
// break. Shown and logged, it reads "Airport Kiosk T2".
const QString kDirtyKioskName = QString::fromUtf16(u"Airport\u0007 \u202EKiosk\u001B\nT2");
// Items sold and counted without a question on the way (no batch, variant or open price).
const QStringList kPlainItems{"ITM-000001", "ITM-000002", "ITM-000003", "ITM-000005", "ITM-000006", "ITM-000009"};

template <class T> T *openDialog() {
  T *found = nullptr;
  for (DialogBarrier *b : DialogBarrier::openDialogs()) {
    if (auto *t = qobject_cast<T *>(b->content())) found = t;
    else if (b->content())
      if (auto *inner = b->content()->findChild<T *>()) found = inner;
  }
  return found;
}

// The values the requests of `entry` give a store: the query's store parameters and every store key of its body.
void storeValues(const Json &j, QStringList &out) {
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (it.key() == "warehouse_id" || it.key() == "warehouseId")
        out << (it->is_string() ? QString::fromStdString(it->get<std::string>()) : QStringLiteral("<%1>").arg(QString::fromStdString(it->dump())));
      storeValues(*it, out);
    }
  } else if (j.is_array()) {
    for (const Json &e : j) storeValues(e, out);
  }
}
QStringList storeValuesOf(const Json &entry) {
  QStringList out;
  const QUrlQuery query(json::str(entry, "query"));
  for (const char *name : {"warehouse", "warehouseId", "warehouse_id"})
    if (query.hasQueryItem(QLatin1String(name))) out << query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
  storeValues(json::at(entry, "json"), out);
  return out;
}

} // namespace

class TestTerminalStore : public QObject, public TerminalAppSuite {
  Q_OBJECT
  std::unique_ptr<RecordingNotifier> m_notices;
  std::unique_ptr<LogCapture> m_log; // while the dirty name is about
  Json m_runJournal = Json::array(); // every request of the run, across restarts of the terminal
  QString m_item;                    // sold and counted: Riverside and Downtown each hold their own stock of it

  template <class T> T *screen() const { return qobject_cast<T *>(nav()->currentScreen()); }
  AuthenticationController *auth() const { return Get::find<AuthenticationController>(); }
  CashController *cash() const { return Get::find<CashController>(); }
  HomeScreen *home() const { return screen<HomeScreen>(); }
  QString userStoreId() const {
    const std::optional<GetStoreData> s = getSavedWareHouse();
    return s ? s->id.value_or(QString()) : QString();
  }
  QString terminalStoreId() const {
    const std::optional<GetStoreData> s = AuthenticationController::deviceWarehouse();
    return s ? s->id.value_or(QString()) : QString();
  }
  // The requests since the journal was last read into the run's journal.
  Json newRequests() {
    const Json j = m_office.journal();
    m_office.clearJournal();
    for (const Json &e : j) m_runJournal.push_back(e);
    return j;
  }
  static Json only(const Json &journal, const char *method, const QString &path) {
    Json out = Json::array();
    for (const Json &e : journal)
      if (json::str(e, "method") == QLatin1String(method) && json::str(e, "path") == path) out.push_back(e);
    return out;
  }

  void startApp() { m_app = restartTerminalApp(m_host, m_notices, QSize(1280, 720)); }
  // The terminal closed (its stores stay), as at the end of a day.
  void closeApp() { closeTerminalApp(m_host, m_app, m_notices); }

  // The notice `message` titled `title` comes on screen (the ones before it are tapped away) and shows whole.
  void shownWhole(const QString &title, const QString &message, const QString &picture) {
    ToastOverlay *overlay = m_app->toasts();
    QVERIFY(QTest::qWaitFor([&] {
      ToastCard *card = overlay->current();
      if (card && card->title() == title && card->messageLabel()->text() == message) return true;
      if (card) overlay->hideCurrent();
      return false;
    }, 10000));
    QCOMPARE(overlay->current()->messageLabel()->visibleLines().join(QLatin1Char(' ')), message);
    QVERIFY(saveScreenshot(m_host.get(), picture));
  }

  void signIn(const QString &user, const QString &passcode) { signInWithPasscode(nav(), user, passcode); }
  // From the user picker of a terminal just started.
  void signInFromPicker(const QString &user, const QString &passcode) {
    auto *picker = screen<LoginPickerNewScreen>();
    QVERIFY(picker);
    QTRY_VERIFY(picker->otherButton()->isVisible());
    click(picker->otherButton());
    signIn(user, passcode);
  }
  // The device check of the next start names `storeId` for this terminal.
  void nameAtStartUp(const char *storeId) {
    m_office.setOverride("SETTING", "GET", "devices/connect-device/*",
                         office::reply(Json{{"statusCode", 200},
                                            {"message", "Device connected"},
                                            {"data", Json{{"status", 1}, {"deviceId", kDevice.toStdString()}, {"warehouseId", storeId}}}}));
  }
  // The back office's stores, the Airport Kiosk's name full of what a screen or a log must not take as it is.
  static Json storesWithADirtyName() {
    return Json::array({Json{{"id", "WH-001"}, {"name", "Downtown Store"}}, Json{{"id", "WH-002"}, {"name", "Riverside Store"}},
                        Json{{"id", "WH-003"}, {"name", kDirtyKioskName.toStdString()}}});
  }
  static QString catalogueStoreId() {
    return ProductStorageImp::init().getCatalogueStore().value_or(GetStoreData{}).id.value_or(QString());
  }
  static QString namedStoreId() {
    return ProductStorageImp::init().getNamedStore().value_or(GetStoreData{}).id.value_or(QString());
  }
  // The stores the synchronisation pages of `journal` asked for, in order.
  static QStringList pagesAskedFor(const Json &journal) {
    QStringList out;
    for (const Json &e : only(journal, "GET", QStringLiteral("/api/items/mobile-app"))) {
      const QUrlQuery query(json::str(e, "query"));
      if (query.queryItemValue(QStringLiteral("sync")) == QLatin1String("true"))
        out << query.queryItemValue(QStringLiteral("warehouse_id"));
    }
    return out;
  }
  // No control character, line break or direction mark.
  static bool isClean(const QString &text) {
    for (const QChar c : text)
      if (shown_text::isDirectionControl(c) || shown_text::isBreak(c) || shown_text::isOtherControl(c)) return false;
    return true;
  }
  // From the signed-in home screen to the user-name screen of the next user.
  void signOutToNextUser() {
    Get::find<HomeScreenController>()->signOut();
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/login_users"));
    auto *picker = screen<LoginPickerNewScreen>();
    QVERIFY(picker);
    QTRY_VERIFY(picker->otherButton()->isVisible());
    click(picker->otherButton());
  }
  // The home screen with its start-up loads done (the drawer list of the user's store among them).
  void waitForHome() {
    waitForHomeLoaded(nav());
    if (QTest::currentTestFailed()) return;
    QTRY_VERIFY_WITH_TIMEOUT(!Get::find<PaymentModesController>()->paymentModes().empty(), 15000);
  }
  // The page through its side-bar entry; the Reconciliation page has none shown, and is opened as its page.
  void openHomePage(int page) {
    if (NavBarItem *item = home()->drawer()->item(page)) QTest::mouseClick(item, Qt::LeftButton);
    else Get::find<HomeScreenController>()->pageIndex = page;
    QTRY_COMPARE(Get::find<HomeScreenController>()->pageIndex(), page);
  }

  // A drawer of the user's store cashed in on this terminal through its page; ends on the Sales page.
  void cashIn(const QString &drawerId) {
    openHomePage(HomePages::CashManagement);
    nav()->push(QStringLiteral("/store_safe_cash_manage"), QVariant::fromValue(StoreSafeCashManageArgs{false, drawerId}));
    auto *page = screen<StoreSafeCashManagement>();
    QVERIFY(page);
    QSignalSpy loaded(page, &StoreSafeCashManagement::detailsLoaded);
    QVERIFY(loaded.wait(10000));
    QSignalSpy done(page, &StoreSafeCashManagement::requestFinished);
    auto *cashInButton = qobject_cast<QAbstractButton *>(page->button(QStringLiteral("Cash In")));
    QVERIFY2(cashInButton, qPrintable(page->buttonTitles().join(", ")));
    click(cashInButton);
    QTRY_VERIFY(openDialog<DrawerCountDialog>());
    DrawerCountDialog *dialog = openDialog<DrawerCountDialog>();
    typeCount(dialog->form(), QStringLiteral("$20"), QStringLiteral("5"));
    click(dialog->submitButton());
    QVERIFY(done.wait(10000));
    QVERIFY(m_notices->has(QStringLiteral("Drawer opened successfully"), QStringLiteral("Success!")));
    QTRY_COMPARE_WITH_TIMEOUT(nav()->routeStack(), QStringList{QStringLiteral("/home")}, 10000);
  }

  // A drawer of this terminal cashed out through its page, counted as it was cashed in.
  void cashOut(const QString &drawerId) {
    openHomePage(HomePages::CashManagement);
    nav()->push(QStringLiteral("/store_safe_cash_manage"), QVariant::fromValue(StoreSafeCashManageArgs{false, drawerId}));
    auto *page = screen<StoreSafeCashManagement>();
    QVERIFY(page);
    QSignalSpy loaded(page, &StoreSafeCashManagement::detailsLoaded);
    QVERIFY(loaded.wait(10000));
    auto *cashOutButton = qobject_cast<QAbstractButton *>(page->button(QStringLiteral("Cash Out")));
    QVERIFY2(cashOutButton, qPrintable(page->buttonTitles().join(", ")));
    click(cashOutButton);
    QTRY_VERIFY(openDialog<DrawerCountDialog>());
    DrawerCountDialog *dialog = openDialog<DrawerCountDialog>();
    QVERIFY(dialog->cashBox());
    click(dialog->cashBox());
    QVERIFY(dialog->form());
    typeCount(dialog->form(), QStringLiteral("$20"), QStringLiteral("5"));
    click(dialog->submitButton()); // Continue
    click(dialog->submitButton()); // Submit
    // A count that differs from what the drawer should hold is confirmed.
    if (auto *confirm = openDialog<ConfirmationDialogComponent>()) click(confirm->confirmButton());
    QTRY_VERIFY_WITH_TIMEOUT(m_notices->has(QStringLiteral("Drawer closed successfully"), QStringLiteral("Success!")), 10000);
  }

  // One item scanned on the Sales page and paid in cash through the cart's Checkout and the tender screen.
  // The invoice the back office booked.
  Json sellInCash(const QString &code) {
    Json none;
    openHomePage(HomePages::Sales);
    auto *sales = home()->findChild<SalesScreen *>();
    if (!sales) return none;
    if (!QTest::qWaitFor([sales] { return sales->firstLoadDone(); }, 10000)) return none;
    BarcodeScannerToggle *toggle = sales->scannerToggle();
    toggle->setFocus();
    QTest::keyClicks(toggle, code);
    QTest::keyClick(toggle, Qt::Key_Return);
    SalesController *sale = Get::find<SalesController>();
    if (!QTest::qWaitFor([sale] { return sale->activeCartItems.value().size() == 1; }, 10000)) return none;
    QCoro::waitFor(sale->waitForTotals());
    auto *cart = home()->findChild<CartWidget *>();
    if (!cart || !QTest::qWaitFor([cart] { return cart->isVisible(); }, 5000)) return none;
    click(cart->guestChip());
    // The drawer gate follows the drawer list on the home screen's tick.
    if (!QTest::qWaitFor([this] { return cash()->isDrawerOpened.value(); }, 10000)) return none;
    click(cart->summary()->checkoutButton());
    // A guest sale asks for the ID check: "ID CHECKED" goes on.
    if (!QTest::qWaitFor([] { return openDialog<AgeVerificationDialog>(); }, 5000)) return none;
    click(openDialog<AgeVerificationDialog>()->checkedButton());
    if (!QTest::qWaitFor([this] { return nav()->currentRoute() == QLatin1String("/checkout"); }, 10000)) return none;
    auto *checkout = screen<CheckoutScreen>();
    if (!QTest::qWaitFor([checkout] { return checkout->state()->amountsReceived.size() > 0; }, 10000)) return none;
    int cashTile = -1;
    for (int i = 0; i < checkout->state()->amountsReceived.size(); ++i)
      if (checkout->state()->amountsReceived[i].name() == QLatin1String("Cash")) cashTile = i;
    if (cashTile < 0) return none;
    checkout->tapTile(cashTile);
    if (!QTest::qWaitFor([checkout] { return checkout->numpad(); }, 5000)) return none;
    checkout->numpad()->tapKey(QStringLiteral("q2"));
    QTest::mouseClick(checkout->numpad()->tenderButton(), Qt::LeftButton);
    if (!QTest::qWaitFor([this] { return nav()->currentRoute() == QLatin1String("/sale_result"); }, 15000)) return none;
    const Json posted = only(m_office.journal("INVOICE"), "POST", QStringLiteral("/api/invoices"));
    click(screen<SalesTransactionScreen>()->backToSalesButton());
    if (!QTest::qWaitFor([this] { return nav()->currentRoute() == QLatin1String("/home"); }, 10000)) return none;
    return posted.empty() ? none : posted.back();
  }

  // `code` counted on the Stock Reconciliation page (scanned, counted, created). The count the back office got.
  Json postCount(const QString &code, const QString &counted) {
    Json none;
    openHomePage(HomePages::Reconciliation);
    auto *page = home()->findChild<StockReconciliationScreen *>();
    if (!page) return none;
    if (!QTest::qWaitFor([page] { return !page->controller()->rows.value().isEmpty(); }, 10000)) return none;
    BarcodeScannerToggle *toggle = page->scannerToggle();
    toggle->setFocus();
    QTest::keyClicks(toggle, code);
    QTest::keyClick(toggle, Qt::Key_Return);
    if (!QTest::qWaitFor([] { return DialogBarrier::openDialogs().size() == 1; }, 10000)) return none;
    QWidget *dialog = DialogBarrier::openDialogs().first()->content();
    auto *input = dialog->findChild<QLineEdit *>(QStringLiteral("countedQty"));
    auto *confirm = dialog->findChild<QPushButton *>(QStringLiteral("confirmCount"));
    if (!input || !confirm) return none;
    QTest::keyClicks(input, counted);
    click(confirm);
    if (!QTest::qWaitFor([page] { return page->controller()->countedList.value().size() == 1; }, 5000)) return none;
    click(page->createButton());
    if (!QTest::qWaitFor([this] { return m_notices->has(QStringLiteral("Reconciliation created successfully!")); }, 10000))
      return none;
    const Json posted = only(m_office.journal("STOCK_RECONSILIATION"), "POST", QStringLiteral("/api/reconciliations"));
    return posted.empty() ? none : posted.back();
  }

  // What the back office says the terminal's store holds of `code`, and another store.
  QMap<QString, QString> stockByStore(const QString &code) {
    QMap<QString, QString> out;
    const Reply<ItemDetailLookup> found = waitOrThrow(CatalogueRepository::itemDetail(code));
    if (!found) return out;
    for (const ItemStockRow &row : found->stockRows) out.insert(row.warehouse.value_or(QString()), row.stock.value_or(QString()));
    return out;
  }
  // A room's stock of `code` in the user's store's inventory, as the back office lists it.
  QString inventoryStock(const QString &code, bool backRoom) {
    const Reply<InventoryPage> page = waitOrThrow(StockRepository::inventoryPage(QString(), 1, code));
    if (!page || page->rows.isEmpty()) return QString();
    return backRoom ? page->rows.first().backRoomStock : page->rows.first().frontRoomStock;
  }
  static QString storedStock(const QString &code) {
    const std::optional<Json> item = CatalogueStore::findByItemCode(code);
    return item ? QString::fromStdString(json::at(*item, "actual_qty").dump()) : QString();
  }

  // A store change that ended with the new store's catalogue in use finished the synchronisation: the back
  // office was asked for the embedded-barcode rule and the invoice configuration after the catalogue's last page
  // (`requests`), and the Product Sync tab reads the run as done, at a time no earlier than `changeAsked`.
  void changeFinishedItsSynchronisation(const Json &requests, const QDateTime &changeAsked) {
    const Json pages = only(requests, "GET", QStringLiteral("/api/items/mobile-app"));
    QVERIFY(!pages.empty());
    const qint64 lastPage = json::integer(pages[pages.size() - 1], "seq");
    for (const char *path : {"/api/embedded-barcode", "/api/invoice-configuration"}) {
      const Json asked = only(requests, "GET", QString::fromLatin1(path));
      QVERIFY2(asked.size() == 1, path);
      QVERIFY2(json::integer(asked[0], "seq") > lastPage, path);
    }
    ProductSyncManager &sync = ProductSyncManager::instance();
    QVERIFY(sync.isSyncCompleted.value());
    const QDateTime ran = QDateTime::fromString(sync.lastSyncText.value(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    QVERIFY2(ran.isValid() && ran >= changeAsked.addMSecs(-changeAsked.time().msec()),
             qPrintable(sync.lastSyncText.value() + " / " + changeAsked.toString(Qt::ISODateWithMs)));
    openHomePage(HomePages::Setting);
    auto *settings = qobject_cast<SettingScreen *>(home()->currentPage());
    QVERIFY(settings);
    QTest::mouseClick(settings->tabBar(), Qt::LeftButton, {}, settings->tabBar()->tabRect(SettingsTabs::ProductSync).center());
    PermissionWrapper *gate = settings->tabGate(SettingsTabs::ProductSync);
    QVERIFY(gate && gate->isAllowed());
    auto *tab = qobject_cast<ProductSyncScreen *>(gate->child());
    QVERIFY(tab);
    QTRY_VERIFY(tab->isVisible());
    QCOMPARE(tab->lastSyncLabel()->text(), ran.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    const int stored = CatalogueStore::count();
    QCOMPARE(tab->lastRunLabel()->text(), QStringLiteral("Last run: %1 of %1 products stored").arg(stored));
    openHomePage(HomePages::CashManagement);
  }

  // A user signed in after the first works in the terminal's store: its drawer list (with the drawer this
  // terminal opened), a cash sale and, for a user who may count stock, a count that name it.
  void worksInTheTerminalStore(const QString &user, const QString &passcode, const QString &storeId,
                               const QString &drawer, bool countsStock) {
    signOutToNextUser();
    m_notices->clear();
    signIn(user, passcode);
    waitForHome();
    if (QTest::currentTestFailed()) return;
    QCOMPARE(getUsername(), user);
    QCOMPARE(userStoreId(), storeId);

    // The drawer list of that store, with the drawer open on this terminal: the cashier may sell.
    const Json drawers = only(newRequests(), "GET", QStringLiteral("/api/safe-drawers"));
    QVERIFY(!drawers.empty());
    for (const Json &e : drawers) QCOMPARE(QUrlQuery(json::str(e, "query")).queryItemValue("warehouseId"), storeId);
    QStringList mine;
    for (const DrawerModelData &d : cash()->myDrawers.value()) mine << d.name.value_or(QString());
    QCOMPARE(mine, QStringList{drawer});
    QCOMPARE(getSelectedPOSProfileName().value_or(QString()), drawer);
    QVERIFY(cash()->safe.value());

    const Json invoice = sellInCash(m_item);
    QVERIFY2(invoice.is_object(), qPrintable(m_notices->messages().join(" | ")));
    QCOMPARE(json::str(json::at(invoice, "json"), "warehouse_id"), storeId);
    QVERIFY(!m_notices->has(QStringLiteral("Please open a drawer to checkout"), QStringLiteral("No drawer open!")));

    if (countsStock) {
      const Json count = postCount(m_item, QStringLiteral("3"));
      QVERIFY2(count.is_object(), qPrintable(m_notices->messages().join(" | ")));
      QCOMPARE(json::str(json::at(json::at(count, "json"), "reconciliation"), "warehouse_id"), storeId);
      // Counted against the stock the store's own inventory shows.
      const Json body = json::at(count, "json");
      const Json line = json::at(body, "reconciliation_items")[0];
      const bool backRoom = json::at(json::at(body, "reconciliation"), "is_back_room") == Json(true);
      QCOMPARE(QString::fromStdString(json::at(line, "stock_qty").dump()), inventoryStock(m_item, backRoom));
    } else {
      // Without the permission the page says so, and nothing is counted.
      openHomePage(HomePages::Reconciliation);
      PermissionWrapper *gate = nullptr;
      for (PermissionWrapper *w : home()->findChildren<PermissionWrapper *>())
        if (w->permission() == QLatin1String("VIEW_RECONCILIATION")) gate = w;
      QVERIFY(gate);
      QVERIFY(!gate->isAllowed());
      QVERIFY(gate->messageLabel());
      QCOMPARE(gate->messageLabel()->text(), QStringLiteral("No Permission"));
    }
    newRequests();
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
    device_id::setProvider([] { return std::optional<QString>(kDevice); });
    SplashScreen::setWaitMs(10);
    DeviceIdScreen::setOpeningDelayMs(10);
    WareHoueseSelectionScreen::setAutoMoveMs(5000);
    ProductSyncManager::setStartDelay(0);
  }
  void cleanupTestCase() {
    closeApp();
    RecordStore::close();
  }

  // A terminal registered by a code for which the back office names no store: the first user chooses it, it
  // becomes the terminal's, and that store's catalogue (its own stock) is downloaded.
  void firstUserChoosesTheTerminalStore() {
    startApp();
    QTRY_COMPARE_WITH_TIMEOUT(nav()->currentRoute(), QStringLiteral("/device_registration"), 10000);
    auto *choice = screen<RegisterDevice>();
    click(child<QAbstractButton>(choice, QStringLiteral("device")));
    click(child<CommonButton>(choice, QStringLiteral("next")));
    QTRY_COMPARE(nav()->currentRoute(), QString::fromLatin1(kDeviceCodeRoute));
    auto *code = screen<DeviceIdScreen>();
    QTRY_VERIFY(!code->isLoading());
    QTest::keyClicks(code->codeInput(), kCodeWithoutStore);
    click(code->submitButton());
    QTRY_COMPARE_WITH_TIMEOUT(nav()->currentRoute(), QStringLiteral("/login"), 10000);
    QCOMPARE(terminalStoreId(), QString()); // none named

    // The first user (an administrator) has no store: it is chosen before the first download.
    signIn(QStringLiteral("demo"), QStringLiteral("1234"));
    QTRY_COMPARE_WITH_TIMEOUT(nav()->currentRoute(), QStringLiteral("/select_warehouse"), 20000);
    auto *warehouse = screen<WareHoueseSelectionScreen>();
    QTRY_VERIFY(warehouse->dropdown()->isVisible());
    QCOMPARE(warehouse->dropdown()->entries().at(2).label, QStringLiteral("Riverside Store"));
    warehouse->dropdown()->choose(2);
    QTRY_VERIFY(warehouse->button()->isVisible());
    click(warehouse->button());
    waitForHome();
    QCOMPARE(terminalStoreId(), QStringLiteral("WH-002"));
    QCOMPARE(userStoreId(), QStringLiteral("WH-002"));

    // The catalogue in use is Riverside's: every page asked for it, and an item's stock is Riverside's own.
    const Json pages = only(newRequests(), "GET", QStringLiteral("/api/items/mobile-app"));
    QVERIFY(!pages.empty());
    for (const Json &e : pages) QCOMPARE(QUrlQuery(json::str(e, "query")).queryItemValue("warehouse_id"), QStringLiteral("WH-002"));
    for (const QString &code : kPlainItems) {
      const QMap<QString, QString> stock = stockByStore(code);
      if (stock.value("Riverside Store").toInt() > 0 && stock.value("Downtown Store").toInt() > 0 &&
          stock.value("Riverside Store") != stock.value("Downtown Store")) {
        m_item = code;
        break;
      }
    }
    QVERIFY2(!m_item.isEmpty(), "no item whose stock differs between the stores");
    QCOMPARE(storedStock(m_item), stockByStore(m_item).value("Riverside Store"));
    QCOMPARE(ProductStorageImp::init().getCatalogueStore().value_or(GetStoreData{}).id.value_or(QString()), QStringLiteral("WH-002"));

    // The terminal's drawer for its store.
    QCOMPARE(cash()->myDrawers.value().size(), 0);
    cashIn(QStringLiteral("DRW-101"));
    if (QTest::currentTestFailed()) return;
    QTRY_COMPARE(cash()->myDrawers.value().size(), 1);
    newRequests();
  }

  void cashierWorksInTheTerminalStore() {
    worksInTheTerminalStore(QStringLiteral("cashier"), QStringLiteral("1111"), QStringLiteral("WH-002"),
                            QStringLiteral("Riverside Till"), false);
  }

  void supervisorWorksInTheTerminalStore() {
    worksInTheTerminalStore(QStringLiteral("supervisor"), QStringLiteral("5555"), QStringLiteral("WH-002"),
                            QStringLiteral("Riverside Till"), true);
  }

  // A store named at start-up while a drawer of this terminal is open waits for that drawer: the terminal sells
  // from Riverside, its drawer stays open there, and once it is cashed out the terminal changes to Downtown,
  // whose catalogue comes before the next sale.
  void anotherStoreNamedWhileADrawerIsOpen() {
    closeApp();
    const Json drawersBefore = getSelectedPOSProfileNameData();
    QCOMPARE(json::str(drawersBefore, "supervisor"), QStringLiteral("Riverside Till"));
    nameAtStartUp("WH-001");
    startApp();
    QTRY_COMPARE_WITH_TIMEOUT(nav()->currentRoute(), QStringLiteral("/login_users"), 10000);
    const QString told = QStringLiteral("The back office names Downtown Store for this terminal: Riverside Store stays in use "
                                        "until Downtown Store's catalogue is downloaded.");
    // News of a change to come, not a failure: drawn as such.
    QVERIFY(m_notices->has(told, QStringLiteral("Store change waiting"), QStringLiteral("info")));
    shownWhole(QStringLiteral("Store change waiting"), told, QStringLiteral("store_named_at_start"));
    QCOMPARE(m_app->toasts()->current()->backgroundColor().rgba(), ToastCard::kInfoColor);
    // Nothing changed yet: the store, its catalogue and the drawers named for it.
    QCOMPARE(terminalStoreId(), QStringLiteral("WH-002"));
    QCOMPARE(catalogueStoreId(), QStringLiteral("WH-002"));
    QCOMPARE(getSelectedPOSProfileNameData(), drawersBefore);
    QCOMPARE(namedStoreId(), QStringLiteral("WH-001"));

    // The sign-in finds Riverside Till open on this terminal: the change waits, and the cashier is told.
    signInFromPicker(QStringLiteral("supervisor"), QStringLiteral("5555"));
    waitForHome();
    const QString waiting = QStringLiteral("Riverside Store stays in use until Riverside Till is cashed out; then this "
                                           "terminal changes to Downtown Store.");
    QVERIFY(m_notices->has(waiting, QStringLiteral("Store change waiting"), QStringLiteral("info")));
    StoreChangeBanner *banner = home()->storeChangeBanner();
    QVERIFY(banner);
    QTRY_VERIFY(banner->isVisible());
    QCOMPARE(banner->messageLabel()->text(),
             QStringLiteral("The back office names Downtown Store for this terminal. Riverside Store stays in use until "
                            "Riverside Till is cashed out; then Downtown Store's catalogue is downloaded."));
    QVERIFY(!banner->tryAgainButton()->isVisible());
    shownWhole(QStringLiteral("Store change waiting"), waiting, QStringLiteral("store_change_waits_for_drawer"));
    QVERIFY(pagesAskedFor(newRequests()).isEmpty());
    QCOMPARE(userStoreId(), QStringLiteral("WH-002"));

    // The terminal sells from Riverside meanwhile.
    const Json sold = sellInCash(m_item);
    QVERIFY2(sold.is_object(), qPrintable(m_notices->messages().join(" | ")));
    QCOMPARE(json::str(json::at(sold, "json"), "warehouse_id"), QStringLiteral("WH-002"));
    newRequests();

    // Riverside Till cashed out on this terminal: the change happens, Downtown's catalogue first.
    m_notices->clear();
    const QDateTime changeAsked = Clock::instance()->now().toLocalTime();
    cashOut(QStringLiteral("DRW-101"));
    if (QTest::currentTestFailed()) return;
    const QString changed = QStringLiteral("This terminal now sells from Downtown Store (was Riverside Store): Downtown "
                                           "Store's catalogue is in use.");
    QTRY_VERIFY_WITH_TIMEOUT(m_notices->has(changed, QStringLiteral("Store changed")), 30000);
    waitForHome();
    QCOMPARE(Get::find<HomeScreenController>()->pageIndex(), int(HomePages::CashManagement));
    shownWhole(QStringLiteral("Store changed"), changed, QStringLiteral("store_changed_after_cash_out"));
    QTRY_VERIFY(!home()->storeChangeBanner()->isVisible());
    QCOMPARE(terminalStoreId(), QStringLiteral("WH-001"));
    QCOMPARE(userStoreId(), QStringLiteral("WH-001"));
    QCOMPARE(catalogueStoreId(), QStringLiteral("WH-001"));
    QCOMPARE(namedStoreId(), QString());
    // No drawer is named for anyone: Riverside's were all cashed out.
    const Json drawersAfter = getSelectedPOSProfileNameData();
    for (const auto &entry : drawersAfter.items())
      QVERIFY2(entry.value() == Json(""), qPrintable(QString::fromStdString(drawersAfter.dump())));
    // The back office booked the cash-out of Riverside Till before any page of Downtown's catalogue was asked for.
    const Json requests = newRequests();
    const Json cashOuts = only(requests, "POST", QStringLiteral("/api/safe-drawers/cash-out"));
    QCOMPARE(int(cashOuts.size()), 1);
    QCOMPARE(json::str(json::at(cashOuts[0], "json"), "safeDrawerId"), QStringLiteral("DRW-101"));
    const QStringList stores = pagesAskedFor(requests);
    QVERIFY(!stores.isEmpty());
    QCOMPARE(stores, QStringList(stores.size(), QStringLiteral("WH-001")));
    QVERIFY(json::integer(cashOuts[0], "seq") < json::integer(only(requests, "GET", QStringLiteral("/api/items/mobile-app"))[0], "seq"));
    QCOMPARE(storedStock(m_item), stockByStore(m_item).value("Downtown Store"));
    // The drawers were checked in Riverside up to the change, and are Downtown's after it.
    const Json pages = only(requests, "GET", QStringLiteral("/api/items/mobile-app"));
    const qint64 lastPage = json::integer(pages[pages.size() - 1], "seq");
    int downtownLists = 0;
    for (const Json &e : only(requests, "GET", QStringLiteral("/api/safe-drawers"))) {
      const QString store = QUrlQuery(json::str(e, "query")).queryItemValue("warehouseId");
      QCOMPARE(store, json::integer(e, "seq") < lastPage ? QStringLiteral("WH-002") : QStringLiteral("WH-001"));
      if (store == QLatin1String("WH-001")) ++downtownLists;
    }
    QVERIFY(downtownLists > 0);
    changeFinishedItsSynchronisation(requests, changeAsked);
    if (QTest::currentTestFailed()) return;

    // Downtown's drawers: none open on this terminal yet; Till 1 is cashed in, then the sale.
    QTRY_COMPARE(cash()->myDrawers.value().size(), 0);
    cashIn(QStringLiteral("DRW-001"));
    if (QTest::currentTestFailed()) return;
    const Json invoice = sellInCash(m_item);
    QVERIFY2(invoice.is_object(), qPrintable(m_notices->messages().join(" | ")));
    QCOMPARE(json::str(json::at(invoice, "json"), "warehouse_id"), QStringLiteral("WH-001"));
    newRequests();
  }

  // A store the back office names but whose catalogue it refuses is not taken: the terminal goes on selling in
  // Downtown and says which store is named and the back office's reason. The store's name is full of control
  // characters, direction marks and line breaks: the notices and the log carry it clean, one line per entry.
  void aStoreWhoseCatalogueIsRefusedIsNotTaken() {
    closeApp();
    m_log = std::make_unique<LogCapture>();
    m_office.clearOverrides();
    nameAtStartUp("WH-003");
    m_office.setOverride("SETTING", "GET", "devices/warehouses",
                         office::reply(Json{{"statusCode", 200}, {"result", storesWithADirtyName()}}));
    RouteOverride refused = office::reply(Json{{"statusCode", 422}, {"message", "Airport Kiosk\nis not open\u202E for sales yet"}});
    refused.status = 422;
    refused.query = QStringLiteral("warehouse_id=WH-003");
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", refused);
    startApp();
    QTRY_COMPARE_WITH_TIMEOUT(nav()->currentRoute(), QStringLiteral("/login_users"), 10000);
    QVERIFY(m_notices->has(QStringLiteral("The back office names Airport Kiosk T2 for this terminal: Downtown Store stays in "
                                          "use until Airport Kiosk T2's catalogue is downloaded."),
                           QStringLiteral("Store change waiting")));
    QCOMPARE(namedStoreId(), QStringLiteral("WH-003"));

    // Till 1 holds the change; once it is cashed out the catalogue is asked for, and refused.
    signInFromPicker(QStringLiteral("supervisor"), QStringLiteral("5555"));
    waitForHome();
    QVERIFY(m_notices->has(QStringLiteral("Downtown Store stays in use until Till 1 is cashed out; then this terminal "
                                          "changes to Airport Kiosk T2."),
                           QStringLiteral("Store change waiting")));
    newRequests();
    m_notices->clear();
    cashOut(QStringLiteral("DRW-001"));
    if (QTest::currentTestFailed()) return;
    const QString notTaken = QStringLiteral("Airport Kiosk T2's catalogue could not be downloaded: Downtown Store stays in use.");
    QTRY_VERIFY_WITH_TIMEOUT(m_notices->has(notTaken, QStringLiteral("Store not changed")), 30000);
    waitForHome();
    const QString reason = QStringLiteral("The back office names Airport Kiosk T2 for this terminal. Downtown Store stays in "
                                          "use: Airport Kiosk T2's catalogue could not be downloaded. The back office "
                                          "answered with status 422. It said: \"Airport Kiosk is not open for sales yet\". "
                                          "0 products were fetched; the catalogue in use is kept.");
    StoreChangeBanner *banner = home()->storeChangeBanner();
    QTRY_COMPARE(banner->messageLabel()->text(), reason);
    QVERIFY(banner->isVisible());
    QVERIFY(banner->tryAgainButton()->isVisible());
    shownWhole(QStringLiteral("Store not changed"), notTaken, QStringLiteral("store_catalogue_refused"));
    m_app->toasts()->clear();
    openHomePage(HomePages::Sales);
    auto *sales = home()->findChild<SalesScreen *>();
    QVERIFY(sales);
    QTRY_VERIFY(sales->firstLoadDone());
    QTRY_VERIFY(home()->currentPage() && !home()->currentPage()->graphicsEffect()); // faded in
    QTRY_VERIFY(!m_app->toasts()->current());
    // The notice and the page under it are read whole and at 4.5:1.
    QVERIFY2(screen_checks::clippedTexts(home()).isEmpty(), qPrintable(screen_checks::clippedTexts(home()).join(", ")));
    QVERIFY2(screen_checks::lowContrastTexts(banner).isEmpty(), qPrintable(screen_checks::lowContrastTexts(banner).join(", ")));
    QVERIFY(saveScreenshot(m_host.get(), QStringLiteral("store_catalogue_refused_sales_page")));
    QCOMPARE(terminalStoreId(), QStringLiteral("WH-001"));
    QCOMPARE(catalogueStoreId(), QStringLiteral("WH-001"));
    QCOMPARE(namedStoreId(), QStringLiteral("WH-003"));
    QCOMPARE(pagesAskedFor(newRequests()), QStringList{QStringLiteral("WH-003")});

    // "Try again" asks the back office again; it still refuses.
    m_notices->clear();
    click(banner->tryAgainButton());
    QTRY_VERIFY_WITH_TIMEOUT(m_notices->has(notTaken, QStringLiteral("Store not changed")), 30000);
    waitForHome();
    QCOMPARE(pagesAskedFor(newRequests()), QStringList{QStringLiteral("WH-003")});
    QCOMPARE(terminalStoreId(), QStringLiteral("WH-001"));

    // Every notice reads the name clean; so does every log entry that carries the name or the back office's
    // reason, each on its one line.
    for (const QString &message : m_notices->messages()) QVERIFY2(isClean(message), qPrintable(message));
    int named = 0;
    for (const QString &entry : m_log->messages()) {
      if (!entry.contains(QLatin1String("Kiosk")) && !entry.contains(QLatin1String("for sales"))) continue;
      QVERIFY2(isClean(entry), qPrintable(entry));
      if (entry.contains(QLatin1String("Airport Kiosk T2"))) ++named;
    }
    QVERIFY(named >= 5);
    m_log.reset();
  }

  // The named store outlives a restart whose device check got no usable answer: the sign-in tries it again,
  // and the terminal sells from Downtown meanwhile.
  void theNamedStoreOutlivesARestart() {
    closeApp();
    m_office.clearOverrides();
    m_office.setOverride("SETTING", "GET", "devices/warehouses",
                         office::reply(Json{{"statusCode", 200}, {"result", storesWithADirtyName()}}));
    RouteOverride refused = office::reply(Json{{"statusCode", 422}, {"message", "Airport Kiosk is not open for sales yet"}});
    refused.status = 422;
    refused.query = QStringLiteral("warehouse_id=WH-003");
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", refused);
    m_office.setOverride("SETTING", "GET", "devices/connect-device/*",
                         office::reply(Json{{"statusCode", 503}, {"message", "maintenance"}}, 0, -1, 503));
    startApp();
    QTRY_COMPARE_WITH_TIMEOUT(nav()->currentRoute(), QStringLiteral("/login_users"), 10000);
    QCOMPARE(namedStoreId(), QStringLiteral("WH-003"));
    newRequests();
    m_notices->clear();
    signInFromPicker(QStringLiteral("supervisor"), QStringLiteral("5555"));
    QTRY_VERIFY_WITH_TIMEOUT(m_notices->has(QStringLiteral("Airport Kiosk T2's catalogue could not be downloaded: Downtown "
                                                           "Store stays in use."),
                                            QStringLiteral("Store not changed")),
                             30000);
    waitForHome();
    QCOMPARE(pagesAskedFor(newRequests()), QStringList{QStringLiteral("WH-003")});
    QVERIFY(home()->storeChangeBanner()->isVisible());

    // Selling goes on in Downtown; the notice keeps the back office's reason with the drawer opened.
    cashIn(QStringLiteral("DRW-001"));
    if (QTest::currentTestFailed()) return;
    QVERIFY(bannerShowing(QStringLiteral("The back office names Airport Kiosk T2 for this terminal. Downtown Store stays in use: "
                                         "Airport Kiosk T2's catalogue could not be downloaded. The back office answered with "
                                         "status 422. It said: \"Airport Kiosk is not open for sales yet\". 0 products were "
                                         "fetched; the catalogue in use is kept. The change is tried again once Till 1 is "
                                         "cashed out."),
                          QStringLiteral("store_named_refused_drawer_open_notice")));
    const Json invoice = sellInCash(m_item);
    QVERIFY2(invoice.is_object(), qPrintable(m_notices->messages().join(" | ")));
    QCOMPARE(json::str(json::at(invoice, "json"), "warehouse_id"), QStringLiteral("WH-001"));
    newRequests();
  }

  // Once the back office serves the catalogue, the cash-out of Till 1 lets the change happen.
  void theNamedStoreIsTakenOnceItsCatalogueComes() {
    m_office.clearOverrides();
    m_office.setOverride("SETTING", "GET", "devices/warehouses",
                         office::reply(Json{{"statusCode", 200}, {"result", storesWithADirtyName()}}));
    // The first page is held until the picture of the screen that waits for it is taken.
    RouteOverride late;
    late.hold = true;
    late.times = 1;
    late.query = QStringLiteral("warehouse_id=WH-003&start=0");
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", late);
    m_notices->clear();
    cashOut(QStringLiteral("DRW-001"));
    if (QTest::currentTestFailed()) return;
    QTRY_VERIFY_WITH_TIMEOUT(screen<StoreChangeScreen>(), 10000);
    StoreChangeScreen *changing = screen<StoreChangeScreen>();
    QCOMPARE(changing->titleLabel()->text(), QStringLiteral("Changing to Airport Kiosk T2"));
    QCOMPARE(changing->keepButton()->text(), QStringLiteral("Keep Downtown Store for now"));
    QVERIFY2(screen_checks::clippedTexts(changing).isEmpty(), qPrintable(screen_checks::clippedTexts(changing).join(", ")));
    QVERIFY2(screen_checks::lowContrastTexts(changing).isEmpty(), qPrintable(screen_checks::lowContrastTexts(changing).join(", ")));
    QVERIFY(saveScreenshot(m_host.get(), QStringLiteral("store_change_screen")));
    QTRY_COMPARE_WITH_TIMEOUT(m_office.heldReplies(), 1, 10000);
    QCOMPARE(m_office.releaseHeld(), 1);
    const QString changed = QStringLiteral("This terminal now sells from Airport Kiosk T2 (was Downtown Store): Airport Kiosk "
                                           "T2's catalogue is in use.");
    QTRY_VERIFY_WITH_TIMEOUT(m_notices->has(changed, QStringLiteral("Store changed")), 30000);
    waitForHome();
    QTRY_VERIFY(!home()->storeChangeBanner()->isVisible());
    QCOMPARE(terminalStoreId(), QStringLiteral("WH-003"));
    QCOMPARE(catalogueStoreId(), QStringLiteral("WH-003"));
    QCOMPARE(namedStoreId(), QString());
    const QStringList stores = pagesAskedFor(newRequests());
    QVERIFY(!stores.isEmpty());
    QCOMPARE(stores, QStringList(stores.size(), QStringLiteral("WH-003")));
    QCOMPARE(storedStock(m_item), stockByStore(m_item).value("Airport Kiosk"));
    m_office.clearOverrides();
  }

  // The store-change notice of the home screen, whole and at 4.5:1, in a picture.
  StoreChangeBanner *bannerShowing(const QString &text, const QString &picture) {
    StoreChangeBanner *banner = home()->storeChangeBanner();
    if (!QTest::qWaitFor([&] { return banner->messageLabel()->text() == text; }, 10000)) {
      qWarning().noquote() << "The notice reads:" << banner->messageLabel()->text();
      return nullptr;
    }
    if (!banner->isVisible()) return nullptr;
    m_app->toasts()->clear();
    // The page under it faded in, no dialog over it, no notice.
    if (!QTest::qWaitFor([this] {
          return !m_app->toasts()->current() && DialogBarrier::openDialogs().isEmpty() && home()->currentPage() &&
                 !home()->currentPage()->graphicsEffect();
        }, 10000))
      return nullptr;
    const QStringList clipped = screen_checks::clippedTexts(home());
    const QStringList faint = screen_checks::lowContrastTexts(banner);
    if (!clipped.isEmpty() || !faint.isEmpty()) {
      qWarning().noquote() << "Clipped:" << clipped << "faint:" << faint;
      return nullptr;
    }
    if (!saveScreenshot(m_host.get(), picture)) return nullptr;
    return banner;
  }

  // `storeName` chosen and saved on the Warehouse tab of Settings, as a cashier does.
  void saveInSettings(const QString &storeName) {
    openHomePage(HomePages::Setting);
    auto *settings = qobject_cast<SettingScreen *>(home()->currentPage());
    QVERIFY(settings);
    QTest::mouseClick(settings->tabBar(), Qt::LeftButton, {}, settings->tabBar()->tabRect(SettingsTabs::Warehouse).center());
    PermissionWrapper *gate = settings->tabGate(SettingsTabs::Warehouse);
    QVERIFY(gate && gate->isAllowed());
    auto *warehouses = qobject_cast<WareHoueseSelectionScreen *>(gate->child());
    QVERIFY(warehouses);
    QTRY_VERIFY(warehouses->dropdown()->isVisible());
    const auto entries = warehouses->dropdown()->entries();
    for (int i = 0; i < entries.size(); ++i)
      if (entries[i].label == storeName) warehouses->dropdown()->choose(i);
    QTRY_COMPARE(warehouses->selectedName(), storeName);
    click(warehouses->button());
  }

  // A cashier's own change in Settings > Warehouse goes as a store the back office names does: the terminal
  // keeps its store until the chosen store's catalogue is in use. The back office refuses Downtown's catalogue:
  // the terminal sells on in the Airport Kiosk and says why, with the back office's reason cleaned.
  void aStoreChosenInSettingsWhoseCatalogueIsRefusedIsNotTaken() {
    QCOMPARE(terminalStoreId(), QStringLiteral("WH-003"));
    QCOMPARE(cash()->myDrawers.value().size(), 0);
    RouteOverride refused = office::reply(Json{{"statusCode", 422}, {"message", "Downtown Store\nis closed\u202E for stock-taking"}});
    refused.status = 422;
    refused.query = QStringLiteral("warehouse_id=WH-001");
    refused.hold = true; // the change's screen stays until the suite lets the refusal go
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", refused);
    newRequests();
    m_notices->clear();
    saveInSettings(QStringLiteral("Downtown Store"));
    if (QTest::currentTestFailed()) return;
    QTRY_VERIFY_WITH_TIMEOUT(screen<StoreChangeScreen>(), 10000);
    StoreChangeScreen *changing = screen<StoreChangeScreen>();
    QTRY_COMPARE_WITH_TIMEOUT(m_office.heldReplies(), 1, 20000);
    QCOMPARE(changing->titleLabel()->text(), QStringLiteral("Changing to Downtown Store"));
    QCOMPARE(changing->messageLabel()->text(), QStringLiteral("Downtown Store was chosen for this terminal. Its catalogue is "
                                                              "downloaded now; Airport Kiosk T2 stays in use until it is."));
    QCOMPARE(changing->keepButton()->text(), QStringLiteral("Keep Airport Kiosk T2"));
    QVERIFY2(screen_checks::clippedTexts(changing).isEmpty(), qPrintable(screen_checks::clippedTexts(changing).join(", ")));
    QVERIFY2(screen_checks::lowContrastTexts(changing).isEmpty(), qPrintable(screen_checks::lowContrastTexts(changing).join(", ")));
    QVERIFY(saveScreenshot(m_host.get(), QStringLiteral("store_chosen_changing")));
    // Nothing of the terminal's store is saved before the catalogue comes.
    QCOMPARE(terminalStoreId(), QStringLiteral("WH-003"));
    QCOMPARE(userStoreId(), QStringLiteral("WH-003"));
    QVERIFY(!m_notices->has(QStringLiteral("Warehouse Updated!")));
    QCOMPARE(m_office.releaseHeld(), 1);

    const QString notTaken = QStringLiteral("Downtown Store's catalogue could not be downloaded: Airport Kiosk T2 stays in use.");
    QTRY_VERIFY_WITH_TIMEOUT(m_notices->has(notTaken, QStringLiteral("Store not changed")), 30000);
    waitForHome();
    QCOMPARE(terminalStoreId(), QStringLiteral("WH-003"));
    QCOMPARE(userStoreId(), QStringLiteral("WH-003"));
    QCOMPARE(catalogueStoreId(), QStringLiteral("WH-003"));
    QCOMPARE(namedStoreId(), QString());
    QCOMPARE(pagesAskedFor(newRequests()), QStringList{QStringLiteral("WH-001")});
    QVERIFY(!m_notices->has(QStringLiteral("Warehouse Updated!")));
    shownWhole(QStringLiteral("Store not changed"), notTaken, QStringLiteral("store_chosen_catalogue_refused"));
    StoreChangeBanner *banner = bannerShowing(
        QStringLiteral("Downtown Store was chosen for this terminal. Airport Kiosk T2 stays in use: Downtown Store's catalogue "
                       "could not be downloaded. The back office answered with status 422. It said: \"Downtown Store is "
                       "closed for stock-taking\". 0 products were fetched; the catalogue in use is kept."),
        QStringLiteral("store_chosen_catalogue_refused_notice"));
    QVERIFY(banner);
    QVERIFY(banner->tryAgainButton()->isVisible());
    QVERIFY(banner->keepButton()->isVisible());
    QCOMPARE(banner->keepButton()->text(), QStringLiteral("Keep Airport Kiosk T2"));

    // Selling goes on in the Airport Kiosk: its till is cashed in, and the sale is the Kiosk's.
    cashIn(QStringLiteral("DRW-201"));
    if (QTest::currentTestFailed()) return;
    const Json invoice = sellInCash(m_item);
    QVERIFY2(invoice.is_object(), qPrintable(m_notices->messages().join(" | ")));
    QCOMPARE(json::str(json::at(invoice, "json"), "warehouse_id"), QStringLiteral("WH-003"));
    newRequests();
  }

  // While a drawer of this terminal is open a cashier's change is refused, from the Warehouse tab and from the
  // notice alike, with "Please close existing drawer to change warehouse!"; nothing changes, and the store
  // chosen stays for the cashier to try again or keep the Airport Kiosk.
  void aStoreChosenInSettingsIsRefusedWhileADrawerIsOpen() {
    QTRY_COMPARE(cash()->myDrawers.value().size(), 1);
    m_notices->clear();
    saveInSettings(QStringLiteral("Downtown Store"));
    if (QTest::currentTestFailed()) return;
    QTRY_VERIFY(openDialog<ConfirmationDialogComponent>());
    ConfirmationDialogComponent *refusal = openDialog<ConfirmationDialogComponent>();
    QCOMPARE(refusal->titleLabel()->text(), QStringLiteral("Open Drawer Exists!"));
    QCOMPARE(refusal->descriptionLabel()->text(), QStringLiteral("Please close existing drawer to change warehouse!"));
    click(refusal->cancelButton());
    QTRY_VERIFY(!openDialog<ConfirmationDialogComponent>());
    QCOMPARE(nav()->currentRoute(), QStringLiteral("/home"));

    // The back office's reason for the catalogue it did not send stands, with the drawer opened since.
    StoreChangeBanner *banner = bannerShowing(
        QStringLiteral("Downtown Store was chosen for this terminal. Airport Kiosk T2 stays in use: Downtown Store's catalogue "
                       "could not be downloaded. The back office answered with status 422. It said: \"Downtown Store is "
                       "closed for stock-taking\". 0 products were fetched; the catalogue in use is kept. Kiosk Till is "
                       "open on this terminal."),
        QStringLiteral("store_chosen_drawer_open_notice"));
    QVERIFY(banner);
    QVERIFY(banner->tryAgainButton()->isVisible());
    newRequests();
    click(banner->tryAgainButton());
    QTRY_VERIFY_WITH_TIMEOUT(screen<StoreChangeScreen>() && openDialog<ConfirmationDialogComponent>(), 20000);
    refusal = openDialog<ConfirmationDialogComponent>();
    QCOMPARE(refusal->titleLabel()->text(), QStringLiteral("Open Drawer Exists!"));
    QCOMPARE(refusal->descriptionLabel()->text(), QStringLiteral("Please close existing drawer to change warehouse!"));
    QVERIFY2(screen_checks::clippedTexts(m_host.get()).isEmpty(), qPrintable(screen_checks::clippedTexts(m_host.get()).join(", ")));
    QVERIFY(saveScreenshot(m_host.get(), QStringLiteral("store_chosen_refused_drawer_open")));
    click(refusal->confirmButton()); // "Ok": Cash Management, where the drawer is cashed out
    waitForHome();
    QCOMPARE(Get::find<HomeScreenController>()->pageIndex(), int(HomePages::CashManagement));
    QVERIFY(pagesAskedFor(newRequests()).isEmpty());
    QCOMPARE(terminalStoreId(), QStringLiteral("WH-003"));
    QCOMPARE(catalogueStoreId(), QStringLiteral("WH-003"));
    QCOMPARE(Get::find<StoreChangeController>()->chosen.value().value_or(GetStoreData{}).id.value_or(QString()),
             QStringLiteral("WH-001"));
    QTRY_VERIFY(home()->storeChangeBanner()->isVisible());
    // A refusal for the drawer does not ask for the catalogue: the back office's last reason still stands.
    QVERIFY(home()->storeChangeBanner()->messageLabel()->text().contains(QLatin1String("closed for stock-taking")));
  }

  // Once Kiosk Till is cashed out and the back office serves Downtown's catalogue, "Try again" takes the store:
  // its catalogue first, then the terminal's and the user's store, "Warehouse Updated!", Cash Management.
  void aStoreChosenInSettingsIsTakenOnceItsCatalogueComes() {
    cashOut(QStringLiteral("DRW-201"));
    if (QTest::currentTestFailed()) return;
    QTRY_COMPARE(cash()->myDrawers.value().size(), 0);
    // The cash-out does not make the cashier's change by itself.
    QCOMPARE(nav()->currentRoute(), QStringLiteral("/home"));
    QCOMPARE(terminalStoreId(), QStringLiteral("WH-003"));
    m_office.clearOverrides();
    newRequests();
    m_notices->clear();
    StoreChangeBanner *banner = home()->storeChangeBanner();
    QTRY_VERIFY(banner->tryAgainButton()->isVisible());
    const QDateTime changeAsked = Clock::instance()->now().toLocalTime();
    click(banner->tryAgainButton());
    QTRY_VERIFY_WITH_TIMEOUT(m_notices->has(QStringLiteral("Warehouse Updated!"), QStringLiteral("Success")), 30000);
    waitForHome();
    QCOMPARE(Get::find<HomeScreenController>()->pageIndex(), int(HomePages::CashManagement));
    QTRY_VERIFY(!home()->storeChangeBanner()->isVisible());
    QVERIFY(!m_notices->hasTitle(QStringLiteral("Store changed")));
    QCOMPARE(terminalStoreId(), QStringLiteral("WH-001"));
    QCOMPARE(userStoreId(), QStringLiteral("WH-001"));
    QCOMPARE(catalogueStoreId(), QStringLiteral("WH-001"));
    const Json requests = newRequests();
    const QStringList stores = pagesAskedFor(requests);
    QVERIFY(!stores.isEmpty());
    QCOMPARE(stores, QStringList(stores.size(), QStringLiteral("WH-001")));
    QCOMPARE(storedStock(m_item), stockByStore(m_item).value("Downtown Store"));
    shownWhole(QStringLiteral("Success"), QStringLiteral("Warehouse Updated!"), QStringLiteral("store_chosen_taken"));
    changeFinishedItsSynchronisation(requests, changeAsked);
  }

  // "Keep <store>" on the store-change screen stops the download of a store the cashier chose, and on the notice
  // drops a store whose catalogue did not come: the terminal's store, its catalogue and the home screen stay as
  // they were, and no notice of a change is left.
  void aStoreChosenInSettingsCanBeLeft() {
    QCOMPARE(terminalStoreId(), QStringLiteral("WH-001"));
    RouteOverride held;
    held.hold = true;
    held.times = 1;
    held.query = QStringLiteral("warehouse_id=WH-002");
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", held);
    newRequests();
    m_notices->clear();
    saveInSettings(QStringLiteral("Riverside Store"));
    if (QTest::currentTestFailed()) return;
    QTRY_VERIFY_WITH_TIMEOUT(screen<StoreChangeScreen>(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_office.heldReplies(), 1, 20000);
    StoreChangeScreen *changing = screen<StoreChangeScreen>();
    QCOMPARE(changing->keepButton()->text(), QStringLiteral("Keep Downtown Store"));
    click(changing->keepButton());
    waitForHome();
    m_office.releaseHeld();
    QVERIFY(!home()->storeChangeBanner()->isVisible());
    QVERIFY(!m_notices->hasTitle(QStringLiteral("Store not changed")));
    QCOMPARE(terminalStoreId(), QStringLiteral("WH-001"));
    QCOMPARE(catalogueStoreId(), QStringLiteral("WH-001"));

    // Refused this time: the notice offers to keep Downtown, and keeping it takes the notice away.
    RouteOverride refused = office::reply(Json{{"statusCode", 422}, {"message", "Riverside Store is closed"}}, 0, -1, 422);
    refused.query = QStringLiteral("warehouse_id=WH-002");
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", refused);
    saveInSettings(QStringLiteral("Riverside Store"));
    if (QTest::currentTestFailed()) return;
    QTRY_VERIFY_WITH_TIMEOUT(m_notices->hasTitle(QStringLiteral("Store not changed")), 30000);
    waitForHome();
    StoreChangeBanner *banner = home()->storeChangeBanner();
    QTRY_VERIFY(banner->isVisible() && banner->keepButton()->isVisible());
    QCOMPARE(banner->keepButton()->text(), QStringLiteral("Keep Downtown Store"));
    click(banner->keepButton());
    QTRY_VERIFY(!banner->isVisible());
    QVERIFY(!Get::find<StoreChangeController>()->chosen.value());
    QCOMPARE(terminalStoreId(), QStringLiteral("WH-001"));
    QCOMPARE(userStoreId(), QStringLiteral("WH-001"));
    QCOMPARE(catalogueStoreId(), QStringLiteral("WH-001"));
    m_office.clearOverrides();
    newRequests();
  }

  // What a call without a store tells the cashier fits a notice whole, whichever call it is.
  void theMissingStoreIsToldWhole() {
    for (const char *what : {"the catalogue cannot be loaded", "the payment terminals cannot be loaded",
                             "the invoice list cannot be loaded", "the safe and drawers cannot be loaded",
                             "the inventory cannot be loaded", "the stock count cannot be sent"}) {
      const QString text = repo::noStoreText(QString::fromLatin1(what));
      m_app->toasts()->showToast(text, QStringLiteral("Error"), QStringLiteral("error"));
      shownWhole(QStringLiteral("Error"), text, QStringLiteral("no_store_") + QString::fromLatin1(what).section(' ', 1, 1));
    }
  }

  // A cart priced while the user's store has no id (empty, or the text "null"): no promotions or tax request
  // leaves; the lines keep their list prices, this terminal's tables work the tax out, and the cart says which
  // store is missing.
  void pricingWithoutAStoreAsksNothing_data() {
    QTest::addColumn<QString>("storeId");
    QTest::newRow("empty") << QString();
    QTest::newRow("null") << QStringLiteral("null");
  }
  void pricingWithoutAStoreAsksNothing() {
    QFETCH(QString, storeId);
    const std::optional<GetStoreData> store = getSavedWareHouse();
    QVERIFY(store);
    const auto restore = qScopeGuard([store] { saveSelectedWareHouse(*store); });
    m_app->toasts()->clear();
    openHomePage(HomePages::Sales);
    auto *sales = home()->findChild<SalesScreen *>();
    QVERIFY(sales);
    QTRY_VERIFY(sales->firstLoadDone());
    SalesController *sale = Get::find<SalesController>();
    QCOMPARE(sale->activeCartItems.value().size(), 0);
    saveSelectedWareHouse(GetStoreData{storeId.isNull() ? QStringLiteral("") : storeId, store->name.value_or(QString())});
    newRequests();

    BarcodeScannerToggle *toggle = sales->scannerToggle();
    toggle->setFocus();
    QTest::keyClicks(toggle, m_item);
    QTest::keyClick(toggle, Qt::Key_Return);
    QTRY_COMPARE(sale->activeCartItems.value().size(), 1);
    waitOrThrow(sale->waitForTotals());
    auto *cart = home()->findChild<CartWidget *>();
    QVERIFY(cart);
    const QString note = repo::noStoreText(QStringLiteral("tax is worked out on this terminal")) + QLatin1Char('\n') +
                         repo::noStoreText(QStringLiteral("promotions are not checked, list prices are charged"));
    QTRY_COMPARE(cart->summary()->taxNoteLabel()->text(), note);
    QTRY_VERIFY(cart->summary()->taxNoteLabel()->isVisible());
    QVERIFY2(screen_checks::clippedTexts(cart).isEmpty(), qPrintable(screen_checks::clippedTexts(cart).join(", ")));
    QVERIFY(saveScreenshot(m_host.get(), QStringLiteral("pricing_without_a_store_") + QString::fromLatin1(QTest::currentDataTag())));
    const Json requests = newRequests();
    QCOMPARE(LocalBackOffice::countRequests(requests, "POST", "/api/promotions/apply"), 0);
    QCOMPARE(LocalBackOffice::countRequests(requests, "POST", "/api/invoices/taxes/calculate"), 0);
    for (const Json &e : requests)
      for (const QString &value : storeValuesOf(e))
        QVERIFY2(repo::namesStore(value), qPrintable(json::str(e, "method") + " " + json::str(e, "path")));

    // With the store back, the next change of the cart asks the back office again.
    saveSelectedWareHouse(*store);
    waitOrThrow(sale->incrementCart(sale->activeCartItems.value().first()));
    waitOrThrow(sale->waitForTotals());
    QTRY_VERIFY(!cart->summary()->taxNoteLabel()->text().contains(QLatin1String("No store is set")));
    QVERIFY(LocalBackOffice::countRequests(newRequests(), "POST", "/api/promotions/apply") > 0);
    waitOrThrow(sale->deleteCArt(nullptr));
    QTRY_COMPARE(sale->activeCartItems.value().size(), 0);
    newRequests();
  }

  // Over the whole run no request named an empty or null store.
  void noRequestWithoutAStore() {
    newRequests();
    QVERIFY(m_runJournal.size() > 50);
    int named = 0;
    for (const Json &e : m_runJournal) {
      for (const QString &value : storeValuesOf(e)) {
        ++named;
        QVERIFY2(value == QLatin1String("WH-001") || value == QLatin1String("WH-002") || value == QLatin1String("WH-003") ||
                     value == QLatin1String("Riverside Store") || value == QLatin1String("Downtown Store") ||
                     value == kDirtyKioskName,
                 qPrintable(json::str(e, "method") + " " + json::str(e, "path") + "?" + json::str(e, "query") + ": " + value));
      }
    }
    QVERIFY(named > 10);
  }
};

QTEST_MAIN(TestTerminalStore)
#include "test_terminal_store.moc"
