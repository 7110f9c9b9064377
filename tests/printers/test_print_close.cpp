// Closing the window while a print is still with the print server. The printing service belongs to the window's
// owner (as the engine's service does) and goes with it; the close first drains the print work, as the
// application does when its window closes, so the worker that still runs a receipt or a drawer kick finishes
// on a service that is still there. Under the address sanitizer a worker that used the deleted service would
// be reported.
#include <QtTest>
#include <QMutex>
#include <atomic>

#include "app/components/pdf/print_invoice_btn.h"
#include "app/controller/cash_controller/drawer_print.h"
#include "fake_printing.h"
#include "support/print_suite.h"
#include "support/process_guard.h"
#include "support/wait_task.h"
#include "support/waits.h"
#include "utils/printer_utils/printer_utils.h"

namespace {

// A print server that answers every job only once the close has begun: the close always comes while the job is
// with the print server. Each job is recorded once it is done.
class HeldPrinting : public engine::PrintingService {
public:
  using engine::PrintingService::PrintingService;
  std::atomic<int> started{0};

  // The jobs done so far (the print workers add to them).
  QStringList done() const {
    QMutexLocker lock(&m_mutex);
    return m_done;
  }

  QList<engine::PrinterInfo> listPrinters() override {
    engine::PrinterInfo star;
    star.name = star.description = QStringLiteral("Star");
    star.model = QStringLiteral("Star TSP143");
    star.available = true;
    star.isDefault = true;
    return {star};
  }
  QString defaultPrinter() override { return QStringLiteral("Star"); }
  int printPdf(const QString &, const QString &, const QString &title, double, double, QString *) override {
    return heldJob(title);
  }
  bool printRaw(const QString &, const QByteArray &, QString *) override { return heldJob(QStringLiteral("kick")) > 0; }

private:
  int heldJob(const QString &what) {
    const quint64 before = printer_utils::closeCount();
    ++started;
    holdUntilTheClose(before);
    QMutexLocker lock(&m_mutex);
    m_done.append(what);
    return int(m_done.size());
  }

  mutable QMutex m_mutex;
  QStringList m_done;
};

} // namespace

class TestPrintClose : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends
  PrintSuite m_suite;

  // The window's close as the application runs it: the print work drains, then the window goes, and with it
  // the printing service it owns. The jobs the service had done once the print work drained, before it went.
  static QStringList closeWindow(QWidget *window, HeldPrinting *printing) {
    window->close();
    printer_utils::closePrinting();
    const QStringList done = printing->done();
    delete window;
    return done;
  }

private Q_SLOTS:
  void initTestCase() {
    QVERIFY(m_suite.open());
  }
  void cleanupTestCase() {
    m_guard.reset();
    m_suite.close();
  }

  void closingDuringAReceiptPrint() {
    auto *window = new QWidget;
    auto *printing = new HeldPrinting(window);
    printer_utils::setPrintingService(printing);
    auto *button = new PrintInvoiceBtn(PrintSuite::paidInvoice(QStringLiteral("SINV_CLOSE_1")), true, {}, window);
    window->show();
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE(printing->started.load(), 1);
    QVERIFY(printing->done().isEmpty()); // with the print server until the close
    // The close waited for the receipt: it was done on the service before the service went.
    const QStringList done = closeWindow(window, printing);
    QCOMPARE(done.size(), 1);
    QVERIFY2(done[0].startsWith(QLatin1String("SINV_CLOSE_1")), qPrintable(done[0]));
    QVERIFY(!printer_utils::printingService());
    settle(); // the print's own end, now without its button
  }

  void closingDuringADrawerKick() {
    auto *window = new QWidget;
    auto *printing = new HeldPrinting(window);
    printer_utils::setPrintingService(printing);
    window->show();
    QCoro::Task<void> kick = openDrawerAndPrint(window);
    QTRY_COMPARE(printing->started.load(), 1);
    QVERIFY(printing->done().isEmpty()); // with the print server until the close
    QCOMPARE(closeWindow(window, printing), QStringList{QStringLiteral("kick")});
    waitOrThrow(std::move(kick));
    // No print work starts after the close.
    const printer_utils::PrintOutcome after = waitOrThrow(printer_utils::printRawAsync(QStringLiteral("Star"), "\x07"));
    QVERIFY(!after.ok());
    QCOMPARE(after.error, QStringLiteral("no printing service"));
  }
};

QTEST_MAIN(TestPrintClose)
#include "test_print_close.moc"
