// The transport on a scripted loopback peer: result maps, headers, time-outs, overlay, logging; the
// repository frame's failure rules, URL encoding and the cash amount line.
#include "support/process_guard.h"
#include "support/network_probe.h"
#include "core/json.h"
#include "support/temp_stores.h"
#include "transport_support.h"

#include "app/model/customer/get_all_store_model.h"
#include "utils/app_constants.h"
#include "utils/app_paths.h"
#include "utils/environment.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/network_http/network_http.h"
#include "utils/repository/cash_amount_line.h"
#include "utils/repository/network_repository.h"
#include "utils/repository/repository_frame.h"
#include "utils/repository/rudido_network_repository.h"

#include <QCoroTask>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// What a call on the store's records says when no store is set (nothing is sent).
const char *const kNoStoreForTerminals =
    "No store is set for this terminal: the payment terminals cannot be loaded. Choose one in Settings > Warehouse "
    "or sign in again.";

// Picks which of the four transport entry points run() drives, so one data table can cover GET,
// the second GET form, POST and PUT with the same rows.
enum class Op { Get, Get1, Post, Put };

// Blocks on the coroutine with QCoro::waitFor and returns its result map. POST and PUT always send
// the body {"a":1}, and the second GET form takes the context first with empty options. The
// context defaults to null, so only the overlay rows pass one. The final return is reached only if
// op holds a value outside the four enumerators.
Json run(Op op, const QString &url, QObject *context = nullptr) {
  switch (op) {
  case Op::Get: return QCoro::waitFor(NetworkHttp::getHttpMethod(url, GetOptions{.context = context}));
  case Op::Get1: return QCoro::waitFor(NetworkHttp::getHttpMethod1(context, {}, url));
  case Op::Post: return QCoro::waitFor(NetworkHttp::postHttpMethod(context, Json{{"a", 1}}, url));
  case Op::Put: return QCoro::waitFor(NetworkHttp::putHttpMethod(context, Json{{"a", 1}}, {}, url));
  }
  return Json();
}

// A function-local static that is built on first use and lives until the process exits, so every
// test can pass the same non-null context without creating or deleting one.
QObject *aContext() {
  static QObject context;
  return &context;
}

} // namespace

// Registers Op as a metatype, which QTest::addColumn<Op> and QFETCH(Op, ...) need before Op can be
// a data column.
Q_DECLARE_METATYPE(Op)

class TestTransport : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends
  // Opened in initTestCase with both the key-value and the preferences flags. The tests write the
  // token, sid and name keys through dataStorages().
  TempStores m_stores{TempStores::KeyValue | TempStores::Preferences};
  // Installed as the Notifier instance. It counts overlay shows and hides and records each toast's
  // message, title and kind, and init clears it before every test row.
  RecordingNotifier m_notifier;
  // Installed as the Navigator instance. It records each navigation as text, such as "replaceAll
  // /login_users", and init empties the list.
  RecordingNavigator m_navigator;

