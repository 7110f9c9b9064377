// The sale screen after a passcode sign-in against the local back office, whatever its item-groups call
// answers: the product list shows the stored catalogue, the group tabs show the stored groups (or "All Items"
// alone when none are stored) and one line says the groups could not be refreshed; a good answer refreshes
// them and says nothing.
#include <QtTest>
#include <QLabel>
#include <QTabBar>

#include "app/controller/controllers.h"
#include "app/app.h"
#include "app/components/app_navigator.h"
#include "app/components/modal_dialog.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/auth_controller/device_id_provider.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/product_sync/product_sync_manager.h"
#include "app/controller/sales_controller/product_grid_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "utils/local_storage/product_list_model.h"
#include "app/pages/sales_screen/product_grid.h"
#include "app/pages/sales_screen/sales_screen.h"
#include "app/pages/splash_screen/splash_screen.h"
#include "core/json.h"
#include "core/registry.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/catalogue_store.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/product_storage.h"
#include "utils/local_storage/record_store.h"
#include "utils/network_connectivity/network_connectivity.h"
#include "utils/network_http/network_http.h"
#include "support/fake_connectivity.h"
#include "support/local_back_office.h"
#include "support/network_probe.h"
#include "support/screen_checks.h"
#include "support/temp_stores.h"
#include "support/terminal_app.h"
#include "support/wait_task.h"
#include "support/process_guard.h"

namespace {

// The exact text of the single line the sale screen shows when the groups could not be refreshed;
// it is compared whole, so any wording change on the screen must be made here too.
const QString kNotice = QStringLiteral("Product groups could not be refreshed; the stored groups are shown.");

// Builds 15 catalogue rows, g01 to g15, spread evenly over three groups by i % 3: i = 1 is
// Edibles, 2 is Vapes, 3 is Flower, so each group gets 5 rows.
Json catalogueRows() {
  Json rows = Json::array();
  const char *groups[] = {"Flower", "Edibles", "Vapes"};
  for (int i = 1; i <= 15; ++i) {
    Json j = Json::object();
    // Pads to two digits: i = 7 gives "g07" and the item code "C-G07".
    const QString id = QStringLiteral("g%1").arg(i, 2, 10, QLatin1Char('0'));
    j["id"] = id.toStdString();
    j["item_code"] = QString("C-" + id.toUpper()).toStdString();
    j["name"] = QStringLiteral("Item %1").arg(i).toStdString();
    j["item_name"] = j["name"];
    j["item_group"] = groups[i % 3];
    // Prices run from 11.0 for i = 1 to 25.0 for i = 15.
    j["price_list_rate"] = 10.0 + i;
    j["actual_qty"] = 5;
    j["supplier_sku"] = QString("S" + id).toStdString();
    j["stock_uom"] = "Each";
    j["stockEntries"] = Json::array();
    rows.push_back(j);
  }
  return rows;
}

// Builds a reply for the back office to give in place of its own answer: a status with either a
// JSON body or raw bytes.
RouteOverride bad(int status, std::optional<Json> json, std::optional<QByteArray> raw = std::nullopt) {
  RouteOverride o;
  o.status = status;
  o.json = std::move(json);
  // A content type is set only for raw bytes, so a malformed or bare body still arrives labelled
  // as JSON.
  if (raw) o.contentType = "application/json";
  o.raw = std::move(raw);
  return o;
}

} // namespace

// QTest data columns and QFETCH of RouteOverride need the type known to the meta-type system.
Q_DECLARE_METATYPE(RouteOverride)

class TestSaleGroups : public QObject, public TerminalAppSuite {
  Q_OBJECT

  AuthenticationController *auth() { return Get::find<AuthenticationController>(); }

  // Reads the tab texts in tab-bar order, so comparisons also check the order.
  QStringList tabLabels(SalesScreen *screen) {
    QStringList out;
    for (int i = 0; i < screen->groupTabs()->count(); ++i) out << screen->groupTabs()->tabText(i);
    return out;
  }

