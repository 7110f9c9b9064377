// The drawer kick and the last cash-out slip through a private CUPS: the settings tab's kick reaches the default
// printer as exactly seven bytes, the kick after a sale reaches a Star queue as one BEL byte, and the slip printed
// on a cups-pdf queue reads back in order. Each printer's device is a loopback socket served by the test.
// Skipped with a message where cupsd cannot run.
#include <QtTest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimeZone>

#include "app/components/cash_management/print_drawer_transaction.h"
#include "app/model/cash/cash_records.h"
#include "app/controller/cash_controller/drawer_print.h"
#include "cash_support.h"
#include "core/sale/cash/cash_out_slip.h"
#include "printing/cups_printing.h"
#include "support/cups_sandbox.h"
#include "support/log_capture.h"
#include "support/recording_notifier.h"
#include "support/temp_stores.h"
#include "support/process_guard.h"
#include "utils/printer_utils/printer_utils.h"

using namespace cash_test;

namespace {
// A printer's socket: collects what one job sends.
class PrinterPort {
public:
  PrinterPort() { server.listen(QHostAddress::LocalHost, 0); }
  QString uri() const { return QStringLiteral("socket://127.0.0.1:%1").arg(server.serverPort()); }
  // Waits for one job (a connection that sends and closes) and returns its bytes.
  QByteArray nextJob(int ms = 20000) {
    if (!server.hasPendingConnections() && !server.waitForNewConnection(ms)) return QByteArray();
    QTcpSocket *s = server.nextPendingConnection();
    QByteArray data;
    QDeadlineTimer deadline(ms);
    while (s->state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
      if (s->waitForReadyRead(200)) data += s->readAll();
    }
    data += s->readAll();
    delete s;
    return data;
  }
  bool hadConnection() { return server.hasPendingConnections() || server.waitForNewConnection(0); }
  QTcpServer server;
};

QString pdfText(const QString &path) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {"-layout", path, "-"});
  p.waitForFinished(20000);
  return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

class TestCashPrinting : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends

  TempStores m_stores{TempStores::KeyValue | TempStores::Preferences | TempStores::Records};
  LocalBackOffice m_office;
  FakeConnectivity m_connectivity;
  CupsSandbox m_cups;
  CupsPrinting m_printing;
  RecordingNotifier m_toasts;
  CashController *m_cash = nullptr;

