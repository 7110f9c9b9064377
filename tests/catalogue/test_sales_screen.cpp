// The sales screen as a cashier uses it: the product list page by page, search, group tabs, sort and stock
// filters (each starting the list at its top), the card's tap and information icon, a 2,000-item catalogue
// scrolled to its end without the widget count growing, the synchronisation progress, and a scan through the
// scanner toggle; real widgets over a catalogue in a temporary SQLite store.
#include <QtTest>
#include "core/json.h"

#include "app/model/items_model/main_item_records.h"
#include "app/components/permission/permission_wrapper.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/components/modal_dialog.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/product_sync/product_sync_manager.h"
#include "app/controller/sales_controller/cart_panel_controller.h"
#include "app/controller/sales_controller/product_controller.h"
#include "app/controller/sales_controller/product_details_controller.h"
#include "app/controller/sales_controller/product_grid_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/controller/sales_controller/sales_dialogs.h"
#include "app/controller/switch_controller/switch_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/pages/sales_screen/cart/cart_item.h"
#include "app/pages/sales_screen/cart/cart_widget.h"
#include "app/pages/sales_screen/cart/saved_cart_details.h"
#include "app/pages/sales_screen/components/product_component_add_to_cart_dialog.h"
#include "app/pages/sales_screen/components/product_item_wrapper.h"
#include "app/pages/sales_screen/product_component.h"
#include "app/pages/sales_screen/sales_screen.h"
#include "app/widget/barcode_scanner_toggle.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "support/back_office_services.h"
#include "support/full_disk.h"
#include "support/local_back_office.h"
#include "support/network_probe.h"
#include "support/recording_notifier.h"
#include "support/sale_services.h"
#include "support/temp_stores.h"
#include "support/waits.h"
#include "support/process_guard.h"
#include "support/screenshots.h"
#include "support/frame_wait.h"
#include "support/terminal_controllers.h"
#include "utils/app_paths.h"
#include "utils/local_storage/catalogue_store.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/product_storage.h"
#include "utils/local_storage/record_store.h"
#include "utils/network_http/network_http.h"

#include <QCoroTask>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

class Dialogs : public SalesDialogs {
public:
  void showoverWeightCartDialog() override {}
};

using office::reply;

Json item(const QString &id, const QString &name, const QString &group, double price, Json qty,
          Json stockEntries = Json::array({Json{{"batch_no", "B1"}, {"stock_value", 5}}}), bool batch = false,
          const QString &upc = QString()) {
  Json j = Json::object();
  j["id"] = id.toStdString();
  j["item_code"] = QString("C-" + id.toUpper()).toStdString();
  j["name"] = name.toStdString();
  j["item_name"] = name.toStdString();
  j["item_group"] = group.toStdString();
  j["price_list_rate"] = price;
  j["actual_qty"] = qty;
  j["equivalent_to"] = "1";
  j["supplier_sku"] = QString("S" + id).toStdString();
  j["stock_uom"] = "Each";
  j["stockEntries"] = stockEntries;
  j["batch_tracking"] = batch ? "true" : "false";
  j["upc"] = upc.isEmpty() ? Json(nullptr) : Json(upc.toStdString());
  return j;
}

// 30 flower items (prices 10..39, stock 0 for every fifth), 3 pre-rolls, 4 edibles, one oil.
Json catalogue() {
  Json rows = Json::array();
  for (int i = 1; i <= 30; ++i)
    rows.push_back(item(QString("f%1").arg(i, 2, 10, QChar('0')), QString("Brand - Bud %1").arg(i, 2, 10, QChar('0')),
                        "Flower", 9.0 + i, i % 5 == 0 ? 0 : 10));
  for (int i = 1; i <= 3; ++i)
    rows.push_back(item(QString("p%1").arg(i), QString("Pre %1").arg(i), "Pre-Roll Flower", 5.0 + i, 4));
  rows.push_back(item("e1", "Abc Gummies", "Edibles", 7.5, 3));
  rows.push_back(item("e2", "Mint Chocolate", "Edibles", 6.0, 3));
  rows.push_back(item("e3", "Shared One", "Edibles", 4.0, 3, Json::array({Json{{"batch_no", "S1"}, {"stock_value", 2}}}),
                      false, "SHARED"));
  rows.push_back(item("e4", "Shared Two", "Edibles", 8.0, 3,
                      Json::array({Json{{"batch_no", "T1"}, {"stock_value", 1}, {"description", "first"}},
                                   Json{{"batch_no", "T2"}, {"stock_value", 2}, {"description", "second"}}}),
                      true, "SHARED"));
  rows.push_back(item("o1", "100% Pure Oil", "Oils", 30.0, 2, Json::array()));
  return rows;
}

} // namespace

