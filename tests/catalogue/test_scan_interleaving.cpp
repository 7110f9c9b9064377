// A cashier's first hour on the sales screen: scans typed by a keyboard-wedge scanner between opening and
// closing a product's details, tapping product cards, opening and closing dialogs and the cart. Every scan
// must reach the cart, whatever took the keyboard focus before it. Keys go where a real keyboard sends them:
// to the widget that holds the focus (the window when none does).
#include <QtTest>
#include "core/json.h"

#include "app/components/modal_dialog.h"
#include "app/controller/controllers.h"
#include "app/controller/auth_controller/auth_controller.h"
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
#include "app/pages/sales_screen/sales_screen.h"
#include "app/widget/barcode_scanner_toggle.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "support/back_office_services.h"
#include "support/local_back_office.h"
#include "support/network_probe.h"
#include "support/recording_notifier.h"
#include "support/sale_services.h"
#include "support/temp_stores.h"
#include "support/process_guard.h"
#include "utils/local_storage/catalogue_store.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/product_storage.h"
#include "utils/network_http/network_http.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCoroTask>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace {

class Dialogs : public SalesDialogs {
public:
  void showoverWeightCartDialog() override {}
};

using office::reply;

// Four items with one batch each (a tap adds them at once) and a numeric UPC each, as labels carry them.
Json catalogue() {
  Json rows = Json::array();
  const char *names[] = {"Blue Dream 3.5g", "Mango Gummies 10pk", "Pre-Roll 1g", "Vape Cartridge 0.5g"};
  for (int i = 0; i < 4; ++i) {
    Json j = Json::object();
    j["id"] = "it" + std::to_string(i);
    j["item_code"] = "IC-" + std::to_string(100 + i);
    j["name"] = names[i];
    j["item_name"] = names[i];
    j["item_group"] = "Flower";
    j["price_list_rate"] = 10.0 + i;
    j["actual_qty"] = 500;
    j["equivalent_to"] = "0.2"; // fifty of them stay under the purchasing limit
    j["supplier_sku"] = "S" + std::to_string(i);
    j["stock_uom"] = "Each";
    j["stockEntries"] = Json::array({Json{{"batch_no", "B" + std::to_string(i)}, {"stock_value", 500}}});
    j["batch_tracking"] = "false";
    j["upc"] = "8500000" + std::to_string(10 + i);
    rows.push_back(j);
  }
  return rows;
}

} // namespace

class TestScanInterleaving : public QObject {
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

  double cartQuantity() {
    double total = 0;
    for (const ProductItem &line : sale().activeCartItems.value()) total += line.qty;
    return total;
  }

  // Where a keyboard sends a key now.
  QWidget *keyTarget() {
    QWidget *focus = QApplication::focusWidget();
    return focus && focus->window() == m_window ? focus : m_window;
  }

  // A scanner types the code and Enter.
  void scan(const QString &code) {
    for (const QChar c : code) QTest::keyClick(keyTarget(), c.toLatin1());
    QTest::keyClick(keyTarget(), Qt::Key_Return);
  }

  // The product list, whatever view shows it: the largest scroll area of the screen.
  QAbstractScrollArea *productList() {
    QAbstractScrollArea *best = nullptr;
    for (QAbstractScrollArea *a : m_screen->findChildren<QAbstractScrollArea *>()) {
      if (!a->isVisible()) continue;
      if (!best || a->width() * a->height() > best->width() * best->height()) best = a;
    }
    return best;
  }

