// The printer controller over a printing service with fixed printers: which printer stays connected after a
// reload, what the cashier's edits change and write to the session store, and how the auto-print flag reads.
#include <QtTest>

#include "app/controller/printer_controller/printer_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/json.h"
#include "core/registry.h"
#include "fake_printing.h"
#include "support/temp_stores.h"
#include "support/wait_task.h"
#include "support/process_guard.h"
#include "support/terminal_controllers.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/printer_utils/printer_utils.h"

namespace {
// The raw stored text of a session-store key; "<absent>" when the key is not there.
QString stored(const char *key) {
  // Checks for the key first, so a missing key reads "<absent>" and is never confused with a
  // stored empty value such as the text "".
  if (!dataStorages().contains(QString::fromLatin1(key))) return QStringLiteral("<absent>");
  const Json v = dataStorages().read(QString::fromLatin1(key));
  // A JSON string comes back as its own text, without JSON quotes, so a stored string whose text
  // is "A" with its quotes reads as "\"A\"". Any other value is dumped, so a stored boolean true
  // also reads "true".
  return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromUtf8(json::dump(v));
}
// The counterpart of stored(): text is written as a JSON string whose content is the raw text, so
// store(key, "\"A\"") and stored(key) round-trip. The word "<absent>" removes the key instead, so
// that word itself can never be stored.
void store(const char *key, const QString &text) {
  if (text == QLatin1String("<absent>")) dataStorages().remove(QString::fromLatin1(key));
  else dataStorages().write(QString::fromLatin1(key), Json(text.toStdString()));
}
// A null name falls back to the id, but an empty or blank name such as "  " is kept. The model and
// interface follow the same pattern as FakePrinting::setNames.
PrinterModel model(const QString &id, const QString &name = QString()) {
  return PrinterModel{id, name.isNull() ? id : name, "Model " + id, "usb://" + id};
}
// Display names in list order, which is what the list comparisons below check, rather than ids.
QStringList names(const PrinterList &list) {
  QStringList out;
  for (const PrinterModel &p : list) out << p.name;
  return out;
}
} // namespace

class TestPrinterController : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends

  // Each case opens a fresh key-value store in init() and closes it in cleanup(), so stored keys
  // never leak between cases.
  TempStores m_stores{TempStores::KeyValue};
  FakePrinting m_printing;
  // Points at the controller the registry holds. It is replaced on each init(), because
  // restartTerminalControllers() registers a new one.
  PrinterController *m_printers = nullptr;

