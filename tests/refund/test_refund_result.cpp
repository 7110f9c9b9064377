// The end of a refund as the cashier meets it, against the local back office: the result page shows the
// refund (its lines, its total, how it went back), "Print" prints the back office's return invoice headed
// REFUND with the refunded total (read back with pdftotext), a cash refund opens the drawer, and "View Order"
// leads to the Invoice page on the refunded invoice. The slip printed through a print server names the refunded
// invoice and its rows add up.
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/refund_controller/refund_controller.h"
#include "app/controller/refund_controller/refund_payment_state.h"
#include "app/components/pdf/print_invoice_btn.h"
#include "app/pages/sales_screen/sale_transaction_result.h"
#include "core/json.h"
#include "core/registry.h"
#include "core/task.h"
#include "core/money.h"
#include "printing/cups_printing.h"
#include "support/cups_queue.h"
#include "support/sale_suite.h"
#include "support/screen_checks.h"
#include "support/screenshots.h"
#include "support/ui_actions.h"
#include "support/wait_task.h"
#include "support/process_guard.h"
#include "utils/environment.h"
#include "utils/printer_utils/printer_utils.h"

#include "../receipt/receipt_support.h"
#include "refund_fixture.h"

#include <QLabel>
#include <QMutex>
#include <QTemporaryDir>
#include <QtTest>

using refund_fixture::makeInvoice;

namespace {

// A printing service with a receipt printer and a Star drawer printer; keeps a copy of each PDF job and the
// raw bytes sent (from any thread).
class RecordingPrinters : public engine::PrintingService {
public:
  QTemporaryDir dir;
  QList<engine::PrinterInfo> listPrinters() override {
    engine::PrinterInfo receipt{QStringLiteral("Receipt"), QStringLiteral("Receipt"), QStringLiteral("Generic PDF"),
                                QString(), true, true};
    engine::PrinterInfo star{QStringLiteral("Drawer"), QStringLiteral("Drawer"), QStringLiteral("Star TSP143"),
                             QString(), true, false};
    return {receipt, star};
  }
  QString defaultPrinter() override { return QStringLiteral("Receipt"); }
  int printPdf(const QString &, const QString &path, const QString &, double, double, QString *) override {
    QMutexLocker lock(&m_mutex);
    const QString copy = dir.filePath(QStringLiteral("job%1.pdf").arg(m_pdfs.size() + 1));
    QFile::copy(path, copy);
    m_pdfs << copy;
    return int(m_pdfs.size());
  }
  bool printRaw(const QString &printer, const QByteArray &, QString *) override {
    QMutexLocker lock(&m_mutex);
    m_raw << printer;
    return true;
  }
  QStringList pdfs() {
    QMutexLocker lock(&m_mutex);
    return m_pdfs;
  }
  QStringList raw() {
    QMutexLocker lock(&m_mutex);
    return m_raw;
  }

private:
  QMutex m_mutex;
  QStringList m_pdfs, m_raw;
};

} // namespace

class TestRefundResult : public QObject, public SaleSuite {
  Q_OBJECT
  RecordingPrinters m_printers;
  RefundController *m_refund = nullptr;

  // A cash refund of `units` of the invoice through the payment step; the result page's arguments.
  std::optional<SaleResultArgs> refund(const QString &name, const QList<std::pair<QString, int>> &units) {
    if (!waitOrThrow(m_refund->loadInvoiceDetails(nullptr, name))) return std::nullopt;
    for (const auto &[code, qty] : units) m_refund->updateRefundDetails(refund_fixture::keyOf(*m_refund, code), qty, true);
    RefundPaymentState state(name);
    waitOrThrow(state.initModeOfPayments());
    state.chooseMode(QStringLiteral("MOP-CASH"));
    startTask(state.handleRefund(), "refund tap");
    return waitForSaleResult(m_nav, 15000);
  }

private Q_SLOTS:
  void initTestCase() {
    const QString why = startSuite({.cardTerminal = false});
    QVERIFY2(why.isEmpty(), qPrintable(why));
    m_refund = Get::find<RefundController>();
    QVERIFY(m_printers.dir.isValid());
    printer_utils::setPrintingService(&m_printers);
  }
  void cleanupTestCase() { stopSuite(); }