  // A tap on the first product of the list, as a finger would land there.
  void tapFirstProduct() {
    QAbstractScrollArea *list = productList();
    QVERIFY(list);
    QWidget *viewport = list->viewport();
    // A product shown as a widget of its own is what the finger's cursor marks as tappable; a view that paints
    // its rows takes the tap itself, where its first row is.
    for (QWidget *w : viewport->findChildren<QWidget *>()) {
      if (!w->isVisible() || w->cursor().shape() != Qt::PointingHandCursor) continue;
      QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 3, w->height() - 12));
      return;
    }
    QPoint at(40, 40);
    if (auto *view = qobject_cast<QAbstractItemView *>(list); view && view->model() && view->model()->rowCount() > 0)
      at = view->visualRect(view->model()->index(0, 0)).center();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
  }

  void clickButton(QAbstractButton *b) {
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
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
    ProductStorageImp::init().saveItemGroups(Json::array({Json{{"id", "g1"}, {"name", "Flower"}}}));
    // The controllers the terminal registers by the time the sale screen shows.
    controllers::registerEntry();
    controllers::registerRoot();
    controllers::registerSplash();
    controllers::registerEntryLate();
    Get::find<AuthenticationController>()->userIsAdmin = true;
    m_sync = Get::find<ProductSyncManager>();
    m_sync->fetchedCount = 4;
    m_sync->totalCount = 4;
    auto *grid = Get::find<ProductGridController>();
    // The groups as the offline store gives them.
    Get::find<OfflineController>()->isOfflineMode = true;
    QCoro::waitFor(grid->getAllItemsGroup());
    Get::find<OfflineController>()->isOfflineMode = false;

    m_window = new QWidget;
    m_window->resize(1280, 720);
    auto *l = new QVBoxLayout(m_window);
    m_screen = new SalesScreen(m_sync, m_window);
    l->addWidget(m_screen);
    m_window->show();
    QApplication::setActiveWindow(m_window);
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QTRY_VERIFY(m_screen->firstLoadDone());
    QTRY_VERIFY(productList());
  }
  void cleanupTestCase() {
    closeAllDialogs();
    QCoro::waitFor(sale().waitForTotals());
    delete m_window;
    m_guard.reset();
    m_office.stop();
  }

  void fiftyScansBetweenTapsDialogsAndPanels() {
    BarcodeScannerToggle *toggle = m_screen->scannerToggle();
    QVERIFY(toggle);
    QSignalSpy delivered(toggle->input(), &BarcodeScannerInput::scanned);
    const QStringList codes{"850000010", "850000011", "850000012", "850000013"};
    double expected = 0;
    int taps = 0;
    for (int i = 0; i < 50; ++i) {
      switch (i % 5) {
      case 0: { // a product's details, opened and closed with its close button
        m_screen->openDetails(QStringLiteral("IC-101"));
        QTRY_VERIFY(m_screen->detailsPanel() && m_screen->detailsPanel()->isVisible());
        auto *close = m_screen->detailsPanel()->findChild<QPushButton *>(QStringLiteral("closeDetails"));
        if (close)
          clickButton(close);
        else
          m_screen->closeDetails();
        QTRY_VERIFY(!details().isProductDetailsOpen.value());
        break;
      }
      case 1: { // a tap on a product card adds it
        const double before = cartQuantity();
        const qsizetype toasts = m_toasts.toasts.size();
        tapFirstProduct();
        // The tap landed: a line, a question or a notice.
        QTRY_VERIFY(cartQuantity() > before || hasOpenDialog() || m_toasts.toasts.size() > toasts);
        closeAllDialogs();
        QCoro::waitFor(sale().waitForTotals());
        expected = cartQuantity();
        ++taps;
        break;
      }
      case 2: { // a dialog, closed with Escape
        auto *card = new DialogCard;
        auto *lay = new QVBoxLayout(card);
        lay->addWidget(new QLabel(QStringLiteral("Notice")));
        auto *ok = new QPushButton(QStringLiteral("OK"));
        lay->addWidget(ok);
        DialogBarrier *barrier = openAppDialog(m_window, card, true);
        QVERIFY(barrier);
        QTest::keyClick(keyTarget(), Qt::Key_Escape);
        QTRY_VERIFY(!hasOpenDialog());
        break;
      }
      case 3: // the cart panel, closed and opened with its buttons
        Get::find<CartPanelController>()->isCartPanelOpen = false;
        QTRY_VERIFY(!m_screen->cartPanel() || !m_screen->cartPanel()->isVisible());
        clickButton(m_screen->cartButton());
        QTRY_VERIFY(Get::find<CartPanelController>()->isCartPanelOpen.value());
        break;
      default: // the cashier tapped the scanner's switch area, then nothing
        break;
      }
      scan(codes[i % codes.size()]);
      QCOMPARE(delivered.size(), i + 1);
      QCOMPARE(delivered.last().first().toString(), codes[i % codes.size()]);
      ++expected;
      QTRY_COMPARE(cartQuantity(), expected);
    }
    QCOMPARE(delivered.size(), 50);
    QVERIFY(taps > 0);
    // The switch shows that scanning is on, whoever held the focus.
    QVERIFY(toggle->switchButton()->isChecked());
  }

  // Typing in the search field is not a scan; a modal dialog keeps the keys.
  void textFieldsAndDialogsKeepTheirKeys() {
    BarcodeScannerToggle *toggle = m_screen->scannerToggle();
    QSignalSpy delivered(toggle->input(), &BarcodeScannerInput::scanned);
    m_screen->searchField()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_screen->searchField()));
    QTest::keyClicks(keyTarget(), QStringLiteral("blue"));
    QTest::keyClick(keyTarget(), Qt::Key_Return);
    QCOMPARE(m_screen->searchField()->text(), QStringLiteral("blue"));
    QCOMPARE(delivered.size(), 0);
    m_screen->searchField()->clear();

    auto *card = new DialogCard;
    auto *lay = new QVBoxLayout(card);
    lay->addWidget(new QLabel(QStringLiteral("Notice")));
    QVERIFY(openAppDialog(m_window, card, true));
    scan(QStringLiteral("850000010"));
    QCOMPARE(delivered.size(), 0);
    closeAllDialogs();
    QTRY_VERIFY(!hasOpenDialog());
    toggle->setFocus();
  }
};

QTEST_MAIN(TestScanInterleaving)
#include "test_scan_interleaving.moc"
