// The receipt button printing: with a private CUPS whose default queue is a cups-pdf printer, a tap makes one
// job whose PDF is the receipt one roll wide (not A4) with its texts in order and its barcode; two quick taps make
// one job; a button printing on init prints as it is shown; "PDF" opens the print dialog without blocking and
// its accept makes a job. With a printing service that lists chosen printers: which printer is chosen, and the
// messages when there is none. Where cupsd cannot run here, the CUPS cases are skipped with the reason.
#include <QtTest>
#include <QMutex>
#include <QPrintDialog>

#include "app/components/pdf/print_invoice_btn.h"
#include "app/pages/sales_screen/product_details/custom_numpad.h"
#include "app/pages/sales_screen/sale_transaction_result.h"
#include "app/components/toast_overlay.h"
#include "app/controller/printer_controller/printer_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/registry.h"
#include "core/json.h"
#include "printing/cups_printing.h"
#include "receipt_support.h"
#include "support/cups_queue.h"
#include "support/recording_notifier.h"
#include "support/screenshots.h"
#include "support/temp_stores.h"
#include "support/process_guard.h"
#include "support/terminal_controllers.h"
#include "utils/environment.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/printer_utils/printer_utils.h"

using namespace receipt_test;

namespace {

// A printing service with the printers a case names; records the PDF jobs (from any thread).
class ListedPrinters : public engine::PrintingService {
public:
  QList<engine::PrinterInfo> printers;
  struct Job {
    QString printer, title;
    double width, height;
    bool fileExisted;
  };
  QList<Job> jobs() {
    QMutexLocker lock(&m_mutex);
    return m_jobs;
  }
  QList<engine::PrinterInfo> listPrinters() override { return printers; }
  QString defaultPrinter() override {
    // Read without detaching: the printing worker asks while the UI thread lists the same printers.
    for (const auto &p : std::as_const(printers))
      if (p.isDefault) return p.name;
    return QString();
  }
  int printPdf(const QString &printer, const QString &path, const QString &title, double w, double h,
               QString *) override {
    QMutexLocker lock(&m_mutex);
    m_jobs << Job{printer, title, w, h, QFileInfo::exists(path)};
    m_paths << path;
    return int(m_jobs.size());
  }
  bool printRaw(const QString &, const QByteArray &, QString *) override { return false; }
  QStringList paths() {
    QMutexLocker lock(&m_mutex);
    return m_paths;
  }

private:
  QMutex m_mutex;
  QList<Job> m_jobs;
  QStringList m_paths;
};

engine::PrinterInfo printer(const QString &name, bool isDefault = false) {
  engine::PrinterInfo p;
  p.name = name;
  p.description = name;
  p.available = true;
  p.isDefault = isDefault;
  return p;
}

Json invoice(const QString &name, int lines = 3) {
  Json items = Json::array();
  for (int i = 0; i < lines; ++i)
    items.push_back({{"item_name", "Riesling " + std::to_string(i + 1)}, {"item_group", "Wine"}, {"qty", 1},
                     {"base_amount", 12.5}, {"amount", 12.5}, {"catalog_sku", "CAT-" + std::to_string(i)}});
  return {{"name", name.toStdString()},
          {"creation", "2024-05-01T15:30:00"},
          {"base_total", 12.5 * lines},
          {"grand_total", 12.5 * lines},
          {"items", items},
          {"payments", {{{"mode_of_payment", "Cash"}, {"amount", 12.5 * lines}, {"modified", "2024-05-01T15:31:00"}}}}};
}

// The name as the job title carries it (letters, digits and "_").
QString titled(const QString &name) {
  QString t = name;
  t.replace(QLatin1Char('-'), QLatin1Char('_'));
  return t;
}

} // namespace

class TestReceiptPrinting : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends

  TempStores m_stores{TempStores::KeyValue | TempStores::Preferences | TempStores::Records};
  CupsQueue m_cups;
  bool m_cupsRunning = false;
  CupsPrinting m_cupsPrinting;
  ListedPrinters m_listed;
  RecordingNotifier m_notes;

  void needCups() {
    if (!m_cupsRunning) QSKIP(qPrintable(QStringLiteral("no private CUPS here: ") + m_cups.whyNot()));
    printer_utils::setPrintingService(&m_cupsPrinting);
  }

  // Taps the button and waits for the press to end.
  static bool tapAndWait(PrintInvoiceBtn &button) {
    QSignalSpy finished(&button, &PrintInvoiceBtn::printFinished);
    QTest::mouseClick(&button, Qt::LeftButton);
    return !finished.isEmpty() || finished.wait(60000); // "PDF" may end within the tap
  }