  void refundResultPageAndSlip() {
    const QString name = makeInvoice({{"MOP-CASH", "Cash", 28.45}});
    QVERIFY(!name.isEmpty());
    const std::optional<SaleResultArgs> args = refund(name, {{"ITM-A", 1}});
    QVERIFY(args);
    // A cash refund opens the drawer, as a cash sale does.
    QTRY_COMPARE(m_printers.raw(), QStringList{QStringLiteral("Drawer")});

    std::unique_ptr<SalesTransactionScreen> page(SalesTransactionScreen::fromArgs(*args));
    page->resize(1280, 720);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    auto text = [&](const char *objectName) {
      QLabel *l = page->findChild<QLabel *>(QString::fromLatin1(objectName));
      return l ? l->text() : QStringLiteral("(none)");
    };
    QCOMPARE(text("resultHeading"), QStringLiteral("Refund"));
    QCOMPARE(text("grandTotal"), QStringLiteral("Refund Total: $11.38"));
    QCOMPARE(text("refundLines"), QStringLiteral("Blue Dream 3.5g  × 1   $10.00"));
    QCOMPARE(text("refundPaidBack"), QStringLiteral("Paid back: Cash $11.38"));
    QCOMPARE(text("refundOf"), QStringLiteral("Refund of invoice ") + name);
    const QString refundName = args->invoice.name.value_or(QString());
    QVERIFY(refundName != name);
    QCOMPARE(text("outcomeLine"), QStringLiteral("Invoice Refund #") + refundName + QStringLiteral(" Generated Successfully"));
    QCOMPARE(screen_checks::clippedTexts(page.get()) + screen_checks::lowContrastTexts(page.get()), QStringList());

    // "Print": the back office's return invoice, headed REFUND, with the amount paid back.
    QSignalSpy printed(page->printButton(), &PrintInvoiceBtn::printFinished);
    QTest::mouseClick(page->printButton(), Qt::LeftButton);
    QVERIFY(!printed.isEmpty() || printed.wait(60000));
    QTRY_COMPARE_WITH_TIMEOUT(m_printers.pdfs().size(), 1, 30000);
    const QString slip = receipt_test::flatText(m_printers.pdfs().first());
    QVERIFY2(slip.contains(QStringLiteral("REFUND")), qPrintable(slip));
    QVERIFY2(!slip.contains(QStringLiteral("PAID RECEIPT")), qPrintable(slip));
    QVERIFY2(slip.contains(QStringLiteral("11.38")), qPrintable(slip));
    QVERIFY2(slip.contains(QStringLiteral("Blue Dream 3.5g")), qPrintable(slip));
    QVERIFY2(!slip.contains(QStringLiteral("Rolling Papers")), qPrintable(slip));

    // "View Order": the Invoice page, on the refunded invoice.
    QTest::mouseClick(page->viewOrderButton(), Qt::LeftButton);
    QCOMPARE(Get::find<HomeScreenController>()->pageIndex(), 3);
    QVERIFY(m_nav.calls.contains(QStringLiteral("replaceAll /home")));
    QCOMPARE(m_refund->takeInvoiceToShow(), name);
  }

