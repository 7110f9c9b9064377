// The Printers settings tab driven like a cashier: the printing service's rows and their status colours, the
// choice kept in the preferences and restored on reopening, the tiles' Connect / Disconnect, edit and remove,
// the auto-print row, and printer texts shown exactly as the system names them.
#include <QtTest>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "app/components/modal_dialog.h"
#include "app/components/overlay_layer.h"
#include "app/controller/printer_controller/printer_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/pages/home_screen/home_registration.h"
#include "app/pages/setting_screen/printers_screen/printers_screen.h"
#include "core/json.h"
#include "core/registry.h"
#include "fake_printing.h"
#include "support/process_guard.h"
#include "support/screen_checks.h"
#include "support/screenshots.h"
#include "support/terminal_controllers.h"
#include "support/recording_notifier.h"
#include "support/temp_stores.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/printer_utils/printer_utils.h"

namespace {
QString shown(const QLabel *label) { return label ? label->text().remove(QChar(0x200B)) : QString(); }

QString preference(const char *key) {
  const Json v = Preferences::read(QString::fromLatin1(key));
  if (v.is_null()) return QStringLiteral("<absent>");
  return json::text(v);
}
} // namespace

class TestPrintersTab : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends

  TempStores m_stores{TempStores::KeyValue | TempStores::Preferences};
  FakePrinting m_printing;
  RecordingNotifier m_toasts;
  std::unique_ptr<QWidget> m_host;
  PrinterController *m_controller = nullptr;

  PrintersScreen *open() {
    m_host.reset();
    m_host = std::make_unique<QWidget>();
    m_host->resize(1280, 720);
    overlay::setDefaultHost(m_host.get());
    const int listedBefore = m_printing.listed;
    auto *screen = new PrintersScreen(m_host.get());
    screen->resize(m_host->size());
    m_host->show();
    // The printing service's rows (or the saved choice) are drawn after the first drawing: wait until they show.
    if (!QTest::qWaitFor([&] { return m_printing.listed >= listedBefore + 1 && !screen->isLooking() && scanListShown(screen); },
                         5000))
      qWarning("the tab never showed the printing service's printers");
    return screen;
  }
  bool scanListShown(PrintersScreen *screen) {
    bool listShown = false;
    for (QWidget *w : screen->findChildren<WindowsPrinterList *>()) listShown = listShown || w->isVisible();
    if (!listShown) return false;
    if (screen->selectedPrinter()) {
      QFrame *selected = screen->findChild<QFrame *>(QStringLiteral("selectedPrinterRow"));
      return selected && selected->isVisible();
    }
    return rows(screen).size() == screen->systemPrinters().size();
  }
  QString tileName(PrintersScreen *screen, const QString &id) {
    PrinterContainer *t = tile(screen, id);
    return t ? shown(t->findChild<QLabel *>(QStringLiteral("printerName"))) : QStringLiteral("<no tile>");
  }
  QList<QFrame *> rows(PrintersScreen *screen) {
    QList<QFrame *> out;
    for (QFrame *f : screen->findChildren<QFrame *>(QStringLiteral("systemPrinterRow")))
      if (f->isVisible()) out << f;
    return out;
  }
  QFrame *row(PrintersScreen *screen, const QString &name) {
    for (QFrame *f : rows(screen))
      if (shown(f->findChild<QLabel *>(QStringLiteral("printerName"))) == name) return f;
    return nullptr;
  }
  QList<PrinterContainer *> tiles(PrintersScreen *screen) {
    QList<PrinterContainer *> out;
    for (PrinterContainer *t : screen->findChildren<PrinterContainer *>())
      if (t->isVisible()) out << t;
    return out;
  }
  PrinterContainer *tile(PrintersScreen *screen, const QString &id) {
    for (PrinterContainer *t : tiles(screen))
      if (t->printer().id == id) return t;
    return nullptr;
  }
  QLabel *visibleLabel(QWidget *root, const QString &text) {
    for (QLabel *l : root->findChildren<QLabel *>())
      if (l->isVisible() && shown(l) == text) return l;
    return nullptr;
  }
  PrinterEditFormDialog *openDialog() {
    const QList<DialogBarrier *> open = DialogBarrier::openDialogs(m_host.get());
    return open.isEmpty() ? nullptr : qobject_cast<PrinterEditFormDialog *>(open.last()->content());
  }

