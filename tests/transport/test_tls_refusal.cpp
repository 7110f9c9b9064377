// A back office whose certificate this terminal does not trust: the local back office over real HTTPS, its
// certificate left out of the trusted set. The failure is named as a refused certificate, never as "no answer",
// in the result, in the toast of a call that shows one and in the log (with the TLS errors, without a secret).
#include "core/json.h"
#include "support/log_capture.h"
#include "support/local_back_office.h"
#include "support/network_probe.h"
#include "support/plain_http_peer.h"
#include "support/recording_notifier.h"
#include "support/temp_stores.h"
#include "support/process_guard.h"

#include "app/model/customer/get_all_store_model.h"
#include "utils/app_constants.h"
#include "utils/environment.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/network_http/network_http.h"
#include "utils/repository/rudido_network_repository.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QtTest>

namespace {
const char *const kToken = "Bearer tls-test-secret-token";
}

class TestTlsRefusal : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends
  TempStores m_stores{TempStores::KeyValue | TempStores::Preferences};
  LocalBackOffice m_office;
  RecordingNotifier m_toasts;

private Q_SLOTS:
  void initTestCase() {
    QVERIFY(m_stores.open());
    QVERIFY2(m_office.start(), qPrintable(m_office.errorString()));
    // The service addresses only: the office's certificate is not trusted.
    Environment::loadFromMap(m_office.environment());
    ApiAppConstants::resetForTests();
    NetworkHttp::setProbe(probeAnswering(NetworkHttp::ProbeResult::Reachable));
    Notifier::setInstance(&m_toasts);
    dataStorages().write(QStringLiteral("token"), Json(kToken));
    saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")});
  }
  void cleanupTestCase() {
    m_guard.reset();
    m_office.stop();
  }

  void refusedCertificateIsNamed_data() {
    QTest::addColumn<bool>("post");
    QTest::newRow("GET") << false;
    QTest::newRow("POST") << true;
  }
  void refusedCertificateIsNamed() {
    QFETCH(bool, post);
    LogCapture log;
    const QString url = m_office.baseUrl("CATALOGS") + "item-groups";
    const Json result = post ? QCoro::waitFor(NetworkHttp::postHttpMethod(nullptr, Json{{"a", 1}}, url))
                             : QCoro::waitFor(NetworkHttp::getHttpMethod(url));
    QVERIFY2(result["statusCode"].is_null(), result.dump().c_str());
    QCOMPARE(QString::fromStdString(result["error_description"].get<std::string>()),
             QStringLiteral("The back office's certificate was not accepted."));
    QVERIFY(NetworkHttp::isCertificateRefusal(result));
    QCOMPARE(NetworkHttp::noAnswerText(result), QStringLiteral("The back office's certificate was not accepted."));
    // The log names the host and the TLS errors; never the token.
    const QString text = log.text();
    QVERIFY2(text.contains("TLS handshake with 127.0.0.1 refused:"), qPrintable(text));
    QVERIFY2(text.contains("certificate", Qt::CaseInsensitive), qPrintable(text));
    QVERIFY(!text.contains("tls-test-secret-token"));
    QVERIFY(!text.contains("did not answer"));
    // Nothing reached the back office.
    QCOMPARE(m_office.journal("CATALOGS").size(), size_t(0));
  }

  // A repository call that shows its failure shows the certificate message.
  void toastNamesTheCertificate() {
    m_toasts.clear();
    const Json list = QCoro::waitFor(RudIdoNetworkRepository::getPosInvoiceList(nullptr, QString(), 15, QString(),
                                                                               QString(), QString()));
    QVERIFY(list.is_null());
    QVERIFY2(m_toasts.has("The back office's certificate was not accepted.", "Error", "error"),
             qPrintable(m_toasts.toasts.isEmpty() ? QString() : m_toasts.toasts.last().message));
  }

  // A server that speaks plain HTTP where HTTPS is expected (a loopback peer that answers whatever it gets with
  // a plain HTTP 400, as web servers do): the failure names that cause, neither a refused certificate nor "no
  // answer".
  void plainHttpIsNamed() {
    LogCapture log;
    PlainHttpPeer plain;
    QVERIFY(plain.listen());
    const QString url = QStringLiteral("https://%1/api/").arg(plain.hostPort());
    const Json result = QCoro::waitFor(NetworkHttp::getHttpMethod(url + "item-groups"));
    QVERIFY2(result["statusCode"].is_null(), result.dump().c_str());
    const QString text = QStringLiteral(
        "The back office's address answered in plain HTTP where HTTPS is expected: check the address.");
    QCOMPARE(QString::fromStdString(result["error_description"].get<std::string>()), text);
    QVERIFY(!NetworkHttp::isCertificateRefusal(result));
    QCOMPARE(NetworkHttp::noAnswerText(result), text);
    QVERIFY2(log.text().contains("answered in plain text"), qPrintable(log.text()));
    // The causes stay apart: each text is its own.
    const QStringList causes{NetworkHttp::certificateRefusedText(), NetworkHttp::tooLargeText(),
                             NetworkHttp::plainHttpText(),
                             NetworkHttp::noAnswerText(Json{{"statusCode", nullptr}, {"error_description", ""}})};
    QCOMPARE(QSet<QString>(causes.begin(), causes.end()).size(), 4);
    QCOMPARE(NetworkHttp::noAnswerText(Json{{"statusCode", nullptr}, {"error_description", NetworkHttp::tooLargeText().toStdString()}}),
             QStringLiteral("The back office sent a reply too large to read"));
  }

  // The same office, its certificate trusted: the call goes through (what failed was the trust, not the office).
  void trustedCertificateAnswers() {
    m_office.trustCertificate();
    // Connections made under the old trust are not reused.
    NetworkHttp::client()->clearConnectionCache();
    NetworkHttp::client()->clearAccessCache();
    const Json result = QCoro::waitFor(NetworkHttp::getHttpMethod(m_office.baseUrl("CATALOGS") + "item-groups"));
    QVERIFY2(result["statusCode"] == Json(200), result.dump().c_str());
    QVERIFY(!NetworkHttp::isCertificateRefusal(result));
    QCOMPARE(NetworkHttp::noAnswerText(Json{{"statusCode", nullptr}, {"error_description", ""}}),
             QStringLiteral("The back office did not answer."));
  }
};

QTEST_GUILESS_MAIN(TestTlsRefusal)
#include "test_tls_refusal.moc"