  // Signs in with the passcode and waits for the sale screen, its first page and the end of the groups call.
  SalesScreen *signInToTheSaleScreen() {
    // Signs in as admin with passcode 9999 against the local back office; the sign-in must reach
    // "/home" within 10 s, or this returns nullptr and the caller's QVERIFY fails.
    auth()->loginIdController.set(QStringLiteral("admin"));
    auth()->passcodeController.set(QStringLiteral("9999"));
    if (!waitOrThrow(auth()->userLogin(nullptr))) return nullptr;
    if (!QTest::qWaitFor([&] { return nav()->currentRoute() == QLatin1String("/home"); }, 10000)) return nullptr;
    // Selects home page 0, the page the sale screen is found on below.
    Get::find<HomeScreenController>()->pageIndex = 0;
    SalesScreen *screen = nullptr;
    (void)QTest::qWaitFor([&] {
      screen = m_host->findChild<SalesScreen *>();
      return screen && screen->firstLoadDone();
    }, 10000);
    // The wait's result is ignored on purpose: a screen that exists but never finishes its first
    // load is still returned, and the caller's row-count checks then fail on it.
    if (!screen) return nullptr;
    // The groups call was answered (or failed) and the loading flag is down.
    (void)QTest::qWaitFor([&] {
      // Waits until the back office journal shows at least one GET of /api/item-groups and the
      // controller's loading flag is down, so the tabs and notice are read after the call is over.
      return LocalBackOffice::countRequests(m_office.journal("CATALOGS"), "GET", "/api/item-groups") > 0 &&
             !Get::find<ProductGridController>()->isLoadingItemGroups.value();
    }, 10000);
    return screen;
  }

private Q_SLOTS:
  void initTestCase() {
    // Registers RouteOverride at run time as well, for the queued and variant uses that QFETCH and
    // the overrides need.
    qRegisterMetaType<RouteOverride>();
    QVERIFY2(m_office.start(), qPrintable(m_office.errorString()));
    useTerminalServices(m_connectivity);
  }

  void init() {
    // Overrides and the request journal are cleared before each case, so one row's bad reply never
    // answers the next row's call.
    m_office.clearOverrides();
    m_office.clearJournal();
    QVERIFY(openTerminalStores(m_stores, m_office, m_connectivity));
    // The catalogue of an earlier synchronisation.
    const Json rows = catalogueRows();
    // The rows are written inside one generation, begin, write, commit, so the app finds a
    // complete stored catalogue on start; any failed step fails the case.
    QVERIFY(CatalogueStore::beginGeneration());
    QVERIFY(CatalogueStore::writeRows(rows));
    QVERIFY(CatalogueStore::commitGeneration());
    // Records the row count, here 15, as the last fetched count.
    dataStorages().write("lastFetchedCount", Json(qint64(rows.size())));
  }

  // The terminal starts on the stores laid out above (and in the case).
  void startApp() {
    // Each case starts the app itself, after it has stored whatever groups it needs, so the app
    // starts on them.
    m_app = showTerminalApp(m_host, QSize(1280, 720));
    QApplication::setActiveWindow(m_host.get());
    QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
  }

  void cleanup() { stopTerminalApp(m_host, m_app); }

  void cleanupTestCase() {
    // Releasing the guard at the very end, after every case has stopped its app.
    m_guard.reset();
  }

