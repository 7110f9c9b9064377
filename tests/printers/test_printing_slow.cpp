// Printing against a slow print server: a private cupsd reached through a proxy that holds each of its answers,
// with a stopped Star queue, a Star queue that rejects jobs, a ready Star queue and a queue without a roll page
// size. Listing the printers (the Printers tab), printing a receipt and kicking the drawer all wait on CUPS off
// the UI thread: a timer on the UI thread keeps ticking throughout, and the tab shows that it looks meanwhile.
// A Star queue that is stopped or rejects jobs gets no kick and the cashier is told; a print to a queue without
// a custom page size is reported. Skipped with the reason where cupsd cannot run.
#include <QtTest>
#include <algorithm>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>

#include "app/components/overlay_layer.h"
#include "app/components/pdf/print_invoice_btn.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/cash_controller/drawer_print.h"
#include "app/controller/printer_controller/printer_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/pages/setting_screen/printers_screen/printers_screen.h"
#include "core/json.h"
#include "core/registry.h"
#include "printing/cups_printing.h"
#include "support/cups_queue.h"
#include "support/print_suite.h"
#include "support/recording_notifier.h"
#include "support/temp_stores.h"
#include "support/wait_task.h"
#include "support/process_guard.h"
#include "support/terminal_controllers.h"
#include "utils/environment.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/printer_utils/printer_utils.h"

namespace {

// The server holds each answer at least this long, and then until the UI thread has ticked since the answer came
// (SlowCupsProxy::setHeldUntilUiTicks): a UI thread that waited on an answer could not tick, so that answer would
// never come and the operation would not end. What is shown is that the UI thread ran while each answer was held,
// not how long it paused: a loaded machine may pause it any time, and how fast its own work is is measured by bench/.
constexpr int kServerDelayMs = 600;
// How long an operation waits on the print server in the cases where it answers: a wide margin over the few held
// answers of one operation, so that a loaded machine never turns a late answer into none. Only the case of a
// print server that never answers keeps the terminal's own deadline.
constexpr std::chrono::milliseconds kAnsweredDeadline = std::chrono::seconds(90);
// How much later than its header an answer's body comes in anAnswerWhoseBodyComesLateIsRead: several times the
// short waits a client polls the server with, and well inside the deadline.
constexpr int kBodyLateMs = 300;

// Ticks every 10 ms on the UI thread; keeps when it ticked (SlowCupsProxy::nowMs(), the clock the slow
// server logs its holds on) and the longest gap between two ticks. While it runs, the slow server holds each answer
// until a tick came after the answer did.
class Heartbeat {
public:
  Heartbeat() {
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      m_longest = std::max(m_longest, m_since.restart());
      const qint64 now = SlowCupsProxy::nowMs();
      m_ticks.append(now);
      if (m_proxy) m_proxy->uiTicked(now);
    });
  }
  void start(SlowCupsProxy &proxy) {
    m_longest = 0;
    m_ticks.clear();
    m_since.start();
    m_startedAt = SlowCupsProxy::nowMs();
    m_proxy = &proxy;
    m_proxy->setHeldUntilUiTicks(true);
    m_timer.start();
  }
  void stop() {
    m_timer.stop();
    m_stoppedAt = SlowCupsProxy::nowMs();
    if (m_proxy) m_proxy->setHeldUntilUiTicks(false);
    m_proxy = nullptr;
  }
  qint64 longestGapMs() const { return m_longest; }

  // Why the UI thread did not keep going while the server held its answers, or empty when it did: every answer
  // held wholly between start() and stop() saw a tick while it was held. A UI thread blocked on a CUPS call stands
  // still until its answer comes. Fails too when the server held nothing meanwhile (then nothing was checked).
  QString stoodStillDuring(const QList<SlowCupsProxy::Hold> &holds) const {
    int checked = 0;
    for (const SlowCupsProxy::Hold &hold : holds) {
      if (hold.fromMs < m_startedAt || hold.toMs > m_stoppedAt) continue;
      ++checked;
      const bool ticked = std::any_of(m_ticks.cbegin(), m_ticks.cend(),
                                      [&](qint64 t) { return t > hold.fromMs && t <= hold.toMs; });
      if (!ticked)
        return QStringLiteral("no tick while an answer was held %1 ms (from +%2 ms)")
            .arg(hold.toMs - hold.fromMs)
            .arg(hold.fromMs - m_startedAt);
    }
    return checked ? QString() : QStringLiteral("the server held no answer meanwhile");
  }