private Q_SLOTS:
  // Runs once before the suite. The stores must open first, because a failed QVERIFY here stops
  // every test. rootWithoutHostIsAClientFailure calls this again to put the service roots back.
  void initTestCase() {
    QVERIFY(m_stores.open());
    Environment::loadFromMap({{"SERVER_HOST_AUTH", "127.0.0.1:9"},
                              {"SERVER_HOST_SETTING", "127.0.0.1:9"},
                              {"SERVER_HOST_INVOICE", "127.0.0.1:9"},
                              {"SERVER_HOST_CASHMANAGEMENT", "127.0.0.1:9"},
                              {"SERVER_HOST_CUSTOMER", "127.0.0.1:9"},
                              {"SERVER_HOST", "images.local:8080"},
                              {"APP_UPDATE_JSON", "https://updates.local/app.json"}});
    // Must follow loadFromMap. The constants are rebuilt from the environment only on reset, so
    // without this call the roots would keep the values from before the load.
    ApiAppConstants::resetForTests();
    Notifier::setInstance(&m_notifier);
    Navigator::setInstance(&m_navigator);
  }
  // Runs before every test function and before each data row. It erases the key-value store and
  // the tenant so that no token, sid or tenant leaks from the previous test into the headers.
  void init() {
    dataStorages().erase();
    Preferences::removeTenant();
    // Puts back the 5 s time-outs and the reachable probe, because failureWithoutReply,
    // defaultProbeLooksUpItsHost and the refusal rows replace both.
    NetworkHttp::setTimeouts(5s, 5s);
    NetworkHttp::setProbe(probeAnswering(NetworkHttp::ProbeResult::Reachable));
    m_notifier.clear();
    m_navigator.calls.clear();
  }

  // ------------------------------------------------------------------ result maps

  void resultMap_data() {
    // Each row scripts one reply and gives the expected result map as text. The compare is
    // textual, so it also pins key order: GET maps come out as body, error_description,
    // statusCode, while POST and PUT maps come out as body, statusCode, error_description.
    QTest::addColumn<Op>("op");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected"); // the result map without "headers", as JSON text

    // The reply's message "x" is what the error rows expect as error_description.
    const QByteArray obj = R"({"message":"x","n":1})";
    QTest::newRow("GET 200") << Op::Get << 200 << QByteArray("application/json") << obj
                             << R"({"body":{"message":"x","n":1},"error_description":null,"statusCode":200})";
    QTest::newRow("GET 201") << Op::Get << 201 << QByteArray("application/json") << obj
                             << R"({"body":{"message":"x","n":1},"error_description":null,"statusCode":201})";
    // For GET, a 204 with no body is a failure with the fallback text. The POST 204 row below
    // instead succeeds with a null body.
    QTest::newRow("GET 204") << Op::Get << 204 << QByteArray() << QByteArray()
                             << R"({"body":null,"error_description":"Something Went Wrong","statusCode":204})";
    // The second GET form treats only 200 as success. Its 201 row fails, while the plain GET 201
    // row keeps the body.
    QTest::newRow("GET1 200") << Op::Get1 << 200 << QByteArray("application/json") << obj
                              << R"({"body":{"message":"x","n":1},"error_description":null,"statusCode":200})";
    QTest::newRow("GET1 201") << Op::Get1 << 201 << QByteArray("application/json") << obj
                              << R"({"body":null,"error_description":"Something Went Wrong","statusCode":201})";
    QTest::newRow("GET1 204") << Op::Get1 << 204 << QByteArray() << QByteArray()
                              << R"({"body":null,"error_description":"Something Went Wrong","statusCode":204})";
    QTest::newRow("POST 200") << Op::Post << 200 << QByteArray("application/json") << obj
                              << R"({"body":{"message":"x","n":1},"statusCode":200,"error_description":null})";
    // Every success status of a POST or PUT comes back with its body: the call's reader decides.
    QTest::newRow("POST 201 keeps the reply")
        << Op::Post << 201 << QByteArray("application/json") << obj
        << R"({"body":{"message":"x","n":1},"statusCode":201,"error_description":null})";
    QTest::newRow("PUT 201 keeps the reply")
        << Op::Put << 201 << QByteArray("application/json") << obj
        << R"({"body":{"message":"x","n":1},"statusCode":201,"error_description":null})";
    QTest::newRow("POST 204 without a body") << Op::Post << 204 << QByteArray() << QByteArray()
                                             << R"({"body":null,"statusCode":204,"error_description":null})";
    QTest::newRow("PUT 200") << Op::Put << 200 << QByteArray("application/json") << obj
                             << R"({"body":{"message":"x","n":1},"statusCode":200,"error_description":null})";
    // On an error status, GET lifts the body's message into error_description and drops the body.
    // The POST 404 and PUT 422 rows keep the body next to the same text.
    QTest::newRow("GET 404 with message") << Op::Get << 404 << QByteArray("application/json") << obj
                                          << R"({"body":null,"error_description":"x","statusCode":404})";
    QTest::newRow("POST 404 keeps the reply") << Op::Post << 404 << QByteArray("application/json") << obj
                                              << R"({"body":{"message":"x","n":1},"statusCode":404,"error_description":"x"})";
    QTest::newRow("PUT 422 keeps the reply") << Op::Put << 422 << QByteArray("application/json") << obj
                                             << R"({"body":{"message":"x","n":1},"statusCode":422,"error_description":"x"})";
    // GET parses a text/plain body when it is valid JSON, so "[1,2]" becomes an array. POST leaves
    // the same text as a string, and non-JSON text such as "hello" stays a string.
    QTest::newRow("GET JSON text as text/plain is parsed")
        << Op::Get << 200 << QByteArray("text/plain") << QByteArray("[1,2]")
        << R"({"body":[1,2],"error_description":null,"statusCode":200})";
    QTest::newRow("GET plain text stays text") << Op::Get << 200 << QByteArray("text/plain") << QByteArray("hello")
                                               << R"({"body":"hello","error_description":null,"statusCode":200})";
    QTest::newRow("POST JSON text as text/plain stays text")
        << Op::Post << 200 << QByteArray("text/plain") << QByteArray("[1,2]")
        << R"({"body":"[1,2]","statusCode":200,"error_description":null})";
    // An HTML body on a 500 has no message to lift, so the fallback text is used.
    QTest::newRow("GET 500 text reply") << Op::Get << 500 << QByteArray("text/html") << QByteArray("<b>down</b>")
                                        << R"({"body":null,"error_description":"Something Went Wrong","statusCode":500})";
  }
  // A row counts as a success only when error_description is null. A successful map carries the
  // reply headers as an object keyed by lower-case name, with each value as an array, for example
  // x-peer → ["one"]. A failed map has null headers. The headers key is erased before the textual
  // compare, and exactly one request must reach the peer, so no call is retried.
  void resultMap() {
    QFETCH(Op, op);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    ScriptedPeer peer;
    peer.script = {PeerScript::Reply, status, contentType, body};
    Json result = run(op, peer.url("/api/thing"));
    const bool success = result.value("error_description", Json()).is_null();
    if (success) {
      QVERIFY(result["headers"].is_object());
      QCOMPARE(result["headers"]["x-peer"], Json::array({"one"}));
    } else {
      QVERIFY(result["headers"].is_null());
    }
    result.erase("headers");
    QCOMPARE(QString::fromUtf8(json::dump(result)), expected);
    QCOMPARE(peer.requests.size(), 1);
  }

  // A refusal came from the server: its message is the text even when the reachability probe fails (a
  // refused device code must not read "Please check your internet connection").
  void refusalKeepsServerMessageWhateverTheProbe_data() {
    // The probe result is stored as an int column and cast back to NetworkHttp::ProbeResult in the
    // test.
    QTest::addColumn<Op>("op");
    QTest::addColumn<int>("probe");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    const int failed = int(NetworkHttp::ProbeResult::LookupFailed);
    const int noAddress = int(NetworkHttp::ProbeResult::NoAddress);
    const QByteArray refused = R"({"message":"Invalid device code"})";
    QTest::newRow("GET 404, probe fails") << Op::Get << failed << 404 << refused << "Invalid device code";
    QTest::newRow("GET 404, probe has no address") << Op::Get << noAddress << 404 << refused << "Invalid device code";
    QTest::newRow("GET1 403, probe fails") << Op::Get1 << failed << 403 << refused << "Invalid device code";
    QTest::newRow("POST 401, probe fails") << Op::Post << failed << 401 << refused << "Invalid device code";
    // Without a message in the body, the text falls back to "Something Went Wrong", still not the
    // connection text, even though the probe fails.
    QTest::newRow("PUT 500 without message, probe fails")
        << Op::Put << failed << 500 << QByteArray("{}") << "Something Went Wrong";
  }
  // The peer did answer, so statusCode holds the scripted status and the text comes from the
  // reply, whatever the injected probe reports.
  void refusalKeepsServerMessageWhateverTheProbe() {
    QFETCH(Op, op);
    QFETCH(int, probe);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    NetworkHttp::setProbe(probeAnswering(NetworkHttp::ProbeResult(probe)));
    ScriptedPeer peer;
    peer.script = {PeerScript::Reply, status, QByteArray("application/json"), body};
    const Json result = run(op, peer.url("/api/devices/connect/9999"));
    QCOMPARE(result["statusCode"], Json(status));
    QCOMPARE(QString::fromStdString(result["error_description"].get<std::string>()), text);
  }

  // Rows combine the peer's behaviour (stall, silent, drop), the scheme and the probe result. With
  // a reachable probe, a stall gives the receive time-out text and a silent TLS handshake gives
  // the connection time-out text. A failing lookup gives the internet text even for a PUT stall,
  // so the probe outranks the time-out. A dropped call with NoAddress or a reachable probe expects
  // an empty string.
  void failureWithoutReply_data() {
    QTest::addColumn<Op>("op");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<int>("probe");
    QTest::addColumn<QString>("text");
    const int ok = int(NetworkHttp::ProbeResult::Reachable);
    const int failed = int(NetworkHttp::ProbeResult::LookupFailed);
    const int noAddress = int(NetworkHttp::ProbeResult::NoAddress);
    QTest::newRow("GET stall") << Op::Get << int(PeerScript::Stall) << false << ok
                               << "Receive timeout in connection with API server";
    QTest::newRow("POST stall") << Op::Post << int(PeerScript::Stall) << false << ok
                                << "Receive timeout in connection with API server";
    QTest::newRow("GET handshake never answered") << Op::Get << int(PeerScript::Silent) << true << ok
                                                  << "Connection timeout with API server";
    QTest::newRow("GET dropped, probe fails") << Op::Get << int(PeerScript::Drop) << false << failed
                                              << "Please check your internet connection";
    QTest::newRow("POST dropped, probe fails") << Op::Post << int(PeerScript::Drop) << false << failed
                                               << "Please check your internet connection";
    QTest::newRow("PUT stall, probe fails") << Op::Put << int(PeerScript::Stall) << false << failed
                                            << "Please check your internet connection";
    QTest::newRow("GET dropped, probe has no address") << Op::Get << int(PeerScript::Drop) << false << noAddress << "";
    QTest::newRow("GET dropped, network fine") << Op::Get << int(PeerScript::Drop) << false << ok << "";
  }
  // Shortened time-outs keep the stall rows near 400 ms, and init restores 5 s. Without a reply,
  // statusCode must be present but null, body and headers null. QVERIFY2 prints the whole map when
  // that check fails.
  void failureWithoutReply() {
    QFETCH(Op, op);
    QFETCH(int, mode);
    QFETCH(bool, tls);
    QFETCH(int, probe);
    QFETCH(QString, text);
    NetworkHttp::setTimeouts(400ms, 400ms);
    NetworkHttp::setProbe(probeAnswering(NetworkHttp::ProbeResult(probe)));
    ScriptedPeer peer;
    peer.script.mode = PeerScript::Mode(mode);
    const Json result = run(op, peer.url("/api/slow", tls ? "https" : "http"));
    QVERIFY2(result.contains("statusCode") && result["statusCode"].is_null(), result.dump().c_str());
    QVERIFY(result["body"].is_null());
    QVERIFY(result["headers"].is_null());
    QCOMPARE(QString::fromStdString(result["error_description"].get<std::string>()), text);
  }

  void defaultProbeLooksUpItsHost() {
    // An address literal resolves without any name server: the probe finds the network up.
    NetworkHttp::setProbe({});
    NetworkHttp::setProbeHost("127.0.0.1");
    // The stall must outlast the 300 ms receive time-out. The expected text is the time-out one,
    // not the internet one, because the lookup of the literal succeeds.
    NetworkHttp::setTimeouts(300ms, 300ms);
    ScriptedPeer peer;
    peer.script.mode = PeerScript::Stall;
    const Json result = run(Op::Get, peer.url("/api/slow"));
    QCOMPARE(result["error_description"], Json("Receive timeout in connection with API server"));
  }

  void rootWithoutHostIsAClientFailure() {
    Environment::loadFromMap({{"SERVER_HOST_AUTH", ""}});
    ApiAppConstants::resetForTests();
    QCOMPARE(ApiAppConstants::apiEndPointAuth(), QStringLiteral("https:///api/"));
    const Json result = QCoro::waitFor(NetworkHttp::getHttpMethod(ApiAppConstants::apiEndPointAuth() + "auth/login"));
    QVERIFY(result["statusCode"].is_null());
    QVERIFY(result["error_description"].is_string());
    initTestCase();
  }

  // ------------------------------------------------------------------ headers

  void defaultHeaders() {
    // With no tenant and no token there are three headers in this order. The tenant header is sent
    // even when it is empty.
    const HeaderList none = NetworkHttp::getHeaders();
    QCOMPARE(none.size(), 3);
    QCOMPARE(none[0], qMakePair(QStringLiteral("tenant"), QStringLiteral("")));
    QCOMPARE(none[1], qMakePair(QStringLiteral("Content-Type"), QStringLiteral("application/json")));
    QCOMPARE(none[2], qMakePair(QStringLiteral("Accept"), QStringLiteral("application/json")));
    // Once a token is stored, authorization is appended as a fourth header. The stored value is
    // used as it stands, "Bearer" prefix included.
    Preferences::setTenant("acme");
    dataStorages().write("token", "Bearer abc");
    const HeaderList signedIn = NetworkHttp::getHeaders();
    QCOMPARE(signedIn.size(), 4);
    QCOMPARE(signedIn[0].second, QStringLiteral("acme"));
    QCOMPARE(signedIn[3], qMakePair(QStringLiteral("authorization"), QStringLiteral("Bearer abc")));
  }

  // Per-call headers are merged with the defaults. values("authorization") must hold exactly one
  // entry, so the per-call "Authorization" replaces the stored token despite the different case.
  // Defaults such as accept and the empty tenant still go out.
  void headersOnTheWire() {
    ScriptedPeer peer;
    peer.script.body = "{}";
    dataStorages().write("token", "Bearer default-token");
    RequestOptions options;
    options.headers = {{"Authorization", "Bearer per-call"}, {"Cookie", "a=b"}, {"X-Extra", "1"}};
    QCoro::waitFor(NetworkHttp::getHttpMethod(peer.url("/api/h"), GetOptions{.header = options}));
    QCOMPARE(peer.requests.size(), 1);
    const CapturedRequest &r = peer.requests[0];
    // Empty tenant still sent; the per-call Authorization replaces the default one (names ignore case).
    QVERIFY(r.has("tenant"));
    QCOMPARE(r.value("tenant"), QByteArray(""));
    QCOMPARE(r.values("authorization"), QList<QByteArray>{"Bearer per-call"});
    QCOMPARE(r.value("cookie"), QByteArray("a=b"));
    QCOMPARE(r.value("x-extra"), QByteArray("1"));
    QCOMPARE(r.value("accept"), QByteArray("application/json"));
  }

  // CR and LF are removed from header values instead of the value being refused, so the injected
  // text stays inside the same header. For example, "acme\r\nX-Injected: yes" goes out as the
  // tenant "acmeX-Injected: yes".
  void controlCharactersNeverReachTheWire() {
    ScriptedPeer peer;
    peer.script.body = "{}";
    Preferences::setTenant("acme\r\nX-Injected: yes");
    RequestOptions options;
    options.headers = {{"Cookie", "full_name=Ann\nX-Other: 1; sid=7"}};
    QCoro::waitFor(NetworkHttp::postHttpMethod(nullptr, Json::object(), peer.url("/api/h"), options));
    QCOMPARE(peer.requests.size(), 1);
    const CapturedRequest &r = peer.requests[0];
    QVERIFY(!r.has("X-Injected"));
    QVERIFY(!r.has("X-Other"));
    QCOMPARE(r.value("tenant"), QByteArray("acmeX-Injected: yes"));
    QCOMPARE(r.value("cookie"), QByteArray("full_name=AnnX-Other: 1; sid=7"));
  }

  // logoutUser sends the navigator to /login_users, and the very next request already lacks
  // authorization, so the old token no longer reaches the wire.
  void signOutTakesEffectAtOnce() {
    ScriptedPeer peer;
    peer.script.body = "{}";
    dataStorages().write("token", "Bearer old-user-token");
    NetworkRepository::logoutUser();
    QCOMPARE(m_navigator.calls, QStringList{"replaceAll /login_users"});
    QCoro::waitFor(NetworkHttp::getHttpMethod(peer.url("/api/after")));
    QCOMPARE(peer.requests.size(), 1);
    QVERIFY(!peer.requests[0].has("authorization"));
  }

  // The first half checks that a Set-Cookie from a reply is not kept for the next request. The
  // second half scripts a 302 pointing at the other peer, with a token stored, and expects the 302
  // to come back as the result while the other peer receives nothing.
  void noCookieJarAndNoCrossOriginRedirect() {
    ScriptedPeer other;
    other.script.body = "{}";
    ScriptedPeer peer;
    peer.script.body = "{}";
    peer.script.extraHeaders = "Set-Cookie: sid=from-server; Path=/\r\n";
    QCoro::waitFor(NetworkHttp::getHttpMethod(peer.url("/api/one")));
    QCoro::waitFor(NetworkHttp::getHttpMethod(peer.url("/api/two")));
    QCOMPARE(peer.requests.size(), 2);
    QVERIFY(!peer.requests[1].has("cookie"));

    dataStorages().write("token", "Bearer stays-home");
    // The script's fields are given in order: mode, status, content type, body and extra raw
    // header lines, each ending in CRLF.
    peer.script = {PeerScript::Reply, 302, "application/json", "{}", "Location: " + other.url("/api/x").toUtf8() + "\r\n"};
    const Json result = QCoro::waitFor(NetworkHttp::getHttpMethod(peer.url("/api/three")));
    QCOMPARE(result["statusCode"], 302);
    QVERIFY(other.requests.isEmpty());
  }

  // Three calls go to one peer and are checked in order. A GET can carry a JSON body, and its keys
  // are sent in insertion order, {"b":2,"a":1}. A form turns the request into multipart/form-data
  // with a boundary. A Json holding a string is sent as that raw text with the JSON content type,
  // not as a quoted string.
  void bodies() {
    ScriptedPeer peer;
    peer.script.body = "{}";
    // GET with a JSON body.
    QCoro::waitFor(NetworkHttp::getHttpMethod(peer.url("/api/g"), GetOptions{.data = Json{{"b", 2}, {"a", 1}}}));
    // GET with a form: the form's own content type replaces the JSON default.
    QCoro::waitFor(NetworkHttp::getHttpMethod(
        peer.url("/api/f"), GetOptions{.data = FormFields{{{"doctype", "POS Invoice"}, {"start", "0"}}}}));
    // POST of a JSON text goes out as that text.
    QCoro::waitFor(NetworkHttp::postHttpMethod(nullptr, Json(R"({"username":"u","password":"p"})"), peer.url("/api/p")));
    QCOMPARE(peer.requests.size(), 3);
    QCOMPARE(peer.requests[0].method, QByteArray("GET"));
    QCOMPARE(peer.requests[0].body, QByteArray(R"({"b":2,"a":1})"));
    QCOMPARE(peer.requests[1].method, QByteArray("GET"));
    QVERIFY(peer.requests[1].value("content-type").startsWith("multipart/form-data; boundary="));
    QVERIFY(peer.requests[1].body.contains("name=\"doctype\"\r\n\r\nPOS Invoice"));
    QCOMPARE(peer.requests[2].body, QByteArray(R"({"username":"u","password":"p"})"));
    QCOMPARE(peer.requests[2].value("content-type"), QByteArray("application/json"));
  }

  // ------------------------------------------------------------------ overlay

  void overlay_data() {
    // shown and hidden are the expected overlay counts for one call. With the indicator off, the
    // overlay is only removed. Without a context nothing is shown, except through the second GET
    // form.
    QTest::addColumn<Op>("op");
    QTest::addColumn<bool>("withContext");
    QTest::addColumn<bool>("indicator");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("hidden");
    QTest::newRow("GET with context") << Op::Get << true << true << 1 << 1;
    QTest::newRow("GET with context, indicator off: removes only") << Op::Get << true << false << 0 << 1;
    QTest::newRow("GET without context") << Op::Get << false << true << 0 << 0;
    QTest::newRow("GET1 without context still shows") << Op::Get1 << false << true << 1 << 1;
    QTest::newRow("POST with context") << Op::Post << true << true << 1 << 1;
    QTest::newRow("POST without context") << Op::Post << false << true << 0 << 0;
    QTest::newRow("PUT with context") << Op::Put << true << true << 1 << 1;
  }
  // Each row runs twice, once with a reply and once with a dropped connection, so the counts must
  // hold on both the success and the failure path. The notifier is cleared per pass. Only the
  // plain GET takes processIndicator1, so the other ops go through run().
  void overlay() {
    QFETCH(Op, op);
    QFETCH(bool, withContext);
    QFETCH(bool, indicator);
    QFETCH(int, shown);
    QFETCH(int, hidden);
    for (const auto mode : {PeerScript::Reply, PeerScript::Drop}) {
      m_notifier.clear();
      ScriptedPeer peer;
      peer.script.mode = mode;
      peer.script.body = "{}";
      QObject *context = withContext ? aContext() : nullptr;
      if (op == Op::Get)
        QCoro::waitFor(NetworkHttp::getHttpMethod(peer.url("/api/o"), GetOptions{.context = context, .processIndicator1 = indicator}));
      else
        run(op, peer.url("/api/o"), context);
      QCOMPARE(m_notifier.shown, shown);
      QCOMPARE(m_notifier.hidden, hidden);
    }
  }

  // ------------------------------------------------------------------ logging

  void curlLine() {
    // All three cases expect "-X POST". Of the three per-call headers, only tenant is printed,
    // while Cookie and Authorization are left out. Empty options give no -H at all, and secretBody
    // drops the -d part entirely.
    RequestOptions options;
    options.headers = {{"tenant", "acme"}, {"Cookie", "sid=1"}, {"Authorization", "Bearer t"}};
    QCOMPARE(NetworkHttp::curlLine("https://h/api/x", Json{{"a", 1}}, options),
             QStringLiteral("curl -X POST 'https://h/api/x' -H 'tenant: acme' -d '{\"a\":1}'"));
    QCOMPARE(NetworkHttp::curlLine("https://h/api/x", Json{{"a", 1}}, {}),
             QStringLiteral("curl -X POST 'https://h/api/x' -d '{\"a\":1}'"));
    options.secretBody = true;
    QCOMPARE(NetworkHttp::curlLine("https://h/api/x", Json{{"password", "p"}}, options),
             QStringLiteral("curl -X POST 'https://h/api/x' -H 'tenant: acme'"));
  }

  // The token, cookie, password and path code are each marked so they can be searched for in the
  // captured log. logUrl gives the URL to log in place of the real one. All three requests still
  // reach the peer, so the redaction affects only the log, which must name a requested URL but
  // contain none of the markers.
  void logKeepsSecretsOut() {
    ScriptedPeer peer;
    peer.script = {PeerScript::Reply, 401, "application/json", R"({"message":"denied"})"};
    dataStorages().write("token", "Bearer TOKEN-7d1f");
    LogCapture log;
    RequestOptions options;
    options.headers = {{"Cookie", "sid=COOKIE-55aa"}, {"Authorization", "Bearer TOKEN-7d1f"}};
    options.secretBody = true;
    options.logUrl = peer.url("/api/devices/connect/<redacted>");
    QCoro::waitFor(NetworkHttp::postHttpMethod(aContext(), Json{{"password", "PASS-93c2"}}, peer.url("/api/devices/connect/CODE-4411"), options));
    QCoro::waitFor(NetworkHttp::getHttpMethod(peer.url("/api/devices/connect/CODE-4411"), GetOptions{.header = options}));
    QCoro::waitFor(NetworkHttp::putHttpMethod(nullptr, Json{{"password", "PASS-93c2"}}, options, peer.url("/api/devices/connect/CODE-4411")));
    QCOMPARE(peer.requests.size(), 3);
    const QString text = log.text();
    QVERIFY(text.contains("Requested URL: "));
    for (const char *secret : {"TOKEN-7d1f", "COOKIE-55aa", "PASS-93c2", "CODE-4411"})
      QVERIFY2(!text.contains(QLatin1String(secret)), secret);
  }

  // ------------------------------------------------------------------ service roots and URLs

  void serviceRoots() {
    // The auth root is https on its own host. apiEndPoint uses http on SERVER_HOST, while
    // apiRootUrl uses https on that same host.
    QCOMPARE(ApiAppConstants::apiEndPointAuth(), QStringLiteral("https://127.0.0.1:9/api/"));
    QCOMPARE(ApiAppConstants::login(), QStringLiteral("https://127.0.0.1:9/api/auth/login"));
    QCOMPARE(ApiAppConstants::apiEndPoint(), QStringLiteral("http://images.local:8080/api/"));
    QCOMPARE(ApiAppConstants::apiRootUrl(), QStringLiteral("https://images.local:8080"));
    QCOMPARE(ApiAppConstants::appUpdateJsonURL(), QStringLiteral("https://updates.local/app.json"));
  }

  // Each path segment and the query value are percent-encoded separately, including + / space & =
  // # ?, so "a+b/c d" stays one segment. A null QString is written as "null", while an empty one
  // stays empty and leaves the trailing slash "null/". Non-ASCII text is encoded as its UTF-8
  // bytes, so é becomes %C3%A9.
  void encoding_data() {
    QTest::addColumn<QStringList>("segments");
    QTest::addColumn<QString>("queryValue");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QStringList{"customers", "42"} << "abc" << "https://r/api/customers/42?q=abc";
    QTest::newRow("plus, slash, space, ampersand")
        << QStringList{"items", "a+b/c d"} << "x&y=z+1/2" << "https://r/api/items/a%2Bb%2Fc%20d?q=x%26y%3Dz%2B1%2F2";
    QTest::newRow("hash and question mark") << QStringList{"a#b?c"} << "#?" << "https://r/api/a%23b%3Fc?q=%23%3F";
    QTest::newRow("null and empty") << QStringList{QString(), ""} << QString() << "https://r/api/null/?q=null";
    QTest::newRow("unicode") << QStringList{"é"} << "ü" << "https://r/api/%C3%A9?q=%C3%BC";
  }
  void encoding() {
    QFETCH(QStringList, segments);
    QFETCH(QString, queryValue);
    QFETCH(QString, expected);
    QCOMPARE(repo::buildUrl("https://r/api/", segments, repo::Query().add("q", queryValue)), expected);
  }

  // Only segments made up entirely of dots (".", "..", "...") throw RepositoryError. Dots mixed
  // with other characters, as in "a.b" or ".x", pass unchanged.
  void dotSegmentsAreRefused() {
    for (const QString &dots : {QStringLiteral("."), QStringLiteral(".."), QStringLiteral("...")})
      QVERIFY_THROWS_EXCEPTION(RepositoryError, repo::buildUrl("https://r/api/", {"customers", dots, "update"}));
    QCOMPARE(repo::buildUrl("https://r/api/", {"a.b", ".x"}), QStringLiteral("https://r/api/a.b/.x"));
  }

  void cookieText() {
    // With nothing stored, the five pairs come out in a fixed order. Missing full_name, sid and
    // user_id print as "null", system_user is always yes and user_image stays empty.
    QCOMPARE(repo::cookieText(), QStringLiteral("full_name=null; sid=null; system_user=yes; user_id=null; user_image="));
    dataStorages().write("fname", "Ann");
    // sid is stored as a number and uid as text, and both print as 17.
    dataStorages().write("sid", 17);
    dataStorages().write("uid", "17");
    QCOMPARE(repo::cookieText(), QStringLiteral("full_name=Ann; sid=17; system_user=yes; user_id=17; user_image="));
    QCOMPARE(repo::commonSet().size(), 1); // no token: no Authorization
  }

  // ------------------------------------------------------------------ cash amount line

  void cashAmountLines() {
    // A row holds the payment mode id, the amount as text and eleven counts. The counts come out
    // as doubles ("2.0") under the eleven fixed keys in the order shown, and the text "12.5"
    // becomes the number 12.5.
    CashCountRow counted{"mop-1", "12.5", {0, 0, 0, 2, 4, 0, 0, 1, 0, 0, 0}};
    CashCountRow emptyAmount{"mop-2", "", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}};
    const Json lines = RudIdoNetworkRepository::formatDrawerAmountsForServer({counted, emptyAmount});
    QCOMPARE(QString::fromUtf8(json::dump(lines)),
             QStringLiteral(R"([{"modeOfPaymentId":"mop-1","value":12.5,"cash_1_cent_count":0.0,"cash_5_cent_count":0.0,)"
                            R"("cash_10_cent_count":0.0,"cash_25_cent_count":2.0,"cash_1_bill_count":4.0,"cash_2_bill_count":0.0,)"
                            R"("cash_5_bill_count":0.0,"cash_10_bill_count":1.0,"cash_20_bill_count":0.0,"cash_50_bill_count":0.0,)"
                            R"("cash_100_bill_count":0.0}])"));
    // A row with an empty amount is dropped whatever its counts, so a list of only such rows gives
    // an empty array.
    QCOMPARE(RudIdoNetworkRepository::formatDrawerAmountsForServer({emptyAmount}), Json::array());
    // A comma decimal, letters and a second dot each throw std::invalid_argument, so the whole
    // text must parse as one number.
    for (const char *bad : {"12,5", "abc", "1.2.3"}) {
      CashCountRow row{"m", bad, {}};
      QVERIFY_THROWS_EXCEPTION(std::invalid_argument, RudIdoNetworkRepository::formatDrawerAmountsForServer({row}));
    }
  }

  // ------------------------------------------------------------------ failure rules

  void failureRules_data() {
    // Each row names a call that fails before anything is sent, whether it must throw, and the one
    // error toast it must show. Rows with an empty message expect no toast at all.
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("raises");
    QTest::addColumn<QString>("toastMessage"); // empty: no toast
    QTest::addColumn<QString>("toastTitle");
    // No store is saved after init's erase, so this call stops at its check and toasts
    // kNoStoreForTerminals.
    QTest::newRow("TR: payment terminals without warehouse")
        << "getPaymentTerminals" << true << kNoStoreForTerminals << "Error";
    // "." and ".." as path values trip the dot-segment check in buildUrl. Here the failure becomes
    // a toast and a null result, with the call's own title where it has one.
    QTest::newRow("TN: last drawer transaction") << "fetchLastDrawerTransaction" << false << "Invalid value in a request path" << "Error";
    QTest::newRow("TN with its own title: invoice details") << "getSalesInvoiceDetails" << false << "Invalid value in a request path"
                                                            << "Error in loading invoice list";
    QTest::newRow("TN without a view raises: customer detail") << "getCUstomerDetailByID" << true << "" << "";
    QTest::newRow("N: cash audit with a bad amount") << "cashAudit" << false << "" << "";
    QTest::newRow("N: skim without transfer flag") << "cashSkim" << false << "" << "";
    QTest::newRow("P: sales order") << "updateSalesOrder" << true << "" << "";
    QTest::newRow("SL: drawer opening with a bad amount") << "openDrawerEntry" << false << "" << "";
    QTest::newRow("L: guard") << "logged" << false << "" << "";
    QTest::newRow("TN fixed text: guard") << "fixedText" << false << "Something went wrong while fetching stores." << "Error";
  }
  // Maps the row's name to a factory that starts the call. waitOrThrow waits for the task and
  // rethrows its failure. The result starts as "untouched", so a call that does not throw must
  // actively return null. Every toast must be of kind "error".
  void failureRules() {
    QFETCH(QString, call);
    QFETCH(bool, raises);
    QFETCH(QString, toastMessage);
    QFETCH(QString, toastTitle);
    // The comma amount is rejected as in cashAmountLines. The cashAudit and openDrawerEntry rows
    // expect that to end in a null result with no toast and no throw.
    const QList<CashCountRow> badRows{{"m", "1,5", {}}};
    std::function<QCoro::Task<Json>()> make;
    if (call == "getPaymentTerminals") make = [] { return RudIdoNetworkRepository::getPaymentTerminals(aContext()); };
    if (call == "fetchLastDrawerTransaction") make = [] { return RudIdoNetworkRepository::fetchLastDrawerTransaction(aContext(), ".."); };
    if (call == "getSalesInvoiceDetails") make = [] { return NetworkRepository::getSalesInvoiceDetails(aContext(), "."); };
    if (call == "getCUstomerDetailByID") make = [] { return NetworkRepository::getCUstomerDetailByID(nullptr, ".."); };
    if (call == "cashAudit") make = [badRows] { return RudIdoNetworkRepository::cashAudit(aContext(), badRows, "d1"); };
    if (call == "cashSkim")
      make = [] { return RudIdoNetworkRepository::cashSkimOrTransferOrAddRemove(aContext(), false, "5", Json::array(), "d", false, "s", std::nullopt); };
    if (call == "updateSalesOrder") make = [] { return NetworkRepository::updateSalesOrder(Json::object(), ".."); };
    if (call == "openDrawerEntry") make = [badRows] { return RudIdoNetworkRepository::openDrawerEntry(aContext(), badRows, Json("d1")); };
    // With the Logged rule, guard swallows the thrown runtime_error and returns null without any
    // toast.
    if (call == "logged")
      make = [] { return repo::guard("t", repo::FailRule::Logged, []() -> QCoro::Task<Json> { throw std::runtime_error("boom"); co_return Json(); }); };
    if (call == "fixedText")
      make = [] {
        // With the ToastNull rule, guard shows the given message and title and returns null.
        return repo::guard("t", repo::FailRule::ToastNull, []() -> QCoro::Task<Json> { throw std::runtime_error("boom"); co_return Json(); },
                           "Something went wrong while fetching stores.", "Error");
      };
    // Fails the row if its name matched none of the branches above, instead of calling an empty
    // std::function.
    QVERIFY(make);

    bool raised = false;
    Json result = Json("untouched");
    try {
      result = waitOrThrow(make());
    } catch (const std::exception &) {
      raised = true;
    }
    QCOMPARE(raised, raises);
    if (!raises) QVERIFY(result.is_null());
    if (toastMessage.isEmpty()) {
      QVERIFY(m_notifier.toasts.isEmpty());
    } else {
      QCOMPARE(m_notifier.toasts.size(), 1);
      QCOMPARE(m_notifier.toasts[0].message, toastMessage);
      QCOMPARE(m_notifier.toasts[0].title, toastTitle);
      QCOMPARE(m_notifier.toasts[0].kind, QStringLiteral("error"));
    }
    // Nothing was sent, so the overlay was never involved.
    QCOMPARE(m_notifier.shown, 0);
  }

  // The thrown RepositoryError carries the same text as the toast. QFAIL ends the test if nothing
  // is thrown.
  void toastRaiseCarriesTheText() {
    try {
      waitOrThrow(RudIdoNetworkRepository::getPaymentTerminals(aContext()));
      QFAIL("no error raised");
    } catch (const RepositoryError &e) {
      QCOMPARE(e.message(), QString::fromLatin1(kNoStoreForTerminals));
    }
  }

  // ------------------------------------------------------------------ local cart

  void localCart() {
    // The cart lives in local storage and no peer is involved. With nothing stored, getCart
    // returns an empty object. updateCart merges keys, even without a prior create. createCart
    // replaces the whole cart, and later updates overwrite or append keys in order, so grand_total
    // 3 becomes 12.5 and discount follows.
    QCOMPARE(QCoro::waitFor(NetworkRepository::getCart(nullptr)), Json::object());
    QCoro::waitFor(NetworkRepository::updateCart(nullptr, Json{{"grand_total", 12.5}}));
    QCOMPARE(QCoro::waitFor(NetworkRepository::getCart(nullptr)), (Json{{"grand_total", 12.5}}));
    QCoro::waitFor(NetworkRepository::createCart(nullptr, Json{{"name", "c1"}, {"items", Json::array({1})}, {"grand_total", 3}}));
    QCoro::waitFor(NetworkRepository::updateCart(nullptr, Json{{"grand_total", 12.5}}));
    QCoro::waitFor(NetworkRepository::updateCart(nullptr, Json{{"discount", 1}}));
    QCOMPARE(QCoro::waitFor(NetworkRepository::getCart(nullptr)),
             (Json{{"name", "c1"}, {"items", Json::array({1})}, {"grand_total", 12.5}, {"discount", 1}}));
    // After deleteCart the cart is not empty: it holds an empty items array and total_net_weight
    // 0.0.
    QCoro::waitFor(NetworkRepository::deleteCart(nullptr));
    const Json cleared = QCoro::waitFor(NetworkRepository::getCart(nullptr));
    QCOMPARE(cleared["items"], Json::array());
    QCOMPARE(cleared["total_net_weight"].get<double>(), 0.0);
    // An array is refused as a cart. That gives one "Create Cart Error" toast and leaves the
    // cleared cart as it was.
    QCoro::waitFor(NetworkRepository::createCart(nullptr, Json::array()));
    QCOMPARE(m_notifier.toasts.size(), 1);
    QCOMPARE(m_notifier.toasts[0].title, QStringLiteral("Create Cart Error"));
    QCOMPARE(QCoro::waitFor(NetworkRepository::getCart(nullptr))["items"], Json::array());
  }

  // The peer gets no request and its URL is never passed to a call. With the last argument true,
  // calculateTax hands the request to the installed engine and wraps the reply as message,
  // statusCode 200 and body. The engine sees warehouse_id "w1". With the engine removed, the
  // result is null, and the overlay is never shown.
  void offlineTaxBranch() {
    ScriptedPeer never;
    NetworkRepository::setOfflineTaxEngine([](const Json &request) -> QCoro::Task<Json> {
      co_return Json{{"result", Json::array()}, {"seen", request["warehouse_id"]}};
    });
    const Json answer = QCoro::waitFor(NetworkRepository::calculateTax(aContext(), Json{{"warehouse_id", "w1"}}, true));
    QCOMPARE(QString::fromUtf8(json::dump(answer)),
             QStringLiteral(R"({"message":"Taxes calculated offline","statusCode":200,"body":{"result":[],"seen":"w1"}})"));
    NetworkRepository::setOfflineTaxEngine({});
    QVERIFY(QCoro::waitFor(NetworkRepository::calculateTax(aContext(), Json::object(), true)).is_null());
    QCOMPARE(m_notifier.shown, 0);
  }
};

// Builds a main on QCoreApplication, with no GUI, which runs the private slots in declaration
// order, including the _data tables before their tests.
QTEST_GUILESS_MAIN(TestTransport)
#include "test_transport.moc"