class TestSalesScreen : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends
  TempStores m_stores{TempStores::KeyValue | TempStores::Records};
  LocalBackOffice m_office;
  RecordingNotifier m_toasts;
  Dialogs m_dialogs;
  ProductSyncManager *m_sync = nullptr;
  QWidget *m_window = nullptr;
  SalesScreen *m_screen = nullptr;

  SalesController &sale() { return *Get::find<SalesController>(); }
  ProductGridController &grid() { return *Get::find<ProductGridController>(); }
  ProductDetailsController &details() { return *Get::find<ProductDetailsController>(); }
  SalesScreen &screen() { return *m_screen; }

  ProductListModel *list() { return screen().listModel(); }
  ProductGridView *view() { return screen().listArea(); }
  int shownCount() { return list()->rowCount(); }
  // The names the cards show, in list order.
  QStringList shownNames() {
    QStringList names;
    for (int r = 0; r < list()->rowCount(); ++r)
      names << ProductCardDelegate::layoutOf(list()->row(r), QRect(0, 0, 4000, 93)).nameText;
    return names;
  }
  // Taps a card as the cashier does: brought into view, then clicked outside its icon and weights.
  void tapRow(int row) {
    view()->scrollTo(list()->index(row));
    const QRect card = view()->cardRect(row);
    QVERIFY(view()->viewport()->rect().contains(card.center()));
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, QPoint(card.left() + card.width() / 3, card.bottom() - 6));
  }
  void tapInfo(int row) {
    view()->scrollTo(list()->index(row));
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, view()->infoRect(row).center());
  }
  QStringList tabLabels() {
    QStringList out;
    for (int i = 0; i < screen().groupTabs()->count(); ++i) out << screen().groupTabs()->tabText(i);
    return out;
  }
  void tapTab(const QString &label) {
    QTabBar *tabs = screen().groupTabs();
    const int index = tabLabels().indexOf(label);
    QVERIFY(index >= 0);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
  }
  // Scrolls the list to its end, as the cashier's wheel or drag does, once the list is taller than its view.
  void scrollToEnd() {
    QScrollBar *bar = screen().listArea()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > bar->value());
    bar->setValue(bar->maximum());
  }
  QAction *sortAction(const QString &text) {
    for (QAction *a : screen().sortMenu()->actions())
      if (a->text() == text) return a;
    return nullptr;
  }
  int rowOf(const QString &name) { return int(shownNames().indexOf(name)); }
  CartWidget *cartPanel() { return qobject_cast<CartWidget *>(screen().cartPanel()); }
  QString cartCount() { return cartPanel()->countLabel()->text(); }
  // The lines as the panel shows them: "<quantity> x <name>", one a line.
  QString cartLines() {
    QStringList rows;
    for (CartItem *line : cartPanel()->summary()->lines())
      rows << line->quantityControl()->quantityLabel()->text() + " x " + line->nameLabel()->text();
    return rows.join('\n');
  }

  void openScreen() {
    m_window = new QWidget;
    m_window->resize(1100, 700);
    auto *l = new QVBoxLayout(m_window);
    m_screen = new SalesScreen(m_sync, m_window);
    l->addWidget(m_screen);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QTRY_VERIFY(screen().firstLoadDone());
  }