private Q_SLOTS:
  void initTestCase() {
    QVERIFY(m_stores.open());
    Environment::loadFromMap({{"APP_NAME", "Veltora POS"}, {"STORE_NAME", "Maple Cellars"}});
    KeyValueStore::defaultStore().write(QString::fromLatin1(session_keys::fname), Json("Casey"));
    Notifier::setInstance(&m_notes);
    m_cupsRunning = m_cups.start();
  }
  void cleanupTestCase() {
    m_guard.reset();
    m_cups.stop();
  }
  void init() { m_notes.clear(); }

  void printsOneRollWideJob() {
    needCups();
    const QString name = QStringLiteral("ACC-PSINV-2026-00077");
    // Receipt files of other suites (or of a run that was killed) may stand in the shared temporary folder.
    const QStringList filesBefore = QDir::temp().entryList({QStringLiteral("receipt_*.pdf")}, QDir::Files);
    PrintInvoiceBtn button(invoice(name), true);
    button.show();
    QCOMPARE(button.text().trimmed(), QStringLiteral("Print"));
    QVERIFY(tapAndWait(button));
    QVERIFY2(m_notes.hasBar(QStringLiteral("Printing initiated successfully."), Notifier::MessageColor::Success),
             qPrintable(m_notes.barMessages.isEmpty() ? QString() : m_notes.barMessages.last().message));
    const QString pdf = m_cups.waitForPdf(titled(name));
    QVERIFY2(!pdf.isEmpty(), "no PDF from the receipt queue");

    int pages = 0;
    const QSizeF size = pageSize(pdf, &pages);
    QCOMPARE(pages, 1);
    // One roll wide, as long as its content (three lines, the payment and the return policy).
    QVERIFY2(qAbs(size.width() - 216) <= 1 && size.height() > 450 && size.height() < 1000,
             qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
    const QString text = flatText(pdf);
    qsizetype at = 0;
    for (const char *section : {"PAID RECEIPT", "Riesling 1", "Riesling 3", "Subtotal $37.50", "Total $37.50",
                                "PAYMENT METHOD", "CAD $37.50", "Customer Copy", "Return Policy", "Powered By"}) {
      const qsizetype next = text.indexOf(QString::fromUtf8(section), at);
      QVERIFY2(next >= 0, qPrintable(QString::fromUtf8(section) + "\n" + text));
      at = next;
    }
    QCOMPARE(barcodes(pdf), QStringList{QStringLiteral("CODE-93:") + name});
    // The private file the job was made from is gone.
    for (const QString &file : QDir::temp().entryList({QStringLiteral("receipt_*.pdf")}, QDir::Files))
      QVERIFY2(filesBefore.contains(file), qPrintable(file));
  }

  void twoQuickTapsMakeOneJob() {
    needCups();
    const QString name = QStringLiteral("SINV_TWICE");
    PrintInvoiceBtn button(invoice(name, 1), true);
    button.show();
    QSignalSpy finished(&button, &PrintInvoiceBtn::printFinished);
    QTest::mouseClick(&button, Qt::LeftButton);
    QVERIFY(button.isBusy());
    QCOMPARE(button.text(), QStringLiteral("Please wait..."));
    QTest::mouseClick(&button, Qt::LeftButton);
    QVERIFY(finished.wait(60000));
    QVERIFY(!button.isBusy());
    // A later job on the same queue comes out after any second job would have: then count.
    PrintInvoiceBtn marker(invoice(QStringLiteral("SINV_MARKER"), 1), true);
    QVERIFY(tapAndWait(marker));
    QVERIFY(!m_cups.waitForPdf(QStringLiteral("SINV_MARKER")).isEmpty());
    int jobs = 0;
    for (const QString &f : m_cups.pdfFiles()) jobs += QFileInfo(f).fileName().contains(name);
    QCOMPARE(jobs, 1);
    QCOMPARE(finished.size(), 1);
  }

  void printsOnInit() {
    needCups();
    const QString name = QStringLiteral("SINV_ONINIT");
    bool completed = false;
    PrintInvoiceBtn button(invoice(name, 1), true, {.onPrintComplete = [&completed] { completed = true; }, .printOnInit = true});
    QSignalSpy finished(&button, &PrintInvoiceBtn::printFinished);
    QCOMPARE(button.text().trimmed(), QStringLiteral("Cancel and Print"));
    button.show();
    QVERIFY(finished.wait(60000));
    QVERIFY(completed);
    QVERIFY(!m_cups.waitForPdf(name).isEmpty());
    QVERIFY(m_notes.hasBar(QStringLiteral("Selected printer: ") + CupsQueue::kReceiptQueue, Notifier::MessageColor::Plain));
  }

  void pdfOpensTheDialogWithoutBlocking() {
    needCups();
    const QString name = QStringLiteral("SINV_DIALOG");
    QWidget window;
    window.resize(1280, 720);
    auto *button = new PrintInvoiceBtn(invoice(name, 1), false, {}, &window);
    window.show();
    QCOMPARE(button->text().trimmed(), QStringLiteral("PDF"));
    QVERIFY(tapAndWait(*button)); // the press ends while the dialog is still open
    QVERIFY(!button->isBusy());
    QPrintDialog *dialog = window.findChild<QPrintDialog *>();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->isModal() || dialog->windowModality() != Qt::ApplicationModal);
    dialog->accept();
    QVERIFY2(!m_cups.waitForPdf(name).isEmpty(), "no job after accepting the dialog");
  }

  void choosesThePrinter_data() {
    QTest::addColumn<QList<engine::PrinterInfo>>("printers");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("the default") << QList<engine::PrinterInfo>{printer("A"), printer("B", true)} << "B";
    QTest::newRow("no default: the first") << QList<engine::PrinterInfo>{printer("A"), printer("C")} << "A";
    QTest::newRow("none") << QList<engine::PrinterInfo>{} << "";
  }
  void choosesThePrinter() {
    QFETCH(QList<engine::PrinterInfo>, printers);
    QFETCH(QString, chosen);
    ListedPrinters service;
    service.printers = printers;
    printer_utils::setPrintingService(&service);
    bool completed = false;
    PrintInvoiceBtn button(invoice(QStringLiteral("SINV-42")), true, {.onPrintComplete = [&completed] { completed = true; }});
    QVERIFY(tapAndWait(button));
    QVERIFY(completed);
    const QList<ListedPrinters::Job> jobs = service.jobs();
    if (chosen.isEmpty()) {
      QVERIFY(jobs.isEmpty());
      QTRY_VERIFY(m_notes.hasBar(QStringLiteral("No printers found."), Notifier::MessageColor::Error));
      QVERIFY(m_notes.hasBar(QStringLiteral("No printers found or default printer is not set."),
                             Notifier::MessageColor::Error));
    } else {
      QCOMPARE(jobs.size(), 1);
      QCOMPARE(jobs.first().printer, chosen);
      QVERIFY(jobs.first().fileExisted);
      QCOMPARE(jobs.first().width, 216.0);
      // The job's media is the page's own size.
      QVERIFY(jobs.first().height > 450 && jobs.first().height < 1000);
      QVERIFY2(QRegularExpression(QStringLiteral("^SINV_42_[0-9]+$")).match(jobs.first().title).hasMatch(),
               qPrintable(jobs.first().title));
      // The private file was readable by its owner only, and is removed once the job is in.
      QVERIFY(!QFileInfo::exists(service.paths().first()));
      QVERIFY(m_notes.hasBar(QStringLiteral("Printing initiated successfully."), Notifier::MessageColor::Success));
    }
    printer_utils::setPrintingService(nullptr);
  }

  void numpadOffersTheReceiptAfterAFailedCardPayment() {
    ListedPrinters service;
    service.printers = {printer(QStringLiteral("Front"), true)};
    printer_utils::setPrintingService(&service);
    CustomNumpad::Inputs in;
    in.amountToPay = 2000;
    in.modeName = QStringLiteral("Debit");
    QWidget window;
    window.resize(1280, 720);
    auto *numpad = new CustomNumpad(in, &window);
    numpad->resize(700, 600);
    window.show();
    QVERIFY(!numpad->printButton());
    const PaymentTerminal declined = PaymentTerminal::fromJson(
        Json{{"data", {{"cmdResult", {{"result", "Failed"}, {"errorCode", "51"}}}, {"response", "Sale"}}}});
    numpad->setTerminalFailed(true, &declined);
    QVERIFY(numpad->printButton());
    QTRY_VERIFY(numpad->printButton()->isVisible());
    QVERIFY(!numpad->cancelButton()->isVisible());
    QCOMPARE(numpad->printButton()->text().trimmed(), QStringLiteral("Cancel and Print"));
    saveScreenshot(&window, QStringLiteral("numpad_cancel_and_print"));
    QSignalSpy cancelled(numpad, &CustomNumpad::cancelRequested);
    QVERIFY(tapAndWait(*numpad->printButton()));
    QCOMPARE(cancelled.size(), 1);
    QCOMPARE(service.jobs().size(), 1); // the live cart (none here) with the declined reply
    numpad->setTerminalFailed(false, nullptr);
    QVERIFY(!numpad->printButton());
    QVERIFY(numpad->cancelButton()->isVisible());
    printer_utils::setPrintingService(nullptr);
  }

  void resultScreenPrintButtons_data() {
    QTest::addColumn<bool>("delivery");
    QTest::addColumn<bool>("autoPrint");
    QTest::addColumn<int>("jobsOnOpening");
    QTest::newRow("receipt, auto print off") << false << false << 0;
    QTest::newRow("receipt and delivery copy, auto print on") << true << true << 2;
  }
  void resultScreenPrintButtons() {
    QFETCH(bool, delivery);
    QFETCH(bool, autoPrint);
    QFETCH(int, jobsOnOpening);
    ListedPrinters service;
    service.printers = {printer(QStringLiteral("Front"), true)};
    printer_utils::setPrintingService(&service);
    // The page reloads the stored flag through the printer controller as it opens.
    saveAutoPrintOnTender(Json(autoPrint));
    // A printer controller of its own for each row, registered as the splash screen registers it.
    Get::remove<PrinterController>();
    controllers::registerSplash();
    auto *screen = new SalesTransactionScreen(true, SaleResultInvoice::fromJson(invoice(QStringLiteral("SINV_RESULT"), 1)), delivery, 0, false);
    screen->resize(1280, 720);
    screen->show();
    QCOMPARE(screen->printButton()->text().trimmed(), QStringLiteral("Print"));
    QCOMPARE(screen->deliveryPrintButton() != nullptr, delivery);
    if (delivery) QCOMPARE(screen->deliveryPrintButton()->text().trimmed(), QStringLiteral("Delivery Print"));
    if (autoPrint) {
      // Both buttons print as the page opens: one job each.
      QTRY_VERIFY_WITH_TIMEOUT(service.jobs().size() == jobsOnOpening && !screen->printButton()->isBusy() &&
                                   !screen->deliveryPrintButton()->isBusy(),
                               60000);
    } else {
      QCoreApplication::processEvents();
      QCOMPARE(service.jobs().size(), 0);
      QVERIFY(tapAndWait(*screen->printButton()));
      QCOMPARE(service.jobs().size(), 1);
    }
    saveScreenshot(screen, QStringLiteral("sale_result_print"));
    delete screen;
    saveAutoPrintOnTender(Json(false));
    printer_utils::setPrintingService(nullptr);
  }

  void messageBarShowsAtTheBottom() {
    QWidget window;
    window.resize(1280, 720);
    window.show();
    ToastOverlay overlay(&window);
    overlay.showMessage(QStringLiteral("No printers found or default printer is not set."),
                        Notifier::MessageColor::Error, 4000);
    MessageBar *bar = overlay.messageBar();
    QVERIFY(bar && bar->isVisible());
    QCOMPARE(bar->geometry().bottom(), window.rect().bottom());
    QCOMPARE(bar->width(), window.width());
    QCOMPARE(bar->backgroundColor(), QColor(0xC6, 0x28, 0x28));
    overlay.showMessage(QStringLiteral("Selected printer: ReceiptPDF"), Notifier::MessageColor::Plain, 50);
    QCOMPARE(bar->text(), QStringLiteral("Selected printer: ReceiptPDF"));
    QTRY_VERIFY(!bar->isVisible());
  }
};

QTEST_MAIN(TestReceiptPrinting)
#include "test_receipt_printing.moc"
