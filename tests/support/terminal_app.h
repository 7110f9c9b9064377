#pragma once
// The whole terminal as its entry sequence starts it, for suites that drive the real application (its
// navigator, pages and controllers) against the local back office: the services it stands on (a connection
// that answers, a device id, a splash screen and a synchronisation that wait), then a fresh store case and the
// root application in a host window of the given size, signed out on the sign-in screen.
//
//   QVERIFY2(m_office.start(), ...);
//   useTerminalServices(m_connectivity);               // once
//   m_app = startTerminalApp(m_stores, m_office, m_connectivity, m_host, QSize(1280, 720));
//   QVERIFY(m_app);
//   ...
//   stopTerminalApp(m_host, m_app);
#include "app/app.h"
#include "app/components/app_navigator.h"
#include "app/controller/app_end.h"
#include "app/controller/auth_controller/device_id_provider.h"
#include "app/controller/controllers.h"
#include "app/controller/product_sync/product_sync_manager.h"
#include "app/components/modal_dialog.h"
#include "app/components/toast_overlay.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/pages/splash_screen/splash_screen.h"
#include "core/json.h"
#include "core/registry.h"
#include "support/fake_connectivity.h"
#include "support/local_back_office.h"
#include "support/network_probe.h"
#include "support/process_guard.h"
#include "support/recording_notifier.h"
#include "support/temp_stores.h"
#include "support/ui_actions.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/record_store.h"
#include "utils/network_connectivity/network_connectivity.h"
#include "utils/network_http/network_http.h"

#include <QCoreApplication>
#include <QSize>
#include <QtTest>
#include <QWidget>
#include <memory>

inline void useTerminalServices(FakeConnectivity &connectivity) {
  NetworkConnectivity::setSource(&connectivity);
  NetworkHttp::setProbe(probeAnswering(NetworkHttp::ProbeResult::Reachable));
  device_id::setProvider([] { return std::optional<QString>(QStringLiteral("connected-device-1")); });
  SplashScreen::setWaitMs(3600 * 1000);
  ProductSyncManager::setStartDelay(3600 * 1000);
}

// A fresh store case of a device of tenant "demo" in the Downtown store (the back office's store for it) whose
// catalogue is synchronised, on a network that answers over Ethernet; false when the store case did not open. A
// suite that stores more before the terminal starts (a catalogue, item groups) does it between this and
// showTerminalApp.
inline bool openTerminalStores(TempStores &stores, LocalBackOffice &office, FakeConnectivity &connectivity) {
  office.applyEnvironment();
  if (!stores.openCase()) return false;
  dataStorages().erase();
  Preferences::setTenant("demo");
  saveDeviceId(QStringLiteral("connected-device-1"));
  saveWareHouseFor(QString(), GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")});
  dataStorages().write("syncCompleted", Json(true));
  connectivity.kinds = {engine::ConnectionKind::Ethernet};
  return true;
}

// The root application in `host` (made here) of the given size, on the stores opened.
inline VeltoraPosApp *showTerminalApp(std::unique_ptr<QWidget> &host, QSize size) {
  // The entry sequence registers these after the root application.
  controllers::registerEntryLate();
  host = std::make_unique<QWidget>();
  host->resize(size);
  VeltoraPosApp *app = VeltoraPosApp::createForTests(host.get());
  host->show();
  return app;
}

// Both: the application in `host` (made here), on a device of tenant "demo" whose catalogue is synchronised;
// none when the store case did not open.
inline VeltoraPosApp *startTerminalApp(TempStores &stores, LocalBackOffice &office, FakeConnectivity &connectivity,
                                      std::unique_ptr<QWidget> &host, QSize size) {
  if (!openTerminalStores(stores, office, connectivity)) return nullptr;
  return showTerminalApp(host, size);
}

// Takes down what startTerminalApp made: the open dialogs, a running synchronisation, the window with the
// application, the registered controllers and the record store.
inline void stopTerminalApp(std::unique_ptr<QWidget> &host, VeltoraPosApp *&app) {
  // The application's order of ending (app/controller/app_end.h): the transport's calls end first; it opens
  // again for the terminal started next.
  app_end::closeTransport();
  NetworkHttp::reopen();
  closeAllDialogs();
  if (auto *sync = Get::tryFind<ProductSyncManager>()) {
    sync->dispose();
    QTRY_VERIFY_WITH_TIMEOUT(!sync->isSyncing.value(), 120000); // a bound out of reach of load: the wait ends when the run does
  }
  host.reset();
  app = nullptr;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Get::reset();
  RecordStore::close();
}

// The terminal started again on the stores as they stand (a restart, the next morning): the application in
// `host` (made here) of the given size with the entry sequence's controllers, its notices recorded in `notices`.
inline VeltoraPosApp *restartTerminalApp(std::unique_ptr<QWidget> &host, std::unique_ptr<RecordingNotifier> &notices,
                                         QSize size) {
  host = std::make_unique<QWidget>();
  host->resize(size);
  VeltoraPosApp *app = VeltoraPosApp::createForTests(host.get());
  host->show();
  notices = std::make_unique<RecordingNotifier>(app->toasts());
  Notifier::setInstance(notices.get());
  controllers::registerEntry();
  controllers::registerEntryLate();
  return app;
}

// The terminal closed with its stores kept, as at the end of a day: the open dialogs answered and gone, a running
// synchronisation ended, the window, the notices and the registered controllers gone.
inline void closeTerminalApp(std::unique_ptr<QWidget> &host, VeltoraPosApp *&app, std::unique_ptr<RecordingNotifier> &notices) {
  closeDialogsAndWait();
  if (auto *sync = Get::tryFind<ProductSyncManager>()) {
    sync->dispose();
    QTRY_VERIFY_WITH_TIMEOUT(!sync->isSyncing.value(), 120000);
  }
  Notifier::setInstance(nullptr);
  host.reset();
  app = nullptr;
  notices.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Get::reset();
}

// What such a suite holds, as a base after QObject (the process guard then goes after the suite's own members):
// the stores laid out where the application keeps them, the local back office, the connection the terminal sees,
// and the window with the application once started.
//
//   class TestThing : public QObject, public TerminalAppSuite {
//     void initTestCase() {
//       QVERIFY2(m_office.start(), qPrintable(m_office.errorString()));
//       useTerminalServices(m_connectivity);
//       m_app = startTerminalApp(m_stores, m_office, m_connectivity, m_host, QSize(1280, 720));
//       QVERIFY(m_app);
//     }
//     void cleanupTestCase() { stopTerminalApp(m_host, m_app); }
class TerminalAppSuite {
protected:
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends
  TempStores m_stores{TempStores::KeyValue | TempStores::Preferences | TempStores::Records, TempStores::InAppData};
  LocalBackOffice m_office;
  FakeConnectivity m_connectivity;
  std::unique_ptr<QWidget> m_host;
  VeltoraPosApp *m_app = nullptr;

  AppNavigator *nav() const { return m_app->navigator(); }
};