private Q_SLOTS:
  // Installed once for the whole suite; any case that sets the service to null must put m_printing
  // back before it ends.
  void initTestCase() { printer_utils::setPrintingService(&m_printing); }
  void init() {
    QVERIFY(m_stores.openCase());
    // Clears the printers and default name a previous case may have set, before the new controller
    // can list them.
    m_printing.setNames({});
    m_printing.defaultName.clear();
    // A fresh controller per case, registered as the start-up registers it.
    restartTerminalControllers();
    // Looked up only after the restart, so it is the fresh controller and not the previous case's.
    m_printers = Get::find<PrinterController>();
  }
  void cleanup() {
    m_printers = nullptr;
    m_stores.close();
  }
  void cleanupTestCase() { m_guard.reset(); }

  void printerMapsHaveDefaultsAndKeyOrder() {
    // Every missing key takes its own default: an empty object gives id "id", name "name", model
    // "0000" and interface "0".
    const PrinterModel empty = PrinterModel::fromJson(Json::object());
    QCOMPARE(empty, (PrinterModel{"id", "name", "0000", "0"}));
    // Keys present override only their own field, whatever their order in the text; the rest keep
    // their defaults.
    const PrinterModel p = PrinterModel::fromJson(json::parse(std::string("{\"interface\": \"usb://x\", \"id\": \"A\"}")).value());
    QCOMPARE(p, (PrinterModel{"A", "name", "0000", "usb://x"}));
    // toJson writes keys in the fixed order id, name, model, interface, which the stored-list
    // comparisons rely on.
    QCOMPARE(QString::fromUtf8(json::dump(model("A").toJson())),
             QStringLiteral("{\"id\":\"A\",\"name\":\"A\",\"model\":\"Model A\",\"interface\":\"usb://A\"}"));
  }

  void initPrintersListsTheSystemsPrinters() {
    // The second printer is unavailable and has an empty model, yet it is still listed with the
    // other fields copied as given.
    m_printing.printers = {FakePrinting::printer("Front", "Star TSP143", "usb://Star/TSP143"),
                           FakePrinting::printer("Office/duplex", "", "socket://10.0.0.5:9100", false)};
    int notices = 0;
    connect(&m_printers->printerList, &ObservableBase::changed, this, [&] { ++notices; });
    waitOrThrow(m_printers->refreshPrinters());
    QCOMPARE(m_printers->printerList.value(),
             (PrinterList{{"Front", "Front", "Star TSP143", "usb://Star/TSP143"},
                          {"Office/duplex", "Office/duplex", "", "socket://10.0.0.5:9100"}}));
    // The Windows-printers view returns the same list as printerList after a refresh.
    QCOMPARE(m_printers->getWindowsPrinters(), m_printers->printerList.value());
    QVERIFY(m_printers->scannedPrinters.value().isEmpty());
    QVERIFY(notices >= 2); // one per printer added
  }

  // Which printer is connected after a reload: only while the default printer is listed and the stored id
  // names a listed printer; otherwise none, and the stored id is cleared.
  void initConnectedPrinterTruthTable_data() {
    QTest::addColumn<QStringList>("printers");
    QTest::addColumn<QString>("defaultName");
    QTest::addColumn<QString>("storedId"); // raw stored text
    QTest::addColumn<QString>("connected"); // empty: none
    QTest::addColumn<QString>("storedAfter");
    const QStringList ab{"A", "B"};
    // Stored ids are raw text: "\"A\"" is the JSON string A, "{bad" is not JSON at all, and
    // "<absent>" removes the key.
    QTest::newRow("default listed, stored id listed") << ab << "B" << "\"A\"" << "A" << "\"A\"";
    QTest::newRow("stored id is the default") << ab << "B" << "\"B\"" << "B" << "\"B\"";
    // Even with no key stored, the reload writes an empty id "\"\"" rather than leaving the key
    // absent.
    QTest::newRow("default listed, nothing stored") << ab << "B" << "<absent>" << "" << "\"\"";
    QTest::newRow("default listed, stored empty id") << ab << "B" << "\"\"" << "" << "\"\"";
    QTest::newRow("default listed, stored id unknown") << ab << "B" << "\"Z\"" << "" << "\"\"";
    QTest::newRow("default listed, stored text not JSON") << ab << "B" << "{bad" << "" << "\"\"";
    QTest::newRow("default not listed") << ab << "C" << "\"A\"" << "" << "\"\"";
    QTest::newRow("no default printer") << ab << "" << "\"A\"" << "" << "\"\"";
    QTest::newRow("no printers") << QStringList() << "" << "\"A\"" << "" << "\"\"";
  }
  void initConnectedPrinterTruthTable() {
    QFETCH(QStringList, printers);
    QFETCH(QString, defaultName);
    QFETCH(QString, storedId);
    QFETCH(QString, connected);
    QFETCH(QString, storedAfter);
    m_printing.setNames(printers);
    m_printing.defaultName = defaultName;
    store("connected_printer_id", storedId);
    waitOrThrow(m_printers->refreshPrinters());
    const std::optional<PrinterModel> now = m_printers->connectedPrinter.value();
    // No connected printer compares as an empty id, which matches the empty "connected" column.
    QCOMPARE(now ? now->id : QString(), connected);
    QCOMPARE(stored("connected_printer_id"), storedAfter);
  }

  // The default printer is the last listing's.
  void defaultPrinterTextWhenThereIsNone() {
    // Before any listing has run, the text says there is no default printer.
    QCOMPARE(m_printers->getDefaultPrinter(), QStringLiteral("No default printer found."));
    m_printing.setNames({"A", "B"});
    m_printing.defaultName = "B";
    waitOrThrow(m_printers->refreshPrinters());
    QCOMPARE(m_printers->getDefaultPrinter(), QStringLiteral("B"));
    // Refreshing with no service clears both the default printer and the printer list.
    printer_utils::setPrintingService(nullptr);
    waitOrThrow(m_printers->refreshPrinters());
    QCOMPARE(m_printers->getDefaultPrinter(), QStringLiteral("No default printer found."));
    QCOMPARE(m_printers->getWindowsPrinters(), PrinterList());
    printer_utils::setPrintingService(&m_printing);
  }

  // Two listings that overlap: the one started first, answering last, never overwrites the newer answer, and
  // `listing` is set while the newest runs.
  void overlappingListingsKeepTheNewest() {
    QSemaphore first;
    // Read before the two listings start, so the final check waits for exactly these two to come
    // back.
    const int before = m_printing.returned;
    m_printing.setNames({"Old"});
    // Only the next listPrinters call swaps the semaphore out and waits on it. The refresh further
    // down finds holdNext null and runs unheld.
    m_printing.hold(&first);
    m_printers->initPrinters();
    // The listing flag is already set when initPrinters returns, before its worker answers.
    QVERIFY(m_printers->listing.value());
    QTRY_VERIFY(m_printing.holding); // the first listing has read "Old" and waits
    m_printing.setNames({"New"});
    waitOrThrow(m_printers->refreshPrinters());
    QVERIFY(!m_printers->listing.value());
    QCOMPARE(names(m_printers->printerList.value()), QStringList({"New"}));
    first.release();
    // Both listings, the held one included, have returned on their workers, but their answers may
    // still be queued for the UI thread.
    QTRY_COMPARE(m_printing.returned.load(), before + 2);
    QCoreApplication::processEvents(); // the first listing's answer reaches the UI thread, and is dropped
    QCoreApplication::processEvents();
    QCOMPARE(names(m_printers->printerList.value()), QStringList({"New"}));
  }

  void connectAndDisconnectWriteTheStoredId() {
    m_printers->updateConnectedPrinter(model("A"));
    QCOMPARE(m_printers->connectedPrinter.value(), std::optional<PrinterModel>(model("A")));
    QCOMPARE(stored("connected_printer_id"), QStringLiteral("\"A\""));
    m_printers->disconnectPrinter();
    QVERIFY(!m_printers->connectedPrinter.value());
    // Disconnecting writes an empty id instead of removing the key.
    QCOMPARE(stored("connected_printer_id"), QStringLiteral("\"\""));
  }

  void addAndUpdateThatChangeNothingWriteNothing() {
    m_printing.setNames({"A", "B"});
    waitOrThrow(m_printers->refreshPrinters());
    // Removing the key first means any write by the two calls below would show up as a stored
    // list.
    dataStorages().remove("printers");
    // An id already in the list is not added again, even with a different name.
    m_printers->addPrinter(model("A", "Other name"));
    // An id not in the list is not updated and not added.
    m_printers->updatePrinter(model("Z", "Unknown"));
    QCOMPARE(names(m_printers->printerList.value()), QStringList({"A", "B"}));
    QCOMPARE(stored("printers"), QStringLiteral("<absent>"));
  }

  void addUpdateAndRemoveSaveTheList() {
    m_printing.setNames({"A", "B"});
    waitOrThrow(m_printers->refreshPrinters());
    m_printers->addPrinter(model("C"));
    QCOMPARE(names(m_printers->printerList.value()), QStringList({"A", "B", "C"}));
    // A blank name is kept as given, not trimmed and not replaced by the id.
    m_printers->updatePrinter(model("B", "  "));
    QCOMPARE(names(m_printers->printerList.value()), QStringList({"A", "  ", "C"}));
    // Index 1 is B's entry, so the stored list holds the update in place.
    QCOMPARE(getPrinters()[1], model("B", "  ").toJson());
    m_printers->removePrinter(model("A"));
    QCOMPARE(names(m_printers->printerList.value()), QStringList({"  ", "C"}));
    // After the removal, the stored list is exactly B (as edited) then C, in list order.
    QCOMPARE(stored("printers"), QString::fromUtf8(json::dump(Json::array({model("B", "  ").toJson(), model("C").toJson()}))));
  }

  // A rename lasts until the next listing; the stored list keeps the edit until the next change.
  void aRenameLastsUntilTheNextListing() {
    m_printing.setNames({"A"});
    waitOrThrow(m_printers->refreshPrinters());
    m_printers->updatePrinter(model("A", "Front desk"));
    waitOrThrow(m_printers->refreshPrinters());
    // The fresh listing replaces the edited name with the service's name.
    QCOMPARE(names(m_printers->printerList.value()), QStringList({"A"}));
    QCOMPARE(json::str(getPrinters()[0], "name"), QStringLiteral("Front desk"));
  }

  void autoPrintReadsTrueOnlyForJsonTrue_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("on");
    QTest::newRow("absent") << "<absent>" << false;
    QTest::newRow("true") << "true" << true;
    QTest::newRow("false") << "false" << false;
    QTest::newRow("not JSON") << "{bad" << false;
    // Only the JSON value true turns it on; the string "true" and the number 1 both read as off.
    QTest::newRow("text true") << "\"true\"" << false;
    QTest::newRow("one") << "1" << false;
  }
  void autoPrintReadsTrueOnlyForJsonTrue() {
    QFETCH(QString, text);
    QFETCH(bool, on);
    // Set to the opposite of the expected value, so the comparison shows that initConnectedPrinter
    // wrote it.
    m_printers->autoPrintOnTender = !on;
    store("auto_print_on_tender", text);
    m_printers->initConnectedPrinter();
    QCOMPARE(m_printers->autoPrintOnTender.value(), on);
  }

  void autoPrintIsStored() {
    m_printers->updateAutoPrintOnTender(true);
    QCOMPARE(stored("auto_print_on_tender"), QStringLiteral("true"));
    QVERIFY(m_printers->autoPrintOnTender.value());
    m_printers->updateAutoPrintOnTender(false);
    QCOMPARE(stored("auto_print_on_tender"), QStringLiteral("false"));
  }

  // The listing names the service's printers and keeps them; without a service it says so and keeps nothing.
  void listingNamesThePrintersAndTellsNoService() {
    m_printing.setNames({"A", "B"});
    const printer_utils::PrinterListing listed = waitOrThrow(printer_utils::listPrintersAsync());
    QStringList names;
    for (const engine::PrinterInfo &p : listed.printers) names << p.name;
    QCOMPARE(names, QStringList({"A", "B"}));
    QVERIFY(!listed.noService);
    // A successful listing is kept as the last listing; the listing without a service below clears
    // it.
    QVERIFY(printer_utils::lastListing());
    printer_utils::setPrintingService(nullptr);
    const printer_utils::PrinterListing none = waitOrThrow(printer_utils::listPrintersAsync());
    QVERIFY(none.noService);
    QVERIFY(none.printers.isEmpty());
    QVERIFY(!printer_utils::lastListing());
    // Put back for later cases, because initTestCase installs the service only once.
    printer_utils::setPrintingService(&m_printing);
  }
};

// No widgets are needed here; the only event loop work is the UI-thread delivery that
// processEvents drives.
QTEST_GUILESS_MAIN(TestPrinterController)
#include "test_printer_controller.moc"
