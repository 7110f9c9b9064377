// The General settings tab as a cashier sees it: the terminal's facts, the update section online and offline,
// the button's text and state after the check (including a failed check), and the update dialog that closes
// itself without installing anything when the published bundle is not signed.
#include <QtTest>
#include "core/json.h"
#include <QCoroTask>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/components/modal_dialog.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/pages/home_screen/home_registration.h"
#include "app/pages/setting_screen/general/general_list_tile.h"
#include "app/pages/setting_screen/general/general_screen.h"
#include "app/pages/setting_screen/general/register_general_tab.h"
#include "app/pages/setting_screen/setting_screen.h"
#include "core/registry.h"
#include "support/process_guard.h"
#include "support/terminal_controllers.h"
#include "support/fake_connectivity.h"
#include "support/local_back_office.h"
#include "utils/app_paths.h"
#include "utils/auto_update_functions/auto_update_methods.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/network_connectivity/network_connectivity.h"

// Lets Json serve as a QTest data column type.
Q_DECLARE_METATYPE(Json)

using namespace std::chrono_literals;

class TestGeneralTab : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends

private:
  LocalBackOffice m_office;
  FakeConnectivity m_connectivity;
  // Replaced in every init, so each case works in a fresh folder.
  std::unique_ptr<QTemporaryDir> m_dir;
  // Owns the window; resetting it also deletes the screen open() parents to it.
  std::unique_ptr<QWidget> m_host;
  // Counts launcher calls; the launcher set in init never starts a process.
  int m_launches = 0;

  // Replaces any earlier host, so only one screen exists at a time; the returned pointer is owned
  // by m_host.
  GeneralScreen *open() {
    m_host = std::make_unique<QWidget>();
    m_host->resize(1100, 760);
    auto *screen = new GeneralScreen(m_host.get());
    screen->resize(m_host->size());
    // Shown so isVisible() checks on the section and rows can be true at all.
    m_host->show();
    return screen;
  }
  // Waits up to 10 seconds for the screen's update check; false on timeout. Each case that opens a
  // screen waits on it before ending.
  static bool waitChecked(GeneralScreen *screen) {
    return QTest::qWaitFor([screen] { return !screen->isChecking(); }, 10000);
  }