  // A refund the back office books at another amount than this terminal paid back (this terminal has no tax
  // tables, so it shares the excise by amount; the back office charges it on the flower alone): the refund is
  // accepted, the page's total and the slip's "Total refunded" are the money paid back, and the amount booked
  // is named beside it on both, read back from the printed PDF with pdftotext.
  void bookedAtAnotherAmountShowsBoth() {
    Json items = Json::array();
    items.push_back(Json{{"item_code", "ITM-000001"}, {"item_name", "Flower 3.5g"}, {"name", "flower"}, {"qty", 1},
                         {"refunded_item_qty", 0}, {"rate", 40.0}, {"base_amount", 40.0}, {"amount", 40.0}});
    items.push_back(Json{{"item_code", "ITM-000010"}, {"item_name", "Rolling Tray"}, {"name", "tray"}, {"qty", 1},
                         {"refunded_item_qty", 0}, {"rate", 10.0}, {"base_amount", 10.0}, {"amount", 10.0}});
    const QString name = sale_seed::postInvoice(
        Json{{"items", items},
             {"title", "Guest"},
             {"warehouse_id", "WH-001"},
             {"taxes", Json::array({Json{{"accountHead", "Cannabis Excise"}, {"taxAmount", 4.0}},
                                    Json{{"accountHead", "GST"}, {"taxAmount", 2.5}}})},
             {"total", 50.0},
             {"grand_total", 56.5},
             {"payments", Json::array({Json{{"mode_of_payment_id", "MOP-CASH"}, {"mode_of_payment", "Cash"}, {"amount", 56.5}}})}});
    QVERIFY(!name.isEmpty());
    m_nav.clear();
    const std::optional<SaleResultArgs> args = refund(name, {{"ITM-000001", 1}});
    QVERIFY(args);
    // Paid back: 40.00, 3.20 of the excise by amount, 2.00 of the GST; booked: the whole 4.00 of the excise.
    QCOMPARE(args->paidBackCents, std::optional<qint64>(4520));
    QCOMPARE(args->bookedCents, std::optional<qint64>(4600));
    QCOMPARE(resultInvoice(*args)["grand_total"], Json(-46.0));

    std::unique_ptr<SalesTransactionScreen> page(SalesTransactionScreen::fromArgs(*args));
    page->resize(1280, 720);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("grandTotal"))->text(), QStringLiteral("Refund Total: $45.20"));
    QLabel *booked = page->findChild<QLabel *>(QStringLiteral("refundBooked"));
    QVERIFY(booked);
    QCOMPARE(booked->text(), QStringLiteral("The back office booked $46.00 for this refund; $45.20 was paid back."));
    QCOMPARE(screen_checks::clippedTexts(page.get()) + screen_checks::lowContrastTexts(page.get()), QStringList());
    saveScreenshot(page.get(), QStringLiteral("refund_booked_another_amount"));

    QSignalSpy printed(page->printButton(), &PrintInvoiceBtn::printFinished);
    const int jobs = int(m_printers.pdfs().size());
    QTest::mouseClick(page->printButton(), Qt::LeftButton);
    QVERIFY(!printed.isEmpty() || printed.wait(60000));
    QTRY_COMPARE_WITH_TIMEOUT(m_printers.pdfs().size(), jobs + 1, 30000);
    const QStringList rows = receipt_test::lines(m_printers.pdfs().last());
    const QString text = rows.join(QLatin1Char('\n'));
    bool ok = false;
    QCOMPARE(receipt_test::rowCents(rows, QStringLiteral("Total refunded"), &ok), -4520);
    QVERIFY2(ok, qPrintable(text));
    QCOMPARE(receipt_test::rowCents(rows, QStringLiteral("Booked by the back office"), &ok), -4600);
    QVERIFY2(ok, qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("CAD -$45.20")), qPrintable(text));
    // The return invoice's name, under its barcode.
    QVERIFY2(text.contains(args->invoice.name.value_or(QStringLiteral("(none)"))), qPrintable(text));
  }

  // The figures of the back office's return invoice as it may write them: decimal texts are money on the page;
  // a figure that is no number (a word, a map, none) is named there, never shown as $0.00. The reply is the local
  // back office's own refund (the refund is booked there) with the return invoice's figures as the case says.
  void returnInvoiceFiguresAsSent_data() {
    QTest::addColumn<QString>("grand");   // the return invoice's "grand_total", "qty", "amount" of its line and
    QTest::addColumn<QString>("qty");     // "amount" of its payment, each as JSON
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("paid");
    QTest::addColumn<QString>("lines");   // the page's texts
    QTest::addColumn<QString>("paidBack");
    QTest::addColumn<QString>("unreadable");
    QTest::newRow("decimal texts") << R"("-11.38")" << R"("-1")" << R"("-10.00")" << R"("-11.38")"
                                   << "Blue Dream 3.5g  × 1   $10.00" << "Paid back: Cash $11.38" << "(none)";
    QTest::newRow("no figures") << R"({"total":-11.38})" << "null" << R"("abc")" << R"("ten")"
                                << "Blue Dream 3.5g  × ?   ?" << "Paid back: Cash ?"
                                << "Could not be read: the total booked (the invoice holds a map); the quantity of Blue "
                                   "Dream 3.5g (the invoice holds none); the amount of Blue Dream 3.5g (the invoice "
                                   "holds the text \"abc\"); the amount paid back by Cash (the invoice holds the text "
                                   "\"ten\")";
  }
  void returnInvoiceFiguresAsSent() {
    QFETCH(QString, grand);
    QFETCH(QString, qty);
    QFETCH(QString, amount);
    QFETCH(QString, paid);
    QFETCH(QString, lines);
    QFETCH(QString, paidBack);
    QFETCH(QString, unreadable);
    const auto value = [](const QString &text) { return *json::parse(text.toStdString()); };
    const QString name = makeInvoice({{"MOP-CASH", "Cash", 28.45}});
    QVERIFY(!name.isEmpty());
    // The return invoice the back office makes for this refund, named as it names it.
    const QString returned =
        QStringLiteral("ACC-PSINV-2026-%1").arg(m_office.state()["invoices"].size() + 1, 5, 10, QLatin1Char('0'));
    const Json invoice{{"id", returned.toStdString()}, {"name", returned.toStdString()}, {"is_return", 1},
                       {"return_against", name.toStdString()}, {"grand_total", value(grand)},
                       {"items", Json::array({Json{{"item_code", "ITM-A"}, {"item_name", "Blue Dream 3.5g"}, {"qty", value(qty)},
                                                   {"amount", value(amount)}}})},
                       {"payments", Json::array({Json{{"mode_of_payment_id", "MOP-CASH"}, {"mode_of_payment", "Cash"},
                                                      {"amount", value(paid)}}})}};
    const Json result{{"invoice", invoice},
                      {"invoicePaymentResults", Json::array({Json{{"modeOfPaymentId", "MOP-CASH"}, {"amount", 11.38}, {"status", "success"}}})}};
    RouteOverride made;
    made.json = Json{{"statusCode", 200}, {"message", "Refund created successfully"}, {"result", result}};
    made.runRoute = true;
    m_office.setOverride("INVOICE", "POST", "invoices/*/refund", made);
    m_nav.clear();
    const std::optional<SaleResultArgs> args = refund(name, {{"ITM-A", 1}});
    m_office.clearOverrides();
    QVERIFY(args);
    QCOMPARE(args->invoice.name, std::optional<QString>(returned));
    QCOMPARE(args->paidBackCents, std::optional<qint64>(1138));
    QVERIFY(!args->bookedCents); // booked as paid back, or not readable
    // The back office booked the refund under that name, and the cash record went to it.
    bool booked = false;
    const Json held = m_office.state();
    for (const Json &inv : held["invoices"])
      booked = booked || (inv.value("name", Json()) == returned.toStdString() && inv.value("is_return", Json()) == Json(1));
    QVERIFY(booked);
    QCOMPARE(LocalBackOffice::countRequests(m_office.journal("INVOICE"), "POST", "/api/invoices/" + returned + "/transaction"), 1);

    std::unique_ptr<SalesTransactionScreen> page(SalesTransactionScreen::fromArgs(*args));
    page->resize(1280, 720);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    auto text = [&](const char *objectName) {
      QLabel *l = page->findChild<QLabel *>(QString::fromLatin1(objectName));
      return l ? l->text() : QStringLiteral("(none)");
    };
    QCOMPARE(text("grandTotal"), QStringLiteral("Refund Total: $11.38"));
    QCOMPARE(text("refundLines"), lines);
    QCOMPARE(text("refundPaidBack"), paidBack);
    QCOMPARE(text("refundUnreadable"), unreadable);
    QCOMPARE(text("refundBooked"), QStringLiteral("(none)"));
    QCOMPARE(screen_checks::clippedTexts(page.get()) + screen_checks::lowContrastTexts(page.get()), QStringList());
    if (unreadable != QLatin1String("(none)")) saveScreenshot(page.get(), QStringLiteral("refund_unreadable_figures"));
  }

  // Where a refund has no figure of what it paid back, its page's total is the return invoice's, as money when
  // it is a decimal text, named when it is no figure.
  void refundTotalFallsBackToTheReturnInvoice_data() {
    QTest::addColumn<QString>("grand");
    QTest::addColumn<QString>("shown");
    QTest::newRow("decimal text") << R"("-12.50")" << "Refund Total: $12.50";
    QTest::newRow("a word") << R"("n/a")" << R"(Refund Total: could not be read (the invoice holds the text "n/a"))";
  }
  void refundTotalFallsBackToTheReturnInvoice() {
    QFETCH(QString, grand);
    QFETCH(QString, shown);
    const Json invoice{{"name", "ACC-PSINV-2026-09999"}, {"grand_total", *json::parse(grand.toStdString())}, {"items", Json::array()}};
    std::unique_ptr<SalesTransactionScreen> page(
        new SalesTransactionScreen(true, SaleResultInvoice::fromJson(invoice), false, 0, true));
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("grandTotal"))->text(), shown);
  }

  // The slip of a refund made here, printed through a print server (a private CUPS with a PDF queue) and read
  // back with pdftotext: its line figures less the discount are its Subtotal, Subtotal + tax + deposit (+ the
  // reward's share) is its total refunded, which is what the refund paid back; it names the refunded
  // invoice. The result page's rows add up to the same total.
  void refundSlipThroughThePrintServerAddsUp() {
    CupsQueue cups;
    if (!cups.start()) QSKIP(qPrintable(QStringLiteral("no private CUPS here: ") + cups.whyNot()));
    const QString name = makeInvoice({{"MOP-CASH", "Cash", 28.45}});
    QVERIFY(!name.isEmpty());
    m_nav.clear(); // the result page of this refund, not of an earlier one
    const std::optional<SaleResultArgs> args = refund(name, {{"ITM-A", 1}, {"ITM-B", 1}});
    QVERIFY(args);
    const qint64 back = money::toCents(m_refund->refundTotal.value());
    QCOMPARE(back, 1707); // 10.00 + 5.00, their 1.95 of the tax and 0.12 of the deposits

    // The result page: the refund's rows, down to its total.
    std::unique_ptr<SalesTransactionScreen> page(SalesTransactionScreen::fromArgs(*args));
    page->resize(1280, 720);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    QLabel *rowsLabel = page->findChild<QLabel *>(QStringLiteral("refundRows"));
    QVERIFY(rowsLabel);
    qint64 rowsSum = 0;
    QStringList labels;
    for (const QString &row : rowsLabel->text().split(QLatin1Char('\n'))) {
      bool ok = false;
      rowsSum += receipt_test::printedCents(row.section(QStringLiteral(": "), -1), &ok);
      QVERIFY2(ok, qPrintable(row));
      labels << row.section(QStringLiteral(": "), 0, 0);
    }
    QCOMPARE(labels, (QStringList{"Items", "GST 13%", "Deposits"}));
    QCOMPARE(rowsSum, back);
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("grandTotal"))->text(), QStringLiteral("Refund Total: $17.07"));
    QCOMPARE(screen_checks::clippedTexts(page.get()) + screen_checks::lowContrastTexts(page.get()), QStringList());

    // "Print" on the print server's receipt queue.
    CupsPrinting printing;
    printer_utils::setPrintingService(&printing);
    QSignalSpy printed(page->printButton(), &PrintInvoiceBtn::printFinished);
    QTest::mouseClick(page->printButton(), Qt::LeftButton);
    QVERIFY(!printed.isEmpty() || printed.wait(60000));
    // cups-pdf names the file after the job's title: the return invoice's name, '-' written '_'.
    QString title = args->invoice.name.value_or(QString());
    const QString pdf = cups.waitForPdf(title.replace(QLatin1Char('-'), QLatin1Char('_')));
    printer_utils::setPrintingService(&m_printers);
    QVERIFY2(!pdf.isEmpty(), "no PDF from the receipt queue");
    const QStringList rows = receipt_test::lines(pdf);
    const QString text = rows.join(QLatin1Char('\n'));
    QVERIFY2(rows.contains(QStringLiteral("Refund of invoice ") + name), qPrintable(text));
    bool ok = false;
    const qint64 lines = receipt_test::lineCents(pdf, QStringLiteral("Blue"), &ok) +
                         (ok ? receipt_test::lineCents(pdf, QStringLiteral("Rolling"), &ok) : 0);
    QVERIFY2(ok, qPrintable(text));
    const qint64 sub = receipt_test::rowCents(rows, QStringLiteral("Subtotal"), &ok);
    QVERIFY2(ok, qPrintable(text));
    const qint64 discount = receipt_test::rowCents(rows, QStringLiteral("Discount"), &ok); // 0 when none
    const qint64 tax = receipt_test::rowCents(rows, QStringLiteral("Total Tax"), &ok);
    QVERIFY2(ok, qPrintable(text));
    const qint64 deposit = receipt_test::rowCents(rows, QStringLiteral("Deposit"), &ok);
    QVERIFY2(ok, qPrintable(text));
    const qint64 reward = receipt_test::rowCents(rows, QStringLiteral("Reward Discount"), &ok); // 0 when none
    const qint64 total = receipt_test::rowCents(rows, QStringLiteral("Total refunded"), &ok);
    QVERIFY2(ok, qPrintable(text));
    QCOMPARE(lines + discount, sub);
    QCOMPARE(sub + tax + deposit + reward, total);
    QCOMPARE(total, -back);
    QCOMPARE(tax, -195);
    QCOMPARE(deposit, -12);
  }
};

QTEST_MAIN(TestRefundResult)
#include "test_refund_result.moc"