  void badGroupReplies_data() {
    QTest::addColumn<RouteOverride>("reply");
    QTest::addColumn<bool>("stored");
    // Each row pairs a reply with whether three groups were stored first; every reply here must
    // leave the stored groups in place and show the notice.
    QTest::newRow("malformed body") << bad(200, std::nullopt, QByteArray("{\"result\": [{\"name\": ")) << true;
    QTest::newRow("wrong types") << bad(200, Json{{"result", Json::array({Json{{"id", 5}, {"name", Json::array()}}})}})
                                 << true;
    QTest::newRow("null") << bad(200, std::nullopt, QByteArray("null")) << true;
    QTest::newRow("a list") << bad(200, Json::array({Json{{"id", "g1"}, {"name", "Flower"}}})) << true;
    QTest::newRow("message ok") << bad(200, Json{{"message", "ok"}}) << true;
    QTest::newRow("500") << bad(500, Json{{"message", "down"}}) << true;
    QTest::newRow("500, nothing stored") << bad(500, Json{{"message", "down"}}) << false;
    QTest::newRow("a list, nothing stored") << bad(200, Json::array()) << false;
  }
  void badGroupReplies() {
    QFETCH(RouteOverride, reply);
    QFETCH(bool, stored);
    if (stored)
      ProductStorageImp::init().saveItemGroups(Json::array({Json{{"id", "g1"}, {"name", "Flower"}},
                                                            Json{{"id", "g2"}, {"name", "Edibles"}},
                                                            Json{{"id", "g3"}, {"name", "Vapes"}}}));
    m_office.setOverride("CATALOGS", "GET", "item-groups", reply);
    startApp();
    SalesScreen *screen = signInToTheSaleScreen();
    QVERIFY(screen);
    // The list shows the stored catalogue.
    QTRY_VERIFY(screen->listArea()->isVisible());
    // The list must show 12 of the 15 stored rows, whatever the groups call answered.
    QTRY_COMPARE(screen->listModel()->rowCount(), 12);
    QVERIFY(screen->listArea()->cardRect(0).isValid());
    // The tabs show the stored groups, or "All Items" alone.
    QTRY_VERIFY(screen->groupTabs()->isVisible());
    // Tabs are expected in alphabetical order after "All Items", not in the stored order Flower,
    // Edibles, Vapes.
    QCOMPARE(tabLabels(screen), stored ? (QStringList{"All Items", "Edibles", "Flower", "Vapes"})
                                       : QStringList{"All Items"});
    QTRY_VERIFY(screen->groupsNotice()->isVisible());
    QCOMPARE(screen->groupsNotice()->text(), kNotice);
    // The stored groups were not touched.
    const Json kept = ProductStorageImp::init().getItemGroupsJson();
    // A stored value that is not an array counts as zero groups, so "nothing stored" rows pass
    // only if no groups were written.
    QCOMPARE(kept.is_array() ? kept.size() : size_t(0), stored ? size_t(3) : size_t(0));
    // A stored group still filters the list.
    if (stored) {
      QTest::mouseClick(screen->groupTabs(), Qt::LeftButton, {},
                        screen->groupTabs()->tabRect(tabLabels(screen).indexOf("Vapes")).center());
      QTRY_COMPARE(screen->listModel()->rowCount(), 5);
    }
    const QString shots = qEnvironmentVariable("POS_SCREENSHOTS");
    // With POS_SCREENSHOTS set, saves one picture per data row, named by its tag.
    if (!shots.isEmpty()) m_host->grab().save(shots + "/sale-groups-" + QTest::currentDataTag() + ".png");
    const QStringList faults = screen_checks::lowContrastTexts(screen) + screen_checks::clippedTexts(screen);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
  }

  // A good answer replaces the stored groups, and no notice shows.
  void goodReplyRefreshesTheGroups() {
    // Stores a single group named "Old", which the back office's good reply must replace.
    ProductStorageImp::init().saveItemGroups(Json::array({Json{{"id", "g1"}, {"name", "Old"}}}));
    startApp();
    SalesScreen *screen = signInToTheSaleScreen();
    QVERIFY(screen);
    QTRY_COMPARE(screen->listModel()->rowCount(), 12);
    QTRY_VERIFY(!tabLabels(screen).contains("Old"));
    // More than one tab means at least one refreshed group came in beside "All Items".
    QVERIFY(tabLabels(screen).size() > 1);
    QCOMPARE(tabLabels(screen).first(), QStringLiteral("All Items"));
    QVERIFY(!screen->groupsNotice()->isVisible());
  }
};

QTEST_MAIN(TestSaleGroups)
#include "test_sale_groups.moc"
