// How the process ends with calls in flight: the transport's close ends every call the local back office holds
// with a cancelled result (no reachability look-up, nothing new sent) and deletes the network managers it owns
// (each deletion ends the manager's thread and waits for it), a reply deleted unfinished still ends its call, and a
// suite that ends with held calls and leaves every controller to the process's static destruction ends clean (no
// hang, no leak, no double free: CI runs it under the sanitizers). The last case leaves its calls held; main()
// checks, once the application object is gone, that each of them ended, and, at the process's exit, that OpenSSL
// was not cleaned up under a manager's thread that may still be freeing its OpenSSL state.
#include "app/controller/app_end.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/auth_controller/device_id_provider.h"
#include "app/controller/controllers.h"
#include "app/controller/product_sync/product_sync_manager.h"
#include "core/json.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/task.h"
#include "support/fake_connectivity.h"
#include "support/local_back_office.h"
#include "support/recording_navigator.h"
#include "support/recording_notifier.h"
#include "support/temp_stores.h"
#include "utils/network_connectivity/network_connectivity.h"
#include "utils/network_http/network_http.h"
#include "utils/repository/checkout_repository.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>
#include <cstdio>
#include <cstdlib>
#include <openssl/crypto.h>
#include <memory>

namespace {

// The calls the last case leaves in flight, and how many of them ended (read by main() after the application).
int g_leftInFlight = 0;
int g_leftEnded = 0;

enum class Call { Get, Post, Page };

// One call of the transport of each kind, its result kept in `out`; `done` set when it returned.
QCoro::Task<void> callInto(Call call, QString url, std::shared_ptr<Json> out, std::shared_ptr<bool> done) {
  GetOptions options;
  if (call == Call::Page) options.header.size = ReplySize::Page;
  Json body = Json::object();
  body["a"] = 1;
  if (call == Call::Post) *out = co_await NetworkHttp::postHttpMethod(nullptr, std::move(body), url);
  else *out = co_await NetworkHttp::getHttpMethod(url, std::move(options));
  *done = true;
}

struct Started {
  std::shared_ptr<Json> result = std::make_shared<Json>();
  std::shared_ptr<bool> done = std::make_shared<bool>(false);
};

Started start(Call call, const QString &url) {
  Started s;
  startTask(callInto(call, url, s.result, s.done), "call held by the back office");
  return s;
}

// Counts a call left in flight and its end.
template <class T> QCoro::Task<void> heldToTheEnd(QCoro::Task<T> call) {
  ++g_leftInFlight;
  co_await std::move(call);
  ++g_leftEnded;
}

const QString kCancelled = QStringLiteral("Request to API server was cancelled");

// Registered first in main(), so it runs after any clean-up OpenSSL registered at exit when first started. A
// manager's thread frees its OpenSSL state as it exits, after Qt's wait for it has returned: OpenSSL cleaned up at
// exit could tear its tables down under that thread. OpenSSL answers 0 to a start once it has been cleaned up.
void openSslWholeAtExit() {
  if (OPENSSL_init_crypto(0, nullptr) == 1) return;
  std::fputs("OpenSSL was cleaned up at exit, under network threads that may still be ending\n", stderr);
  std::_Exit(1);
}

} // namespace

class TestProcessEnd : public QObject {
  Q_OBJECT
  TempStores m_stores{TempStores::KeyValue | TempStores::Preferences | TempStores::Records};
  FakeConnectivity m_connectivity;
  RecordingNotifier m_toasts;
  RecordingNavigator m_nav;
  // Last member: it goes first, and drains the transport before it stops (its destructor).
  LocalBackOffice m_office;
  int m_probes = 0;

