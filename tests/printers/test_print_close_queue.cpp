// Closing the terminal while receipts and a drawer kick's reads wait on a print server that does not answer, and
// an answer that stops halfway. The terminal's CUPS service (libcups) talks to a print server of this suite on a Unix socket
// (CUPS_SERVER): one that takes each request and never answers, or one that sends the head of an answer and
// hangs up. The close drops the print work still queued ("closing"), waits only for the requests under way,
// and so ends within one request's deadline; an answer cut off reads as the print server not answering, never
// as a queue without a receipt-roll size.
#include <QtTest>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QSemaphore>
#include <QTemporaryFile>
#include <QThread>
#include <QUuid>
#include <atomic>
#include <memory>

#include "app/components/pdf/pdf_utils_invoice.h"
#include "fake_printing.h"
#include "printing/cups_printing.h"
#include "support/print_suite.h"
#include "support/process_guard.h"
#include "support/wait_task.h"
#include "utils/printer_utils/printer_utils.h"
#include "utils/printer_utils/receipt_invoice.h"

namespace {

// A print server on a Unix socket, on a thread of its own (a UI thread blocked in the close must not hold it).
// Silent: it takes connections and requests and never answers. Cut off: it answers each request with the HTTP
// head and the first bytes of an IPP answer that declares more, then closes the connection.
class PrintServer {
public:
  enum class Mode { Silent, CutOff };

  PrintServer() {
    m_path = QStringLiteral("/tmp/printserver-%1.sock").arg(QUuid::createUuid().toString(QUuid::Id128).left(10));
  }
  ~PrintServer() {
    if (m_thread) {
      m_thread->quit();
      m_thread->wait(10000);
    }
    QFile::remove(m_path);
  }
  PrintServer(const PrintServer &) = delete;
  PrintServer &operator=(const PrintServer &) = delete;

  bool start() {
    m_thread = std::make_unique<QThread>();
    QSemaphore ready;
    bool listening = false;
    QObject::connect(m_thread.get(), &QThread::started, m_thread.get(), [&] {
      auto *server = new QLocalServer;
      QObject::connect(QThread::currentThread(), &QThread::finished, server, &QObject::deleteLater);
      listening = server->listen(m_path);
      QObject::connect(server, &QLocalServer::newConnection, server, [this, server] {
        while (QLocalSocket *client = server->nextPendingConnection()) {
          QObject::connect(client, &QLocalSocket::readyRead, client, [this, client] { take(client); });
          QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        }
      });
      ready.release();
    }, Qt::DirectConnection);
    m_thread->start();
    ready.acquire();
    return listening;
  }
  QString path() const { return m_path; }
  void setMode(Mode mode) { m_mode = mode; }
  // The IPP requests received so far, and those of them that were print jobs (sent to a queue's own resource;
  // questions go to "/").
  int requests() const { return m_requests.load(); }
  int jobs() const { return m_jobs.load(); }

private:
  void take(QLocalSocket *client) {
    const QByteArray data = client->readAll();
    if (!data.startsWith("POST ")) return; // the rest of a request already counted
    ++m_requests;
    if (data.startsWith("POST /printers/")) ++m_jobs;
    if (m_mode.load() == Mode::Silent) return;
    // Version 2.0, successful-ok, request 1, the operation attributes' tag: 9 of the 200 bytes declared.
    client->write("HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: 200\r\n\r\n");
    client->write(QByteArray("\x02\x00\x00\x00\x00\x00\x00\x01\x01", 9));
    client->flush();
    client->disconnectFromServer();
  }

  QString m_path;
  std::unique_ptr<QThread> m_thread;
  std::atomic<Mode> m_mode{Mode::Silent};
  std::atomic<int> m_requests{0};
  std::atomic<int> m_jobs{0};
};

// A print server that answers the page-size question (the roll's size is taken) only once the close has begun,
// and records every job; a job is never sent when the close came during that question.
class HeldPageSizePrinting : public engine::PrintingService {
public:
  using engine::PrintingService::PrintingService;
  std::atomic<bool> asking{false};
  std::atomic<int> jobs{0};

