// The sync button and the sync dialog, tapped like a cashier against the local back office over HTTPS: the
// drawer gate, the automatic opening, the dialog's three views, and one upload whatever is tapped (a double tap,
// two dialogs, a dialog closed and opened again while a POST is in flight).
#include "app/components/invoices/invoice_sync_btn.h"
#include "app/components/invoices/invoice_sync_modal.h"
#include "app/components/buttons/app_theme_btn.h"
#include "app/components/modal_dialog.h"
#include "app/controller/invoice_controller/invoice_sync_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/switch_controller/switch_controller.h"
#include "app/pages/invoice_screen/invoice_list_screen.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/json.h"
#include "core/registry.h"
#include "support/back_office_services.h"
#include "support/process_guard.h"
#include "support/screenshots.h"
#include "support/terminal_controllers.h"
#include "support/waits.h"
#include "support/local_back_office.h"
#include "support/network_probe.h"
#include "support/recording_notifier.h"
#include "support/screen_checks.h"
#include "support/temp_stores.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/invoice_hive_storage.h"
#include "utils/local_storage/record_store.h"
#include "utils/network_http/network_http.h"

#include <QCoroTask>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

Json offlineSale(int n) {
  return Json{{"docstatus", 1},
              {"grand_total", 20.0 + n},
              {"items", Json::array({Json{{"item_code", "ITM-000001"}, {"qty", 1}, {"amount", 20.0 + n}}})},
              {"total_qty", 1},
              {"customer_name", "guest"}};
}

// The answer to the next invoice post waits until the suite releases it: the run stays on that invoice for as
// long as the suite needs, whatever the machine's load.
RouteOverride heldOnce() {
  RouteOverride o;
  o.hold = true;
  o.times = 1;
  return o;
}

} // namespace

class TestInvoiceSyncScreens : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends
  TempStores m_stores{TempStores::KeyValue | TempStores::Preferences | TempStores::Records};
  LocalBackOffice m_office;
  RecordingNotifier m_toasts;
  InvoiceSyncController *m_sync = nullptr;
  QWidget m_window;
  int m_reloads = 0;

  QStringList addSales(int n) {
    InvoiceHiveStorage store = QCoro::waitFor(InvoiceHiveStorage::init());
    for (int i = 0; i < n; ++i) {
      Json inv = offlineSale(i);
      if (!QCoro::waitFor(store.addInvoice(inv))) return {};
    }
    QStringList refs;
    for (const StoredInvoice &r : store.rows()) refs << r.clientReference;
    return refs;
  }
  int invoicePosts() {
    int n = 0;
    for (const Json &e : m_office.journal("INVOICE")) n += e["method"] == "POST" && e["path"] == "/api/invoices";
    return n;
  }
  int madeWith(const QString &reference) {
    const Json state = m_office.state();
    int n = 0;
    for (const Json &inv : state["invoices"]) n += json::str(inv, "client_reference") == reference;
    return n;
  }
  InvoiceSyncBtn *button() {
    auto *b = new InvoiceSyncBtn([this] { ++m_reloads; }, &m_window);
    b->move(900, 20);
    b->show();
    return b;
  }
  QList<InvoiceSyncModal *> dialogs() {
    QList<InvoiceSyncModal *> out;
    for (DialogBarrier *d : DialogBarrier::openDialogs(&m_window))
      if (d->content())
        if (auto *m = d->content()->findChild<InvoiceSyncModal *>()) out << m;
    return out;
  }
  void save(QWidget *w, const QString &name) { saveScreenshot(&m_window, "invoice_sync_" + name); (void)w; }
  void checkReadable(QWidget *frame) {
    QCOMPARE(screen_checks::clippedTexts(frame), QStringList());
    QCOMPARE(screen_checks::lowContrastTexts(frame), QStringList());
    QCOMPARE(screen_checks::lowContrastControls(frame), QStringList());
    QCOMPARE(screen_checks::outside(&m_window, QRect(0, 0, 1280, 720)), QStringList());
  }

