// The card-terminal exchange against the fake terminal on 127.0.0.1, and the reply records.
#include "app/model/payment_model/kept_card_reply.h"
#include "app/model/payment_model/payment_model.h"
#include "core/json.h"
#include "support/log_capture.h"
#include "support/temp_stores.h"
#include "utils/local_preferences/preferences.h"
#include "utils/repository/payment_terminal_exchange.h"

#include "fake_terminal.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace std::chrono_literals;
using B = FakeTerminal::Behaviour;
using Kind = TerminalOutcome::Kind;
// QFETCH and QTest::addColumn need these enum types registered with the meta-type system.
Q_DECLARE_METATYPE(FakeTerminal::Behaviour)
Q_DECLARE_METATYPE(TerminalOutcome::Kind)

namespace {

// What one exchange handed back. calls counts every callback, so the tests can demand exactly one
// outcome per exchange, and outcome keeps the last one.
struct Run {
  int calls = 0;
  TerminalOutcome outcome;
};

// Starts a sale and waits for its outcome.
Run runSale(double amount) {
  // Shared so that a callback arriving after runSale has given up still writes into live memory,
  // not into a dead stack frame.
  auto run = std::make_shared<Run>();
  PaymentTerminalExchange::sale(amount, [run](const TerminalOutcome &o) {
    ++run->calls;
    run->outcome = o;
  });
  // Processes events for up to 10 s. On timeout it returns a Run with calls 0, so the caller's
  // QCOMPARE(r.calls, 1) fails instead of hanging.
  if (!QTest::qWaitFor([&] { return run->calls > 0; }, 10000)) return Run{};
  return *run;
}

// Builds the fake terminal's approval for a 12.50 sale with fixed ids. Stored forms derived from
// it give the values compared below, such as reference 987654.
Json approvedReplyJson() {
  Json request = PaymentTerminalExchange::saleRequest(12.5, "123456", "654321");
  return FakeTerminal::approval(request);
}

} // namespace

class TestTerminal : public QObject {
  Q_OBJECT
  TempStores m_stores{TempStores::Preferences};
  // Created anew in init for each test and deleted in cleanup, so journals and connection counts
  // start at zero for every test.
  FakeTerminal *m_fake = nullptr;

private Q_SLOTS:
  // Opens the temporary preference store once, before init writes the host and port into it.
  void initTestCase() { QVERIFY(m_stores.open()); }
  // Each test gets a fresh fake on a free local port, with the preferences pointed at it. Timeouts
  // and the connector are reset so changes one test makes never reach the next.
  void init() {
    m_fake = new FakeTerminal(this);
    QVERIFY(m_fake->listen());
    Preferences::setTerminalHost(QStringLiteral("127.0.0.1"));
    Preferences::setPortNo(QString::number(m_fake->port()));
    PaymentTerminalExchange::resetTimeouts();
    PaymentTerminalExchange::setConnector(nullptr);
  }
  void cleanup() {
    // Waits until no exchange runs before deleting the fake. Otherwise the next test's first sale
    // could be refused as busy.
    QTRY_VERIFY(!PaymentTerminalExchange::isRunning());
    delete m_fake;
    m_fake = nullptr;
  }

  // ---- request bytes
  void saleRequestFrame() {
    const Run r = runSale(12.5);
    QCOMPARE(r.calls, 1);
    QCOMPARE(m_fake->journal().size(), 1);
    const FakeTerminal::Exchange &ex = m_fake->journal().first();
    // The frame is STX and a newline, the JSON, then a newline, ETX and a newline.
    QVERIFY(ex.raw.startsWith(QByteArray("\x02\n")));
    QVERIFY(ex.raw.endsWith(QByteArray("\n\x03\n")));
    QVERIFY(ex.frameOk);
    const Json &data = ex.request["data"];
    // The ids are random per sale, so they are taken from what the fake received. The rest must
    // match byte for byte, including key order and the amount 12.5 written as "12.50".
    const QByteArray expected = "{\"message\":\"MSG\",\"data\":{\"EcrId\":\"" +
                                QByteArray::fromStdString(data["EcrId"].get<std::string>()) + "\",\"requestId\":\"" +
                                QByteArray::fromStdString(data["requestId"].get<std::string>()) +
                                "\",\"command\":\"Sale\",\"data\":{\"params\":{\"clerkId\":\"1\"},"
                                "\"transaction\":{\"baseAmount\":\"12.50\"}}}}";
    // Drops the two leading and three trailing framing bytes, leaving only the JSON.
    QCOMPARE(ex.raw.mid(2, ex.raw.size() - 5), expected);
  }

  void amountsAreWrittenWithTwoDecimals() {
    // An integer amount 7 is still written as "7.00", as text, not as a number.
    QCOMPARE(QByteArray::fromStdString(PaymentTerminalExchange::saleRequest(7, "1", "2").dump()),
             QByteArray("{\"message\":\"MSG\",\"data\":{\"EcrId\":\"1\",\"requestId\":\"2\",\"command\":\"Sale\","
                        "\"data\":{\"params\":{\"clerkId\":\"1\"},\"transaction\":{\"baseAmount\":\"7.00\"}}}}"));
  }