private Q_SLOTS:
  void initTestCase() {
    if (!m_cups.start()) QSKIP(qPrintable(m_cups.whyNot()));
    QVERIFY2(m_office.start(), qPrintable(m_office.errorString()));
    NetworkConnectivity::setSource(&m_connectivity);
    NetworkHttp::setProbe(probeAnswering(NetworkHttp::ProbeResult::Reachable));
    useDevice();
    printer_utils::setPrintingService(&m_printing);
    Notifier::setInstance(&m_toasts);
  }
  void init() {
    m_office.applyEnvironment();
    m_office.clearOverrides();
    m_office.control("POST", "/__control/state/forget", R"({"keys": ["drawers", "safes", "drawerTransactions"]})");
    QVERIFY(m_stores.openCase());
    signInCashier();
    m_cash = registerControllers();
    setPaymentModes();
    m_toasts.clear();
    // Each case is a screen of its own over other queues: its printers are read afresh.
    printer_utils::forgetListing();
  }
  void cleanup() {
    for (const char *q : {"kick", "star", "receipts"}) m_cups.removeQueue(q);
    Get::reset();
    m_stores.close();
  }
  void cleanupTestCase() {
    m_guard.reset();
    m_cups.stop();
  }

  void settingsKickSendsSevenBytesToTheDefaultPrinter() {
    PrinterPort port;
    QVERIFY2(m_cups.addRawQueue("kick", port.uri()), qPrintable(m_cups.whyNot()));
    QVERIFY2(m_cups.setDefault("kick"), qPrintable(m_cups.whyNot()));
    LogCapture log;
    waitOrThrow(m_cash->initializePrinterAndOpenDrawer());
    QCOMPARE(port.nextJob(), QByteArray("\x1b\x40\x1b\x70\x00\x32\x32", 7));
    QVERIFY(log.text().contains("Cash drawer opened successfully!"));
    QVERIFY(m_toasts.toasts.isEmpty());
  }

  void settingsKickWithoutADefaultPrinterSendsNothing() {
    LogCapture log;
    waitOrThrow(m_cash->initializePrinterAndOpenDrawer());
    QVERIFY(log.text().contains("Error initializing printer or opening drawer: "));
    QVERIFY(m_toasts.toasts.isEmpty());
  }

  void kickAfterASaleReachesTheStarQueue() {
    PrinterPort star;
    PrinterPort other;
    QVERIFY2(m_cups.addRawQueue("kick", other.uri()), qPrintable(m_cups.whyNot()));
    // Without a Star queue nothing is sent, quietly.
    waitOrThrow(openDrawerAndPrint(nullptr));
    QVERIFY(!other.hadConnection());
    QVERIFY2(m_cups.addModelQueue("star", star.uri(), "Star TSP143"), qPrintable(m_cups.whyNot()));
    waitOrThrow(openDrawerAndPrint(nullptr));
    QCOMPARE(star.nextJob(), QByteArray("\x07", 1));
    // The kick after a cash move takes the same way.
    waitOrThrow(m_cash->openCashDrawer(nullptr));
    QCOMPARE(star.nextJob(), QByteArray("\x07", 1));
    QVERIFY(!other.hadConnection());
    QVERIFY(m_toasts.toasts.isEmpty());
  }

  // The slip of a real cash-out, printed on the receipt printer (a cups-pdf queue), reads back in order.
  void lastCashOutSlipPrints() {
    QVERIFY2(m_cups.addPdfQueue("receipts"), qPrintable(m_cups.whyNot()));
    QVERIFY(m_cups.setDefault("receipts"));
    m_cash->resetCashInputs();
    m_cash->cash_20_bill_count = 3;
    m_cash->cash_1_bill_count = 7;
    m_cash->cash_25_cent_count = 13;
    m_cash->cash_5_cent_count = 2;
    m_cash->saveCashInputs(70.35);
    const Reply<Accepted> reply = waitOrThrow(m_cash->closeDrawer(nullptr, m_cash->countRows(), "DRW-002"));
    QVERIFY(reply.ok());

    PrintDrawerTransaction button("DRW-002");
    const int before = int(m_cups.pdfFiles().size());
    waitOrThrow(button.tap());
    QVERIFY2(m_cups.waitForPdfs(before + 1), "no slip was printed");
    const QStringList lines = pdfText(m_cups.pdfFiles().last()).split('\n');
    const QStringList expected{"Cashed Out:", "Cashed Out By: cashier", "Location: Downtown Store",
                               "Drawer: Till 2", "$20 x 3", "$1 x 7", "$0.25 x 13", "$0.05 x 2", "Cash",
                               "Drawer Total"};
    int at = 0;
    for (const QString &want : expected) {
      while (at < lines.size() && !lines[at].trimmed().startsWith(want)) ++at;
      QVERIFY2(at < lines.size(), qPrintable("missing or out of order: " + want + "\n" + lines.join('\n')));
    }
    QVERIFY(lines[at].contains("$70.35"));
    // The time of the cash-out as the back office booked it, on the store's clock (as receipts), never the
    // back office's own (UTC).
    const Json booked = m_office.state()["drawerTransactions"].back();
    const QDateTime instant = QDateTime::fromString(QString::fromStdString(booked["creation"].get<std::string>()), Qt::ISODateWithMs);
    QVERIFY(instant.isValid() && instant.timeSpec() == Qt::UTC);
    const QString storeTime = instant.toTimeZone(QTimeZone("America/New_York")).toString("MMM d, yyyy h:mm AP");
    QVERIFY2(lines.contains("Cashed Out: " + storeTime), qPrintable(storeTime + "\n" + lines.join('\n')));
    QVERIFY(!lines.join('\n').contains(instant.toString("MMM d, yyyy h:mm AP")));
    QVERIFY(lines.join('\n').contains(QRegularExpression("\\$20 x 3\\s+\\$60\\b")));

    // A later fetch that fails prints nothing, not the earlier transaction.
    m_office.setOverride("CASHMANAGEMENT", "GET", "safe-drawers/DRW-002/last-transaction", {.drop = true});
    const int printed = int(m_cups.pdfFiles().size());
    waitOrThrow(button.tap());
    QVERIFY(m_toasts.has("Failed to load data!", "Error occured!", "error"));
    QVERIFY(!m_cups.waitForPdfs(printed + 1, 2000));
  }

  // The fetch's decision on the reply, without the button: the slip when the drawer was cashed out, nothing
  // and the reason otherwise.
  void lastCashOutFailures_data() {
    QTest::addColumn<int>("status"); // 0: the connection drops
    QTest::addColumn<QString>("toast");
    QTest::newRow("refused") << 400 << "Could not get last transaction!";
    QTest::newRow("server error") << 500 << "Failed to load data!";
    QTest::newRow("not found") << 404 << "Failed to load data!";
    QTest::newRow("dropped") << 0 << "Failed to load data!";
  }
  void lastCashOutFailures() {
    QFETCH(int, status);
    QFETCH(QString, toast);
    const Reply<Accepted> closed = waitOrThrow(m_cash->closeDrawer(nullptr, {{"MOP-CASH", "12.50", {}}}, "DRW-002"));
    QVERIFY(closed.ok());
    const std::optional<sale::CashOutSlip> slip = waitOrThrow(lastCashOutSlip(nullptr, "DRW-002"));
    QVERIFY(slip.has_value());
    QCOMPARE(slip->safeDrawerName, QStringLiteral("Till 2"));
    QVERIFY(m_toasts.toasts.isEmpty());

    RouteOverride failing;
    if (status == 0) failing.drop = true;
    else {
      failing.status = status;
      failing.json = Json{{"message", "no"}};
    }
    m_office.setOverride("CASHMANAGEMENT", "GET", "safe-drawers/DRW-002/last-transaction", failing);
    QVERIFY(!waitOrThrow(lastCashOutSlip(nullptr, "DRW-002")).has_value());
    QVERIFY2(m_toasts.has(toast, "Error occured!", "error"), qPrintable(m_toasts.messages().join(" | ")));
    QCOMPARE(m_toasts.toasts.size(), 1);
  }

  void slipWithoutAPrinter() {
    const Reply<Accepted> reply = waitOrThrow(m_cash->closeDrawer(nullptr, {{"MOP-CASH", "0", {}}}, "DRW-002"));
    QVERIFY(reply.ok());
    PrintDrawerTransaction button("DRW-002");
    waitOrThrow(button.tap());
    QVERIFY(m_toasts.has("No Connected Printers Found!", "Error", "error"));
  }

  void slipValuesAsTheReplyGivesThem() {
    const Json t = Json::parse(R"({"isSafe": true, "cashedOutDate": "Dec 1", "billValues":
        [{"amount": 20, "qty": 3, "total": 60.0}, {"amount": 0.25, "qty": 13, "total": 3.25}],
        "paymentModes": [{"title": "Cash", "amount": 63.25}], "safeDrawerTotal": 63.25, "notes": ""})");
    const sale::CashOutSlip slip = cash_records::readCashOutSlip(t);
    QVERIFY(slip.isSafe);
    QCOMPARE(slip.bills[0].amount, "20");
    QCOMPARE(slip.bills[0].total, "60.0");
    QCOMPARE(slip.bills[1].amount, "0.25");
    QCOMPARE(slip.cashedOutBy, "null");
    QCOMPARE(slip.notes, QString());
  }
};

QTEST_MAIN(TestCashPrinting)
#include "test_cash_printing.moc"