private Q_SLOTS:
  void initTestCase() {
    const QString why = startBackOfficeServices(m_stores, m_office, m_toasts);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    registerTerminalControllers();
    m_sync = Get::find<InvoiceSyncController>();
    Preferences::setTenant("demo");
    // The terminal's store: the invoice list is the store's.
    saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")});
    m_window.resize(1280, 720);
    m_window.show();
  }
  void init() {
    m_office.clearOverrides();
    m_office.clearJournal();
    m_toasts.clear();
    m_reloads = 0;
    saveSelectedPOSProfileName(QStringLiteral("Drawer 1 - Downtown"));
    Get::find<OfflineController>()->isOfflineMode = false;
    RecordStore::box("invoiceList").clear();
  }
  void cleanup() {
    if (m_sync->isSyncing.value()) {
      QSignalSpy finished(m_sync, &InvoiceSyncController::runFinished);
      QVERIFY(finished.wait(20000));
    }
    closeAllDialogs();
    qDeleteAll(m_window.findChildren<InvoiceSyncBtn *>(Qt::FindDirectChildrenOnly));
  }
  void cleanupTestCase() {
    m_office.stop();
  }

  void aTapWithNothingWaiting() {
    InvoiceSyncBtn *b = button();
    QCOMPARE(b->button()->text(), QStringLiteral("Sync Offline Invoices"));
    QTest::mouseClick(b->button(), Qt::LeftButton);
    QVERIFY(m_toasts.has("Sync Cancelled", "No offline invoices to sync!", "error"));
    QVERIFY(!hasOpenDialog());
  }

  void invoicesWaitingButNoDrawerOpen() {
    addSales(2);
    saveSelectedPOSProfileName(QString());
    InvoiceSyncBtn *b = button();
    // The automatic opening meets the gate first.
    QTRY_COMPARE(m_toasts.count("You must open a drawer to sync invoices!"), 1);
    QTest::mouseClick(b->button(), Qt::LeftButton);
    QCOMPARE(m_toasts.count("You must open a drawer to sync invoices!"), 2);
    QVERIFY(m_toasts.has("You must open a drawer to sync invoices!", "No open drawer found!", "error"));
    QVERIFY(!hasOpenDialog());
    QCOMPARE(invoicePosts(), 0);
  }

  void signedInOfflineNothingOpens() {
    addSales(1);
    Get::find<OfflineController>()->isOfflineMode = true;
    InvoiceSyncBtn *b = button();
    QTest::mouseClick(b->button(), Qt::LeftButton);
    QVERIFY(waitPastTimers(std::chrono::milliseconds(10))); // past the automatic opening's 10 ms
    QVERIFY(!hasOpenDialog());
    QVERIFY(m_toasts.toasts.isEmpty());
  }

  void opensByItselfAndUploadsOnceWhateverIsTapped() {
    const QStringList refs = addSales(3);
    m_office.setOverride("INVOICE", "POST", "invoices", heldOnce());
    InvoiceSyncBtn *b = button();
    QTRY_COMPARE(dialogs().size(), 1);
    InvoiceSyncModal *first = dialogs()[0];
    QTRY_COMPARE(first->foundCount(), 3);
    QCOMPARE(first->view(), InvoiceSyncModal::View::Found);
    QCOMPARE(first->headingLabel()->text(), QStringLiteral("3 Offline Invoices Found!"));
    QCOMPARE(first->statusLabel()->text(), QStringLiteral("Total 3 invoices will be synced."));
    QCOMPARE(first->syncButton()->text(), QStringLiteral("Sync Invoices"));
    checkReadable(first->parentWidget());
    save(first, "found");

    // What the dialog reads after each invoice (the dialog rebuilds before this connection runs).
    QStringList progressTexts;
    connect(&m_sync->processedCount, &ObservableBase::changed, first,
            [&] {
              if (m_sync->processedCount.value() > 0) progressTexts << first->statusLabel()->text();
            });
    QTest::mouseClick(first->syncButton(), Qt::LeftButton);
    QTest::mouseClick(first->syncButton(), Qt::LeftButton); // the double tap
    QCOMPARE(first->view(), InvoiceSyncModal::View::Syncing);
    QCOMPARE(first->syncButton()->text(), QStringLiteral("Please wait..."));
    // A second dialog opened from the button during the run shows that run.
    QTest::mouseClick(b->button(), Qt::LeftButton);
    QTRY_COMPARE(dialogs().size(), 2);
    InvoiceSyncModal *second = dialogs()[1];
    QCOMPARE(second->view(), InvoiceSyncModal::View::Syncing);
    QTest::mouseClick(second->syncButton(), Qt::LeftButton);
    checkReadable(first->parentWidget());
    save(first, "syncing");
    QTRY_COMPARE(m_office.heldReplies(), 1);
    QCOMPARE(invoicePosts(), 1); // the run waits on its first invoice
    QCOMPARE(m_office.releaseHeld(), 1);

    QTRY_COMPARE_WITH_TIMEOUT(first->view(), InvoiceSyncModal::View::Completed, 20000);
    QCOMPARE(progressTexts, (QStringList{"Syncing invoices 1/3 (33% completed)", "Syncing invoices 2/3 (67% completed)",
                                                "Syncing invoices 3/3 (100% completed)"}));
    QCOMPARE(second->view(), InvoiceSyncModal::View::Completed);
    QCOMPARE(first->findChild<QLabel *>("success")->text(), QStringLiteral("Total Success: 3"));
    QCOMPARE(first->findChild<QLabel *>("failed")->text(), QStringLiteral("Total Failed: 0"));
    QVERIFY(m_reloads >= 1);
    QVERIFY(m_toasts.has("Total 3 Invoices Processed!", "Invoice Sync Completed", "success"));
    checkReadable(first->parentWidget());
    save(first, "completed");
    QCOMPARE(invoicePosts(), 3);
    for (const QString &ref : refs) QCOMPARE(madeWith(ref), 1);

    QTest::mouseClick(second->doneButton(), Qt::LeftButton);
    QTRY_COMPARE(dialogs().size(), 1);
  }

  // The reply to the only invoice is lost: the run stops and says the invoice is kept for the next upload (never
  // "Total Success: 0 / Total Failed: 0" alone); the next run finds it made and removes it.
  void aLostReplyIsNotReportedAsNothing() {
    const QStringList refs = addSales(1);
    RouteOverride lost;
    lost.dropAfterRoute = true;
    m_office.setOverride("INVOICE", "POST", "invoices", lost);
    button();
    QTRY_COMPARE(dialogs().size(), 1);
    InvoiceSyncModal *dialog = dialogs()[0];
    QTRY_COMPARE(dialog->foundCount(), 1);
    QTest::mouseClick(dialog->syncButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->view(), InvoiceSyncModal::View::Completed, 20000);
    auto *kept = dialog->findChild<QLabel *>("kept");
    QVERIFY(kept && kept->isVisible());
    QCOMPARE(kept->text(), QStringLiteral("Not sent: 1 (no reply from the back office). Kept on this terminal for the "
                                          "next upload."));
    checkReadable(dialog->parentWidget());
    save(dialog, "lost_reply");
    QCOMPARE(madeWith(refs.first()), 1);
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
    QTRY_COMPARE(dialogs().size(), 0);
    // Next run: the back office answers that it holds the invoice; it is counted once, as a success.
    m_office.clearOverrides();
    QVERIFY(m_sync->startSync());
    QSignalSpy finished(m_sync, &InvoiceSyncController::runFinished);
    QVERIFY(finished.wait(20000));
    QCOMPARE(m_sync->successCount.value(), 1);
    QCOMPARE(m_sync->stopReason.value(), QString());
    QCOMPARE(madeWith(refs.first()), 1);
  }

  void closedDuringAPostThenOpenedAgain() {
    const QStringList refs = addSales(3);
    // The first POST's answer waits while the dialog is closed and opened again.
    m_office.setOverride("INVOICE", "POST", "invoices", heldOnce());
    InvoiceSyncBtn *b = button();
    QTRY_COMPARE(dialogs().size(), 1);
    InvoiceSyncModal *dialog = dialogs()[0];
    QTRY_COMPARE(dialog->foundCount(), 3);
    QTest::mouseClick(dialog->syncButton(), Qt::LeftButton);
    QTRY_COMPARE(invoicePosts(), 1);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    QTRY_COMPARE(dialogs().size(), 0);
    // Opened again while the first POST is in flight: the same run, which ends before its next invoice.
    QVERIFY(m_sync->isSyncing.value());
    QTest::mouseClick(b->button(), Qt::LeftButton);
    QTRY_COMPARE(dialogs().size(), 1);
    InvoiceSyncModal *again = dialogs()[0];
    QCOMPARE(again->view(), InvoiceSyncModal::View::Syncing);
    QTest::mouseClick(again->syncButton(), Qt::LeftButton);
    QCOMPARE(m_office.releaseHeld(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(again->view(), InvoiceSyncModal::View::Completed, 20000);
    QCOMPARE(invoicePosts(), 1);
    QCOMPARE(again->findChild<QLabel *>("success")->text(), QStringLiteral("Total Success: 1"));
    QTest::mouseClick(again->doneButton(), Qt::LeftButton);
    QTRY_COMPARE(dialogs().size(), 0);

    // The rest goes with the next run, each once.
    m_office.clearOverrides();
    QTest::mouseClick(b->button(), Qt::LeftButton);
    QTRY_COMPARE(dialogs().size(), 1);
    InvoiceSyncModal *last = dialogs()[0];
    QTRY_COMPARE(last->foundCount(), 2);
    QCOMPARE(last->headingLabel()->text(), QStringLiteral("2 Offline Invoices Found!"));
    QTest::mouseClick(last->syncButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(last->view(), InvoiceSyncModal::View::Completed, 20000);
    QCOMPARE(invoicePosts(), 3);
    for (const QString &ref : refs) QCOMPARE(madeWith(ref), 1);
    QCOMPARE(InvoiceSyncController::pendingCount(), 0);
  }

  // In the invoice list's header: a completed upload loads the list again.
  void theInvoiceListReloadsAfterAnUpload() {
    const QStringList refs = addSales(2);
    auto *list = new InvoiceListScreen([](const QString &) {}, &m_window);
    list->resize(1180, 720);
    list->show();
    QVERIFY(list->findChild<InvoiceSyncBtn *>());
    QTRY_COMPARE(dialogs().size(), 1);
    InvoiceSyncModal *dialog = dialogs()[0];
    QTRY_COMPARE(dialog->foundCount(), 2);
    auto listLoads = [this] {
      int n = 0;
      for (const Json &e : m_office.journal("INVOICE")) n += e["method"] == "GET" && e["path"] == "/api/invoices";
      return n;
    };
    QTRY_COMPARE(listLoads(), 1);
    QTest::mouseClick(dialog->syncButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->view(), InvoiceSyncModal::View::Completed, 20000);
    QTRY_COMPARE(listLoads(), 2);
    for (const QString &ref : refs) QCOMPARE(madeWith(ref), 1);
    closeAllDialogs();
    delete list;
  }
};

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  TestInvoiceSyncScreens t;
  return QTest::qExec(&t, argc, argv);
}
#include "test_invoice_sync_screens.moc"
