// The product details panel and the stock reconciliation page as a cashier uses them, on real widgets against
// the local back office.
#include <QtTest>
#include <QGraphicsOpacityEffect>
#include "core/json.h"

#include "app/components/custom_dropdown.h"
#include "app/components/modal_dialog.h"
#include "app/components/overlay_layer.h"
#include "app/components/permission/permission_wrapper.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/sales_controller/product_details_controller.h"
#include "app/controller/sales_controller/product_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/controller/stock_reconciliation/stock_reconciliation_controller.h"
#include "app/controller/switch_controller/switch_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/pages/home_screen/home_registration.h"
#include "app/pages/sales_screen/components/product_item_wrapper.h"
#include "app/pages/sales_screen/product_details/availability.h"
#include "app/pages/sales_screen/cart/cart_item.h"
#include "app/pages/sales_screen/cart/cart_widget.h"
#include "app/pages/sales_screen/product_details/product_details.h"
#include "app/pages/sales_screen/product_details/product_specifications.h"
#include "app/pages/stock_reconciliation/remote_image.h"
#include "app/pages/stock_reconciliation/stock_reconciliation.h"
#include "app/pages/stock_reconciliation/stock_reconciliation_table.h"
#include "core/registry.h"
#include "core/task.h"
#include "support/back_office_services.h"
#include "support/process_guard.h"
#include "support/failing_replies.h"
#include "support/screenshots.h"
#include "support/frame_wait.h"
#include "support/sale_services.h"
#include "support/ui_actions.h"
#include "support/waits.h"
#include "support/local_back_office.h"
#include "support/network_probe.h"
#include "support/recording_notifier.h"
#include "support/temp_stores.h"
#include "support/terminal_controllers.h"
#include "utils/app_paths.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/record_store.h"
#include "utils/network_http/network_http.h"
#include "support/back_office_reads.h"

#include <QCoroTask>
#include <QLineEdit>

// Qt Test runs the private slots in declaration order. initTestCase starts the local back office
// once for the whole suite, while init and cleanup build a fresh host window around each test, so
// every screen a test shows is parented to that window and deleted with it.
class TestDetailsScreens : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends
  // Declared after the guard, so it is destroyed before the guard (members are destroyed in
  // reverse order); the two flags are combined to get both the key-value and the record stores.
  TempStores m_stores{TempStores::KeyValue | TempStores::Records};
  // The back office the screens talk to: tests set per-route overrides on it and read its journal
  // of the requests it received.
  LocalBackOffice m_office;
  // Collects the notifications the screens raise; init empties it so has() only sees the current
  // test's toasts.
  RecordingNotifier m_toasts;
  // Filled once in initTestCase; tests pick items by position, so the same index means the same
  // item in every test.
  Json m_catalogue;
  // Recreated in init and reset in cleanup; since show() parents each screen to it, resetting it
  // deletes those screens too.
  std::unique_ptr<QWidget> m_window;
  // Not owned: looked up from the registry once the terminal controllers are registered.
  SalesController *m_sale = nullptr;

  // n is cast to size_t, so a negative index is not allowed here; callers check stockedItem's
  // result before using it.
  QString codeOf(int n) const { return json::str(m_catalogue[size_t(n)], "item_code"); }
  // An item with stock and a name holding a dash.
  int stockedItem() const {
    // Returns the first row whose actual_qty is a number above zero; rows with a missing or
    // non-numeric quantity are skipped, and -1 means none was found.
    for (size_t i = 0; i < m_catalogue.size(); ++i) {
      const Json &q = m_catalogue[i]["actual_qty"];
      if (q.is_number() && q.get<double>() > 0) return int(i);
    }
    return -1;
  }
  // Parents the widget to the test window so cleanup deletes it, sizes it like the window and
  // shows it; the same pointer comes back with its own type.
  template <class W> W *show(W *w) {
    w->setParent(m_window.get());
    w->resize(1200, 760);
    w->show();
    return w;
  }
  // Keeps only the POST entries of one service's journal, in journal order, and returns an empty
  // array when there are none; because init clears the journal, the count covers the current test
  // only.
  Json posts(const QString &service) {
    Json out = Json::array();
    for (const auto &e : m_office.journal(service))
      if (json::str(e, "method") == QStringLiteral("POST")) out.push_back(e);
    return out;
  }