private:
  QTimer m_timer;
  SlowCupsProxy *m_proxy = nullptr;
  QElapsedTimer m_since;
  qint64 m_longest = 0;
  qint64 m_startedAt = 0;
  qint64 m_stoppedAt = 0;
  QList<qint64> m_ticks;
};

// The UI thread kept going while the slow server held its answers. Its longest pause is logged, not bounded: the
// machine's load decides it.
#define VERIFY_KEPT_PAINTING(beat, slow)                                                                             \
  do {                                                                                                               \
    const QString why = (beat).stoodStillDuring((slow)->holds());                                                    \
    QVERIFY2(why.isEmpty(), qPrintable(why));                                                                        \
    qInfo("longest pause of the UI thread: %lld ms", (beat).longestGapMs());                                         \
  } while (false)

// A printer's socket: whether a job reached it, and its bytes.
class PrinterPort {
public:
  PrinterPort() { server.listen(QHostAddress::LocalHost, 0); }
  QString uri() const { return QStringLiteral("socket://127.0.0.1:%1").arg(server.serverPort()); }
  QByteArray nextJob(int ms = 30000) {
    if (!server.hasPendingConnections() && !server.waitForNewConnection(ms)) return QByteArray();
    QTcpSocket *s = server.nextPendingConnection();
    QByteArray data;
    QDeadlineTimer deadline(ms);
    while (s->state() == QAbstractSocket::ConnectedState && !deadline.hasExpired())
      if (s->waitForReadyRead(200)) data += s->readAll();
    data += s->readAll();
    delete s;
    return data;
  }
  QTcpServer server;
};

} // namespace

