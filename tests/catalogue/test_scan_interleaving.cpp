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
#include "app/pages/sales_screen/cart/cart_item.h"
#include "app/pages/sales_screen/cart/cart_widget.h"
#include "app/pages/sales_screen/cart/saved_cart_details.h"
#include "app/pages/sales_screen/components/product_item_wrapper.h"
#include "app/pages/sales_screen/sales_screen.h"
#include "app/widget/barcode_scanner_toggle.h"
#include "core/money.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "support/back_office_services.h"
#include "support/frame_wait.h"
#include "support/local_back_office.h"
#include "support/network_probe.h"
#include "support/recording_notifier.h"
#include "support/screen_checks.h"
#include "support/sale_services.h"
#include "support/temp_stores.h"
#include "support/process_guard.h"
#include "utils/local_storage/catalogue_store.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/product_storage.h"
#include "utils/network_http/network_http.h"
#include "utils/repository/settings_repository.h"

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
  // A scale item sold by price labels (its SKU 12345 inside them) and at its own price by its UPC.
  Json kush = Json::object();
  kush["id"] = "it-kush";
  kush["item_code"] = "IC-200";
  kush["name"] = kush["item_name"] = "Pink Kush";
  kush["item_group"] = "Flower";
  kush["price_list_rate"] = 20.0;
  kush["actual_qty"] = 500;
  kush["equivalent_to"] = "0.2";
  kush["supplier_sku"] = "12345";
  kush["stock_uom"] = "Each";
  kush["stockEntries"] = Json::array({Json{{"batch_no", "BK"}, {"stock_value", 500}}});
  kush["batch_tracking"] = "false";
  kush["upc"] = "036000291452";
  rows.push_back(kush);
  return rows;
}

// A price label as a scale prints it: "2", the SKU, the price in cents in five digits and the UPC-A check digit.
QString priceLabel(int sku, int cents) {
  const QByteArray eleven = "2" + QByteArray::number(sku) + QByteArray::number(cents).rightJustified(5, '0');
  int odd = 0, even = 0;
  for (int i = 0; i < 11; ++i) (i % 2 == 0 ? odd : even) += eleven[i] - '0';
  return QString::fromLatin1(eleven + char('0' + (10 - (odd * 3 + even) % 10) % 10));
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
    m_sync->fetchedCount = 5;
    m_sync->totalCount = 5;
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

  // One item's UPC and two of its price labels, typed by the scanner: three lines, each a row of its own with
  // its own price; the Delete of the $7.49 row takes that line alone, and what stays is what is charged.
  void labelsOfOneItemAreRowsOfTheirOwn() {
    closeAllDialogs();
    QCoro::waitFor(sale().deleteCArt());
    QCoro::waitFor(sale().waitForTotals());
    // The price-label rule, as the back office publishes it.
    QCoro::waitFor(SettingsRepository::refreshEmbeddedBarcode());
    QVERIFY(ProductStorageImp::init().getEmbeddedBarcode().is_object());
    Get::find<CartPanelController>()->isCartPanelOpen = true;
    QTRY_VERIFY(m_screen->cartPanel() && m_screen->cartPanel()->isVisible());
    auto *panel = qobject_cast<CartWidget *>(m_screen->cartPanel());
    QVERIFY(panel);
    SavedCartDetails *summary = panel->summary();
    QTRY_VERIFY(summary->isLoaded());

    scan(QStringLiteral("036000291452"));
    QTRY_COMPARE(sale().activeCartItems.value().size(), 1);
    scan(priceLabel(12345, 749));
    QTRY_COMPARE(sale().activeCartItems.value().size(), 2);
    scan(priceLabel(12345, 310));
    QTRY_COMPARE(sale().activeCartItems.value().size(), 3);
    QCoro::waitFor(sale().waitForTotals());

    auto prices = [&] {
      QStringList out;
      for (CartItem *row : summary->lines()) out << row->priceLabel()->text();
      return out;
    };
    QTRY_COMPARE(prices(), (QStringList{"$20.00", "$7.49", "$3.10"}));
    QCOMPARE(panel->countLabel()->text(), QStringLiteral("3 ITEMS"));
    // Every row is in the list's layout ahead of its closing stretch, in line order, and shown.
    const QList<CartItem *> rows = summary->lines();
    for (int i = 0; i < rows.size(); ++i) {
      QVERIFY(rows[i]->isVisible());
      QCOMPARE(rows[i]->line().lineKey(), sale().activeCartItems.value()[i].lineKey());
      QCOMPARE(summary->lineOf(rows[i]->line().lineKey()), rows[i]);
    }
    QVERIFY(rows[0]->geometry().bottom() <= rows[1]->geometry().top());
    QVERIFY(rows[1]->geometry().bottom() <= rows[2]->geometry().top());
    QVERIFY(waitForFrame(panel));
    QCOMPARE(screen_checks::clippedTexts(panel), QStringList());

    // Delete on the $7.49 row, through its slide action.
    CartItem *dear = rows[1];
    dear->wrapper()->openSlide();
    QTRY_VERIFY(dear->wrapper()->deleteAction()->isVisible());
    clickButton(dear->wrapper()->deleteAction());
    QTRY_COMPARE(prices(), (QStringList{"$20.00", "$3.10"}));
    QCoro::waitFor(sale().waitForTotals());
    const QList<ProductItem> left = sale().activeCartItems.value();
    QCOMPARE(left.size(), 2);
    QVERIFY(!left[0].isPriceLabel());
    QVERIFY(left[1].isPriceLabel());
    QCOMPARE(sale().figures().grand, money::toCents(23.10));
    QCOMPARE(panel->countLabel()->text(), QStringLiteral("2 ITEMS"));
    QVERIFY(waitForFrame(panel));
    QCOMPARE(screen_checks::clippedTexts(panel), QStringList());
    QCoro::waitFor(sale().deleteCArt());
  }
};

QTEST_MAIN(TestScanInterleaving)
#include "test_scan_interleaving.moc"