  QList<engine::PrinterInfo> listPrinters() override { return {}; }
  QString defaultPrinter() override { return QStringLiteral("Roll"); }
  std::optional<bool> checkPageSize(const QString &, double, double, QString *) override {
    const quint64 before = printer_utils::closeCount();
    asking = true;
    holdUntilTheClose(before);
    return true;
  }
  int printPdf(const QString &, const QString &, const QString &, double, double, QString *) override {
    return ++jobs;
  }
  bool printRaw(const QString &, const QByteArray &, QString *) override { return ++jobs > 0; }
};

} // namespace

class TestPrintCloseQueue : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends
  PrintSuite m_suite;
  PrintServer m_server;
  QByteArray m_previousServer;
  QTemporaryFile m_receipt; // a receipt as the receipt button prints it
  QSizeF m_page;

  // The window's close as the application runs it: the print work drains, then the window goes, and with it
  // the printing service it owns.
  static void closeWindow(QWidget *window) {
    window->close();
    printer_utils::closePrinting();
    delete window;
  }

private Q_SLOTS:
  void initTestCase() {
    QVERIFY(m_suite.open());
    QVERIFY(m_server.start());
    // Before any CUPS call of this process: libcups keeps the server each thread first asked.
    m_previousServer = qgetenv("CUPS_SERVER");
    qputenv("CUPS_SERVER", QFile::encodeName(m_server.path()));
    const TotalCartData cart = ReceiptInvoice(PrintSuite::paidInvoice(QStringLiteral("SINV_CLOSE_Q"))).cartData();
    const QByteArray pdf = waitOrThrow(generateInvoicePDF(std::make_shared<const TotalCartData>(cart), std::nullopt));
    QVERIFY(!pdf.isEmpty());
    QVERIFY(m_receipt.open());
    QCOMPARE(m_receipt.write(pdf), pdf.size());
    QVERIFY(m_receipt.flush());
    const QRegularExpressionMatch box =
        QRegularExpression(QStringLiteral("/MediaBox\\s*\\[\\s*0\\s+0\\s+([0-9.]+)\\s+([0-9.]+)")).match(QString::fromLatin1(pdf));
    QVERIFY(box.hasMatch());
    m_page = QSizeF(box.captured(1).toDouble(), box.captured(2).toDouble());
  }
  void cleanupTestCase() {
    m_guard.reset();
    qputenv("CUPS_SERVER", m_previousServer);
    m_suite.close();
  }

  // Two receipts wait on a print server that never answers (one per print worker); behind them wait a third
  // receipt and every read a drawer kick makes (the Star queues, the default printer's state, one printer's
  // state, the printers, the kick itself). The close ends everything queued at once, without a request, and
  // waits only for the two, which the service gives up at its deadline: the window is gone within that one
  // deadline. What shows it whatever the machine's load: the print server received the two requests under way
  // and nothing more, and each queued job ended as "closing".
  void closingWithWorkQueuedToASilentPrintServer() {
    m_server.setMode(PrintServer::Mode::Silent);
    auto *window = new QWidget;
    auto *printing = new CupsPrinting(window);
    printing->setDeadline(std::chrono::seconds(3)); // nothing answers: any deadline shows the same, a short one sooner
    printer_utils::setPrintingService(printing);
    window->show();
    const int before = m_server.requests(), jobsBefore = m_server.jobs();
    QElapsedTimer clock;
    qint64 windowGoneAt = -1;
    connect(window, &QObject::destroyed, this, [&] { windowGoneAt = clock.elapsed(); });

    std::vector<QCoro::Task<printer_utils::PrintOutcome>> receipts;
    for (int i = 1; i <= 2; ++i)
      receipts.push_back(printer_utils::printPdfAsync(QStringLiteral("Receipts"), m_receipt.fileName(),
                                                      QStringLiteral("SINV_CLOSE_Q_%1").arg(i), m_page.width(),
                                                      m_page.height()));
    QTRY_COMPARE(m_server.requests() - before, 2); // both workers wait on the print server
    QCoro::Task<printer_utils::PrintOutcome> queuedReceipt = printer_utils::printPdfAsync(
        QStringLiteral("Receipts"), m_receipt.fileName(), QStringLiteral("SINV_CLOSE_Q_3"), m_page.width(), m_page.height());
    QCoro::Task<printer_utils::PrinterListing> starQueues = printer_utils::findStarPrinters();
    QCoro::Task<printer_utils::PrinterState> defaultState = printer_utils::defaultPrinterStateAsync();
    QCoro::Task<printer_utils::PrinterState> printerState = printer_utils::printerStateAsync(QStringLiteral("Star"));
    QCoro::Task<printer_utils::PrinterListing> printers = printer_utils::listPrintersAsync();
    QCoro::Task<printer_utils::PrintOutcome> kick = printer_utils::printRawAsync(QStringLiteral("Star"), QByteArray("\x07", 1));
    clock.start();
    closeWindow(window);
    QVERIFY(windowGoneAt >= 0);
    qInfo("the window was gone %lld ms after the close began", windowGoneAt);

    QCOMPARE(m_server.requests() - before, 2); // nothing queued reached the print server
    QCOMPARE(m_server.jobs() - jobsBefore, 0);
    for (QCoro::Task<printer_utils::PrintOutcome> &receipt : receipts) {
      const printer_utils::PrintOutcome out = waitOrThrow(std::move(receipt));
      QVERIFY(!out.ok());
      QCOMPARE(out.warning, QString());
      QCOMPARE(out.error, engine::PrintingService::noAnswerText());
    }
    const printer_utils::PrintOutcome third = waitOrThrow(std::move(queuedReceipt));
    QCOMPARE(third.error, printer_utils::closingText());
    QCOMPARE(third.warning, QString());
    const printer_utils::PrinterListing star = waitOrThrow(std::move(starQueues));
    QCOMPARE(star.error, printer_utils::closingText());
    QVERIFY(star.printers.isEmpty());
    const printer_utils::PrinterState byDefault = waitOrThrow(std::move(defaultState));
    QCOMPARE(byDefault.error, printer_utils::closingText());
    QVERIFY(!byDefault.printer);
    QCOMPARE(waitOrThrow(std::move(printerState)).error, printer_utils::closingText());
    QCOMPARE(waitOrThrow(std::move(printers)).error, printer_utils::closingText());
    const printer_utils::PrintOutcome kicked = waitOrThrow(std::move(kick));
    QVERIFY(!kicked.ok());
    QCOMPARE(kicked.error, printer_utils::closingText());
  }

  // A receipt whose page-size question is under way when the window closes: its answer is taken, and the job it
  // would have sent next is not sent.
  void aRunningReceiptStopsBeforeItsNextRequest() {
    auto *window = new QWidget;
    auto *printing = new HeldPageSizePrinting(window);
    printer_utils::setPrintingService(printing);
    QCoro::Task<printer_utils::PrintOutcome> receipt = printer_utils::printPdfAsync(
        QStringLiteral("Roll"), m_receipt.fileName(), QStringLiteral("SINV_CLOSE_Q_4"), m_page.width(), m_page.height());
    QTRY_VERIFY(printing->asking.load());
    window->close();
    printer_utils::closePrinting();
    QCOMPARE(printing->jobs.load(), 0); // no worker uses the service any more: nothing can be sent later
    delete window;
    const printer_utils::PrintOutcome out = waitOrThrow(std::move(receipt));
    QVERIFY(!out.ok());
    QCOMPARE(out.error, printer_utils::closingText());
  }

  // The print server sends the head of the answer to the page-size question and hangs up. The question was not
  // answered: the receipt is not printed and the cashier reads that the print server does not answer, never that
  // the queue has no receipt-roll size.
  void aCutOffPageSizeAnswerIsNoAnswer() {
    m_server.setMode(PrintServer::Mode::CutOff);
    CupsPrinting printing;
    printer_utils::setPrintingService(&printing);
    const int before = m_server.requests();
    QString error;
    const std::optional<bool> takes = printing.checkPageSize(QStringLiteral("Receipts"), m_page.width(), m_page.height(), &error);
    QVERIFY(!takes.has_value());
    QCOMPARE(error, engine::PrintingService::noAnswerText());

    const printer_utils::PrintOutcome out = waitOrThrow(printer_utils::printPdfAsync(
        QStringLiteral("Receipts"), m_receipt.fileName(), QStringLiteral("SINV_CLOSE_Q_5"), m_page.width(), m_page.height()));
    QVERIFY(!out.ok());
    QCOMPARE(out.error, engine::PrintingService::noAnswerText());
    QCOMPARE(out.warning, QString());
    QVERIFY(m_server.requests() > before); // the page-size questions (libcups asks again on a cut-off answer)
    QCOMPARE(m_server.jobs(), 0);              // and no job was sent
    printer_utils::closePrinting();
  }
};

QTEST_MAIN(TestPrintCloseQueue)
#include "test_print_close_queue.moc"