  void keysAreSixDigitsDrawnIndependently() {
    QSet<QString> pairsEqual;
    int differ = 0;
    // Draws 200 pairs. Each key must be six digits from 100000 to 999999.
    for (int i = 0; i < 200; ++i) {
      const QString a = PaymentTerminalExchange::generateUniqueKey();
      const QString b = PaymentTerminalExchange::generateUniqueKey();
      for (const QString &k : {a, b}) {
        QCOMPARE(k.size(), 6);
        bool ok = false;
        const int v = k.toInt(&ok);
        QVERIFY(ok && v >= 100000 && v <= 999999);
      }
      if (a != b) ++differ;
    }
    // With 900000 possible keys, an equal pair is very rare. Allowing up to 9 of the 200 pairs to
    // match still catches a second draw that repeats the first.
    QVERIFY(differ > 190);
  }

  void refundRequest_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("expectedTransaction");
    // The stored form of the fake's approval, as the checkout keeps it. The refund request reads
    // the card and host values from this text.
    const QByteArray full = QByteArray::fromStdString(paymentTerminalFromJson(QByteArray::fromStdString(approvedReplyJson().dump())).toJson().dump());
    QTest::newRow("numbers kept") << full
                                  << QByteArray("{\"totalAmount\":\"0.50\",\"invoiceNbr\":42,\"referenceNumber\":987654,\"allowDuplicate\":1}");
    // Same record with the host part nulled. Only referenceNumber, which comes from the host,
    // turns to null.
    Json noHost = json::parse(full).value();
    noHost["data"]["merchant_data"]["host"] = nullptr;
    QTest::newRow("no host") << QByteArray::fromStdString(noHost.dump())
                             << QByteArray("{\"totalAmount\":\"0.50\",\"invoiceNbr\":42,\"referenceNumber\":null,\"allowDuplicate\":1}");
  }
  void refundRequest() {
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, expectedTransaction);
    const Json req = PaymentTerminalExchange::refundRequest(0.5, QString::fromUtf8(stored), "111111", "222222");
    // The card type and expiry date sent with the refund come from the stored record, not from the
    // caller.
    QCOMPARE(req["data"]["command"], "Refund");
    QCOMPARE(QByteArray::fromStdString(req["data"]["data"]["params"].dump()),
             QByteArray("{\"clerkId\":\"1\",\"cardType\":\"DEBIT\",\"expiryDate\":\"12/27\"}"));
    QCOMPARE(QByteArray::fromStdString(req["data"]["data"]["transaction"].dump()), expectedTransaction);
  }

  void refundFailsBeforeConnectingOnUnusableStoredText_data() {
    QTest::addColumn<QString>("stored");
    // An empty text, text that is not JSON, and a record with no card record each fail before any
    // connection.
    QTest::newRow("empty") << QString();
    QTest::newRow("not json") << QStringLiteral("{oops");
    QTest::newRow("no card record") << QStringLiteral("{\"data\":{\"merchant_data\":{\"paymentType\":null}}}");
  }
  void refundFailsBeforeConnectingOnUnusableStoredText() {
    QFETCH(QString, stored);
    auto run = std::make_shared<Run>();
    PaymentTerminalExchange::refund(0.5, stored, [run](const TerminalOutcome &o) {
      ++run->calls;
      run->outcome = o;
    });
    // Waits through the event loop because the outcome may arrive after refund() returns.
    QTRY_COMPARE(run->calls, 1);
    QCOMPARE(run->outcome.kind, Kind::Failed);
    // Nothing was sent, so the terminal never saw the refund. The fake confirms it with zero
    // connections.
    QVERIFY(!run->outcome.requestSent);
    QCOMPARE(m_fake->connections(), 0);
  }

  void refundIsApprovedAndClosed() {
    const QString stored = QString::fromStdString(
        paymentTerminalFromJson(QByteArray::fromStdString(approvedReplyJson().dump())).toJson().dump());
    auto run = std::make_shared<Run>();
    PaymentTerminalExchange::refund(0.5, stored, [run](const TerminalOutcome &o) {
      ++run->calls;
      run->outcome = o;
    });
    QTRY_COMPARE(run->calls, 1);
    QCOMPARE(run->outcome.kind, Kind::Approved);
    // An approved refund still closes its socket, as every sale does.
    QTRY_COMPARE(m_fake->closedConnections(), 1);
  }

  // ---- every scripted behaviour gives exactly one outcome and a closed socket
  void peer_data() {
    QTest::addColumn<FakeTerminal::Behaviour>("behaviour");
    QTest::addColumn<TerminalOutcome::Kind>("kind");
    QTest::addColumn<bool>("hasReply");
    QTest::addColumn<QString>("reason");
    // Each row gives the kind expected, whether a parsed reply comes back, and the reason where
    // one is fixed.
    QTest::newRow("approve") << B::Approve << Kind::Approved << true << QString();
    QTest::newRow("decline") << B::Decline << Kind::Declined << true << QString();
    QTest::newRow("ack then reply") << B::AckThenReply << Kind::Approved << true << QString();
    QTest::newRow("three chunks") << B::Chunks << Kind::Approved << true << QString();
    QTest::newRow("status with other ids, then the reply") << B::OtherIdsThenReply << Kind::Approved << true << QString();
    // Two result frames: the second one is the terminal's answer, whichever came first.
    QTest::newRow("approval then decline") << B::ApproveThenDecline << Kind::Declined << true << QString();
    QTest::newRow("decline then approval") << B::DeclineThenApprove << Kind::Approved << true << QString();
    QTest::newRow("garbage then reply") << B::Garbage << Kind::Approved << true << QString();
    // A reply whose ids are not the request's is not ours. It is dropped, so the outcome fails
    // without a reply.
    QTest::newRow("wrong ids") << B::WrongIds << Kind::Failed << false << QString("reply with other ids");
    // "success" in lower case is not read as approval: the reply is kept but the sale is declined.
    QTest::newRow("lower-case success") << B::LowerSuccess << Kind::Declined << true << QString();
    QTest::newRow("success inside a longer result") << B::SuccessInside << Kind::Approved << true << QString();
    // A reply without cmdResult is a reply, and a declined one.
    QTest::newRow("no cmdResult") << B::NoCmdResult << Kind::Declined << true << QString();
    QTest::newRow("unreadable") << B::Unreadable << Kind::Failed << false << QString("unreadable reply");
    QTest::newRow("bare json") << B::BareJson << Kind::Approved << true << QString();
    QTest::newRow("delayed") << B::Delay << Kind::Approved << true << QString();
    // A terminal that never answers ends in TimedOut, with no reply.
    QTest::newRow("silence") << B::Silence << Kind::TimedOut << false << QString();
    // The terminal closes without answering, so the exchange fails without a reply.
    QTest::newRow("close without a reply") << B::Close << Kind::Failed << false << QString();
  }
  void peer() {
    QFETCH(FakeTerminal::Behaviour, behaviour);
    QFETCH(TerminalOutcome::Kind, kind);
    QFETCH(bool, hasReply);
    QFETCH(QString, reason);
    // Only a terminal that never answers meets the short wait for a reply; every other one answers well inside
    // the long one, whatever the machine's load.
    PaymentTerminalExchange::setTimeouts(10s, behaviour == B::Silence ? 300ms : 60s);
    // The fake waits 50 ms before its scripted steps. For the two-frame behaviours, this is the
    // gap between the frames.
    m_fake->setDelayMs(50);
    m_fake->script({behaviour});
    auto run = std::make_shared<Run>();
    PaymentTerminalExchange::sale(12.5, [run](const TerminalOutcome &o) {
      ++run->calls;
      run->outcome = o;
    });
    QTRY_COMPARE(run->calls, 1);
    QCOMPARE(run->outcome.kind, kind);
    QCOMPARE(run->outcome.reply.has_value(), hasReply);
    // In every row the fake accepted the connection, so the request always went out.
    QVERIFY(run->outcome.requestSent);
    // Only a failure or a timeout after the request went out leaves it unclear whether the
    // terminal charged. An approval or a decline is a clear answer.
    QCOMPARE(run->outcome.unclear(), kind == Kind::Failed || kind == Kind::TimedOut);
    if (!reason.isEmpty()) QCOMPARE(run->outcome.reason, reason);
    if (hasReply) {
      // The reply is ours: its ids are the request's.
      const Json &sent = m_fake->journal().first().request["data"];
      // The reply's EcrId must equal the one in the request the fake received.
      QCOMPARE(run->outcome.reply->data->EcrId.value(), QString::fromStdString(sent["EcrId"].get<std::string>()));
    }
    // Exactly one closed connection and no running exchange. After waiting for that close, calls
    // is still 1, so no second outcome followed.
    QTRY_COMPARE(m_fake->closedConnections(), 1);
    QVERIFY(!PaymentTerminalExchange::isRunning());
    QCOMPARE(run->calls, 1);
  }

  // A lone result frame waits for the settle time: a second frame that follows within it is the answer.
  void aLoneFrameIsTakenAfterTheSettleTime_data() {
    QTest::addColumn<FakeTerminal::Behaviour>("behaviour");
    QTest::addColumn<TerminalOutcome::Kind>("kind");
    QTest::addColumn<int>("settleMs");
    QTest::newRow("approval alone") << B::Approve << Kind::Approved << 150;
    // The second frame follows the first 50 ms later, far inside these settle times whatever the machine's load.
    QTest::newRow("approval, decline within the settle time") << B::ApproveThenDecline << Kind::Declined << 10000;
    QTest::newRow("decline, approval within the settle time") << B::DeclineThenApprove << Kind::Approved << 10000;
  }
  void aLoneFrameIsTakenAfterTheSettleTime() {
    QFETCH(FakeTerminal::Behaviour, behaviour);
    QFETCH(TerminalOutcome::Kind, kind);
    QFETCH(int, settleMs);
    // Frames that settle within this time replace the first one. A lone frame is taken only once
    // it has passed.
    PaymentTerminalExchange::setSettleTime(std::chrono::milliseconds(settleMs));
    m_fake->script({behaviour});
    QElapsedTimer clock;
    clock.start();
    const Run r = runSale(12.5);
    QCOMPARE(r.calls, 1);
    QCOMPARE(r.outcome.kind, kind);
    // Two frames end the wait at the second one, well before the settle time.
    if (behaviour != B::Approve) QVERIFY(clock.elapsed() < settleMs);
  }

  // The cashier ends the wait: the request went out, so the outcome is unclear; the terminal's late answer is
  // never read.
  void cancelEndsTheWaitAsUnclear() {
    // With nothing running, cancel reports false and there is no remaining time (-1).
    QVERIFY(!PaymentTerminalExchange::cancel());
    QCOMPARE(PaymentTerminalExchange::remainingMs(), -1);
    m_fake->script({B::Silence});
    auto run = std::make_shared<Run>();
    PaymentTerminalExchange::sale(12.5, [run](const TerminalOutcome &o) {
      ++run->calls;
      run->outcome = o;
    });
    // Waits until the request has reached the fake, so the cancel happens while a reply is
    // awaited.
    QTRY_COMPARE(m_fake->journal().size(), 1);
    const qint64 left = PaymentTerminalExchange::remainingMs();
    // After resetTimeouts the remaining wait is at most 180000 ms. The 10 s band allows for the
    // time since the request went out.
    QVERIFY2(left > 170000 && left <= 180000, qPrintable(QString::number(left)));
    // This time cancel reports that it ended a running exchange.
    QVERIFY(PaymentTerminalExchange::cancel());
    QTRY_COMPARE(run->calls, 1);
    QCOMPARE(run->outcome.kind, Kind::Failed);
    QVERIFY(run->outcome.unclear());
    QCOMPARE(run->outcome.reason, QStringLiteral("cancelled by the cashier"));
    QVERIFY(!PaymentTerminalExchange::isRunning());
    QTRY_COMPARE(m_fake->closedConnections(), 1);
  }

  void aLateReplyIsNeverRead() {
    // The terminal holds its approval until the exchange has timed out: however slow the machine, the answer
    // cannot come first.
    PaymentTerminalExchange::setTimeouts(10s, 100ms);
    m_fake->script({B::Hold});
    auto late = std::make_shared<Run>();
    PaymentTerminalExchange::sale(12.5, [late](const TerminalOutcome &o) {
      ++late->calls;
      late->outcome = o;
    });
    // Allows up to 10 s for the 100 ms timeout to be seen on a loaded machine.
    QTRY_COMPARE_WITH_TIMEOUT(late->calls, 1, 10000);
    QCOMPARE(late->outcome.kind, Kind::TimedOut);
    QTRY_COMPARE(m_fake->closedConnections(), 1);
    // The terminal's late write finds a closed connection; nothing more reaches the caller, and the next sale
    // reads its own answer only.
    QCOMPARE(m_fake->releaseHeld(), 1);
    PaymentTerminalExchange::resetTimeouts();
    const Run next = runSale(12.5);
    // The next sale gets the approval meant for it. The late one's callback count stays at 1.
    QVERIFY(next.outcome.approved());
    QCOMPARE(late->calls, 1);
  }

  void refusedConnection() {
    // Binds a free port and closes it, so nothing listens there when the sale connects.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    Preferences::setPortNo(QString::number(port));
    const Run r = runSale(12.5);
    QCOMPARE(r.calls, 1);
    QCOMPARE(r.outcome.kind, Kind::Failed);
    QVERIFY(!r.outcome.requestSent);
    // The connection was refused, so nothing was sent, and the outcome is not unclear.
    QVERIFY(!r.outcome.unclear());
  }

  // ---- refused before connecting: nothing reaches the peer
  void refusedBeforeConnecting_data() {
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    // An empty port column keeps the fake's port set in init. Only the amount or the host is then
    // at fault.
    QTest::newRow("zero") << 0.0 << "127.0.0.1" << "";
    QTest::newRow("negative") << -7.5 << "127.0.0.1" << "";
    QTest::newRow("nan") << qQNaN() << "127.0.0.1" << "";
    QTest::newRow("infinite") << qInf() << "127.0.0.1" << "";
    // 70000 is beyond the 16-bit port range. It reads as port 0, as portThatIsNotANumberIs8080
    // shows, and is refused like "port zero".
    QTest::newRow("port out of range") << 5.0 << "127.0.0.1" << "70000";
    QTest::newRow("port zero") << 5.0 << "127.0.0.1" << "0";
    QTest::newRow("no host") << 5.0 << "" << "";
  }
  void refusedBeforeConnecting() {
    QFETCH(double, amount);
    QFETCH(QString, host);
    QFETCH(QString, port);
    Preferences::setTerminalHost(host);
    if (!port.isEmpty()) Preferences::setPortNo(port);
    const Run r = runSale(amount);
    QCOMPARE(r.calls, 1);
    QCOMPARE(r.outcome.kind, Kind::Failed);
    QVERIFY(!r.outcome.requestSent);
    // A probe connects now: the terminal accepts every connection opened before it together with or before it.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, m_fake->port());
    QVERIFY(probe.waitForConnected(5000));
    QTRY_VERIFY(m_fake->connections() >= 1);
    // Only the probe connected, so the refused sale never opened a connection.
    QCOMPARE(m_fake->connections(), 1);
  }

  void portThatIsNotANumberIs8080() {
    Preferences::setPortNo(QStringLiteral("abc"));
    // Text that is not a number, and an empty port, both fall back to 8080.
    QCOMPARE(PaymentTerminalExchange::terminalPort(), 8080);
    Preferences::setPortNo(QString());
    QCOMPARE(PaymentTerminalExchange::terminalPort(), 8080);
    Preferences::setPortNo(QStringLiteral("70000"));
    // A number out of range gives 0, not 8080, so the sale is refused.
    QCOMPARE(PaymentTerminalExchange::terminalPort(), 0);
  }

  void secondExchangeWhileOneRunsIsBusy() {
    // The fake holds its reply 300 ms. That keeps the first exchange running while the second sale
    // is started.
    m_fake->setDelayMs(300);
    m_fake->script({B::Delay});
    auto first = std::make_shared<Run>();
    auto second = std::make_shared<Run>();
    PaymentTerminalExchange::sale(12.5, [first](const TerminalOutcome &o) {
      ++first->calls;
      first->outcome = o;
    });
    PaymentTerminalExchange::sale(3.0, [second](const TerminalOutcome &o) {
      ++second->calls;
      second->outcome = o;
    });
    // The second sale fails at once as busy. The first goes on to its approval, and only one
    // request reaches the fake.
    QTRY_COMPARE(second->calls, 1);
    QCOMPARE(second->outcome.kind, Kind::Failed);
    QCOMPARE(second->outcome.reason, QStringLiteral("terminal busy"));
    QTRY_COMPARE(first->calls, 1);
    QCOMPARE(first->outcome.kind, Kind::Approved);
    QCOMPARE(m_fake->journal().size(), 1);
  }

  void connectTimeoutThroughAnInjectedConnector() {
    // Only the first value, the connect wait, matters here, since the connection never completes.
    PaymentTerminalExchange::setTimeouts(200ms, 10s);
    // A socket that never connects.
    PaymentTerminalExchange::setConnector([](QTcpSocket *, const QString &, quint16) {});
    const Run r = runSale(12.5);
    QCOMPARE(r.calls, 1);
    QCOMPARE(r.outcome.kind, Kind::TimedOut);
    QVERIFY(!r.outcome.requestSent);
    // Nothing reached the fake, and nothing was sent, so the timeout is not about a reply.
    QCOMPARE(m_fake->connections(), 0);
  }

  // ---- the log holds no card data and no request or reply JSON
  void logHoldsNoCardData() {
    LogCapture log;
    // The fake plays one scripted behaviour per sale, in order: the first sale is approved and the
    // second declined.
    m_fake->script({B::Approve, B::Decline});
    const Run approved = runSale(12.5);
    QCOMPARE(approved.outcome.kind, Kind::Approved);
    // Building the card details must log at most the last four digits, which the log is then
    // checked to hold.
    const Json details = cardDetailsFromPaymentTerminal(*approved.outcome.reply, 1700000000000);
    QCOMPARE(details["card_suffix"], "4321");
    const Run declined = runSale(3.51);
    QCOMPARE(declined.outcome.kind, Kind::Declined);
    const QString text = log.text();
    QVERIFY(text.contains(QStringLiteral("4321")));
    // Values from the fake's reply, and JSON keys of the request, that must not appear anywhere in
    // the captured log.
    for (const char *secret : {"************4321", "12/27", "A0000002771010", "8000048000", "1AAED8AB5E176874",
                               "\"EcrId\"", "\"baseAmount\"", "maskedPan", "987654"})
      QVERIFY2(!text.contains(QLatin1String(secret)), secret);
  }

  // ---- reply records
  void storedFormMatchesGolden() {
    const PaymentTerminal reply = paymentTerminalFromJson(QByteArray::fromStdString(approvedReplyJson().dump()));
    QFile golden(QStringLiteral(TERMINAL_GOLDEN_DIR "/stored_reply.json"));
    QVERIFY(golden.open(QIODevice::ReadOnly));
    // The golden file's path comes from the build's TERMINAL_GOLDEN_DIR. The stored form is dumped
    // with two-space indents and compared with the file minus surrounding whitespace.
    QCOMPARE(QByteArray::fromStdString(reply.toJson().dump(2)), golden.readAll().trimmed());
  }

  // The stored form reads back as the reply that was kept: the golden record on disk (what the product wrote)
  // loads, and writing it again gives the same bytes; so does each smaller reply.
  void storedFormReadsBackByteForByte_data() {
    QTest::addColumn<QByteArray>("stored");
    QFile golden(QStringLiteral(TERMINAL_GOLDEN_DIR "/stored_reply.json"));
    QVERIFY(golden.open(QIODevice::ReadOnly));
    // The golden record is reparsed and dumped compact, so the row compares against the same
    // formatting toJson().dump() gives.
    QTest::newRow("the golden approval") << QByteArray::fromStdString(Json::parse(golden.readAll().toStdString()).dump());
    // Runs a reply through the reader and back to its stored form. Each row then checks that this
    // stored form survives a second round trip unchanged.
    const auto kept = [](const QByteArray &sent) {
      return QByteArray::fromStdString(paymentTerminalFromJson(sent).toJson().dump());
    };
    QTest::newRow("the fake terminal's approval, redacted")
        << QByteArray::fromStdString(paymentTerminalFromJson(QByteArray::fromStdString(approvedReplyJson().dump())).redacted().toJson().dump());
    QTest::newRow("no merchant data") << kept("{\"message\":\"MSG\",\"data\":{\"cmdResult\":{\"result\":\"Success\"}}}");
    QTest::newRow("no data") << kept("{\"message\":null}");
    QTest::newRow("empty card record") << kept("{\"data\":{\"data\":{\"payment\":{},\"host\":null}}}");
    QTest::newRow("approved on the terminal's word")
        << QByteArray::fromStdString(PaymentTerminal::approvedOnTerminalWord(QStringLiteral("Refund"), 3.5).toJson().dump());
  }
  void storedFormReadsBackByteForByte() {
    QFETCH(QByteArray, stored);
    // fromStored reads the checkout's stored keys. Dumping it again must give the same bytes.
    const PaymentTerminal back = PaymentTerminal::fromStored(Json::parse(stored.toStdString()));
    QCOMPARE(QByteArray::fromStdString(back.toJson().dump()), stored);
  }

  // What a kept reply says is what the terminal sent: the card, the host's reference, the EMV tags.
  void storedFormKeepsTheCard() {
    const PaymentTerminal sent = paymentTerminalFromJson(QByteArray::fromStdString(approvedReplyJson().dump()));
    const PaymentTerminal back = PaymentTerminal::fromStored(sent.toJson());
    QVERIFY(back.approved());
    QCOMPARE(back.cardSuffix(), sent.cardSuffix());
    QVERIFY(!back.cardSuffix().isEmpty());
    // The host's reference comes back as the text "987654".
    QCOMPARE(back.referenceText(), QStringLiteral("987654"));
    QVERIFY(back.data->merchantData->emv);
    QCOMPARE(back.data->merchantData->emv->value("9F26"), sent.data->merchantData->emv->value("9F26"));
    // A tag the reply does not hold gives no value, not an empty one.
    QCOMPARE(back.data->merchantData->emv->value("nope"), std::nullopt);
    // The terminal's own keys are not the stored ones: a stored form read as a reply has no card.
    QVERIFY(!PaymentTerminal::fromJson(sent.toJson()).data->merchantData);
    // An empty card record is a record of absent values, not no record.
    const PaymentTerminal empty = paymentTerminalFromJson("{\"data\":{\"data\":{\"payment\":{}}}}");
    QVERIFY(empty.data->merchantData->payment);
    QVERIFY(!empty.data->merchantData->payment->maskedPan);
    QVERIFY(!empty.data->merchantData->host);
  }

  // A receipt reads the card of a kept reply as the checkout kept it: the golden record gives the card, the
  // host's answer, the tip as written and the EMV tags; a number reads as its text.
  void keptCardReplyReadsTheKeptForm() {
    QFile golden(QStringLiteral(TERMINAL_GOLDEN_DIR "/stored_reply.json"));
    QVERIFY(golden.open(QIODevice::ReadOnly));
    const KeptCardReply kept = KeptCardReply::fromText(QString::fromUtf8(golden.readAll()));
    QCOMPARE(kept.payment.cardType, QStringLiteral("DEBIT"));
    QCOMPARE(kept.payment.cardAcquisition, QStringLiteral("CHIP"));
    QCOMPARE(kept.payment.maskedPan, QStringLiteral("************4321"));
    // The invoice number and the sequence number read as their text, the sequence keeping its
    // leading zeros.
    QCOMPARE(kept.payment.invoiceNbr, QStringLiteral("42"));
    QCOMPARE(kept.payment.posSequenceNbr, QStringLiteral("0007"));
    QCOMPARE(kept.host.responseText, QStringLiteral("APPROVED"));
    QCOMPARE(kept.host.respDateTime, QStringLiteral("20270101120000"));
    QCOMPARE(kept.host.bankRespCode, QStringLiteral("000"));
    QCOMPARE(kept.host.isoRespCode, QStringLiteral("00"));
    // The tip keeps its written text "0.00", not a number reformatted.
    QCOMPARE(kept.host.tipAmount.text(), std::optional<QString>(QStringLiteral("0.00")));
    QCOMPARE(kept.emv.tvr, QStringLiteral("8000048000"));
    QCOMPARE(kept.emv.tsi, QStringLiteral("E800"));
    QCOMPARE(kept.emv.aid, QStringLiteral("A0000002771010"));
  }

  // A kept reply of another shape is never refused: what is there reads as its text, the rest as empty.
  void keptCardReplyOfAnotherShape_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<std::optional<QString>>("response");
    QTest::addColumn<QString>("cardType");
    QTest::addColumn<QString>("invoiceNbr");
    QTest::addColumn<QString>("responseText");
    QTest::addColumn<QString>("tipJson");
    using T = std::optional<QString>;
    // Columns: the response, the card type, the invoice number, the host's response text, and the
    // tip as JSON text. Text that is not JSON reads as no response, an invoice number of "0", and
    // a null tip.
    QTest::newRow("not JSON") << "{\"data\":" << T() << "" << "0" << "" << "null";
    QTest::newRow("a list") << "[{\"data\":{\"response\":\"Sale\"}}]" << T() << "" << "0" << "" << "null";
    QTest::newRow("data not a map") << "{\"data\":5}" << T() << "" << "0" << "" << "null";
    QTest::newRow("parts not maps")
        << "{\"data\":{\"response\":\"Refund\",\"merchant_data\":{\"paymentType\":\"VISA\",\"host\":[1],\"emv\":7}}}"
        << T(QStringLiteral("Refund")) << "" << "0" << "" << "null";
    // Other kinds read as their text: 7 gives "7", the map its JSON text, and true gives "true".
    // The tip 1.5 is kept as the number 1.5.
    QTest::newRow("values of other kinds")
        << "{\"data\":{\"response\":7,\"merchant_data\":{\"paymentType\":{\"cardType\":{\"a\":1},\"invoiceNbr\":\"12\"},"
           "\"host\":{\"responseText\":true,\"tipAmount\":1.5}}}}"
        << T(QStringLiteral("7")) << "{\"a\":1}" << "12" << "true" << "1.5";
    // Nulls read the same as absent values. The invoice number falls back to "0" here too.
    QTest::newRow("nulls") << "{\"data\":{\"response\":null,\"merchant_data\":{\"paymentType\":{\"invoiceNbr\":null},"
                              "\"host\":{\"tipAmount\":null}}}}"
                           << T() << "" << "0" << "" << "null";
  }
  void keptCardReplyOfAnotherShape() {
    QFETCH(QString, stored);
    QFETCH(std::optional<QString>, response);
    QFETCH(QString, cardType);
    QFETCH(QString, invoiceNbr);
    QFETCH(QString, responseText);
    QFETCH(QString, tipJson);
    const KeptCardReply kept = KeptCardReply::fromText(stored);
    QCOMPARE(kept.response, response);
    QCOMPARE(kept.payment.cardType, cardType);
    QCOMPARE(kept.payment.invoiceNbr, invoiceNbr);
    QCOMPARE(kept.host.responseText, responseText);
    QCOMPARE(QString::fromUtf8(kept.host.tipAmount.kept().jsonText()), tipJson);
    // No row carries EMV tags that can be read, so the TVR is always empty.
    QCOMPARE(kept.emv.tvr, QString());
  }

  void storedFormOfAReplyWithoutMerchantData() {
    const PaymentTerminal reply =
        paymentTerminalFromJson("{\"message\":\"MSG\",\"data\":{\"cmdResult\":{\"result\":\"Success\"}}}");
    // The stored form writes every field it knows, absent ones as null, so the record's shape does
    // not depend on the reply.
    QCOMPARE(QByteArray::fromStdString(reply.toJson().dump()),
             QByteArray("{\"message\":\"MSG\",\"data\":{\"cmdResult\":{\"result\":\"Success\",\"errorCode\":null,"
                        "\"errorMessage\":null},\"merchant_data\":null,\"response\":null,\"EcrId\":null,"
                        "\"requestId\":null}}"));
  }

  // What is kept on this terminal's disk: the card's last four digits only, no expiry date.
  void redactedReplyKeepsOnlyTheLastFour() {
    Json reply = approvedReplyJson();
    // A full-length masked number, to show that redaction keeps only the last four digits.
    reply["data"]["data"]["payment"]["maskedPan"] = "453201******4321";
    const PaymentTerminal r = paymentTerminalFromJson(QByteArray::fromStdString(reply.dump()));
    const QByteArray kept = QByteArray::fromStdString(r.redacted().toJson().dump());
    // Redaction keeps the last four behind twelve stars, nulls the expiry date, and leaves the
    // host's reference readable.
    QVERIFY(kept.contains("\"maskedPan\":\"************4321\""));
    QVERIFY(kept.contains("\"expiryDate\":null"));
    QVERIFY(!kept.contains("453201"));
    QVERIFY(!kept.contains("12/27"));
    QCOMPARE(r.redacted().referenceText(), QStringLiteral("987654"));
    QCOMPARE(cardDetailsFromPaymentTerminal(r.redacted(), 1)["card_suffix"], "4321");
    // The reply of a payment confirmed from the terminal's screen says so, and is approved.
    const PaymentTerminal word = PaymentTerminal::approvedOnTerminalWord(QStringLiteral("Sale"), 7.5);
    QVERIFY(word.approved());
    const Json details = cardDetailsFromPaymentTerminal(word, 1);
    QCOMPARE(details["amount"], 7.5);
    // There is no card to read, so the suffix is "XXXX" and the result text says how it was
    // approved.
    QCOMPARE(details["card_suffix"], "XXXX");
    QVERIFY(details["transaction_result"].get<std::string>().find("APPROVED ON THE TERMINAL'S WORD") != std::string::npos);
  }

  void unreadableReplies_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("not json") << QByteArray("{");
    QTest::newRow("list") << QByteArray("[1]");
    // Each of these throws TerminalReplyError: the reference as text, the result as a number, data
    // as text, the card record as a list, and an EMV tag as a number.
    QTest::newRow("reference as text") << QByteArray("{\"data\":{\"data\":{\"host\":{\"referenceNumber\":\"9\"}}}}");
    QTest::newRow("result as number") << QByteArray("{\"data\":{\"cmdResult\":{\"result\":1}}}");
    QTest::newRow("data as text") << QByteArray("{\"data\":\"x\"}");
    QTest::newRow("card record as a list") << QByteArray("{\"data\":{\"data\":{\"payment\":[]}}}");
    QTest::newRow("EMV tag as a number") << QByteArray("{\"data\":{\"data\":{\"emv\":{\"9F26\":5}}}}");
  }
  void unreadableReplies() {
    QFETCH(QByteArray, text);
    QVERIFY_THROWS_EXCEPTION(TerminalReplyError, paymentTerminalFromJson(text));
  }

  void cardDetails_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("expected"); // the details without transaction_result
    // The details of the fake's approval: the amount, the card, the reference as transaction id,
    // and the time passed in by the caller.
    QTest::newRow("approved")
        << QByteArray::fromStdString(approvedReplyJson().dump())
        << QByteArray("{\"amount\":12.5,\"card_type\":\"DEBIT\",\"card_suffix\":\"4321\",\"id\":101,\"transaction_id\":"
                      "\"987654\",\"transaction_success\":\"SUCCESS\",\"transaction_time\":1700000000000,"
                      "\"transaction_type\":\"SALE\"}");
    // With no merchant data, the defaults appear: amount 0.0, card type OTHER, suffix XXXX, a null
    // id and transaction id UNKNOWN. The result "Success" still counts as success.
    QTest::newRow("no merchant data")
        << QByteArray("{\"data\":{\"cmdResult\":{\"result\":\"Success\"}}}")
        << QByteArray("{\"amount\":0.0,\"card_type\":\"OTHER\",\"card_suffix\":\"XXXX\",\"id\":null,\"transaction_id\":"
                      "\"UNKNOWN\",\"transaction_success\":\"SUCCESS\",\"transaction_time\":1700000000000,"
                      "\"transaction_type\":\"SALE\"}");
    // "Success!" counts as FAILED here. The amount comes from the host's "12.30" as 12.3, and a
    // four-digit masked number is used as the suffix.
    QTest::newRow("success inside a longer text")
        << QByteArray("{\"data\":{\"cmdResult\":{\"result\":\"Success!\"},\"data\":{\"host\":{\"totalAmount\":\"12.30\"},"
                      "\"payment\":{\"maskedPan\":\"4321\"}}}}")
        << QByteArray("{\"amount\":12.3,\"card_type\":\"OTHER\",\"card_suffix\":\"4321\",\"id\":null,\"transaction_id\":"
                      "\"UNKNOWN\",\"transaction_success\":\"FAILED\",\"transaction_time\":1700000000000,"
                      "\"transaction_type\":\"SALE\"}");
    // No data, and a masked number shorter than four digits, both give empty details.
    QTest::newRow("no data") << QByteArray("{\"message\":\"MSG\",\"data\":null}") << QByteArray("{}");
    QTest::newRow("short masked number")
        << QByteArray("{\"data\":{\"data\":{\"payment\":{\"maskedPan\":\"321\"}}}}") << QByteArray("{}");
  }
  void cardDetails() {
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, expected);
    const PaymentTerminal r = paymentTerminalFromJson(reply);
    Json details = cardDetailsFromPaymentTerminal(r, 1700000000000);
    // When present, transaction_result must be the reply's full stored form. It is removed so the
    // rest compares as one text.
    if (details.contains("transaction_result")) {
      QCOMPARE(details["transaction_result"].get<std::string>(), r.toJson().dump());
      details.erase("transaction_result");
    }
    QCOMPARE(QByteArray::fromStdString(details.dump()), expected);
  }
};

// Runs the slots with an event loop but no GUI, as the sockets and timers need.
QTEST_GUILESS_MAIN(TestTerminal)
#include "test_terminal.moc"