private Q_SLOTS:
  // An empty string from startBackOfficeServices means the services started; any other text is the
  // reason, printed by QVERIFY2.
  void initTestCase() {
    LocalBackOffice::Options options;
    options.catalogueSize = 60;
    const QString why = startBackOfficeServices(m_stores, m_office, m_toasts, options);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // The controllers as the terminal registers them at start-up.
    registerTerminalControllers();
    // Looked up after registerTerminalControllers so the registry already holds the instance.
    m_sale = Get::find<SalesController>();
    saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")});
    // Expecting exactly 60 rows confirms the read returns the whole catalogue sized in the options
    // above.
    m_catalogue = back_office_reads::catalogueRows(0);
    QCOMPARE(m_catalogue.size(), size_t(60));
  }
  // The details controller is a singleton that outlives each panel, so its data and tab index are
  // reset here; the new window becomes the default overlay host so dialogs open inside it, and the
  // user is a non-admin holding only VIEW_RECONCILIATION.
  void init() {
    m_office.clearOverrides();
    m_office.clearJournal();
    m_toasts.toasts.clear();
    ProductDetailsController::instance()->clear();
    ProductDetailsController::instance()->detailTabIndex = 0;
    m_window = std::make_unique<QWidget>();
    m_window->resize(1200, 760);
    overlay::setDefaultHost(m_window.get());
    m_window->show();
    auto *auth = Get::find<AuthenticationController>();
    auth->userIsAdmin = false;
    auth->userPermissions = QStringList{QStringLiteral("VIEW_RECONCILIATION")};
  }
  // The order matters: dialogs are closed, their barriers are gone and every reply is in before
  // the host is unset and the window, with the screens it owns, is deleted.
  void cleanup() {
    QVERIFY(closeDialogsAndWait());
    // A closed dialog's task resumes before the dialog is deleted: once none is left, no count waits on one.
    QTRY_VERIFY(m_window->findChildren<DialogBarrier *>().isEmpty());
    // The replies the screens asked for are in before the screens go.
    QTRY_VERIFY(noRequestInFlight());
    // Cleared before the window goes, so the overlay layer keeps no pointer to a deleted widget.
    overlay::setDefaultHost(nullptr);
    m_window.reset();
  }
  void cleanupTestCase() {
    m_office.stop();
  }

  // ------------------------------------------------------------------ product details panel

  void panelShowsTheItem() {
    // A stocked item, so the panel takes its in-stock path with the quantity field and Add to
    // Cart.
    const int n = stockedItem();
    QVERIFY(n >= 0);
    const Json &item = m_catalogue[size_t(n)];
    int closed = 0;
    // The callback is the panel's back action; the counter is captured by reference and must read
    // 1 after the back button is clicked.
    auto *panel = show(new ProductDetailsPanel([&closed] { ++closed; }));
    panel->showItem(codeOf(n));
    // The fetch is asynchronous, so the labels are only checked once the controller holds the
    // item's data.
    QTRY_VERIFY(ProductDetailsController::instance()->itemDetail.value().hasData());
    QCOMPARE(panel->itemCodeLabel()->text(), codeOf(n));
    QCOMPARE(panel->brandLabel()->text(), json::str(item, "brand"));
    // The label shows the displayName form of item_name rather than the raw text; for example
    // "Brand - <i>Kush</i>" is shown as "<i>Kush</i>".
    QCOMPARE(panel->nameLabel()->text(), ItemDetailData::Data::displayName(json::str(item, "item_name")));
    // Plain text format makes any markup in the name or brand show up as literal characters.
    QCOMPARE(panel->nameLabel()->textFormat(), Qt::PlainText);
    QCOMPARE(panel->brandLabel()->textFormat(), Qt::PlainText);
    QVERIFY(panel->netWeightLabel()->text().endsWith(QLatin1Char('g')));
    // In stock: the quantity field and the Add to Cart button around the shown item.
    QVERIFY(panel->stockBox()->isVisible());
    QVERIFY(!panel->outOfStockLabel()->isVisible());
    QVERIFY(panel->quantityField()->isVisible());
    QCOMPARE(panel->quantityField()->text(), QStringLiteral("1"));
    QVERIFY(panel->addToCartWrapper());
    // The wrapper behind Add to Cart carries the shown item's code, so a tap adds this item.
    QCOMPARE(panel->addToCartWrapper()->item().itemCodeText(), codeOf(n));
    // Availability selected, with one row per warehouse.
    QCOMPARE(panel->tabPages()->currentWidget(), panel->availability());
    // Stock rows arrive after the item data, hence the wait; the first cell must match the first
    // stock row's warehouse, or an empty string when it has none.
    QTRY_VERIFY(panel->availability()->table()->rowCount() > 0);
    QCOMPARE(panel->availability()->table()->item(0, 0)->text(), ProductDetailsController::instance()->detailStockRows.value()[0].warehouse.value_or(QString()));
    // Specifications.
    QTest::mouseClick(panel->tabButtons()[0], Qt::LeftButton);
    QCOMPARE(ProductDetailsController::instance()->detailTabIndex.value(), 0);
    QCOMPARE(panel->tabPages()->currentWidget(), panel->specifications());
    QCOMPARE(panel->specifications()->productName()->value(), json::str(item, "item_name"));
    // The shown weight is weightText applied to the numeric net_weight; get<double> requires the
    // field to be a number.
    QCOMPARE(panel->specifications()->netWeight()->value(),
             ItemDetailData::Data::weightText(item["net_weight"].get<double>()));
    // Back to the list.
    QTest::mouseClick(panel->backButton(), Qt::LeftButton);
    QCOMPARE(closed, 1);
  }

  void addToCartAddsTheShownItem() {
    // An item with stock and batch entries (the button adds its first batch).
    int n = -1;
    // Keeps the first row with a positive numeric actual_qty and a non-empty stockEntries array;
    // the break stops at that first match.
    for (size_t i = 0; i < m_catalogue.size(); ++i) {
      const Json &it = m_catalogue[i];
      if (it["actual_qty"].is_number() && it["actual_qty"].get<double>() > 0 && it["stockEntries"].is_array() &&
          !it["stockEntries"].empty()) {
        n = int(i);
        break;
      }
    }
    QVERIFY(n >= 0);
    quietPromotionsAndTaxes(m_office);
    // Removing the stored cart first means the cart starts empty, so exactly one line can be
    // expected after one tap.
    dataStorages().remove(QStringLiteral("cart"));
    auto *panel = show(new ProductDetailsPanel([] {}));
    panel->showItem(codeOf(n));
    QTRY_VERIFY(panel->addToCartWrapper() != nullptr);
    // The spy is attached before the click so the tapHandled emission is not missed.
    QSignalSpy tapped(panel->addToCartWrapper(), &ProductItemWrapper::tapHandled);
    QTest::mouseClick(panel->addToCartWrapper(), Qt::LeftButton);
    QTRY_COMPARE(tapped.size(), 1);
    QTRY_COMPARE(m_sale->activeCartItems.value().size(), qsizetype(1));
    QCOMPARE(m_sale->activeCartItems.value()[0].itemCode(), codeOf(n));
    // Waits until the totals are recalculated before checking the controls that follow the cart
    // line.
    QTRY_VERIFY(!m_sale->totalsPending());
    // The quantity control now stands for the line.
    QTRY_VERIFY(panel->quantityControl()->isVisible());
    QCOMPARE(panel->quantityControl()->quantityLabel()->text(), QStringLiteral("1"));
    // A cart holding one line labels its button "1 Items".
    QCOMPARE(panel->cartButton()->text(), QStringLiteral("1 Items"));
    // The stored cart is removed and the live cart deleted, waited on synchronously, so the next
    // test starts with an empty cart.
    dataStorages().remove(QStringLiteral("cart"));
    QCoro::waitFor(m_sale->deleteCArt());
  }

  void backOfficeTextIsPlain() {
    // The reply is used once (times = 1) and puts markup in the code, name and brand; a quantity
    // of 0 with no stock entries selects the out-of-stock layout.
    RouteOverride o;
    const Json data = Json{{"product_code", "<b>X</b>"}, {"product_name", "Brand - <i>Kush</i>"}, {"brand", "<h1>B</h1>"},
                           {"product_qty", 0}, {"stockEntries", Json::array()}};
    o.json = Json{{"statusCode", 200}, {"data", data}};
    o.times = 1;
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", o);
    auto *panel = show(new ProductDetailsPanel([] {}));
    panel->showItem(QStringLiteral("X"));
    QTRY_VERIFY(ProductDetailsController::instance()->itemDetail.value().hasData());
    // Only the part after "Brand - " is kept, and its tags stay as literal text.
    QCOMPARE(panel->nameLabel()->text(), QStringLiteral("<i>Kush</i>"));
    QCOMPARE(panel->brandLabel()->text(), QStringLiteral("<h1>B</h1>"));
    // Every label in the panel, not only the name and brand, must use plain text.
    for (QLabel *l : panel->findChildren<QLabel *>()) QCOMPARE(l->textFormat(), Qt::PlainText);
    // Out of stock: no quantity and no Add to Cart.
    QVERIFY(panel->outOfStockLabel()->isVisible());
    QVERIFY(!panel->stockBox()->isVisible());
  }

  // A name with a line break and control characters from the back office is drawn on its one line, without boxes.
  void controlCharactersInANameAreNeutralised() {
    RouteOverride o;
    const Json data = Json{{"product_code", "X1"}, {"product_name", "Brand - Blue\nDream\u0007\t3.5g"},
                           {"brand", "North\r\nFarms"}, {"product_qty", 3}, {"stockEntries", Json::array()}};
    o.json = Json{{"statusCode", 200}, {"data", data}};
    o.times = 1;
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", o);
    auto *panel = show(new ProductDetailsPanel([] {}));
    panel->showItem(QStringLiteral("X1"));
    QTRY_VERIFY(ProductDetailsController::instance()->itemDetail.value().hasData());
    QCOMPARE(panel->nameLabel()->text(), QStringLiteral("Blue Dream 3.5g"));
    // The "\r\n" pair becomes one space: "North\r\nFarms" shows as "North Farms".
    QCOMPARE(panel->brandLabel()->text(), QStringLiteral("North Farms"));
  }

  // A fetch that fails names what failed, after the panel's own words, and draws nothing it did not read: no
  // potency, weight or stock state, no brand or name, no Add to Cart, no tabs (the item shown before goes too).
  void failedFetchSaysWhyAndDrawsNothingUnread_data() {
    QTest::addColumn<RouteOverride>("failing");
    QTest::addColumn<QString>("cause");
    // The shared failure rows come first; the two rows below add replies with status 200 whose
    // data is a string or is missing.
    failing_replies::commonRows(Json{{"statusCode", 200}, {"data", Json::object()}});
    QTest::newRow("data not a map") << failing_replies::status(200, Json{{"statusCode", 200}, {"data", "x"}})
                                    << "The back office's reply could not be read.";
    QTest::newRow("no data") << failing_replies::status(200, Json{{"statusCode", 200}, {"message", "ok"}})
                             << "The back office sent no details of this item.";
  }
  // A first item is shown successfully, so the failure must also take away what was already drawn;
  // the failing override is set only after that.
  void failedFetchSaysWhyAndDrawsNothingUnread() {
    QFETCH(RouteOverride, failing);
    QFETCH(QString, cause);
    auto *panel = show(new ProductDetailsPanel([] {}));
    panel->showItem(codeOf(1));
    QTRY_VERIFY(panel->addToCartWrapper() != nullptr);
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", failing);
    panel->showItem(codeOf(2));
    // Allows up to 30 seconds for the failing fetch to reach the Failed state.
    QTRY_VERIFY_WITH_TIMEOUT(ProductDetailsController::instance()->loadState.value() ==
                                 ProductDetailsController::LoadState::Failed, 30000);
    // The status reads the panel's own sentence followed by the row's cause.
    QCOMPARE(panel->statusLabel()->text(), QStringLiteral("Product details could not be loaded. ") + cause);
    QVERIFY(panel->statusLabel()->isVisible());
    // Each header widget must be hidden; a failure message names the widget's object name and
    // class.
    for (QWidget *unread : std::initializer_list<QWidget *>{panel->brandLabel(), panel->nameLabel(), panel->typeLabel(),
                                                            panel->thcLabel(), panel->chcLabel(), panel->itemCodeLabel(),
                                                            panel->netWeightLabel(), panel->equivalentLabel(),
                                                            panel->outOfStockLabel(), panel->stockBox()})
      QVERIFY2(!unread->isVisible(), qPrintable(unread->objectName() + " " + unread->metaObject()->className()));
    // The Add to Cart wrapper is removed, not only hidden.
    QVERIFY(panel->addToCartWrapper() == nullptr);
    QVERIFY(!panel->tabPages()->isVisible());
    waitForFrame(m_window.get());
    // The screenshot name uses the data tag with spaces turned into dashes, e.g. "data not a map"
    // gives "details-failed-data-not-a-map".
    saveScreenshot(m_window.get(), QStringLiteral("details-failed-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
  }

  void notesEditedAndSaved() {
    auto *panel = show(new ProductDetailsPanel([] {}));
    panel->showItem(codeOf(3));
    QTRY_VERIFY(ProductDetailsController::instance()->itemDetail.value().hasData());
    // The third tab button opens the notes.
    QTest::mouseClick(panel->tabButtons()[2], Qt::LeftButton);
    Notes *notes = panel->notes();
    QVERIFY(notes->isVisible());
    QCOMPARE(notes->notesLabel()->text(), QStringLiteral("No notes added!"));
    QTest::mouseClick(notes->editButton(), Qt::LeftButton);
    QVERIFY(notes->isEditing());
    // Editing switches the scanner off so typing goes into the input; submitting switches it back
    // on.
    QVERIFY(!switchController()->isSwitchOn.value());
    QTest::keyClicks(notes->input(), QStringLiteral("Fragile"));
    QTest::mouseClick(notes->submitButton(), Qt::LeftButton);
    QTRY_VERIFY(!notes->isEditing());
    QCOMPARE(notes->notesLabel()->text(), QStringLiteral("Fragile"));
    QCOMPARE(notes->input()->text(), QString());
    QVERIFY(switchController()->isSwitchOn.value());
    // Exactly one POST reached CATALOGS, and its body holds only the new notes.
    const Json sent = posts("CATALOGS");
    QCOMPARE(sent.size(), size_t(1));
    QCOMPARE(sent[0]["json"], (Json{{"notes", "Fragile"}}));

    // A refused save: the notes stay, the input is emptied, view mode.
    RouteOverride o;
    o.status = 500;
    o.json = Json{{"message", "down"}};
    o.times = 1;
    m_office.setOverride("CATALOGS", "POST", "items/*/notes", o);
    QTest::mouseClick(notes->editButton(), Qt::LeftButton);
    // Opening edit again fills the input with the saved notes.
    QCOMPARE(notes->input()->text(), QStringLiteral("Fragile"));
    notes->input()->setText(QStringLiteral("Lost"));
    QTest::mouseClick(notes->submitButton(), Qt::LeftButton);
    QTRY_VERIFY(!notes->isEditing());
    // After the refusal the label keeps the earlier notes and an error toast appears.
    QCOMPARE(notes->notesLabel()->text(), QStringLiteral("Fragile"));
    QVERIFY(m_toasts.has(QStringLiteral("Could not update product notes!"), QStringLiteral("Failed!"), QStringLiteral("error")));
  }

  void favouriteMenu() {
    auto *panel = show(new ProductDetailsPanel([] {}));
    QTest::mouseClick(panel->menuButton(), Qt::LeftButton);
    QTRY_VERIFY(hasOpenDialog());
    // Found under the test window because the menu dialog opens on the default overlay host set in
    // init.
    auto *favourite = m_window->findChild<QToolButton *>(QStringLiteral("markAsFavourite"));
    QVERIFY(favourite);
    const bool before = Get::find<CashController>()->isFavourite.value();
    QTest::mouseClick(favourite, Qt::LeftButton);
    // Compared with the value read before the click, so the check holds whichever state the flag
    // starts in.
    QCOMPARE(Get::find<CashController>()->isFavourite.value(), !before);
    QVERIFY(hasOpenDialog()); // the menu stays open
  }

  void availabilityPagesOfTen() {
    QList<ItemStockRow> rows;
    // 23 rows named W0 to W22, quantity i, with the remaining fields left empty.
    for (int i = 0; i < 23; ++i) rows.append({QStringLiteral("W%1").arg(i), QString::number(i), {}, {}, {}});
    ProductDetailsController::instance()->detailStockRows = rows;
    // Built directly on the controller, so no fetch is involved.
    Availability tab(ProductDetailsController::instance());
    QCOMPARE(tab.table()->rowCount(), 10);
    QCOMPARE(tab.table()->item(0, 2)->text(), QStringLiteral("null")); // "onOrder" absent
    // With ten rows a page, page 1 holds W0-W9, page 2 W10-W19 and page 3 W20-W22; two Next clicks
    // reach page 3, with 3 rows starting at W20.
    QTest::mouseClick(tab.nextButton(), Qt::LeftButton);
    QTest::mouseClick(tab.nextButton(), Qt::LeftButton);
    QCOMPARE(tab.table()->rowCount(), 3);
    QCOMPARE(tab.table()->item(0, 0)->text(), QStringLiteral("W20"));
    // Setting an empty list switches the tab to its empty message.
    ProductDetailsController::instance()->detailStockRows = QList<ItemStockRow>();
    QCOMPARE(tab.emptyLabel()->text(), QStringLiteral("No Availability available"));
  }

  // ------------------------------------------------------------------ stock reconciliation page

  void reconciliationRefusedWithoutPermission() {
    // With no permissions the wrapper refuses the page and shows its message.
    Get::find<AuthenticationController>()->userPermissions = QStringList{};
    auto *screen = show(new StockReconciliationScreen);
    QVERIFY(!screen->permissionWrapper()->isAllowed());
    QCOMPARE(screen->permissionWrapper()->messageLabel()->text(), QStringLiteral("No Permission"));
    // After settling, no request is in flight and the reconciliation service has received nothing.
    settle();
    QVERIFY(noRequestInFlight());
    QCOMPARE(m_office.journal("STOCK_RECONSILIATION").size(), size_t(0));
  }

  void reconciliationCountAndCreate() {
    m_window->resize(1280, 720);
    auto *screen = show(new StockReconciliationScreen);
    StockReconciliationController *c = screen->controller();
    // 60 catalogue items at 50 per page give two pages, and the table draws 10 of the 50 loaded
    // rows; page 2 holds the remaining 10.
    QTRY_COMPARE(c->rows.value().size(), 50);
    // Two pages of 50: two page buttons, the first shaded.
    QCOMPARE(screen->itemsTable()->pageButtons().size(), 2);
    QCOMPARE(screen->itemsTable()->table()->rowCount(), 10);
    QTest::mouseClick(screen->itemsTable()->pageButtons()[1], Qt::LeftButton);
    QTRY_COMPARE(c->rows.value().size(), 10);
    QCOMPARE(c->page.value(), 2);

    // Search by typing: page 1 again, one row.
    const QString code = codeOf(7);
    // Typing a full code returns to page 1 with the single matching row.
    QTest::keyClicks(screen->searchField(), code);
    QTRY_COMPARE(c->rows.value().size(), 1);
    QCOMPARE(c->page.value(), 1);
    QCOMPARE(screen->itemsTable()->table()->item(0, 0)->text(), code);

    // Scan it: the count dialog opens; a count is entered and confirmed.
    startTask(screen->handleScannedValue(code), "scan");
    QTRY_VERIFY(m_window->findChild<QLineEdit *>(QStringLiteral("countedQty")) != nullptr);
    auto *qty = m_window->findChild<QLineEdit *>(QStringLiteral("countedQty"));
    QTest::keyClicks(qty, QStringLiteral("12"));
    QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("confirmCount")), Qt::LeftButton);
    QTRY_VERIFY(!hasOpenDialog());
    // The count's task ends once the dialog is closed: the scanner takes typing again.
    QTRY_VERIFY(switchController()->isSwitchOn.value());
    QCOMPARE(c->countedList.value().size(), 1);
    // The counted row moved from the items tab to the scanned tab.
    QCOMPARE(screen->itemsTable()->table()->rowCount(), 0);
    QCOMPARE(screen->scannedTable()->table()->rowCount(), 1);
    QCOMPARE(screen->scannedTable()->table()->item(0, 4)->text(), QStringLiteral("12"));

    // Back room: the stock column follows at once, without a fetch.
    const size_t fetches = m_office.journal("STOCK_RECONSILIATION").size();
    screen->roomDropdown()->choose(2);
    QCOMPARE(c->room.value(), QStringLiteral("1"));
    QCOMPARE(screen->scannedTable()->table()->item(0, 3)->text(),
             c->countedList.value()[0].backRoomStock);
    QCOMPARE(m_office.journal("STOCK_RECONSILIATION").size(), fetches);

    // Two presses while the back office holds the first one's answer: one request, the button saying so.
    RouteOverride held;
    held.hold = true;
    held.times = 1;
    m_office.setOverride("STOCK_RECONSILIATION", "POST", "reconciliations", held);
    QTest::mouseClick(screen->createButton(), Qt::LeftButton);
    QCOMPARE(screen->createButton()->text(), QStringLiteral("Please wait..."));
    QTRY_COMPARE_WITH_TIMEOUT(m_office.heldReplies(), 1, 10000);
    QCOMPARE(screen->createButton()->text(), QStringLiteral("Please wait..."));
    QTest::mouseClick(screen->createButton(), Qt::LeftButton);
    QCOMPARE(m_office.releaseHeld(), 1);
    QTRY_VERIFY(m_toasts.has(QStringLiteral("Reconciliation created successfully!"), QStringLiteral("Success"),
                             QStringLiteral("success")));
    // Every request sent so far has been answered: a second post would be in the journal by now.
    QTRY_VERIFY_WITH_TIMEOUT(noRequestInFlight(), 10000);
    QCOMPARE(posts("STOCK_RECONSILIATION").size(), size_t(1));
    const Json body = posts("STOCK_RECONSILIATION")[0]["json"];
    QCOMPARE(body["reconciliation"]["is_back_room"], Json(true));
    QCOMPARE(body["reconciliation_items"][0]["stock_qty_reconciled"], Json(12));
    QCOMPARE(screen->createButton()->text(), QStringLiteral("Create Reconciliation"));
    // The count is posted: the page starts the next one (the row back on the items tab, the button at half
    // strength), and a press once it has answered posts nothing.
    QCOMPARE(c->countedList.value().size(), 0);
    QCOMPARE(screen->scannedTable()->table()->rowCount(), 0);
    QCOMPARE(screen->itemsTable()->table()->rowCount(), 1);
    QCOMPARE(qobject_cast<QGraphicsOpacityEffect *>(screen->createButton()->graphicsEffect())->opacity(), 0.5);
    QVERIFY(saveScreenshot(m_window.get(), QStringLiteral("reconciliation_after_a_count")));
    // Pressing with nothing counted only raises the "No Items added" toast: still one POST and the
    // controller not busy.
    QTest::mouseClick(screen->createButton(), Qt::LeftButton);
    QTRY_VERIFY(m_toasts.has(QStringLiteral("Please scan items to get started"), QStringLiteral("No Items added"),
                             QStringLiteral("error")));
    QCOMPARE(posts("STOCK_RECONSILIATION").size(), size_t(1));
    QVERIFY(!c->busy.value());
  }

  // A counted row is taken off on the scanned tab: back on the items tab.
  void reconciliationRowRemoved() {
    auto *screen = show(new StockReconciliationScreen);
    StockReconciliationController *c = screen->controller();
    QTRY_COMPARE(c->rows.value().size(), 50);
    const InventoryRow row = c->rows.value()[0];
    // Counting directly through the controller with "3" succeeds and takes the row off the
    // uncounted list.
    QVERIFY(c->confirmCount(row, QStringLiteral("3")));
    QCOMPARE(screen->scannedTable()->table()->rowCount(), 1);
    QVERIFY(!StockReconciliationController::containsId(c->uncountedRows(), row.id));
    // The scanned tab is selected first so its delete button can be clicked.
    screen->tabBar()->setCurrentIndex(1);
    QTest::mouseClick(screen->scannedTable()->deleteButton(0), Qt::LeftButton);
    QCOMPARE(c->countedList.value().size(), 0);
    QVERIFY(m_toasts.has(QStringLiteral("Item removed!"), QStringLiteral("Success"), QStringLiteral("success")));
    QCOMPARE(screen->scannedTable()->table()->rowCount(), 0);
    QVERIFY(StockReconciliationController::containsId(c->uncountedRows(), row.id));
  }

  // A barcode scanned on the count page finds its item there, as a scan on the sales page does: the count dialog
  // opens for it and the count is kept under its item code.
  void scanningABarcodeCountsItsItem() {
    auto *screen = show(new StockReconciliationScreen);
    StockReconciliationController *c = screen->controller();
    QTRY_VERIFY(!c->rows.value().empty());
    // Row 9's UPC is scanned instead of its code; it must not be empty for the scan to mean
    // anything.
    const QString upc = json::str(m_catalogue[9], "upc");
    QVERIFY(!upc.isEmpty());
    // Emptying the toasts first means the absence check below covers only this scan.
    m_toasts.clear();
    startTask(screen->handleScannedValue(upc), "scan");
    QTRY_VERIFY(m_window->findChild<QLineEdit *>(QStringLiteral("countedQty")) != nullptr);
    QTest::keyClicks(m_window->findChild<QLineEdit *>(QStringLiteral("countedQty")), QStringLiteral("5"));
    QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("confirmCount")), Qt::LeftButton);
    QTRY_VERIFY(!hasOpenDialog());
    QTRY_VERIFY(switchController()->isSwitchOn.value());
    QCOMPARE(c->countedList.value().size(), 1);
    // The count is kept under the item code, not under the scanned UPC.
    QCOMPARE(c->countedList.value()[0].itemCode, codeOf(9));
    QVERIFY(!m_toasts.has(QStringLiteral("No match found in this category!"), QStringLiteral("Failed to find match item"),
                          QStringLiteral("error")));
  }

  void invalidCountAddsNothing() {
    auto *screen = show(new StockReconciliationScreen);
    QTRY_VERIFY(!screen->controller()->rows.value().empty());
    startTask(screen->handleScannedValue(codeOf(4)), "scan");
    QTRY_VERIFY(m_window->findChild<QLineEdit *>(QStringLiteral("countedQty")) != nullptr);
    // "ab" is not a quantity: the dialog still closes, an error toast appears and nothing is
    // counted.
    QTest::keyClicks(m_window->findChild<QLineEdit *>(QStringLiteral("countedQty")), QStringLiteral("ab"));
    QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("confirmCount")), Qt::LeftButton);
    QTRY_VERIFY(!hasOpenDialog());
    // The count's task ends once the dialog is closed: the scanner takes typing again.
    QTRY_VERIFY(switchController()->isSwitchOn.value());
    QVERIFY(m_toasts.has(QStringLiteral("Please enter a valid scanned qty!"), QStringLiteral("Error"), QStringLiteral("error")));
    QCOMPARE(screen->controller()->countedList.value().size(), 0);
    // Nothing counted: create only says so.
    QTest::mouseClick(screen->createButton(), Qt::LeftButton);
    QVERIFY(m_toasts.has(QStringLiteral("Please scan items to get started"), QStringLiteral("No Items added"),
                         QStringLiteral("error")));
    QCOMPARE(posts("STOCK_RECONSILIATION").size(), size_t(0));
  }

  void registeredAsHomePageFive() {
    // Registrations are cleared before and after, so this test neither relies on nor leaves behind
    // any other page's registration.
    HomePages::clearRegistrations();
    registerStockReconciliationPage();
    QVERIFY(HomePages::hasPage(HomePages::Reconciliation));
    // The factory returns a new widget, owned here by unique_ptr and deleted at the end; the cast
    // checks it is the reconciliation screen.
    std::unique_ptr<QWidget> page(HomePages::pageFactory(HomePages::Reconciliation)());
    QVERIFY(qobject_cast<StockReconciliationScreen *>(page.get()));
    HomePages::clearRegistrations();
  }

  // https, http and relative paths resolve to an address to fetch; file, data, ftp and empty
  // addresses do not.
  void imageAddresses_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("fetched");
    QTest::newRow("https") << "https://cdn.example/x.png" << true;
    QTest::newRow("http") << "http://cdn.example/x.png" << true;
    QTest::newRow("relative path") << "files/items/x.png" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("data") << "data:image/png;base64,AAAA" << false;
    QTest::newRow("ftp") << "ftp://host/x.png" << false;
    QTest::newRow("empty") << "" << false;
  }
  void imageAddresses() {
    QFETCH(QString, address);
    QFETCH(bool, fetched);
    // resolve returns an empty string for an address it refuses, so a non-empty result means the
    // image would be fetched.
    QCOMPARE(!RemoteImage::resolve(address).isEmpty(), fetched);
  }
};

// QTEST_MAIN creates the application and runs the slots; the moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestDetailsScreens)
#include "test_details_screens.moc"
