// Closing the window while a print is still with the print server. The printing service belongs to the window's
// owner (as the engine's service does) and goes with it; the close first drains the print work, as the
// application does when its window closes, so the worker that still runs a receipt or a drawer kick finishes
// on a service that is still there. Under the address sanitizer a worker that used the deleted service would
// be reported.
#include <QtTest>
#include <QThread>
#include <atomic>

#include "app/components/pdf/print_invoice_btn.h"
#include "app/controller/cash_controller/drawer_print.h"
#include "support/print_suite.h"
#include "support/process_guard.h"
#include "support/wait_task.h"
#include "support/waits.h"
#include "utils/printer_utils/printer_utils.h"

namespace {

// A print server that takes its time with every job; the job is recorded in the service once it is done.
class SlowPrinting : public engine::PrintingService {
public:
  using engine::PrintingService::PrintingService;
  std::atomic<int> started{0};
  QStringList done; // written by the print worker when its job ends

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
    return slowJob(title);
  }
  bool printRaw(const QString &, const QByteArray &, QString *) override { return slowJob(QStringLiteral("kick")) > 0; }

private:
  int slowJob(const QString &what) {
    ++started;
    QThread::msleep(400); // the print server answers late
    done.append(what);
    return int(done.size());
  }
};

} // namespace

class TestPrintClose : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends
  PrintSuite m_suite;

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
  }
  void cleanupTestCase() {
    m_guard.reset();
    m_suite.close();
  }

  void closingDuringAReceiptPrint() {
    auto *window = new QWidget;
    auto *printing = new SlowPrinting(window);
    printer_utils::setPrintingService(printing);
    auto *button = new PrintInvoiceBtn(PrintSuite::paidInvoice(QStringLiteral("SINV_CLOSE_1")), true, {}, window);
    window->show();
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE(printing->started.load(), 1);
    closeWindow(window);
    QVERIFY(!printer_utils::printingService());
    settle(); // the print's own end, now without its button
  }

  void closingDuringADrawerKick() {
    auto *window = new QWidget;
    auto *printing = new SlowPrinting(window);
    printer_utils::setPrintingService(printing);
    window->show();
    QCoro::Task<void> kick = openDrawerAndPrint(window);
    QTRY_COMPARE(printing->started.load(), 1);
    const QStringList doneBefore = printing->done;
    closeWindow(window);
    QVERIFY(doneBefore.isEmpty()); // the close came while the kick was with the print server
    waitOrThrow(std::move(kick));
    // No print work starts after the close.
    const printer_utils::PrintOutcome after = waitOrThrow(printer_utils::printRawAsync(QStringLiteral("Star"), "\x07"));
    QVERIFY(!after.ok());
    QCOMPARE(after.error, QStringLiteral("no printing service"));
  }
};

QTEST_MAIN(TestPrintClose)
#include "test_print_close.moc"