private Q_SLOTS:
  void initTestCase() {
    const QString why = startBackOfficeServices(m_stores, m_office, m_toasts);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    quietPromotionsAndTaxes(m_office);
    SalesDialogs::setInstance(&m_dialogs);
    saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")});
    QVERIFY(CatalogueStore::beginGeneration());
    QVERIFY(CatalogueStore::writeRows(catalogue()));
    QVERIFY(CatalogueStore::commitGeneration());
    ProductStorageImp::init().saveItemGroups(Json::array({Json{{"id", "g1"}, {"name", "Flower"}},
                                                          Json{{"id", "g2"}, {"name", "Edibles"}},
                                                          Json{{"id", "g3"}, {"name", "Pre-Roll Flower"}},
                                                          Json{{"id", "g4"}, {"name", "All Item Groups"}},
                                                          Json{{"id", "g5"}, {"name", "Oils"}},
                                                          Json{{"id", "g6"}, {"name", "Tea & Coffee"}}}));
  }
  void init() {
    dataStorages().remove(QStringLiteral("cart"));
    m_toasts.clear();
    // Each test starts with its own sale and product controllers, the catalogue above already stored.
    restartTerminalControllers();
    Get::find<AuthenticationController>()->userIsAdmin = true;
    m_sync = Get::find<ProductSyncManager>();
    auto *grid = Get::find<ProductGridController>();
    // The groups as the offline store gives them.
    Get::find<OfflineController>()->isOfflineMode = true;
    QCoro::waitFor(grid->getAllItemsGroup());
    Get::find<OfflineController>()->isOfflineMode = false;
    m_sync->isSyncing = false;
    m_sync->fetchedCount = 38;
    m_sync->totalCount = 38;
    openScreen();
  }
  void cleanup() {
    QCoro::waitFor(sale().waitForTotals());
    delete m_window;
    m_window = nullptr;
    m_screen = nullptr;
  }
  void cleanupTestCase() {
    m_guard.reset();
    m_office.stop();
  }

  void firstPageAndPaging() {
    // "&" in a group name is shown as it stands, not taken as a shortcut mark.
    QCOMPARE(tabLabels(), (QStringList{"All Items", "Edibles", "Flower", "Oils", "Pre-Roll Flower", "Tea && Coffee"}));
    QCOMPARE(screen().listStack()->currentWidget(), screen().listArea());
    QCOMPARE(shownCount(), 12);
    // "Brand - Bud 01" shows as the product name after the brand.
    QCOMPARE(shownNames().first(), QStringLiteral("Bud 01"));
    QVERIFY(!screen().groupChip()->isVisible());

    scrollToEnd();
    QTRY_COMPARE(shownCount(), 24);
    scrollToEnd();
    QTRY_COMPARE(shownCount(), 36);
    scrollToEnd();
    QTRY_COMPARE(shownCount(), 38);
    // At the end further scrolling adds nothing and shows nothing twice.
    QScrollBar *bar = screen().listArea()->verticalScrollBar();
    bar->setValue(0);
    bar->setValue(bar->maximum());
    settle(); // the list asks for more from the scroll itself or on its next turn
    QCOMPARE(shownCount(), 38);
    const QStringList names = shownNames();
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 38);
  }

  void searchAsTheCashierTypes() {
    screen().searchField()->setFocus();
    // The search field takes the keyboard from the scanner.
    QTRY_VERIFY(!switchController()->isSwitchOn.value());
    QTest::keyClicks(screen().searchField(), "ABC");
    QCOMPARE(shownNames(), QStringList{"Abc Gummies"});
    // "%" is a plain character, not a wildcard.
    screen().searchField()->selectAll();
    QTest::keyClicks(screen().searchField(), "%");
    QCOMPARE(shownNames(), QStringList{"100% Pure Oil"});
    // A search that finds nothing says so, naming what was searched.
    screen().searchField()->selectAll();
    QTest::keyClicks(screen().searchField(), "gelato");
    QCOMPARE(shownCount(), 0);
    QCOMPARE(screen().listStack()->currentWidget(), static_cast<QWidget *>(screen().noMatchLabel()));
    QCOMPARE(screen().noMatchLabel()->text(), QStringLiteral("No products match \"gelato\""));
    screen().searchField()->selectAll();
    QTest::keyClicks(screen().searchField(), "min");
    QCOMPARE(screen().listStack()->currentWidget(), static_cast<QWidget *>(screen().listArea()));
    // One more character that still finds products: the list is reset once, to its new rows; it never shows "No
    // products match" in between (each switch of the page lays it out again, on every keystroke).
    QSignalSpy switched(screen().listStack(), &QStackedWidget::currentChanged);
    QSignalSpy resets(list(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(list(), &QAbstractItemModel::rowsInserted);
    QTest::keyClick(screen().searchField(), Qt::Key_T);
    QCOMPARE(shownNames(), QStringList{"Mint Chocolate"});
    QCOMPARE(switched.count(), 0);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(inserted.count(), 0);
    // Emptying the field starts the list over.
    screen().searchField()->selectAll();
    QTest::keyClick(screen().searchField(), Qt::Key_Backspace);
    QCOMPARE(shownCount(), 12);
    QCOMPARE(screen().listModel()->filters().search, QString());
    // Leaving the field hands the keyboard back to the scanner.
    screen().scannerToggle()->setFocus();
    QTRY_VERIFY(switchController()->isSwitchOn.value());
  }

  void groupTabsAndChip() {
    tapTab("Flower");
    QCOMPARE(grid().selectedGroupTab.value(), 2);
    // "Flower" also holds "Pre-Roll Flower"; the first page is 12.
    QCOMPARE(shownCount(), 12);
    QVERIFY(screen().groupChip()->isVisible());
    QVERIFY(screen().groupChip()->text().startsWith("Flower"));
    scrollToEnd();
    QTRY_COMPARE(shownCount(), 24);
    scrollToEnd();
    QTRY_COMPARE(shownCount(), 33);

    tapTab("Edibles");
    QCOMPARE(shownNames(), (QStringList{"Abc Gummies", "Mint Chocolate", "Shared One", "Shared Two"}));
    // A search within the group keeps the group.
    QTest::keyClicks(screen().searchField(), "mint");
    QCOMPARE(shownNames(), QStringList{"Mint Chocolate"});
    screen().searchField()->clear();

    // Removing the chip lists every group from the first tab.
    QTest::mouseClick(screen().groupChip(), Qt::LeftButton);
    QCOMPARE(grid().selectedGroupTab.value(), 0);
    QCOMPARE(screen().groupTabs()->currentIndex(), 0);
    QVERIFY(!screen().groupChip()->isVisible());
    QCOMPARE(shownCount(), 12);
    QCOMPARE(shownNames().first(), QStringLiteral("Bud 01"));
  }

  // A group and a search chosen, then a sign-out and a sign-in: the next session's list is the whole catalogue,
  // with "All Items" chosen, no chip and an empty search field.
  void aNewSessionStartsOnTheWholeCatalogue() {
    tapTab("Flower");
    QTest::keyClicks(screen().searchField(), "bud 0");
    QCOMPARE(shownCount(), 9);
    delete m_window; // the page goes with the session
    m_window = nullptr;
    m_screen = nullptr;
    Get::find<HomeScreenController>()->signOut();
    // The next sign-in: a user who may sell, and the home page loading the groups again (as the offline store
    // gives them here).
    Get::find<AuthenticationController>()->userIsAdmin = true;
    Get::find<OfflineController>()->isOfflineMode = true;
    QCoro::waitFor(grid().getAllItemsGroup());
    Get::find<OfflineController>()->isOfflineMode = false;
    openScreen();
    QCOMPARE(grid().selectedGroupTab.value(), 0);
    QCOMPARE(screen().groupTabs()->currentIndex(), 0);
    QVERIFY(!screen().groupChip()->isVisible());
    QCOMPARE(screen().searchField()->text(), QString());
    QCOMPARE(list()->filters().group, QString());
    QCOMPARE(list()->filters().search, QString());
    for (int pages = 0; pages < 3; ++pages) {
      scrollToEnd();
      QTRY_COMPARE(shownCount(), std::min(38, 12 * (pages + 2)));
    }
    QVERIFY(shownNames().contains(QStringLiteral("Mint Chocolate")));
  }

  // Tabs reloaded (a new tab strip) start on "All Items", and the list follows the tab.
  void reloadedTabsAndTheListAgree() {
    tapTab("Edibles");
    QCOMPARE(shownCount(), 4);
    Get::find<OfflineController>()->isOfflineMode = true;
    QCoro::waitFor(grid().getAllItemsGroup());
    Get::find<OfflineController>()->isOfflineMode = false;
    QCOMPARE(grid().selectedGroupTab.value(), 0);
    QCOMPARE(list()->filters().group, QString());
    QTRY_COMPARE(shownCount(), 12);
  }

  // The customer dialog's search field takes the keyboard while it is open; once it closes the switch shows
  // what the scanner does: On, and a scan reaches the cart.
  void scanSwitchAfterTheCustomerDialog() {
    BarcodeScannerToggle *toggle = screen().scannerToggle();
    QTRY_VERIFY(toggle->hasFocus());
    QVERIFY(toggle->switchButton()->isChecked());
    auto picker = cartPanel()->openCustomerPicker();
    QTRY_VERIFY(hasOpenDialog());
    auto *field = DialogBarrier::openDialogs().last()->content()->findChild<QLineEdit *>();
    QVERIFY(field);
    field->setFocus();
    QTRY_VERIFY(!switchController()->isSwitchOn.value());
    QVERIFY(!toggle->switchButton()->isChecked());
    closeAllDialogs();
    QTRY_VERIFY(!hasOpenDialog());
    QTRY_VERIFY(toggle->switchButton()->isChecked());
    QVERIFY(switchController()->isSwitchOn.value());
    QTest::keyClicks(QApplication::focusWidget(), "C-E2");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(cartCount(), QStringLiteral("1 ITEM"));
    QCoro::waitFor(std::move(picker));
  }

  // A name from the back office is drawn in the order it was written: direction controls in it are left out.
  void namesAreDrawnAsWritten_data() {
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("shown");
    QTest::newRow("right-to-left override") << QString::fromUtf16(u"Brand - \u202Eoverride LTR")
                                            << QStringLiteral("override LTR");
    QTest::newRow("embedding and pop") << QString::fromUtf16(u"\u202BKush\u202C 3.5g") << QStringLiteral("Kush 3.5g");
    QTest::newRow("isolates") << QString::fromUtf16(u"\u2067Gelato\u2069 1g") << QStringLiteral("Gelato 1g");
    QTest::newRow("direction marks") << QString::fromUtf16(u"A\u200FB\u200EC\u061C") << QStringLiteral("ABC");
    QTest::newRow("right-to-left letters stay") << QString::fromUtf16(u"\u05E9\u05DC\u05D5\u05DD")
                                                << QString::fromUtf16(u"\u05E9\u05DC\u05D5\u05DD");
  }
  void namesAreDrawnAsWritten() {
    QFETCH(QString, sent);
    QFETCH(QString, shown);
    ProductCardRow row;
    row.itemName = sent;
    QCOMPARE(ProductCardDelegate::layoutOf(row, QRect(0, 0, 4000, 93)).nameText, shown);
  }

  void sortAndStockFilters() {
    QTest::keyClicks(screen().searchField(), "bud");
    sortAction("Price: High to Low")->trigger();
    // The search is cleared, the list starts over sorted by price.
    QCOMPARE(screen().searchField()->text(), QString());
    QCOMPARE(screen().listModel()->filters().sort, QStringLiteral("Price: High to Low"));
    QCOMPARE(shownNames().mid(0, 3), (QStringList{"Bud 30", "Bud 29", "Bud 28"}));

    sortAction("In Stock")->trigger();
    QVERIFY(screen().listModel()->filters().inStock);
    QCOMPARE(shownNames().mid(0, 3), (QStringList{"Bud 29", "Bud 28", "Bud 27"})); // Bud 30 has no stock

    sortAction("Price: Low to High")->trigger();
    QCOMPARE(shownNames().first(), QStringLiteral("Shared One"));

    sortAction("In Stock")->trigger();
    sortAction("Out Of Stock")->trigger();
    QCOMPARE(shownNames(), (QStringList{"Bud 05", "Bud 10", "Bud 15", "Bud 20", "Bud 25", "Bud 30"}));

    // Unticking the price choice returns to the stored order.
    sortAction("Price: Low to High")->trigger();
    sortAction("Out Of Stock")->trigger();
    QCOMPARE(screen().listModel()->filters().sort, QString());
    QCOMPARE(shownNames().first(), QStringLiteral("Bud 01"));
  }

  void cardTapAddsTheTappedItem() {
    tapTab("Edibles");
    QCOMPARE(cartCount(), QStringLiteral("0 ITEMS"));
    // "Shared One" has one batch: a tap adds it at once (by its item code, though its UPC is shared).
    QVERIFY(rowOf("Shared One") >= 0);
    tapRow(rowOf("Shared One"));
    QTRY_COMPARE(cartCount(), QStringLiteral("1 ITEM"));
    QVERIFY(cartLines().contains("Shared One"));
    QVERIFY(m_toasts.hasTitle("Cart"));

    // "Shared Two" is batch-tracked with two batches: the quick-add dialog asks which one.
    tapRow(rowOf("Shared Two"));
    ProductComponentAddToCartDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = m_window->findChild<ProductComponentAddToCartDialog *>()));
    QCOMPARE(dialog->title(), QStringLiteral("Add to Cart"));
    QCOMPARE(dialog->batchDropdown()->count(), 3);
    QCOMPARE(dialog->batchDropdown()->currentText(), QStringLiteral("Select an option"));
    QCOMPARE(dialog->batchDropdown()->itemText(2), QStringLiteral("T2 - (2)"));
    // The list of batches opens (each entry with its description) and the cashier picks the second.
    dialog->batchDropdown()->showPopup();
    QTRY_VERIFY(dialog->batchDropdown()->view()->isVisible());
    dialog->batchDropdown()->hidePopup();
    dialog->batchDropdown()->setCurrentIndex(2);
    QCOMPARE(dialog->chosenBatchNumber(), QStringLiteral("T2"));
    QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
    QTRY_COMPARE(cartCount(), QStringLiteral("2 ITEMS"));
    QVERIFY(cartLines().contains("Shared Two"));
    QTRY_VERIFY(!m_window->findChild<ProductComponentAddToCartDialog *>());

    // No batch to sell from: refused with the batch toast.
    tapTab("Oils");
    tapRow(rowOf("100% Pure Oil"));
    QTRY_VERIFY(m_toasts.hasTitle("No Batch Numbers For This Product!"));
    QCOMPARE(cartCount(), QStringLiteral("2 ITEMS"));
  }

  void editModeUpdatesTheBatchWithoutAdding() {
    // A batch-tracked item with one batch, tapped in edit mode (a cart line): the dialog offers the update.
    Json rec = item("e4", "Shared Two", "Edibles", 8.0, 3, Json::array({Json{{"batch_no", "T1"}, {"stock_value", 1}}}), true);
    auto *wrapper = new ProductItemWrapper(main_item_records::fromJson(rec), new QLabel("Shared Two"), true, m_window);
    wrapper->resize(300, 60);
    wrapper->show();
    QTest::mouseClick(wrapper, Qt::LeftButton);
    ProductComponentAddToCartDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = m_window->findChild<ProductComponentAddToCartDialog *>()));
    QCOMPARE(dialog->title(), QStringLiteral("Edit Cart Item"));
    QVERIFY(dialog->updateButton());
    dialog->batchDropdown()->setCurrentIndex(1);
    QTest::mouseClick(dialog->updateButton(), Qt::LeftButton);
    QTRY_VERIFY(!m_window->findChild<ProductComponentAddToCartDialog *>());
    QCOMPARE(cartCount(), QStringLiteral("0 ITEMS"));
    QVERIFY(!m_toasts.hasTitle("Cart"));
  }

  void informationIconOpensDetails() {
    tapInfo(0);
    QVERIFY(details().isProductDetailsOpen.value());
    QCOMPARE(details().detailItemCode.value(), QStringLiteral("C-F01"));
    QVERIFY(screen().detailsPanel());
    QVERIFY(!screen().groupTabs()->isVisible());
    QVERIFY(!screen().cartPanel()->isVisible());
    // Tapping the icon added nothing.
    QCOMPARE(cartCount(), QStringLiteral("0 ITEMS"));
    auto *close = screen().detailsPanel()->findChild<QPushButton *>("closeDetails");
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!details().isProductDetailsOpen.value());
    QVERIFY(screen().cartPanel()->isVisible());
    QVERIFY(screen().groupTabs()->isVisible());
    QCOMPARE(shownCount(), 12);
  }

  // A new search text, group, sort or stock filter starts the list at its first row, scrolled to the top,
  // however far the list was scrolled before.
  void newListStartsAtTheTop_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("search text") << "search";
    QTest::newRow("group tab") << "group";
    QTest::newRow("sort") << "sort";
    QTest::newRow("stock filter") << "stock";
    QTest::newRow("group chip removed") << "chip";
  }
  void newListStartsAtTheTop() {
    QFETCH(QString, change);
    if (change == "chip") tapTab("Flower");
    scrollToEnd();
    QTRY_COMPARE(shownCount(), 24);
    QScrollBar *bar = view()->verticalScrollBar();
    view()->scrollTo(list()->index(15), QAbstractItemView::PositionAtTop);
    QCOMPARE(view()->firstVisibleRow(), 15);
    QVERIFY(bar->value() > 0);

    QString expectedFirst = QStringLiteral("Bud 01");
    if (change == "search") {
      QTest::keyClicks(screen().searchField(), "b");
    } else if (change == "group") {
      tapTab("Pre-Roll Flower");
      expectedFirst = QStringLiteral("Pre 1");
    } else if (change == "sort") {
      sortAction("Price: High to Low")->trigger();
      expectedFirst = QStringLiteral("Bud 30");
    } else if (change == "stock") {
      sortAction("Out Of Stock")->trigger();
      expectedFirst = QStringLiteral("Bud 05");
    } else {
      QTest::mouseClick(screen().groupChip(), Qt::LeftButton);
    }
    QCOMPARE(bar->value(), 0);
    QCOMPARE(view()->firstVisibleRow(), 0);
    QCOMPARE(shownNames().first(), expectedFirst);
    // The card drawn at the top of the list is the first match.
    QCOMPARE(view()->indexAt(view()->cardRect(0).center()).row(), 0);
    QVERIFY(view()->cardRect(0).top() <= 1);
    if (change == "sort") sortAction("Price: High to Low")->trigger();
    if (change == "stock") sortAction("Out Of Stock")->trigger();
  }

  // A catalogue of 2,000 items: search, sort, group, scrolled to its end, a tap and the information icon on
  // cards after scrolling. The cards are drawn, not built: the number of widgets never grows.
  void largeCatalogueKeepsTheWidgetCountBounded() {
    Json rows = Json::array();
    for (int i = 1; i <= 2000; ++i)
      rows.push_back(item(QString("n%1").arg(i), QString("Item %1").arg(i, 4, 10, QChar('0')),
                          i % 2 ? "Flower" : "Edibles", double(i), 5));
    QVERIFY(CatalogueStore::beginGeneration());
    QVERIFY(CatalogueStore::writeRows(rows));
    QVERIFY(CatalogueStore::commitGeneration());
    delete m_window;
    m_sync->fetchedCount = 2000;
    openScreen();
    const int widgets = int(m_window->findChildren<QWidget *>().size());

    QTest::keyClicks(screen().searchField(), "item 1999");
    QCOMPARE(shownNames(), QStringList{"Item 1999"});
    screen().searchField()->clear();
    sortAction("Price: High to Low")->trigger();
    QCOMPARE(shownNames().mid(0, 2), (QStringList{"Item 2000", "Item 1999"}));
    sortAction("Price: High to Low")->trigger();
    tapTab("Edibles");
    QCOMPARE(shownNames().mid(0, 2), (QStringList{"Item 0002", "Item 0004"}));
    tapTab("All Items");

    // To the end, page by page, as the cashier scrolls.
    QScrollBar *bar = view()->verticalScrollBar();
    for (int guard = 0; shownCount() < 2000 && guard < 400; ++guard) {
      QTRY_VERIFY(bar->maximum() > 0);
      bar->setValue(bar->maximum());
      QCoreApplication::processEvents();
    }
    QCOMPARE(shownCount(), 2000);
    QCOMPARE(shownNames().last(), QStringLiteral("Item 2000"));
    QCOMPARE(int(m_window->findChildren<QWidget *>().size()), widgets);

    // A tap on a card near the end puts that item into the cart; its icon opens its details.
    tapRow(1997);
    QTRY_COMPARE(cartCount(), QStringLiteral("1 ITEM"));
    QVERIFY(cartLines().contains("Item 1998"));
    tapInfo(1998);
    QVERIFY(details().isProductDetailsOpen.value());
    QCOMPARE(details().detailItemCode.value(), QStringLiteral("C-N1999"));
    QTest::mouseClick(screen().detailsPanel()->findChild<QPushButton *>("closeDetails"), Qt::LeftButton);

    // Back to the suite's catalogue.
    QVERIFY(CatalogueStore::beginGeneration());
    QVERIFY(CatalogueStore::writeRows(catalogue()));
    QVERIFY(CatalogueStore::commitGeneration());
  }

  void syncProgress_data() {
    QTest::addColumn<int>("fetched");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("bar");
    QTest::newRow("a quarter") << 50 << 200 << "Syncing products... 25.0%" << 250;
    QTest::newRow("no total yet") << 0 << 0 << "Syncing products... 0.0%" << 0;
    QTest::newRow("more than the total") << 250 << 200 << "Syncing products... 100.0%" << 1000;
  }
  void syncProgress() {
    QFETCH(int, fetched);
    QFETCH(int, total);
    QFETCH(QString, label);
    QFETCH(int, bar);
    m_sync->fetchedCount = fetched;
    m_sync->totalCount = total;
    m_sync->isSyncing = true;
    QCOMPARE(screen().listStack()->currentWidget(), screen().syncLabel()->parentWidget());
    QCOMPARE(screen().syncLabel()->text(), label);
    QCOMPARE(screen().syncBar()->value(), bar);
    QCOMPARE(screen().syncCountLabel()->text(), QString("%1 of %2 products fetched").arg(fetched).arg(total));
    m_sync->isSyncing = false;
  }

  // What a synchronisation run leaves in the list. One that fetched nothing (the back office's catalogue is
  // empty) leaves nothing to sell and says so. One that fails, the back office down or this terminal's disk
  // full, leaves the list of the catalogue in use with its count, searchable, also once the space is back.
  void syncOutcomeAndTheList_data() {
    QTest::addColumn<QString>("run");
    QTest::newRow("nothing fetched") << "empty";
    QTest::newRow("back office down") << "down";
    QTest::newRow("disk full") << "full";
  }
  void syncOutcomeAndTheList() {
    QFETCH(QString, run);
    std::unique_ptr<FullDisk> disk;
    if (run == "full") {
      disk = std::make_unique<FullDisk>();
      if (!disk->mounted()) QSKIP("a tmpfs cannot be mounted here");
      // The catalogue in use on the disk that then fills.
      QVERIFY(disk->moveStores(FullDisk::Records));
      QVERIFY(CatalogueStore::beginGeneration());
      QVERIFY(CatalogueStore::writeRows(catalogue()));
      QVERIFY(CatalogueStore::commitGeneration());
      screen().clearAndFetchItems();
      disk->fill();
    } else if (run == "down") {
      RouteOverride drop;
      drop.drop = true;
      m_office.setOverride("CATALOGS", "GET", "items/mobile-app", drop);
    } else {
      m_office.setOverride("CATALOGS", "GET", "items/mobile-app",
                           reply(Json{{"statusCode", 200}, {"totalResults", 0}, {"result", Json::array()}}));
    }
    QCOMPARE(shownCount(), 12);
    ProductSyncManager::setStartDelay(0);
    const SyncOutcome outcome = QCoro::waitFor(m_sync->syncProducts());
    m_office.clearOverrides();
    quietPromotionsAndTaxes(m_office);
    QVERIFY(!m_sync->isSyncing.value());

    if (run == "empty") {
      QVERIFY2(outcome.completed(), qPrintable(outcome.error));
      QCOMPARE(m_sync->fetchedCount.value(), 0);
      QCOMPARE(screen().listStack()->currentWidget(), screen().emptyLabel());
      QCOMPARE(screen().emptyLabel()->text(), QStringLiteral("No Product Found ,Sync all products"));
      // Back to the suite's catalogue and keys.
      QVERIFY(CatalogueStore::beginGeneration());
      QVERIFY(CatalogueStore::writeRows(catalogue()));
      QVERIFY(CatalogueStore::commitGeneration());
    } else {
      QCOMPARE(outcome.kind, SyncOutcome::Kind::Failed);
      QVERIFY(m_toasts.hasTitle("Sync Error"));
      QCOMPARE(m_sync->fetchedCount.value(), 38);
      QCOMPARE(m_sync->catalogueCount.value(), 38);
      QCOMPARE(screen().listStack()->currentWidget(), static_cast<QWidget *>(screen().listArea()));
      QCOMPARE(shownCount(), 12);
      screen().searchField()->setFocus();
      QTest::keyClicks(screen().searchField(), "bud 0");
      QCOMPARE(shownNames(), (QStringList{"Bud 01", "Bud 02", "Bud 03", "Bud 04", "Bud 05", "Bud 06", "Bud 07",
                                          "Bud 08", "Bud 09"}));
      if (disk) {
        // Space is back: the list is the same, and so is a search.
        disk->free();
        screen().searchField()->selectAll();
        QTest::keyClicks(screen().searchField(), "mint");
        QCOMPARE(shownNames(), QStringList{"Mint Chocolate"});
      }
    }
    for (const char *k : {ProductSyncManager::kSyncCompletedKey, ProductSyncManager::kLastSyncTimeKey,
                          ProductSyncManager::kLastFetchedCountKey})
      dataStorages().remove(QString::fromLatin1(k));
  }

  // After any sequence of taps on the search field, the switch and the page around them, the switch shows what
  // the scanner does: On, and a scan reaches the cart; Off, and no scan is taken (the keys go where the keyboard
  // is). The first sequence is the one that showed Off while scans kept adding items.
  void scanSwitchShowsWhatTheScannerDoes() {
    BarcodeScannerToggle *toggle = screen().scannerToggle();
    QTRY_VERIFY(toggle->hasFocus());
    QLineEdit *search = screen().searchField();
    QWidget *background = screen().listStack()->parentWidget();
    const QStringList taps{"search", "switch", "background"};
    QList<QStringList> sequences{{"search", "switch"}, {"search", "switch", "switch"}, {"switch", "search", "switch"}};
    for (const QString &a : taps)
      for (const QString &b : taps)
        for (const QString &c : taps) sequences << QStringList{a, b, c};
    int added = 0;
    for (const QStringList &sequence : sequences) {
      for (const QString &tap : sequence) {
        if (tap == "search") QTest::mouseClick(search, Qt::LeftButton, {}, QPoint(20, search->height() / 2));
        else if (tap == "switch") QTest::mouseClick(toggle->switchButton(), Qt::LeftButton);
        else QTest::mouseClick(background, Qt::LeftButton, {}, QPoint(2, 2));
        settle();
        QCOMPARE(toggle->switchButton()->isChecked(), toggle->input()->switchValue.value());
      }
      const bool on = toggle->switchButton()->isChecked();
      const QString steps = sequence.join(QStringLiteral(", "));
      QSignalSpy scanned(toggle->input(), &BarcodeScannerInput::scanned);
      QWidget *keys = QApplication::focusWidget() ? QApplication::focusWidget() : m_window;
      QTest::keyClicks(keys, "C-E2");
      QTest::keyClick(keys, Qt::Key_Return);
      QVERIFY2(scanned.size() == (on ? 1 : 0), qPrintable(steps + (on ? ": On, not scanned" : ": Off, scanned")));
      if (on) {
        ++added;
        QTRY_VERIFY2(cartLines().startsWith(QString::number(added) + " x Mint Chocolate"), qPrintable(steps));
        QCoro::waitFor(sale().waitForTotals());
      }
      if (!search->text().isEmpty()) search->clear();
      if (sequence == QStringList{"search", "switch"}) {
        QVERIFY(on);
        // The cart shows its lines once its panel has revealed them.
        QTRY_VERIFY(cartPanel()->summary()->isLoaded());
        QVERIFY(waitForFrame(m_window));
        saveScreenshot(m_window, QStringLiteral("scan-switch-after-search-and-switch"));
      }
      if (sequence == QStringList{"search", "switch", "switch"}) {
        QVERIFY(!on);
        QVERIFY(waitForFrame(m_window));
        saveScreenshot(m_window, QStringLiteral("scan-switch-off"));
      }
      // The next sequence starts from the scanner holding the keyboard.
      if (!toggle->switchButton()->isChecked()) QTest::mouseClick(toggle->switchButton(), Qt::LeftButton);
      settle();
      QTRY_VERIFY(toggle->hasFocus());
    }
    QVERIFY(added > 0);
  }

  void scanThroughTheScannerToggle() {
    BarcodeScannerToggle *toggle = screen().scannerToggle();
    QTRY_VERIFY(toggle->hasFocus());
    QTest::keyClicks(toggle, "C-E2");
    QTest::keyClick(toggle, Qt::Key_Return);
    QTRY_COMPARE(cartCount(), QStringLiteral("1 ITEM"));
    QVERIFY(cartLines().contains("Mint Chocolate"));
    QTest::keyClicks(toggle, "C-E2");
    QTest::keyClick(toggle, Qt::Key_Return);
    QTRY_VERIFY(cartLines().startsWith("2 x Mint Chocolate"));
    QVERIFY(m_toasts.hasTitle("Item scan success!"));
  }

  // A code the terminal does not know is asked of the back office: the screen says which one while it waits,
  // and the scanner keeps taking codes.
  void lookupOfAnUnknownCodeIsShown() {
    RouteOverride silent; // never answers within the test
    silent.hold = true;
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", silent);
    // Far longer than the steps below take on a loaded machine: the label is still there after the next scan.
    ProductController::setLookupDeadline(8000);
    BarcodeScannerToggle *toggle = screen().scannerToggle();
    QTRY_VERIFY(toggle->hasFocus());
    QTest::keyClicks(toggle, "099999999993");
    QTest::keyClick(toggle, Qt::Key_Return);
    QTRY_VERIFY(screen().lookupLabel()->isVisible());
    QVERIFY(screen().lookupLabel()->text().contains("099999999993"));
    QVERIFY(screen().lookupLabel()->width() >= screen().lookupLabel()->sizeHint().width());
    // The next scan goes into the cart while the look-up waits.
    QTest::keyClicks(toggle, "C-E2");
    QTest::keyClick(toggle, Qt::Key_Return);
    QTRY_VERIFY(cartLines().contains("Mint Chocolate"));
    QVERIFY(screen().lookupLabel()->isVisible());
    // At the look-up's deadline the label goes and the cashier is told which code got no answer.
    QTRY_VERIFY_WITH_TIMEOUT(!screen().lookupLabel()->isVisible(), 30000);
    QTRY_VERIFY(!m_toasts.messages().filter("099999999993").isEmpty());
    ProductController::setLookupDeadline(8000);
    m_office.clearOverrides();
    m_office.releaseHeld(); // to a client that has gone
    quietPromotionsAndTaxes(m_office);
  }

  void productCard_data() {
    QTest::addColumn<Json>("item");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QStringList>("weights");
    QTest::addColumn<QString>("volume");
    Json variants = Json::array();
    for (int i = 1; i <= 5; ++i) variants.push_back(Json{{"equivalent_to", std::to_string(i)}, {"item_code", "V" + std::to_string(i)}});
    Json weighted = item("w", "Brand - Gelato - 3.5g", "Flower", 24.5, 3);
    weighted["equivalent_to"] = "3.5";
    weighted["variants"] = variants;
    Json liquid = item("l", "Sparkling Tea", "Beverages", 5, 3);
    liquid["equivalent_to"] = "";
    liquid["volume"] = "355 ml";
    Json odd = item("x", "-", "Misc", 0, 1);
    odd["price_list_rate"] = nullptr;
    odd["equivalent_to"] = "heavy";
    odd["volume"] = "<b>big</b>";
    QTest::newRow("five variants: three labels") << weighted << "Gelato - 3.5g" << "$ 24.50"
                                                 << QStringList{"1 Gram", "2 Gram", "3 Gram"} << "";
    QTest::newRow("no weight: the volume") << liquid << "Sparkling Tea" << "$ 5.00" << QStringList{} << "355 ml";
    QTest::newRow("placeholder name, no price, unreadable weight")
        << odd << "" << "$ 0.00" << QStringList{} << "<b>big</b>";
  }
  void productCard() {
    QFETCH(Json, item);
    QFETCH(QString, name);
    QFETCH(QString, price);
    QFETCH(QStringList, weights);
    QFETCH(QString, volume);
    QStringList opened;
    QVERIFY(main_item_records::tryFromJson(item)); // an item the catalogue stores
    ProductComponent card(ProductComponent::fieldsOf(ProductCardRow::fromJson(item), [&](const QString &c) { opened << c; }));
    QCOMPARE(card.nameLabel()->text(), name);
    QCOMPARE(card.priceLabelWidget()->text(), price);
    QStringList shown;
    for (QToolButton *b : card.variantButtons()) shown << b->text();
    QCOMPARE(shown, weights);
    QCOMPARE(card.volumeLabel() ? card.volumeLabel()->text() : QString(), volume);
    // Back-office text is shown as it is, never as markup.
    if (card.volumeLabel()) QCOMPARE(card.volumeLabel()->textFormat(), Qt::PlainText);
    QCOMPARE(card.stockPill()->text(), json::str(item, "actual_qty") + " Left");
    QCOMPARE(card.skuLabel()->text(), "SKU " + json::str(item, "supplier_sku"));
    // The information icon and a weight label open the details of their own item code.
    QTest::mouseClick(card.infoButton(), Qt::LeftButton);
    if (!card.variantButtons().isEmpty()) QTest::mouseClick(card.variantButtons().at(1), Qt::LeftButton);
    QCOMPARE(opened.first(), json::str(item, "item_code"));
    if (!card.variantButtons().isEmpty()) QCOMPARE(opened.last(), QStringLiteral("V2"));

    // The list draws the same card.
    const auto drawn = ProductCardDelegate::layoutOf(ProductCardRow::fromJson(item), QRect(0, 0, 648, 93));
    QCOMPARE(drawn.nameText, name);
    QCOMPARE(drawn.priceText, price);
    QCOMPARE(drawn.variantTexts, weights);
    QCOMPARE(drawn.volumeText, volume);
    QCOMPARE(drawn.pillText, card.stockPill()->text());
    QCOMPARE(drawn.skuText, card.skuLabel()->text());
  }

  void withoutPermission() {
    auto *auth = Get::find<AuthenticationController>();
    auth->userIsAdmin = false;
    auth->userPermissions = QStringList{"POS_GENERAL"};
    SalesScreen refused(m_sync);
    QVERIFY(!refused.permissionWrapper()->isAllowed());
    QCOMPARE(refused.permissionWrapper()->messageLabel()->text(), QStringLiteral("No Permission"));
    QVERIFY(!refused.searchField());
    auth->userPermissions = QStringList{"POS_CREATE_SALES_ORDER"};
    SalesScreen allowed(m_sync);
    QVERIFY(allowed.permissionWrapper()->isAllowed());
    auth->userIsAdmin = true;
  }
};

QTEST_MAIN(TestSalesScreen)
#include "test_sales_screen.moc"