class TestPrintingSlow : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends

  PrintSuite m_suite;
  CupsQueue m_cups;
  std::unique_ptr<SlowCupsProxy> m_slow;
  CupsPrinting m_printing;
  RecordingNotifier &m_notes = m_suite.notes();
  Heartbeat m_beat;
  QByteArray m_previousServer;

  bool lp(const QString &tool, const QStringList &args) {
    QProcess p;
    p.start(tool, QStringList{"-h", m_cups.sandbox().socketPath()} + args);
    return p.waitForFinished(15000) && p.exitCode() == 0;
  }
  // The jobs still held in a queue (lpstat -o).
  QString heldJobs(const QString &queue) {
    QProcess p;
    p.start(QStringLiteral("lpstat"), {"-h", m_cups.sandbox().socketPath(), "-o", queue});
    p.waitForFinished(15000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }

private Q_SLOTS:
  void initTestCase() {
    if (!m_cups.start()) QSKIP(qPrintable(m_cups.whyNot()));
    QVERIFY(m_suite.open());
    // Every CUPS call of this process goes through the slow server from here on.
    m_slow = std::make_unique<SlowCupsProxy>(m_cups.sandbox().socketPath(), kServerDelayMs);
    QVERIFY(m_slow->start());
    m_previousServer = qgetenv("CUPS_SERVER");
    qputenv("CUPS_SERVER", QFile::encodeName(m_slow->path()));
    m_printing.setDeadline(kAnsweredDeadline);
    printer_utils::setPrintingService(&m_printing);
  }
  void cleanupTestCase() {
    m_guard.reset();
    qputenv("CUPS_SERVER", m_previousServer);
    m_slow.reset();
    m_cups.stop();
    m_suite.close();
  }
  void init() { m_notes.clear(); }
  void cleanup() { m_beat.stop(); }

  // The Printers tab lists on a worker: it says it is looking, the screen keeps painting, then the rows come,
  // the stopped queue's in words a cashier reads.
  void printersTabKeepsPaintingWhileItLists() {
    QWidget host;
    host.resize(1280, 720);
    overlay::setDefaultHost(&host);
    QElapsedTimer took;
    took.start();
    m_beat.start(*m_slow);
    auto *screen = new PrintersScreen(&host);
    screen->resize(host.size());
    host.show();
    QTRY_VERIFY(screen->isLooking());
    QTRY_VERIFY([screen] {
      QLabel *looking = screen->findChild<QLabel *>(QStringLiteral("printersLooking"));
      return looking && looking->isVisible();
    }());
    QVERIFY(screen->isLooking());
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isLooking(), 60000);
    m_beat.stop();
    QVERIFY2(took.elapsed() >= kServerDelayMs, qPrintable(QString::number(took.elapsed()))); // the server was slow
    VERIFY_KEPT_PAINTING(m_beat, m_slow);
    QVERIFY(!screen->findChild<QLabel *>(QStringLiteral("printersLooking")));
    QString stoppedText;
    for (QFrame *row : screen->findChildren<QFrame *>(QStringLiteral("systemPrinterRow"))) {
      auto *name = row->findChild<QLabel *>(QStringLiteral("printerName"));
      if (name && name->text().remove(QChar(0x200B)) == QLatin1String(CupsQueue::kStoppedQueue))
        stoppedText = row->findChild<QLabel *>(QStringLiteral("printerAvailable"))->text();
    }
    QCOMPARE(stoppedText, QStringLiteral("Available: false (stopped or not accepting jobs)"));
    overlay::setDefaultHost(nullptr);
  }

  // A receipt printed through the slow server: the press waits, the screen does not. With the printers the
  // screen read, the receipt asks the server twice (the roll's page size, the job).
  void aReceiptPrintKeepsPainting() {
    PrintInvoiceBtn button(PrintSuite::paidInvoice(QStringLiteral("SINV_SLOW_1")), true);
    button.show();
    waitOrThrow(printer_utils::listPrintersAsync()); // the screen's one reading of the printers
    QSignalSpy finished(&button, &PrintInvoiceBtn::printFinished);
    const int before = m_slow->requests();
    QElapsedTimer took;
    took.start();
    m_beat.start(*m_slow);
    QTest::mouseClick(&button, Qt::LeftButton);
    QVERIFY(button.isBusy());
    QVERIFY(finished.wait(60000));
    m_beat.stop();
    qInfo("receipt: %d print-server requests, %lld ms at %d ms per answer", m_slow->requests() - before, took.elapsed(),
          kServerDelayMs);
    QVERIFY2(m_slow->requests() - before <= 2, qPrintable(QString::number(m_slow->requests() - before)));
    VERIFY_KEPT_PAINTING(m_beat, m_slow);
    QVERIFY(m_notes.hasBar(QStringLiteral("Printing initiated successfully."), Notifier::MessageColor::Success));
    QVERIFY(!m_cups.waitForPdf(QStringLiteral("SINV_SLOW_1")).isEmpty());
  }

  // The Star queue decides the kick: ready, it gets one BEL; stopped or rejecting jobs, it gets nothing (a stopped
  // queue would hold the kick and open the drawer whenever it is started again) and the cashier is told. Whether
  // a screen read the printers before (warm) or none did since the start (cold), the kick asks the print server
  // at most twice: the queue's state, then the job.
  void starKickFollowsTheQueueState_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("warm");
    for (const bool warm : {true, false}) {
      const char *when = warm ? "after a screen read the printers" : "from a cold start";
      QTest::addRow("ready, %s", when) << "ready" << warm;
      QTest::addRow("stopped, %s", when) << "stopped" << warm;
      QTest::addRow("rejecting jobs, %s", when) << "rejecting" << warm;
    }
  }
  void starKickFollowsTheQueueState() {
    QFETCH(QString, state);
    QFETCH(bool, warm);
    PrinterPort port;
    QVERIFY2(m_cups.sandbox().addModelQueue("Star", port.uri(), "Star TSP143"), qPrintable(m_cups.sandbox().whyNot()));
    if (state == QLatin1String("stopped")) QVERIFY(m_cups.sandbox().stopQueue("Star"));
    if (state == QLatin1String("rejecting")) QVERIFY(lp(QStringLiteral("cupsreject"), {"Star"}));
    if (warm) waitOrThrow(printer_utils::listPrintersAsync()); // the screen's one reading of the printers
    else printer_utils::forgetListing();
    const int before = m_slow->requests();
    QElapsedTimer took;
    took.start();
    m_beat.start(*m_slow);
    waitOrThrow(openDrawerAndPrint(nullptr));
    m_beat.stop();
    const int asked = m_slow->requests() - before;
    qInfo("drawer kick (%s, %s): %d print-server requests, %lld ms at %d ms per answer", qPrintable(state),
          warm ? "warm" : "cold", asked, took.elapsed(), kServerDelayMs);
    // The Star queue asked about alone, then the kick as one job; no job to a queue that would hold it.
    QVERIFY2(asked <= (state == QLatin1String("ready") ? 2 : 1), qPrintable(QString::number(asked)));
    VERIFY_KEPT_PAINTING(m_beat, m_slow);
    const QString told = drawer_kick::notTakingJobs(QStringLiteral("Star"));
    if (state == QLatin1String("ready")) {
      QCOMPARE(port.nextJob(), QByteArray("\x07", 1));
      QVERIFY(!m_notes.has(told));
    } else {
      QVERIFY2(m_notes.has(told), qPrintable(m_notes.toasts.isEmpty() ? QString() : m_notes.toasts.last().message));
      QCOMPARE(heldJobs(QStringLiteral("Star")), QString()); // nothing waits to open the drawer later
      QVERIFY(!port.server.waitForNewConnection(300));
    }
    QVERIFY(m_cups.sandbox().removeQueue("Star"));
  }

  // The Cash Drawers tab's kick on the default printer: at most twice the print server, cold or warm.
  void defaultPrinterKickAsksAtMostTwice_data() {
    QTest::addColumn<bool>("warm");
    QTest::newRow("after a screen read the printers") << true;
    QTest::newRow("from a cold start") << false;
  }
  void defaultPrinterKickAsksAtMostTwice() {
    QFETCH(bool, warm);
    PrinterPort port;
    QVERIFY2(m_cups.sandbox().addRawQueue("Kick", port.uri()), qPrintable(m_cups.sandbox().whyNot()));
    QVERIFY2(m_cups.sandbox().setDefault("Kick"), qPrintable(m_cups.sandbox().whyNot()));
    // This terminal's user names the default, as `lpoptions -d` or LPDEST do.
    const QByteArray lpdest = qgetenv("LPDEST");
    qputenv("LPDEST", "Kick");
    const auto restore = qScopeGuard([lpdest] { qputenv("LPDEST", lpdest); });
    if (warm) waitOrThrow(printer_utils::listPrintersAsync());
    else printer_utils::forgetListing();
    const int before = m_slow->requests();
    waitOrThrow(Get::find<CashController>()->initializePrinterAndOpenDrawer());
    const int asked = m_slow->requests() - before;
    qInfo("default printer kick (%s): %d print-server requests", warm ? "warm" : "cold", asked);
    QCOMPARE(port.nextJob(), drawer_kick::escPosKick());
    QVERIFY2(asked <= 2, qPrintable(QString::number(asked)));
    QVERIFY(m_cups.sandbox().removeQueue("Kick"));
  }

  // A print server that takes the requests and never answers is given up on after 10 s (the terminal's own
  // deadline), and the cashier is told; the UI thread keeps going meanwhile.
  void aSilentPrintServerIsGivenUp() {
    PrinterPort port;
    QVERIFY2(m_cups.sandbox().addModelQueue("Star", port.uri(), "Star TSP143"), qPrintable(m_cups.sandbox().whyNot()));
    const printer_utils::PrinterListing read = waitOrThrow(printer_utils::listPrintersAsync()); // while it answers
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    QVERIFY(std::any_of(read.printers.cbegin(), read.printers.cend(), [](const auto &p) { return p.name == "Star"; }));
    m_slow->setSilent(true);
    m_printing.setDeadline(std::chrono::milliseconds(engine::PrintingService::printServerDeadlineMs));
    const auto restore = qScopeGuard([this] {
      m_slow->setSilent(false);
      m_printing.setDeadline(kAnsweredDeadline);
    });
    const QString silent = QStringLiteral("The print server does not answer");

    QElapsedTimer took;
    took.start();
    waitOrThrow(openDrawerAndPrint(nullptr));
    qInfo("silent print server: the drawer kick gave up after %lld ms", took.elapsed());
    QVERIFY2(m_notes.has(silent), qPrintable(m_notes.toasts.isEmpty() ? QString() : m_notes.toasts.last().message));
    QVERIFY(!port.server.hasPendingConnections());

    PrintInvoiceBtn button(PrintSuite::paidInvoice(QStringLiteral("SINV_SILENT")), true);
    QSignalSpy finished(&button, &PrintInvoiceBtn::printFinished);
    took.restart();
    QTest::mouseClick(&button, Qt::LeftButton);
    QVERIFY(finished.wait(60000));
    qInfo("silent print server: the receipt gave up after %lld ms", took.elapsed());
    QVERIFY(m_notes.hasBar(silent, Notifier::MessageColor::Error));

    took.restart();
    const printer_utils::PrinterListing listing = waitOrThrow(printer_utils::listPrintersAsync());
    qInfo("silent print server: the listing gave up after %lld ms", took.elapsed());
    QCOMPARE(listing.error, silent);
    m_slow->setSilent(false);
    QVERIFY(m_cups.sandbox().removeQueue("Star"));
  }

  // A server (or a network) that sends an answer in pieces: its IPP body comes well after its HTTP header. The
  // print still goes through: a late body is waited for (within the deadline), not taken as a failure. The answers
  // are not held here besides, so the body's lateness is what is tested.
  void anAnswerWhoseBodyComesLateIsRead() {
    QTemporaryFile pdf;
    QVERIFY(pdf.open());
    pdf.write("%PDF-1.4\n%%EOF\n");
    pdf.flush();
    m_slow->setDelayMs(0);
    m_slow->setBodyLateMs(kBodyLateMs);
    const auto restore = qScopeGuard([this] {
      m_slow->setBodyLateMs(0);
      m_slow->setDelayMs(kServerDelayMs);
    });
    const printer_utils::PrintOutcome out = waitOrThrow(
        printer_utils::printPdfAsync(QString::fromLatin1(CupsQueue::kReceiptQueue), pdf.fileName(), "late_body", 216, 500));
    QVERIFY2(out.ok(), qPrintable(out.error));
    QCOMPARE(out.warning, QString()); // the page size question's answer was read whole, too
  }

  // A queue without a custom page size takes the job but would shrink the roll onto a sheet: it is reported;
  // the cups-pdf queue takes the roll's size and nothing is said.
  void aQueueWithoutARollSizeIsReported() {
    QVERIFY2(m_cups.sandbox().addModelQueue("Roll", "socket://127.0.0.1:9", "Star TSP143"),
             qPrintable(m_cups.sandbox().whyNot()));
    QTemporaryFile pdf;
    QVERIFY(pdf.open());
    pdf.write("%PDF-1.4\n%%EOF\n");
    pdf.flush();
    const printer_utils::PrintOutcome roll =
        waitOrThrow(printer_utils::printPdfAsync(QStringLiteral("Roll"), pdf.fileName(), "roll_check", 216, 500));
    QVERIFY2(roll.ok(), qPrintable(roll.error));
    QCOMPARE(roll.warning, printer_utils::noPageSizeWarning(QStringLiteral("Roll")));
    const printer_utils::PrintOutcome receipt = waitOrThrow(
        printer_utils::printPdfAsync(QString::fromLatin1(CupsQueue::kReceiptQueue), pdf.fileName(), "pdf_check", 216, 500));
    QVERIFY2(receipt.ok(), qPrintable(receipt.error));
    QCOMPARE(receipt.warning, QString());

    // The receipt button on such a default printer says so in the message bar.
    const QByteArray lpdest = qgetenv("LPDEST");
    qputenv("LPDEST", "Roll");
    QVERIFY(lp(QStringLiteral("lpadmin"), {"-d", "Roll"}));
    PrintInvoiceBtn button(PrintSuite::paidInvoice(QStringLiteral("SINV_SLOW_2")), true);
    QSignalSpy finished(&button, &PrintInvoiceBtn::printFinished);
    QTest::mouseClick(&button, Qt::LeftButton);
    QVERIFY(finished.wait(60000));
    qputenv("LPDEST", lpdest);
    QVERIFY(lp(QStringLiteral("lpadmin"), {"-d", CupsQueue::kReceiptQueue}));
    QVERIFY(m_notes.hasBar(printer_utils::noPageSizeWarning(QStringLiteral("Roll")), Notifier::MessageColor::Error));
    QVERIFY(!m_notes.hasBar(QStringLiteral("Printing initiated successfully.")));
    QVERIFY(m_cups.sandbox().removeQueue("Roll"));
  }
};

QTEST_MAIN(TestPrintingSlow)
#include "test_printing_slow.moc"