  QString tenantUrl() const { return m_office.baseUrl("TENANT") + "tenant-info"; }
  QString invoicesUrl() const { return m_office.baseUrl("INVOICE") + "invoices"; }
  void holdEverything() {
    RouteOverride held;
    held.hold = true;
    m_office.setOverride(QString(), QString(), QStringLiteral("**"), held);
  }

private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(m_office.start(), qPrintable(m_office.errorString()));
    m_office.applyEnvironment();
    QVERIFY(m_stores.open());
    NetworkConnectivity::setSource(&m_connectivity);
    Notifier::setInstance(&m_toasts);
    Navigator::setInstance(&m_nav);
    device_id::setProvider([] { return std::optional<QString>(QStringLiteral("connected-device-1")); });
    ProductSyncManager::setStartDelay(3600 * 1000);
    NetworkHttp::setProbe([this]() -> QCoro::Task<NetworkHttp::ProbeResult> {
      ++m_probes;
      co_return NetworkHttp::ProbeResult::Reachable;
    });
    // Every controller the terminal registers, the invoice upload's silence check among them. None is released
    // by this suite: they go in the process's static destruction, after the application object.
    controllers::registerEntry();
    controllers::registerRoot();
    controllers::registerSplash();
    controllers::registerEntryLate();
  }
  void init() {
    // Each case starts on an open transport with nothing held, whatever a failed case before it left.
    NetworkHttp::close(std::chrono::seconds(30));
    NetworkHttp::reopen();
    m_office.releaseHeld();
    m_office.clearOverrides();
    m_office.clearJournal();
    m_probes = 0;
  }

  // Calls of each kind held by the back office end as cancelled at the close, at once and without a look-up, and
  // the manager that sent them is deleted by the close (its thread ended and waited for); a call while closed is
  // refused without being sent; reopened, calls are answered again on a new manager.
  void closeEndsEveryCallInFlight() {
    holdEverything();
    const QList<Started> calls{start(Call::Get, tenantUrl()), start(Call::Post, invoicesUrl()),
                               start(Call::Page, tenantUrl())};
    QTRY_COMPARE(m_office.heldReplies(), 3);
    const QPointer<QNetworkAccessManager> client = NetworkHttp::client();

    QVERIFY(NetworkHttp::close(std::chrono::seconds(30)));
    QVERIFY(!client);
    for (const Started &call : calls) {
      QVERIFY(*call.done);
      QVERIFY(json::at(*call.result, "statusCode").is_null());
      QCOMPARE(json::str(*call.result, "error_description"), kCancelled);
    }
    QCOMPARE(m_probes, 0);

    const int sent = int(m_office.journal().size());
    const Started refused = start(Call::Get, tenantUrl());
    QVERIFY(*refused.done); // refused before anything was sent
    QCOMPARE(json::str(*refused.result, "error_description"), kCancelled);
    QCOMPARE(int(m_office.journal().size()), sent);
    QCOMPARE(m_probes, 0);

    NetworkHttp::reopen();
    m_office.releaseHeld();
    m_office.clearOverrides();
    const Json answered = QCoro::waitFor(
        NetworkHttp::getHttpMethod(m_office.baseUrl("SETTING") + "devices/connect-device/connected-device-1", {}));
    QCOMPARE(json::integer(answered, "statusCode"), 200);
    QVERIFY(NetworkHttp::client() != nullptr);
  }

  // The separate client (a picture, a logo, the update steps, the error reports) is one manager apart from the
  // back office's. Its request held by the back office is aborted at the close and the manager deleted with the
  // transport's; while closed, its requests are not sent; reopened, a new manager answers.
  void separateClientsCloseWithTheTransport() {
    holdEverything();
    QPointer<QNetworkAccessManager> manager = NetworkHttp::separateClient();
    QCOMPARE(NetworkHttp::separateClient(), manager.data());
    QVERIFY(manager.data() != NetworkHttp::client());
    QPointer<QNetworkReply> reply = manager->get(QNetworkRequest(QUrl(tenantUrl())));
    bool finished = false;
    connect(reply, &QNetworkReply::finished, this, [&finished] { finished = true; });
    QTRY_COMPARE(m_office.heldReplies(), 1);

    QVERIFY(NetworkHttp::close(std::chrono::seconds(30)));
    QVERIFY(finished);
    QVERIFY(!reply);
    QVERIFY(!manager);
    QCOMPARE(m_probes, 0);

    // Closed: a request (a picture asked for by a screen that has not gone yet) ends cancelled and is not sent.
    const int sent = int(m_office.journal().size());
    std::unique_ptr<QNetworkReply> refused(NetworkHttp::separateClient()->get(QNetworkRequest(QUrl(tenantUrl()))));
    QSignalSpy refusedEnded(refused.get(), &QNetworkReply::finished);
    QVERIFY(!refused->isFinished()); // it ends on the event loop, after its caller has connected to it
    QVERIFY(refusedEnded.wait());
    QCOMPARE(refused->error(), QNetworkReply::OperationCanceledError);
    QCOMPARE(int(m_office.journal().size()), sent);

    NetworkHttp::reopen();
    m_office.releaseHeld();
    m_office.clearOverrides();
    std::unique_ptr<QNetworkReply> again(NetworkHttp::separateClient()->get(
        QNetworkRequest(QUrl(m_office.baseUrl("SETTING") + "devices/connect-device/connected-device-1"))));
    QTRY_VERIFY(again->isFinished());
    QCOMPARE(again->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
  }

  // A reply deleted unfinished with its manager (the application object's end without a close) still ends its
  // call, as cancelled, instead of leaving it waiting for ever.
  void aReplyDeletedUnfinishedEndsItsCall() {
    holdEverything();
    const Started call = start(Call::Post, invoicesUrl());
    QTRY_COMPARE(m_office.heldReplies(), 1);
    delete NetworkHttp::client();
    QVERIFY(*call.done);
    QCOMPARE(json::str(*call.result, "error_description"), kCancelled);
    QCOMPARE(m_probes, 0);
    m_office.releaseHeld();
  }

  // The suite ends with calls held: a raw GET, a catalogue page, the checkout's invoice post and a separate
  // client's GET. The back office's end drains the transport first; main() checks that each ended before the
  // application object went.
  void theSuiteEndsWithCallsHeld() {
    holdEverything();
    GetOptions page;
    page.header.size = ReplySize::Page;
    startTask(heldToTheEnd(NetworkHttp::getHttpMethod(tenantUrl(), {})), "a GET held at the end");
    startTask(heldToTheEnd(NetworkHttp::getHttpMethod(tenantUrl(), page)), "a page held at the end");
    startTask(heldToTheEnd(CheckoutRepository::postInvoice(KeptValue(Json{{"customer", "Guest"}}), QStringLiteral("end-1"))),
              "an invoice post held at the end");
    // A separate client's request too: it ends with the transport's close.
    QNetworkReply *picture = NetworkHttp::separateClient()->get(QNetworkRequest(QUrl(tenantUrl())));
    ++g_leftInFlight;
    connect(picture, &QNetworkReply::finished, [] { ++g_leftEnded; });
    QTRY_COMPARE(m_office.heldReplies(), 4);
    QCOMPARE(g_leftEnded, 0);
  }

  void cleanupTestCase() {
    // What the suite set that lives shorter than the process; the controllers stay registered.
    Notifier::setInstance(nullptr);
    Navigator::setInstance(nullptr);
    NetworkConnectivity::setSource(nullptr);
    NetworkHttp::setProbe(nullptr); // it counts into this suite
  }
};

int main(int argc, char **argv) {
  std::atexit(openSslWholeAtExit);
  int status = 0;
  int endedBeforeTheApplication = 0;
  {
    QCoreApplication app(argc, argv);
    {
      TestProcessEnd suite;
      status = QTest::qExec(&suite, argc, argv);
    }
    endedBeforeTheApplication = g_leftEnded;
  }
  if (endedBeforeTheApplication != g_leftInFlight) {
    std::fprintf(stderr, "%d of the %d calls held at the suite's end had not ended before the application object\n",
                 g_leftInFlight - endedBeforeTheApplication, g_leftInFlight);
    return 1;
  }
  // The controllers are still registered: they go in the static destruction after this return.
  return status;
}

#include "test_process_end.moc"