private Q_SLOTS:
  void initTestCase() {
    // A back office that cannot start stops the whole suite, with its error text.
    QVERIFY2(m_office.start(), qPrintable(m_office.errorString()));
    m_office.applyEnvironment();
    NetworkConnectivity::setSource(&m_connectivity);
    // Short pauses keep the cases that wait after an update or a failure quick.
    GeneralScreen::setTiming({.afterUpdate = 20ms, .afterFailure = 20ms});
  }

  void init() {
    // Folder first, then the key-value store opened inside it, then the stored data erased, so no
    // case sees another's device id or store.
    m_dir = std::make_unique<QTemporaryDir>();
    setAppDocumentsDir(m_dir->path());
    KeyValueStore::init(appDataDir());
    dataStorages().erase();
    m_office.clearOverrides();
    m_office.clearJournal();
    // Ethernet makes the screen online unless a case changes it.
    m_connectivity.kinds = {engine::ConnectionKind::Ethernet};
    controllers::registerSplash(); // the home controller among the splash screen's
    // Source of the App Version row; terminalFacts changes it later to show the row follows it.
    Get::find<HomeScreenController>()->appVersionText = QStringLiteral("1.5.0");
    AutoUpdate::resetSettings();
    // Matches the "same version" row, so a published 1.5.0 means no update.
    AutoUpdate::settings().currentVersion = [] { return QStringLiteral("1.5.0"); };
    AutoUpdate::settings().downloadDir = m_dir->filePath("downloads");
    AutoUpdate::settings().installRoot = m_dir->filePath("install");
    m_launches = 0;
    // Counts calls and reports success without starting anything.
    AutoUpdate::settings().launcher = [this](const QString &, const QStringList &) {
      ++m_launches;
      return true;
    };
  }

  void cleanup() {
    // Dialogs are closed while their host still exists.
    closeAllDialogs();
    m_host.reset();
    KeyValueStore::shutdown(); // written into the case's folder before the next case removes it
  }

  void cleanupTestCase() {
    AutoUpdate::resetSettings();
    setAppDocumentsDir(QString());
  }

  void terminalFacts_data() {
    // A null deviceId or warehouse means the case saves nothing.
    QTest::addColumn<Json>("deviceId");      // null: not stored
    QTest::addColumn<Json>("warehouse");     // null: none saved
    QTest::addColumn<QString>("deviceText");
    QTest::addColumn<QString>("storeText");
    QTest::newRow("both known") << Json("T-0042") << Json{{"id", "W1"}, {"name", "Main Street"}} << "T-0042"
                                << "Main Street";
    // An empty stored id shows "Not Found"; an id never stored shows "null"; a warehouse without a
    // name shows "Not Selected".
    QTest::newRow("empty device id") << Json("") << Json() << "Not Found" << "Not Selected";
    QTest::newRow("device id never stored") << Json() << Json{{"id", "W1"}} << "null" << "Not Selected";
  }
  void terminalFacts() {
    QFETCH(Json, deviceId);
    QFETCH(Json, warehouse);
    QFETCH(QString, deviceText);
    QFETCH(QString, storeText);
    // Saves only what the row provides; the screen then reads it when it opens.
    if (!deviceId.is_null()) saveDeviceId(json::text(deviceId));
    if (!warehouse.is_null()) saveSelectedWareHouse(GetStoreData::fromJson(warehouse));

    GeneralScreen *screen = open();
    QCOMPARE(screen->row(0)->caption(), QStringLiteral("App Version:"));
    QCOMPARE(screen->row(0)->value(), QStringLiteral("1.5.0"));
    QCOMPARE(screen->row(1)->caption(), QStringLiteral("Device Id:"));
    QCOMPARE(screen->row(1)->value(), deviceText);
    QCOMPARE(screen->row(2)->caption(), QStringLiteral("Device Name:"));
    QCOMPARE(screen->row(2)->value(), QStringLiteral("Unknown"));
    QCOMPARE(screen->row(3)->caption(), QStringLiteral("Store Location"));
    QCOMPARE(screen->row(3)->value(), storeText);

    // The version row follows the home controller.
    Get::find<HomeScreenController>()->appVersionText = QStringLiteral("1.5.1");
    // Compared at once, not with QTRY: the row shows the new text without an event loop pass.
    QCOMPARE(screen->row(0)->value(), QStringLiteral("1.5.1"));
    QVERIFY(waitChecked(screen));
  }

  void updateButton_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<Json>("description");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    // 1.6.0 is newer than the installed 1.5.0, so the button invites an update and stays enabled.
    QTest::newRow("newer published") << 200 << Json{{"version", "1.6.0"}} << "Update available" << true;
    QTest::newRow("same version") << 200 << Json{{"version", "1.5.0"}} << "No updates available" << false;
    // A check that failed says so; only an answer says there is no update.
    QTest::newRow("description missing") << 404 << Json{{"message", "no"}} << "Update check failed" << false;
    QTest::newRow("description not an object") << 200 << Json::array({1, 2}) << "Update check failed" << false;
  }
  void updateButton() {
    QFETCH(int, status);
    QFETCH(Json, description);
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    // The UPDATE route answers /update.json with this case's status and body.
    m_office.setOverride("UPDATE", "GET", "/update.json", {.status = status, .json = description});
    GeneralScreen *screen = open();
    // The spinner shows right after opening, before the check ends.
    QVERIFY(screen->progressIndicator()->isVisibleTo(screen));
    QVERIFY(waitChecked(screen));
    // QTRY, since the online state may settle after the check.
    QTRY_VERIFY(screen->isOnline());
    QVERIFY(screen->updateSection()->isVisible());
    QVERIFY(!screen->progressIndicator()->isVisibleTo(screen)); // a failed check clears the spinner too
    QVERIFY(screen->updateButton()->isVisible());
    QCOMPARE(screen->updateButton()->text(), text);
    QCOMPARE(screen->updateButton()->isEnabled(), enabled);
  }

  void offlineHidesTheUpdateSection() {
    // Offline from the moment the screen opens.
    m_connectivity.kinds = {engine::ConnectionKind::None};
    GeneralScreen *screen = open();
    QVERIFY(waitChecked(screen));
    QVERIFY(!screen->isOnline());
    QVERIFY(!screen->updateSection()->isVisible());
    QVERIFY(screen->row(1)->isVisible()); // the rows still show

    // Connectivity changes reach the screen through the event loop, hence QTRY after each change.
    m_connectivity.change(engine::ConnectionKind::Wifi);
    QTRY_VERIFY(screen->updateSection()->isVisible());
    m_connectivity.change(engine::ConnectionKind::Other); // "other" alone is no connection
    QTRY_VERIFY(!screen->updateSection()->isVisible());
  }

  void updateDialogClosesWithoutInstalling() {
    // Offered, but the bundle carries no signature: nothing is installed and the dialog closes by itself.
    m_office.setOverride("UPDATE", "GET", "/update.json",
                         {.json = Json{{"version", "1.6.0"},
                                       {"url", QString("https://127.0.0.1:%1/downloads/b.tar")
                                                   .arg(m_office.port("UPDATE")).toStdString()}}});
    // A key is configured so the run gets as far as the description, which has no signature, and
    // fails there.
    AutoUpdate::settings().publicKey = QByteArray(32, '\x01');
    AutoUpdate::settings().publicKeySet = true;
    GeneralScreen *screen = open();
    QVERIFY(waitChecked(screen));
    QTRY_VERIFY(screen->updateButton()->isEnabled());

    // Spy set before the click so an early emission is not missed.
    QSignalSpy closed(screen, &GeneralScreen::updateDialogClosed);
    QTest::mouseClick(screen->updateButton(), Qt::LeftButton);
    QVERIFY(screen->updateDialog());
    // The dialog cannot be dismissed by clicking outside it.
    QVERIFY(!screen->updateDialog()->barrierDismissible());
    QWidget *content = screen->updateDialog()->content();
    QCOMPARE(content->findChild<QLabel *>("updateDialogTitle")->text(), QStringLiteral("Update"));
    QCOMPARE(content->findChild<QLabel *>("updateDialogText")->text(), QStringLiteral("Checking for updates..."));
    QVERIFY(!screen->updateButton()->isEnabled()); // no second run while one is going

    // Waits up to 10 seconds for the dialog to close by itself.
    QVERIFY(closed.wait(10000));
    QCOMPARE(m_launches, 0);
    // The fixed download file name under the case's downloads folder stays absent.
    QVERIFY(!QFileInfo::exists(m_dir->filePath("downloads/veltora_pos.tar")));
    // The button is enabled again once the run ends.
    QVERIFY(screen->updateButton()->isEnabled());
  }

  void pluggedIntoTheSettingsPage() {
    // Cleared before and after, so the registry holds only the General tab here and nothing leaks
    // into later cases.
    SettingsTabs::clearRegistrations();
    registerGeneralTab();
    // The tab's content is owned by the unique_ptr and deleted when the case ends.
    std::unique_ptr<QWidget> content(SettingScreen::makeTabContent(SettingsTabs::General));
    QVERIFY(qobject_cast<GeneralScreen *>(content.get()));
    // The content's own check must finish before the widget is deleted.
    QVERIFY(waitChecked(static_cast<GeneralScreen *>(content.get())));
    SettingsTabs::clearRegistrations();
  }
};

// Builds the application object and runs every private slot as a case.
QTEST_MAIN(TestGeneralTab)
#include "test_general_tab.moc"