private Q_SLOTS:
  void initTestCase() {
    printer_utils::setPrintingService(&m_printing);
    Notifier::setInstance(&m_toasts);
    controllers::registerSplash(); // the printer controller among the splash screen's; the stores open per case
    m_controller = Get::find<PrinterController>();
  }
  void init() {
    QVERIFY(m_stores.openCase());
    m_printing.printers = {
        FakePrinting::printer("Front", "Star TSP143", "usb://Star/TSP143?serial=1"),
        FakePrinting::printer("Kitchen", "Epson TM-T88", "socket://10.0.0.7:9100"),
        FakePrinting::printer("ReceiptPDF", "Generic CUPS-PDF Printer", "cups-pdf:/"),
        FakePrinting::printer("Stopped", "Epson TM-T20", "usb://Epson/TM-T20", false),
        FakePrinting::printer("Bare", "", ""),
    };
    m_printing.defaultName.clear();
    m_toasts.clear();
  }
  void cleanup() {
    closeAllDialogs();
    m_host.reset();
    overlay::setDefaultHost(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_stores.close();
  }
  void cleanupTestCase() {
    m_guard.reset();
  }

  void theTabIsRegistered() {
    registerPrintersTab();
    const SettingsTabs::TabFactory factory = SettingsTabs::tabFactory(SettingsTabs::Printers);
    QVERIFY(factory);
    std::unique_ptr<QWidget> tab(factory());
    QVERIFY(qobject_cast<PrintersScreen *>(tab.get()));
    SettingsTabs::clearRegistrations();
  }

  void rowsShowStatusNameAndAvailability_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("available");
    const QString ready = QStringLiteral("Available: true");
    const QString stopped = QStringLiteral("Available: false (stopped or not accepting jobs)");
    QTest::newRow("usb") << "Front" << QColor::fromRgb(0x2E7D32) << ready;
    QTest::newRow("network") << "Kitchen" << QColor::fromRgb(0x2E7D32) << ready;
    QTest::newRow("pdf") << "ReceiptPDF" << QColor::fromRgb(0x9E9E9E) << ready;
    QTest::newRow("stopped usb") << "Stopped" << QColor::fromRgb(0xC62828) << stopped;
    QTest::newRow("no address") << "Bare" << QColor::fromRgb(0x9E9E9E) << ready;
  }
  void rowsShowStatusNameAndAvailability() {
    QFETCH(QString, name);
    QFETCH(QColor, colour);
    QFETCH(QString, available);
    PrintersScreen *screen = open();
    QCOMPARE(screen->selectedTab(), TabOptions::ScanPrinters);
    QCOMPARE(rows(screen).size(), 5);
    QFrame *r = row(screen, name);
    QVERIFY(r);
    QCOMPARE(r->findChild<QWidget *>(QStringLiteral("printerStatusMark"))->property("statusColor").value<QColor>(), colour);
    QCOMPARE(shown(r->findChild<QLabel *>(QStringLiteral("printerAvailable"))), available);
    // Each row's texts are whole and readable at 1280x720, the longer one of a stopped queue included.
    QCOMPARE(screen_checks::clippedTexts(m_host.get()) + screen_checks::lowContrastTexts(m_host.get()), QStringList());
    if (name == QLatin1String("Stopped")) saveScreenshot(m_host.get(), QStringLiteral("printers_tab_availability"));
  }

  void statusColourRules_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("available");
    QTest::addColumn<QColor>("colour");
    const QColor green = QColor::fromRgb(0x2E7D32), grey = QColor::fromRgb(0x9E9E9E), red = QColor::fromRgb(0xC62828);
    QTest::newRow("usb") << "usb://Star/TSP143" << true << green;
    QTest::newRow("socket") << "socket://10.0.0.5:9100" << true << green;
    QTest::newRow("ipp") << "ipp://printer.local/ipp/print" << true << green;
    QTest::newRow("ipps") << "ipps://printer.local/ipp/print" << true << green;
    QTest::newRow("lpd") << "lpd://10.0.0.5/queue" << true << green;
    QTest::newRow("dnssd") << "dnssd://Front._ipp._tcp.local/" << true << green;
    QTest::newRow("smb") << "smb://host/q" << true << grey;
    QTest::newRow("cups-pdf") << "cups-pdf:/" << true << grey;
    QTest::newRow("unavailable network") << "socket://10.0.0.5:9100" << false << red;
  }
  void statusColourRules() {
    QFETCH(QString, address);
    QFETCH(bool, available);
    QFETCH(QColor, colour);
    QCOMPARE(getPrinterStatusColor(FakePrinting::printer("P", "M", address, available)), colour);
  }

  void selectingAndClearingKeepTheChoice() {
    PrintersScreen *screen = open();
    QTest::mouseClick(row(screen, "Kitchen"), Qt::LeftButton);
    QTRY_VERIFY(screen->selectedPrinter() && screen->selectedPrinter()->name == "Kitchen");
    QTRY_VERIFY(scanListShown(screen));
    QVERIFY(rows(screen).isEmpty());
    QVERIFY(visibleLabel(screen, "Selected Printer:"));
    QCOMPARE(preference("printer_name"), QStringLiteral("Kitchen"));
    QCOMPARE(preference("printer_address"), QStringLiteral("Epson TM-T88"));

    // Reopened: the choice is shown again.
    screen = open();
    QVERIFY(screen->selectedPrinter() && screen->selectedPrinter()->name == "Kitchen");
    QFrame *selected = screen->findChild<QFrame *>(QStringLiteral("selectedPrinterRow"));
    QVERIFY(selected && selected->isVisible());
    QCOMPARE(shown(selected->findChild<QLabel *>(QStringLiteral("printerName"))), QStringLiteral("Kitchen"));

    // Clear: the three keys go, then the empty choice is written.
    QTest::mouseClick(screen->findChild<QToolButton *>(QStringLiteral("clearSelectedPrinter")), Qt::LeftButton);
    QTRY_COMPARE(rows(screen).size(), 5);
    QVERIFY(!screen->selectedPrinter());
    QCOMPARE(preference("printer_name"), QString());
    QCOMPARE(preference("printer_address"), QString());
    QCOMPARE(preference("printer_json"), QStringLiteral("<absent>"));

    // Reopened after a clear: the full list.
    screen = open();
    QVERIFY(!screen->selectedPrinter());
    QCOMPARE(rows(screen).size(), 5);
  }

  void aSavedNameWithoutAMatchRestoresNothing() {
    Preferences::savePrinterDetails("Gone", "Old model");
    PrintersScreen *screen = open();
    QVERIFY(!screen->selectedPrinter());
    QCOMPARE(rows(screen).size(), 5);
  }

  void connectAndDisconnectMoveTheMark() {
    PrintersScreen *screen = open();
    QTest::mouseClick(screen->findChild<QPushButton *>(QStringLiteral("savedPrintersTab")), Qt::LeftButton);
    QTRY_COMPARE(tiles(screen).size(), 5);
    QCOMPARE(screen->selectedTab(), TabOptions::SavedPrinters);
    QCOMPARE(tile(screen, "Front")->connectButton()->text(), QStringLiteral("Connect"));

    QTest::mouseClick(tile(screen, "Front")->connectButton(), Qt::LeftButton);
    QVERIFY(m_toasts.has("Printer Connected Successfully!", "Success", "success"));
    QTRY_VERIFY(tile(screen, "Front") && tile(screen, "Front")->isConnected());
    QCOMPARE(tile(screen, "Front")->connectButton()->text(), QStringLiteral("Disconnect"));
    QCOMPARE(m_controller->printerList.value().size(), 5); // already listed: only marked

    QTest::mouseClick(tile(screen, "Kitchen")->connectButton(), Qt::LeftButton);
    QTRY_VERIFY(tile(screen, "Kitchen") && tile(screen, "Kitchen")->isConnected());
    QVERIFY(tile(screen, "Front") && !tile(screen, "Front")->isConnected());
    int connected = 0;
    for (PrinterContainer *t : tiles(screen)) connected += t->isConnected();
    QCOMPARE(connected, 1);

    m_toasts.clear();
    QTest::mouseClick(tile(screen, "Kitchen")->connectButton(), Qt::LeftButton);
    QVERIFY(m_toasts.has("Printer Disconnected Successfully!", "Success", "success"));
    QTRY_VERIFY(tile(screen, "Kitchen") && !tile(screen, "Kitchen")->isConnected());
    QVERIFY(!m_controller->connectedPrinter.value());
  }

  void editDialogSavesTheNameAsTyped() {
    PrintersScreen *screen = open();
    screen->selectTab(TabOptions::SavedPrinters);
    QTRY_COMPARE(tiles(screen).size(), 5);
    QTest::mouseClick(tile(screen, "Front")->editButton(), Qt::LeftButton);
    PrinterEditFormDialog *dialog = openDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->nameField()->text(), QStringLiteral("Front"));
    QStringList values;
    for (PrinterInfo *info : dialog->findChildren<PrinterInfo *>()) values << info->value();
    QCOMPARE(values, QStringList({"Front", "Star TSP143", "usb://Star/TSP143?serial=1"}));
    QVERIFY(visibleLabel(dialog, "Edit Printer"));

    // Empty: refused, the dialog stays.
    dialog->nameField()->clear();
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    QVERIFY(m_toasts.has("Please enter printer name!", "Failed"));
    QCOMPARE(openDialog(), dialog);
    QCOMPARE(m_controller->printerList.value().first().name, QStringLiteral("Front"));

    // Blanks: saved as typed.
    QTest::keyClicks(dialog->nameField(), "   ");
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(!openDialog());
    QVERIFY(m_toasts.has("Printer details updated!", "Success", "success"));
    QCOMPARE(m_controller->printerList.value().first().name, QStringLiteral("   "));
    QCOMPARE(json::str(getPrinters()[0], "name"), QStringLiteral("   "));
    QTRY_COMPARE(tileName(screen, "Front"), QStringLiteral("   "));

    // Cancel keeps the name.
    QTest::mouseClick(tile(screen, "Kitchen")->editButton(), Qt::LeftButton);
    dialog = openDialog();
    QVERIFY(dialog);
    dialog->nameField()->setText("Changed");
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!openDialog());
    QCOMPARE(m_controller->printerList.value().at(1).name, QStringLiteral("Kitchen"));

    // Empty values read "NA".
    QTest::mouseClick(tile(screen, "Bare")->editButton(), Qt::LeftButton);
    dialog = openDialog();
    QVERIFY(dialog);
    values.clear();
    for (PrinterInfo *info : dialog->findChildren<PrinterInfo *>()) values << info->value();
    QCOMPARE(values, QStringList({"Bare", "NA", "NA"}));
  }

  void removingATileTakesEffectAtOnce() {
    PrintersScreen *screen = open();
    screen->selectTab(TabOptions::SavedPrinters);
    QTRY_COMPARE(tiles(screen).size(), 5);
    QTest::mouseClick(tile(screen, "Kitchen")->removeButton(), Qt::LeftButton);
    QVERIFY(m_toasts.has("Printer Removed", "Success", "success"));
    QVERIFY(!openDialog());
    QTRY_COMPARE(tiles(screen).size(), 4);
    QVERIFY(!tile(screen, "Kitchen"));
    QCOMPARE(getPrinters().size(), size_t(4));
    // Listed again the next time the tab opens.
    screen = open();
    screen->selectTab(TabOptions::SavedPrinters);
    QTRY_COMPARE(tiles(screen).size(), 5);
  }

  // "Refresh" reads the printing service again: a printer added since the tab opened shows. While that listing
  // runs the button is off and another press reads nothing more.
  void refreshReadsThePrintersAgain() {
    PrintersScreen *screen = open();
    QCOMPARE(rows(screen).size(), 5);
    QPushButton *refresh = screen->refreshButton();
    QVERIFY(refresh && refresh->isVisible() && refresh->isEnabled());
    m_printing.setNames({"Front", "Bar"});
    QSemaphore release;
    m_printing.hold(&release);
    const int listedBefore = m_printing.listed;
    QTest::mouseClick(refresh, Qt::LeftButton);
    QTRY_VERIFY(m_printing.holding);
    QVERIFY(!refresh->isEnabled());
    QTRY_VERIFY(visibleLabel(screen, QStringLiteral("Looking for printers…")));
    screen->refresh();
    release.release();
    QTRY_VERIFY(!screen->isLooking() && row(screen, "Bar"));
    QCOMPARE(m_printing.listed.load(), listedBefore + 1);
    QCOMPARE(rows(screen).size(), 2);
    QVERIFY(refresh->isEnabled());
  }

  void scannedPrintersAreNeverFound() {
    PrintersScreen *screen = open();
    screen->selectTab(TabOptions::SavedPrinters);
    QTRY_VERIFY(visibleLabel(screen, "No scanned printers found!"));
    QVERIFY(visibleLabel(screen, "Scanned Printers"));
    QVERIFY(visibleLabel(screen, "Connected Printers"));
    QVERIFY(!visibleLabel(screen, "No connected printers found!"));
    m_printing.printers.clear();
    screen = open();
    screen->selectTab(TabOptions::SavedPrinters);
    QTRY_VERIFY(visibleLabel(screen, "No connected printers found!"));
    QVERIFY(visibleLabel(screen, "No scanned printers found!"));
  }

  void autoPrintRowAndCheckbox() {
    PrintersScreen *screen = open();
    auto *rowWidget = screen->findChild<AutoPrintOnTender *>();
    QVERIFY(rowWidget);
    QVERIFY(visibleLabel(rowWidget, "Auto Print on Tender: "));
    QVERIFY(!rowWidget->checkBox()->isChecked());
    QTest::mouseClick(rowWidget->checkBox(), Qt::LeftButton);
    QVERIFY(m_controller->autoPrintOnTender.value());
    QCOMPARE(json::text(dataStorages().read("auto_print_on_tender")), QStringLiteral("true"));
    // A tap on the row (beside the checkbox) switches it back.
    QTest::mouseClick(rowWidget, Qt::LeftButton, {}, QPoint(rowWidget->width() - 5, rowWidget->height() / 2));
    QVERIFY(!m_controller->autoPrintOnTender.value());
    QVERIFY(!rowWidget->checkBox()->isChecked());
    QCOMPARE(json::text(dataStorages().read("auto_print_on_tender")), QStringLiteral("false"));
    // Reopened: the stored flag is shown.
    m_controller->updateAutoPrintOnTender(true);
    screen = open();
    QVERIFY(screen->findChild<AutoPrintOnTender *>()->checkBox()->isChecked());
  }

  void printerTextsAreShownLiterally() {
    m_printing.printers = {FakePrinting::printer("<b>x</b>", "<i>model</i>", "usb://<b>")};
    PrintersScreen *screen = open();
    QLabel *name = row(screen, "<b>x</b>") ? row(screen, "<b>x</b>")->findChild<QLabel *>(QStringLiteral("printerName")) : nullptr;
    QVERIFY(name);
    QCOMPARE(name->textFormat(), Qt::PlainText);
    screen->selectTab(TabOptions::SavedPrinters);
    QTRY_COMPARE(tiles(screen).size(), 1);
    PrinterContainer *t = tiles(screen).first();
    for (const char *objectName : {"printerName", "printerModel"}) {
      QLabel *l = t->findChild<QLabel *>(QString::fromLatin1(objectName));
      QVERIFY(l);
      QCOMPARE(l->textFormat(), Qt::PlainText);
    }
    QCOMPARE(shown(t->findChild<QLabel *>(QStringLiteral("printerName"))), QStringLiteral("<b>x</b>"));
    QCOMPARE(shown(t->findChild<QLabel *>(QStringLiteral("printerModel"))), QStringLiteral("<i>model</i>"));
    QTest::mouseClick(t->editButton(), Qt::LeftButton);
    PrinterEditFormDialog *dialog = openDialog();
    QVERIFY(dialog);
    for (QLabel *l : dialog->findChildren<QLabel *>()) QCOMPARE(l->textFormat(), Qt::PlainText);
    QVERIFY(visibleLabel(dialog, "<b>x</b>"));
  }
};

QTEST_MAIN(TestPrintersTab)
#include "test_printers_tab.moc"
