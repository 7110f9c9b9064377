// The cash screens driven like a cashier: the denomination form and the count dialog (counts, the field rule,
// the difference lines and the ten-dollar check, Continue, Back, Close, No), the manage-cash dialogs, the safe
// and drawer page against the local back office (who may act, where a count ends, what is sent, one request
// per double tap, failures), the overview page and the Cash Drawers tab.
#include <QtTest>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimeZone>

#include "app/app.h"
#include "app/components/app_navigator.h"
#include "app/components/colors.h"
#include "app/components/cash_management/cash_management_modal.h"
#include "app/components/confirmation_dialog.h"
#include "app/components/custom_dropdown.h"
#include "app/components/modal_dialog.h"
#include "app/components/permission/permission_wrapper.h"
#include "app/components/simple_modal_wrapper.h"
#include "app/model/route_args.h"
#include "app/pages/cashmanagement_screen/Screens/cashmanagementscreen.h"
#include "app/pages/cashmanagement_screen/Screens/storesafe_cashmanage.h"
#include "app/components/cash_management/cash_denomination_form.h"
#include "app/pages/cashmanagement_screen/custom_widgets/cash_widgets.h"
#include "app/pages/cashmanagement_screen/custom_widgets/drawer_open_close_form_dialog.h"
#include "app/pages/home_screen/home_screen.h"
#include "app/pages/setting_screen/cash_drawers/cash_drawers.h"
#include "app/pages/splash_screen/splash_screen.h"
#include "cash_screen_actions.h"
#include "cash_support.h"
#include "core/task.h"
#include "support/recording_notifier.h"
#include "support/screen_checks.h"
#include "support/screenshots.h"
#include "support/ui_actions.h"
#include "support/frame_wait.h"
#include "support/terminal_controllers.h"
#include "support/terminal_app.h"
#include "utils/local_storage/record_store.h"

using namespace cash_test;

using Counts = QList<QPair<QString, QString>>;
// Registers the list of label-and-count pairs as a metatype so the data-driven tests can carry it
// as a QTest column; each pair is a denomination label as the form shows it and the text typed
// into that row.
Q_DECLARE_METATYPE(Counts)

namespace {
// Three rounds: each round first delivers pending deleteLater requests, then runs other events,
// which can queue further deletions that the next round picks up.
void flushDeletes() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

// Returns the first open dialog whose content is a T, or holds a T among its children, in the
// order DialogBarrier::openDialogs lists them; nullptr when no open dialog has one.
template <class T> T *openDialogContent() {
  for (DialogBarrier *d : DialogBarrier::openDialogs()) {
    if (auto *c = qobject_cast<T *>(d->content())) return c;
    if (d->content()) {
      if (auto *inner = d->content()->findChild<T *>()) return inner;
    }
  }
  return nullptr;
}

// A linear search of the denomination table by its label; an unknown label yields nullptr, so a
// mistyped label in a test fails on the null field rather than typing into another row.
QLineEdit *field(CashDenominationForm *form, const QString &label) {
  for (int i = 0; i < sale::kDenominationCount; ++i)
    if (QLatin1String(sale::denominations()[size_t(i)].label) == label) return form->row(i)->field();
  return nullptr;
}
// Same search as field, returning the row's amount label text, or an empty string when no
// denomination has that label.
QString rowAmount(CashDenominationForm *form, const QString &label) {
  for (int i = 0; i < sale::kDenominationCount; ++i)
    if (QLatin1String(sale::denominations()[size_t(i)].label) == label) return form->row(i)->amountLabel()->text();
  return {};
}
} // namespace

// Each test function gets a fresh app, host widget and notifier from init and loses them in
// cleanup; the local back office and its journal are shared by the whole run and reset per test.
class TestCashScreens : public QObject, public TerminalAppSuite {
  Q_OBJECT
  std::unique_ptr<RecordingNotifier> m_toasts;
  // Read by the device-id provider that init installs, so a test switches the terminal's device
  // simply by assigning this before it opens a page.
  QString m_device = kDevice;

  CashController *cash() { return Get::find<CashController>(); }
  // Only the CASHMANAGEMENT journal is read, and init clears it last, so counts here cover just
  // the requests made by the test itself.
  Json journal() { return m_office.journal("CASHMANAGEMENT"); }
  // Counts POST requests to "/api/" + path; a double tap that sent twice would show as 2 here.
  int posts(const QString &path) { return LocalBackOffice::countRequests(journal(), "POST", "/api/" + path); }
  // Walks the journal from its newest entry backwards and returns the JSON body of the latest
  // request to that path; an empty Json when none was made.
  Json lastBody(const QString &path) {
    const Json j = journal();
    for (auto it = j.rbegin(); it != j.rend(); ++it)
      if (QString::fromStdString((*it)["path"].get<std::string>()) == "/api/" + path) return (*it)["json"];
    return Json();
  }

  // Sets the signed-in user's admin flag and replaces the whole permission list; grant(false, {})
  // leaves the user with no permissions at all.
  void grant(bool admin, QStringList permissions = {}) {
    auto *auth = Get::find<AuthenticationController>();
    auth->userIsAdmin = admin;
    auth->userPermissions = permissions;
  }

  // The home screen with the drawer list loaded, then the safe or drawer page pushed over it.
  StoreSafeCashManagement *openPage(bool isSafe, const QString &id) {
    // Order matters: the drawer list must be loaded before the page is pushed, because the page's
    // buttons depend on which drawers this device holds open.
    nav()->replaceAll("/home");
    waitOrThrow(cash()->initDrawerListData(nullptr));
    // The home screen is put on its page index 2 under the pushed page;
    // cashOutEndsOnCashManagement and printAfterSignOut later check that index after the page
    // closes.
    Get::find<HomeScreenController>()->pageIndex = 2;
    nav()->push("/store_safe_cash_manage", QVariant::fromValue(StoreSafeCashManageArgs{isSafe, id}));
    // nullptr when the navigator did not land on the safe or drawer page, or when its details did
    // not load within 10 seconds.
    auto *page = qobject_cast<StoreSafeCashManagement *>(nav()->currentScreen());
    if (!page) return nullptr;
    QSignalSpy loaded(page, &StoreSafeCashManagement::detailsLoaded);
    if (!loaded.wait(10000)) return nullptr;
    (void)QTest::qWaitFor([] { return !Get::find<PaymentModesController>()->paymentModes().empty(); }, 10000);
    // The wait for payment modes is not checked: a page whose modes never arrive is still
    // returned, and the test's own checks then fail.
    return page;
  }
  SimpleBtn *btn(StoreSafeCashManagement *page, const QString &title) {
    // nullptr when no button has the title or when it is not a SimpleBtn, so callers that test
    // hasAction must first check the pointer.
    return qobject_cast<SimpleBtn *>(page->button(title));
  }
  DrawerCountDialog *countDialog() { return openDialogContent<DrawerCountDialog>(); }

private Q_SLOTS:
  void initTestCase() {
    // The local back office must run before any test, since every page and controller here talks
    // to it.
    QVERIFY2(m_office.start(), qPrintable(m_office.errorString()));
    NetworkConnectivity::setSource(&m_connectivity);
    // Every connectivity probe answers Reachable, so no test drifts into offline mode on its own.
    NetworkHttp::setProbe(probeAnswering(NetworkHttp::ProbeResult::Reachable));
    // An hour, far longer than any wait in these tests, so the splash screen does not move on by
    // itself while a test drives the app.
    SplashScreen::setWaitMs(3600 * 1000);
  }
  void init() {
    m_device = kDevice;
    // The provider is installed before the app is created, so every device-id read during startup
    // already sees m_device.
    device_id::setProvider([this] { return std::optional<QString>(m_device); });
    m_office.applyEnvironment();
    m_office.clearOverrides();
    // Drops the drawers, safes and drawer transactions a previous test changed, so each test
    // starts from the back office's fixture state.
    m_office.control("POST", "/__control/state/forget", R"({"keys": ["drawers", "safes", "drawerTransactions"]})");
    QVERIFY(m_stores.openCase());
    signInCashier();
    m_host = std::make_unique<QWidget>();
    m_host->resize(1280, 720);
    m_app = VeltoraPosApp::createForTests(m_host.get());
    m_host->show();
    QVERIFY(Get::isRegistered<CashController>());
    // The recorder is built around the current notifier and then installed, so toasts are both
    // recorded and passed on; tests query it with has and messages.
    m_toasts = std::make_unique<RecordingNotifier>(Notifier::instance());
    Notifier::setInstance(m_toasts.get());
    // Every test starts as an admin; permissionGates is the one that narrows this.
    grant(true);
    setPaymentModes();
    // Cleared last, after sign-in and app startup, so posts and lastBody see only what the test
    // itself sends.
    m_office.clearJournal();
  }
  void cleanup() {
    // Undoes the shortened deadline the late-booking tests set, before anything else in cleanup
    // can send a request.
    NetworkHttp::setDeadlineInstead(call_deadlines::record, std::nullopt);
    closeAllDialogs();
    // The notifier is reset before the recorder is destroyed, so no toast goes through a deleted
    // object.
    Notifier::setInstance(nullptr);
    m_host.reset();
    m_app = nullptr;
    m_toasts.reset();
    // Deferred deletes from the destroyed host and dialogs run before the controller registry is
    // cleared, because those widgets may still look controllers up as they go.
    flushDeletes();
    Get::reset();
    RecordStore::close();
    device_id::setProvider({});
  }
  void cleanupTestCase() {
    m_guard.reset();
  }

  // ---------------------------------------------------------------- denomination form and count dialog

  // D1, D2: counts typed like a cashier; each row shows its amount, the total follows, and the cash row
  // follows the total at once.
  void countInFormTotals_data() {
    // D1: 3 x $20 = $60.00, 7 x $1 = $7.00, 13 x 25c = $3.25, 2 x 5c = $0.10, together 70.35; D2:
    // 60.00 + 5.00 + 1.75 = 66.75.
    QTest::addColumn<Counts>("counts");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("total");
    QTest::newRow("D1") << Counts{{"$20", "3"}, {"$1", "7"}, {"25c", "13"}, {"5c", "2"}}
                        << QStringList{"$60.00", "$7.00", "$3.25", "$0.10"} << "70.35";
    QTest::newRow("D2") << Counts{{"$20", "3"}, {"$5", "1"}, {"25c", "7"}}
                        << QStringList{"$60.00", "$5.00", "$1.75"} << "66.75";
  }
  void countInFormTotals() {
    QFETCH(Counts, counts);
    QFETCH(QStringList, rows);
    QFETCH(QString, total);
    int submitted = 0;
    RxBool busy{false};
    // A Cash In count: its form shows at once, with Submit and no back tile.
    showDrawerOpenDialog(m_app, [&] { ++submitted; }, "Cash In Drawer", &busy, false, true);
    DrawerCountDialog *dialog = countDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->form());
    QVERIFY(!dialog->form()->backTile());
    QCOMPARE(dialog->submitButton()->text(), "Submit");
    for (const auto &[label, n] : counts) typeCount(dialog->form(), label, n);
    // Each row's amount is compared in the order the counts were typed, matching the rows column
    // entry by entry.
    for (int i = 0; i < counts.size(); ++i) QCOMPARE(rowAmount(dialog->form(), counts[i].first), rows[i]);
    QCOMPARE(dialog->form()->totalLabel()->text(), "Total Amount: $" + total);
    // The controller's cash row takes the form total as soon as the counts are typed, before
    // Submit; Submit then leaves it unchanged.
    QCOMPARE(cash()->countRow("MOP-CASH")->amount, total);
    click(dialog->submitButton());
    QCOMPARE(submitted, 1);
    QCOMPARE(cash()->countRow("MOP-CASH")->amount, total);
  }

  // D4: a sign, a point, an exponent, letters or more than a drawer holds, typed or pasted, stay in the field as
  // typed, in red, with the reason under the total; the row counts 0 (never another number) and Submit sends
  // nothing until the count is corrected.
  void countFieldRefusesWhatIsNotACount_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("paste");
    // Every character refusal ends in this sentence; the first offending character is quoted in
    // front of it, while a blank is named in words.
    const QString digitsOnly = "is not allowed: a count is whole bills or coins, digits only.";
    QTest::newRow("a point") << "1.999" << "\u201c.\u201d " + digitsOnly << false;
    QTest::newRow("a sign") << "-5" << "\u201c-\u201d " + digitsOnly << false;
    QTest::newRow("an exponent") << "1e3" << "\u201ce\u201d " + digitsOnly << false;
    QTest::newRow("letters") << "abc" << "\u201ca\u201d " + digitsOnly << false;
    QTest::newRow("a blank") << "1 2" << "a blank " + digitsOnly << false;
    QTest::newRow("more than a drawer holds") << "999999" << "At most 9,999 of one kind: no drawer holds more." << false;
    // 10,000 is the first count over the limit; the test body shows 9,999 is still taken.
    QTest::newRow("one over the most") << "10000" << "At most 9,999 of one kind: no drawer holds more." << false;
    QTest::newRow("pasted sign") << "-5" << "\u201c-\u201d " + digitsOnly << true;
    QTest::newRow("pasted point") << "2.5" << "\u201c.\u201d " + digitsOnly << true;
  }
  void countFieldRefusesWhatIsNotACount() {
    QFETCH(QString, text);
    QFETCH(QString, reason);
    QFETCH(bool, paste);
    int submitted = 0;
    RxBool busy{false};
    showDrawerOpenDialog(m_app, [&] { ++submitted; }, "Cash In Drawer", &busy, false, true);
    CashDenominationForm *form = countDialog()->form();
    typeCount(form, "$1", "3");
    typeCount(form, "$10", "4");
    // Counts are kept by the controller as doubles, one per denomination, so the $10 row reads 4.0
    // here.
    QCOMPARE(cash()->cash_10_bill_count(), 4.0);
    QVERIFY(form->messageLabel()->isHidden());
    QLineEdit *f = field(form, "$10");
    // Selecting the text first makes the typed or pasted text replace the "4" rather than append
    // to it.
    f->selectAll();
    if (paste) {
      QGuiApplication::clipboard()->setText(text);
      f->paste();
    } else {
      QTest::keyClicks(f, text);
    }
    // What was typed stays as typed: it is never read as another number.
    QCOMPARE(f->text(), text);
    QVERIFY(f->property("refused").toBool());
    QCOMPARE(form->refused(), "$10: " + reason);
    QVERIFY(form->messageLabel()->isVisible());
    QCOMPARE(form->messageLabel()->text(), "$10: " + reason);
    // The refused row counts 0, so the total is only 3 x $1 = $3.00, and the total label says a
    // count is refused.
    QCOMPARE(cash()->cash_10_bill_count(), 0.0);
    QCOMPARE(rowAmount(form, "$10"), "$0.00");
    QCOMPARE(form->totalLabel()->text(), "Total Amount: $3.00 (a count is refused)");
    // Read as the cashier sees it: the reason fits and contrasts with the dialog.
    QVERIFY(waitForFrame(countDialog()));
    // The rendered dialog is checked for clipped labels and low-contrast text, so a long reason
    // must fit and be readable.
    const QStringList faults = screen_checks::clippedTexts(countDialog()) + screen_checks::lowContrastTexts(countDialog());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    if (qEnvironmentVariableIsSet("POS_SCREENSHOTS"))
      m_host->grab().save(qEnvironmentVariable("POS_SCREENSHOTS") + "/cash-count-refused-" + QTest::currentDataTag() + ".png");
    QCOMPARE(cash()->countRow("MOP-CASH")->amount, "3.00");
    // Submit is offered only while every count reads.
    QVERIFY(!countDialog()->submitButton()->isEnabled());
    click(countDialog()->submitButton());
    QCOMPARE(submitted, 0);
    // Corrected: the reason goes, the count and the total follow, Submit goes on.
    f->selectAll();
    // 12 x $10 = $120.00 plus the earlier 3 x $1 = $3.00 gives the $123.00 total.
    QTest::keyClicks(f, "12");
    QVERIFY(!f->property("refused").toBool());
    QVERIFY(form->messageLabel()->isHidden());
    QCOMPARE(form->refused(), QString());
    QCOMPARE(cash()->cash_10_bill_count(), 12.0);
    QCOMPARE(form->totalLabel()->text(), "Total Amount: $123.00");
    QVERIFY(countDialog()->submitButton()->isEnabled());
    // The largest count a field takes.
    typeCount(form, "$1", "9999");
    QCOMPARE(cash()->cash_1_bill_count(), 9999.0);
    QCOMPARE(form->refused(), QString());
    click(countDialog()->submitButton());
    QCOMPARE(submitted, 1);
    // The empty field counts 0.
    f->clear();
    QCOMPARE(cash()->cash_10_bill_count(), 0.0);
    QCOMPARE(rowAmount(form, "$10"), "$0.00");
  }

  // Two refused fields: each shows its own reason, and Submit waits for both to read.
  void eachRefusedFieldShowsItsReason() {
    int submitted = 0;
    RxBool busy{false};
    showDrawerOpenDialog(m_app, [&] { ++submitted; }, "Cash In Drawer", &busy, false, true);
    CashDenominationForm *form = countDialog()->form();
    // Two bad fields at once: "1.5" under $20 and "-2" under $5.
    typeCount(form, "$20", "1.5");
    typeCount(form, "$5", "-2");
    const QString digitsOnly = "is not allowed: a count is whole bills or coins, digits only.";
    // The reasons are joined by a line break, the $20 reason before the $5 one, each prefixed with
    // its own label.
    const QString both = "$20: \u201c.\u201d " + digitsOnly + "\n$5: \u201c-\u201d " + digitsOnly;
    QCOMPARE(form->refused(), both);
    QCOMPARE(form->messageLabel()->text(), both);
    QVERIFY(!countDialog()->submitButton()->isEnabled());
    QVERIFY(waitForFrame(countDialog()));
    const QStringList faults = screen_checks::clippedTexts(countDialog()) + screen_checks::lowContrastTexts(countDialog());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    // Correcting one field removes only its own reason; Submit stays disabled until the other
    // reads too.
    typeCount(form, "$20", "1");
    QCOMPARE(form->refused(), "$5: \u201c-\u201d " + digitsOnly);
    QVERIFY(!countDialog()->submitButton()->isEnabled());
    typeCount(form, "$5", "2");
    QVERIFY(countDialog()->submitButton()->isEnabled());
    click(countDialog()->submitButton());
    QCOMPARE(submitted, 1);
  }

  // A refused count cannot be carried out of the form by "Back To Other Inputs" either.
  void refusedCountKeepsTheForm() {
    int submitted = 0;
    RxBool busy{false};
    // A Cash Out count: the form opens from the cash box, and the back tile leads back to the
    // other inputs.
    showDrawerOpenDialog(m_app, [&] { ++submitted; }, "Cash Out Drawer", &busy, true, false);
    DrawerCountDialog *dialog = countDialog();
    click(dialog->cashBox());
    typeCount(dialog->form(), "$20", "1.5");
    // With a refused count the back tile does not leave the form, and the reason stays shown.
    click(qobject_cast<QPushButton *>(dialog->form()->backTile()));
    QVERIFY(dialog->form());
    QVERIFY(dialog->form()->messageLabel()->isVisible());
    // Continue is refused as well, and nothing is submitted.
    click(dialog->submitButton()); // Continue
    QVERIFY(dialog->form());
    QCOMPARE(submitted, 0);
  }

  // 999,999 x $20 or "1e3" in a manage-cash dialog: Confirm hands nothing on.
  void manageCashRefusesABadCount_data() {
    QTest::addColumn<bool>("transferDialog");
    QTest::addColumn<QString>("text");
    // The first two rows use the transfer dialog, the last two the add-or-remove dialog; every
    // count goes into the $20 row.
    QTest::newRow("transfer 999,999 x $20") << true << "999999";
    QTest::newRow("transfer 1e3 x $20") << true << "1e3";
    QTest::newRow("add -5 x $20") << false << "-5";
    QTest::newRow("add 1.999 x $20") << false << "1.999";
  }
  void manageCashRefusesABadCount() {
    QFETCH(bool, transferDialog);
    QFETCH(QString, text);
    // The drawer list is loaded so the transfer dialog has a drawer to choose; the inputs are
    // reset so no earlier count leaks in.
    waitOrThrow(cash()->initDrawerListData(nullptr));
    cash()->resetCashInputs();
    QList<CashMove> got;
    CashDenominationForm *form = nullptr;
    std::function<void()> confirm;
    if (transferDialog) {
      cash_modals::openTransfer(m_app, "SAFE-001", [&](const CashMove &a) { got << a; });
      auto *transfer = openDialogContent<TransferCashModal>();
      // Entry 0 is the "Select a drawer*" prompt, so index 1 is the first real drawer.
      transfer->drawerList()->choose(1);
      form = transfer->form();
      // The confirm button is taken as the last SimpleBtn in the modal.
      confirm = [transfer] { click(transfer->findChildren<SimpleBtn *>().last()); };
    } else {
      cash_modals::openAddOrRemove(m_app, "SAFE-001", [&](const CashMove &a) { got << a; });
      auto *add = openDialogContent<AddOrRemoveCashModal>();
      form = add->form();
      confirm = [add] { click(add->findChildren<SimpleBtn *>().last()); };
    }
    typeCount(form, "$20", text);
    // The confirm button is disabled while the count is refused, and the click after it hands
    // nothing to the callback.
    QVERIFY(!form->parentWidget()->findChildren<SimpleBtn *>().last()->isEnabled());
    confirm();
    QVERIFY(got.isEmpty());
    QVERIFY(form->messageLabel()->isVisible());
    QVERIFY(form->messageLabel()->text().startsWith("$20: "));
    typeCount(form, "$20", "2");
    confirm();
    QCOMPARE(got.size(), 1);
    // Once corrected, 2 x $20 hands on "40.00" exactly once.
    QCOMPARE(got.last().amountInput.value_or("<none>"), QString("40.00"));
  }

  // O1, O2: the ten-dollar check reads the counted cash (in cents) against the expected cash.
  void cashOutCheck_data() {
    // An empty string leaves the controller with no expected rows at all, so cash is expected to
    // be zero.
    QTest::addColumn<QString>("expected"); // "" : no expected row for cash
    QTest::addColumn<Counts>("counts");
    QTest::addColumn<bool>("asks");
    // The question is asked only when counted cash differs from the expected by more than 1000
    // cents: 90.00 and 110.00 differ by exactly 1000 and pass.
    QTest::newRow("O1 90.00") << "100" << Counts{{"$20", "4"}, {"$10", "1"}} << false;
    QTest::newRow("O1 110.00") << "100" << Counts{{"$100", "1"}, {"$10", "1"}} << false;
    // 4 x $20 + 9 x $1 + 3 x 25c + 2 x 10c + 4 x 1c = 80 + 9 + 0.75 + 0.20 + 0.04 = 89.99, 1001
    // cents under 100, so the question is asked.
    QTest::newRow("O1 89.99") << "100"
                              << Counts{{"$20", "4"}, {"$1", "9"}, {"25c", "3"}, {"10c", "2"}, {"1c", "4"}}
                              << true;
    QTest::newRow("O1 110.01") << "100" << Counts{{"$100", "1"}, {"$10", "1"}, {"1c", "1"}} << true;
    QTest::newRow("O2 10.00") << "" << Counts{{"$10", "1"}} << false;
    // With nothing expected, 10.00 differs by exactly 1000 cents and passes; 10.01 differs by 1001
    // and asks.
    QTest::newRow("O2 10.01") << "" << Counts{{"$10", "1"}, {"1c", "1"}} << true;
  }
  void cashOutCheck() {
    QFETCH(QString, expected);
    QFETCH(Counts, counts);
    QFETCH(bool, asks);
    // Set before the dialog opens, since the dialog builds its expected and difference lines when
    // it opens.
    cash()->expectedRows = expected.isEmpty() ? QList<DrawerAmount>{} : QList<DrawerAmount>{{"MOP-CASH", expected, {}}};
    int submitted = 0;
    RxBool busy{false};
    showDrawerOpenDialog(m_app, [&] { ++submitted; }, "Cash Out Drawer", &busy, true, false);
    DrawerCountDialog *dialog = countDialog();
    QVERIFY(dialog->cashBox());
    click(dialog->cashBox());
    QVERIFY(dialog->form());
    QCOMPARE(dialog->submitButton()->text(), "Continue");
    for (const auto &[label, n] : counts) typeCount(dialog->form(), label, n);
    click(dialog->submitButton()); // Continue
    // Continue closes the form and returns to the per-mode list; the second click is then Submit.
    QVERIFY(!dialog->form());
    click(dialog->submitButton()); // Submit
    auto *confirmation = openDialogContent<ConfirmationDialogComponent>();
    QCOMPARE(confirmation != nullptr, asks);
    QCOMPARE(submitted, asks ? 0 : 1);
    if (asks) {
      QCOMPARE(confirmation->titleLabel()->text(), "Confirm Cash Out?");
      QCOMPARE(confirmation->descriptionLabel()->text(), QString::fromUtf8("Cash difference is greater than \u00b110"));
      // After Yes the submit callback runs once and the count dialog is still open; closing it is
      // left to the caller.
      click(confirmation->confirmButton()); // Yes: sent, both dialogs stay for the caller to close
      QCOMPARE(submitted, 1);
      QVERIFY(countDialog());
    }
  }

  // O3: the expected and difference lines, the red warning, and the cash box after Continue; a non-cash
  // mode starts at its expected amount.
  void cashOutLines() {
    // Cash expects 250 and debit 40.5; the lines print these with one decimal.
    cash()->expectedRows = QList<DrawerAmount>{{"MOP-CASH", "250", {}}, {"MOP-DEBIT", "40.5", {}}};
    RxBool busy{false};
    showDrawerOpenDialog(m_app, [] {}, "Cash Out Drawer", &busy, true, false);
    DrawerCountDialog *dialog = countDialog();
    QStringList texts = dialog->bodyTexts();
    // Nothing counted yet: the difference is 0 - 250 = -250.0, which also raises the red warning.
    QVERIFY2(texts.contains(" (Expected: 250.0, Diff: -250.0)"), qPrintable(texts.join(" | ")));
    QVERIFY(texts.contains("Closing amount is lower than expected amount!"));
    QVERIFY(texts.contains(" (Expected: 40.5, Diff: 0.0)"));
    QVERIFY(texts.contains(QString::fromUtf8("Cash (Max difference \u00b110)")));
    // A non-cash row starts at its expected amount, so debit's difference is 0.0 and it raises no
    // warning; the warning appears once, for cash.
    QCOMPARE(cash()->countRow("MOP-DEBIT")->amount, "40.5");
    QCOMPARE(texts.count("Closing amount is lower than expected amount!"), 1);
    click(dialog->cashBox());
    // 1 x $100 + 1 x $20 + 1 x $5 + 2 x 25c = 125.50, so after Continue the difference is 125.5 -
    // 250 = -124.5.
    for (const auto &[label, n] : Counts{{"$100", "1"}, {"$20", "1"}, {"$5", "1"}, {"25c", "2"}})
      typeCount(dialog->form(), label, n);
    click(dialog->submitButton()); // Continue
    texts = dialog->bodyTexts();
    QVERIFY(texts.contains("125.50"));
    QVERIFY2(texts.contains(" (Expected: 250.0, Diff: -124.5)"), qPrintable(texts.join(" | ")));
  }

  // The Cash Out dialog at 1280 x 720 opens with everything it asks for reachable: with the store's four
  // payment modes each mode's count, the Notes box whole and the buttons in view; with more modes than fit, the
  // Notes box scrolls whole into view when it takes the keyboard. The notes take typing.
  void cashOutNotesInView_data() {
    QTest::addColumn<int>("modes");
    QTest::newRow("the store's four modes") << 4;
    QTest::newRow("nine modes") << 9;
  }
  void cashOutNotesInView() {
    QFETCH(int, modes);
    Json list = paymentModes();
    QList<DrawerAmount> expected{{"MOP-CASH", "250", {}}, {"MOP-DEBIT", "40.5", {}}, {"MOP-CREDIT", "12", {}}, {"MOP-GIFT", "5", {}}};
    // Starts numbering after the store's modes and adds extra voucher modes, each expecting 1,
    // until there are as many as the row asks; with four nothing is added.
    for (int n = int(list.size()) + 1; n <= modes; ++n) {
      const std::string id = "MOP-EXTRA-" + std::to_string(n);
      list.push_back({{"id", id}, {"name", "Voucher " + std::to_string(n)}});
      expected.append({QString::fromStdString(id), "1", {}});
    }
    setPaymentModes(list);
    cash()->expectedRows = expected;
    RxBool busy{false};
    showDrawerOpenDialog(m_app, [] {}, "Cash Out Drawer", &busy, true, false);
    DrawerCountDialog *dialog = countDialog();
    QVERIFY(dialog);
    QVERIFY(waitForFrame(m_host.get()));
    auto *notes = dialog->findChild<QPlainTextEdit *>(QStringLiteral("notesInput"));
    QVERIFY(notes && notes->isVisibleTo(dialog));
    // True only when the widget lies inside the dialog's rectangle and no part of it is hidden by
    // an enclosing scroll area or other widget.
    const auto wholeInView = [dialog](QWidget *w) {
      const QRect r(w->mapTo(dialog, QPoint(0, 0)), w->size());
      return dialog->rect().contains(r) && w->visibleRegion().boundingRect() == w->rect();
    };
    for (QWidget *w : QList<QWidget *>{dialog->submitButton(), dialog->closeButton(), dialog->cashBox()})
      QVERIFY2(wholeInView(w), qPrintable(w->objectName()));
    if (modes == 4) {
      QVERIFY(saveScreenshot(m_host.get(), QStringLiteral("cash_out_dialog")));
      QVERIFY2(wholeInView(notes), qPrintable(QStringLiteral("%1 of %2 px of the notes in view")
                                                 .arg(notes->visibleRegion().boundingRect().height())
                                                 .arg(notes->height())));
      const QStringList faults = screen_checks::clippedTexts(dialog) + screen_checks::lowContrastTexts(dialog);
      QVERIFY2(faults.isEmpty(), qPrintable(faults.join(", ")));
    } else {
      // With nine modes the payment rows fill the space first, so the notes start partly out of
      // view.
      QVERIFY(!wholeInView(notes)); // the rows take the room first
      // Taking focus by Tab is expected to scroll the notes box fully into view.
      notes->setFocus(Qt::TabFocusReason);
      QTRY_VERIFY(wholeInView(notes));
      QVERIFY(waitForFrame(m_host.get()));
      QVERIFY(saveScreenshot(m_host.get(), QStringLiteral("cash_out_dialog_nine_modes_notes_focused")));
    }
    // The click goes to the viewport, where QPlainTextEdit takes mouse input; the typed text must
    // reach the controller's notes.
    QTest::mouseClick(notes->viewport(), Qt::LeftButton);
    QTest::keyClicks(notes, QStringLiteral("Till counted twice"));
    QCOMPARE(cash()->notes(), QStringLiteral("Till counted twice"));
  }

  // "Back To Other Inputs" leaves nothing stale: the cash box shows the form's total.
  void backToOtherInputsShowsTheFormsTotal() {
    cash()->expectedRows = QList<DrawerAmount>{{"MOP-CASH", "20", {}}};
    int submitted = 0;
    RxBool busy{false};
    showDrawerOpenDialog(m_app, [&] { ++submitted; }, "Cash Out Drawer", &busy, true, false);
    DrawerCountDialog *dialog = countDialog();
    click(dialog->cashBox());
    typeCount(dialog->form(), "$20", "1");
    // With valid counts the back tile does leave the form, and the cash box shows the form's new
    // total at once.
    click(qobject_cast<QPushButton *>(dialog->form()->backTile()));
    QVERIFY(!dialog->form());
    QVERIFY(dialog->bodyTexts().contains("20.00"));
    QVERIFY(dialog->bodyTexts().contains(" (Expected: 20.0, Diff: 0.0)"));
    click(dialog->submitButton());
    QCOMPARE(submitted, 1);
  }

  void closeAndNoSendNothing() {
    // 100 is expected, so later 5 x $1 = 5 differs by 95, far over the 10 limit, and Submit raises
    // the question.
    cash()->expectedRows = QList<DrawerAmount>{{"MOP-CASH", "100", {}}};
    int submitted = 0;
    RxBool busy{false};
    // Close: nothing sent, counts and notes reset.
    showDrawerOpenDialog(m_app, [&] { ++submitted; }, "Cash Out Drawer", &busy, true, false);
    DrawerCountDialog *dialog = countDialog();
    cash()->notes = "note";
    click(dialog->cashBox());
    typeCount(dialog->form(), "$1", "5");
    // Close sends nothing and resets both the counts and the notes.
    click(dialog->closeButton());
    QTRY_VERIFY(!countDialog());
    QCOMPARE(cash()->cash_1_bill_count(), 0.0);
    QCOMPARE(cash()->notes(), QString());
    // No: the question and the count dialog close; the counts stay until the next opening.
    showDrawerOpenDialog(m_app, [&] { ++submitted; }, "Cash Out Drawer", &busy, true, false);
    dialog = countDialog();
    click(dialog->cashBox());
    typeCount(dialog->form(), "$1", "5");
    // First Continue, then Submit, which raises the difference question.
    click(dialog->submitButton());
    click(dialog->submitButton());
    auto *confirmation = openDialogContent<ConfirmationDialogComponent>();
    QVERIFY(confirmation);
    // No closes both the question and the count dialog; the counts stay at 5 until a later opening
    // resets them.
    click(confirmation->cancelButton());
    QTRY_VERIFY(!countDialog());
    QVERIFY(!hasOpenDialog());
    QCOMPARE(submitted, 0);
    QCOMPARE(cash()->cash_1_bill_count(), 5.0);
  }

  void busyDisablesSubmit() {
    RxBool busy{false};
    showDrawerOpenDialog(m_app, [] {}, "Cash In Drawer", &busy, false, true);
    DrawerCountDialog *dialog = countDialog();
    // RxBool is reactive: setting it changes the Submit button at once, with no event loop turn in
    // between.
    busy = true;
    QVERIFY(!dialog->submitButton()->isEnabled());
    QCOMPARE(dialog->submitButton()->text(), "Please wait...");
    busy = false;
    QVERIFY(dialog->submitButton()->isEnabled());
  }

  // ---------------------------------------------------------------- manage-cash dialogs

  void transferAndAddRemoveHandTheirInput() {
    waitOrThrow(cash()->initDrawerListData(nullptr));
    cash()->resetCashInputs();
    QList<CashMove> got;
    cash_modals::openTransfer(m_app, "SAFE-001", [&](const CashMove &a) { got << a; });
    auto *transfer = openDialogContent<TransferCashModal>();
    QVERIFY(transfer);
    // Two entries: the prompt and the one drawer this terminal can transfer to.
    QCOMPARE(transfer->drawerList()->entries().size(), 2); // "Select a drawer*" and Till 2
    QCOMPARE(transfer->drawerList()->entries()[0].label, "Select a drawer*");
    // Confirm before the form reported a total: empty amount, no drawer.
    transfer->handleTransfer();
    QCOMPARE(got.last().amountInput.value_or("<none>"), QString(""));
    QCOMPARE(got.last().drawerId, QString(""));
    transfer->drawerList()->choose(1);
    typeCount(transfer->form(), "$20", "2");
    typeCount(transfer->form(), "$1", "3");
    transfer->handleTransfer();
    // 2 x $20 + 3 x $1 = 43.00, handed on with the chosen drawer and the safe's id.
    QCOMPARE(got.last().amountInput.value_or("<none>"), QString("43.00")); // D3
    QCOMPARE(got.last().drawerId, QString("DRW-002"));
    QVERIFY(got.last().transferMode);
    QCOMPARE(got.last().safeId, QString("SAFE-001"));
    closeAllDialogs();

    cash_modals::openAddOrRemove(m_app, "SAFE-001", [&](const CashMove &a) { got << a; });
    auto *addRemove = openDialogContent<AddOrRemoveCashModal>();
    // A second tap on Remove keeps remove mode, as the move handed on next shows.
    click(addRemove->removeButton());
    click(addRemove->removeButton());
    addRemove->handleAddRemove();
    QVERIFY(got.last().removeMode);
    click(addRemove->removeButton());
    // Add switches back: the move is add-or-remove with remove off, and carries no drawer.
    click(addRemove->addButton());
    addRemove->handleAddRemove();
    QVERIFY(!got.last().removeMode);
    QVERIFY(got.last().addRemoveMode);
    QVERIFY(got.last().drawerId.isEmpty());
    // "Cancel" returns to the menu.
    auto *wrapper = openDialogContent<SimpleModalWrapper>();
    // Cancel in the add-or-remove dialog reopens the Manage Cash menu rather than closing
    // everything.
    click(wrapper->cancelButton());
    QTRY_VERIFY(openDialogContent<CashManagementModal>());
  }

  // ---------------------------------------------------------------- safe and drawer page

  // Who may act: this device holds Till 2 open (A); another device holds Till 3; Till 1 is closed.
  void enabledMatrix_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QStringList>("grey");
    QTest::addColumn<QStringList>("hidden");
    // A drawer open on this device can be audited, skimmed and cashed out, but not linked, and it
    // has no last-cashout print.
    QTest::newRow("A: own open drawer") << kDevice << "DRW-002" << QStringList{"Audit", "Cash Skim", "Cash Out"}
                                        << QStringList{} << QStringList{"Link Drawer", "Print Last Cashout Transaction"};
    QTest::newRow("A: a closed drawer") << kDevice << "DRW-001" << QStringList{"Print Last Cashout Transaction"}
                                        << QStringList{} << QStringList{"Cash In", "Audit", "Cash Skim"};
    QTest::newRow("A: another device's drawer") << kDevice << "DRW-003" << QStringList{}
                                                << QStringList{"Audit", "Cash Skim", "Cash Out"} << QStringList{};
    // A device holding no open drawer can cash in a closed one but has no Cash Out for it.
    QTest::newRow("B: no open drawer, closed one") << "fresh-device" << "DRW-001" << QStringList{"Cash In"}
                                                   << QStringList{} << QStringList{"Cash Out"};
    QTest::newRow("B: no open drawer, another's") << "fresh-device" << "DRW-003" << QStringList{}
                                                  << QStringList{"Audit", "Cash Skim", "Cash Out"} << QStringList{};
  }
  void enabledMatrix() {
    QFETCH(QString, device);
    QFETCH(QString, id);
    QFETCH(QStringList, enabled);
    QFETCH(QStringList, grey);
    QFETCH(QStringList, hidden);
    m_device = device;
    // The device id is also stored, so the value read from storage and the one from the provider
    // agree.
    saveDeviceId(device);
    StoreSafeCashManagement *page = openPage(false, id);
    QVERIFY(page);
    for (const QString &t : enabled) {
      QWidget *b = page->button(t);
      QVERIFY2(b, qPrintable(t + " missing: " + page->buttonTitles().join(", ")));
      // A button that is not a SimpleBtn is only checked for presence.
      if (auto *s = qobject_cast<SimpleBtn *>(b)) QVERIFY2(s->hasAction(), qPrintable(t));
    }
    for (const QString &t : grey) {
      // Grey means shown but with no action, so a tap does nothing.
      QVERIFY2(btn(page, t), qPrintable(t + " missing: " + page->buttonTitles().join(", ")));
      QVERIFY2(!btn(page, t)->hasAction(), qPrintable(t));
    }
    for (const QString &t : hidden) QVERIFY2(!page->button(t), qPrintable(t + " shown"));
  }

  // C: an open drawer without an opening device offers "Link Drawer"; after the link "Cash Out" is enabled
  // although this device may not act on it otherwise.
  void linkEnablesCashOut() {
    m_device = "fresh-device";
    saveDeviceId(m_device);
    // The back office is made to answer that Till 3 is open with no opening device, which is the
    // case that offers Link Drawer.
    m_office.setOverride("CASHMANAGEMENT", "GET", "safe-drawers/DRW-003",
                         {.json = Json{{"statusCode", 200},
                                       {"result", {{"id", "DRW-003"}, {"name", "Till 3"}, {"isOpen", true},
                                                   {"openedByDeviceId", nullptr}}},
                                       {"drawerAmounts", Json::array()}}});
    StoreSafeCashManagement *page = openPage(false, "DRW-003");
    // Before the link this device may not act on Till 3, so Cash Out is grey.
    QVERIFY(!btn(page, "Cash Out")->hasAction());
    QSignalSpy done(page, &StoreSafeCashManagement::requestFinished);
    click(btn(page, "Link Drawer"));
    QVERIFY(done.wait(10000));
    QVERIFY(m_toasts->has("Drawer linked successfully", "Success!", "success"));
    QTRY_VERIFY(btn(page, "Cash Out") && btn(page, "Cash Out")->hasAction());
    // The link request carries this device's id, so after it the page lets this device cash Till 3
    // out.
    QCOMPARE(lastBody("safe-drawers/DRW-003/link-device")["deviceId"], Json("fresh-device"));
  }

  // A drawer's cash-in ends on the Sales page of the home screen.
  void cashInEndsOnSales() {
    m_device = "fresh-device";
    saveDeviceId(m_device);
    StoreSafeCashManagement *page = openPage(false, "DRW-001");
    QSignalSpy done(page, &StoreSafeCashManagement::requestFinished);
    click(btn(page, "Cash In"));
    DrawerCountDialog *dialog = countDialog();
    QVERIFY(dialog);
    // The same counts as D1, so the cash line sends 70.35.
    typeCount(dialog->form(), "$20", "3");
    typeCount(dialog->form(), "$1", "7");
    typeCount(dialog->form(), "25c", "13");
    typeCount(dialog->form(), "5c", "2");
    // A double tap sends one request.
    click(dialog->submitButton());
    click(dialog->submitButton());
    QVERIFY(done.wait(10000));
    QCOMPARE(posts("safe-drawers/cash-in"), 1);
    const Json body = lastBody("safe-drawers/cash-in");
    QCOMPARE(body["safeDrawerId"], Json("DRW-001"));
    QCOMPARE(body["deviceName"], Json("windows"));
    // One line per payment mode (every row holds an amount); the cash line carries the count.
    QCOMPARE(body["data"].size(), size_t(4));
    QCOMPARE(body["data"][0]["modeOfPaymentId"], Json("MOP-CASH"));
    QCOMPARE(body["data"][0]["value"].get<double>(), 70.35);
    QCOMPARE(body["data"][0]["cash_20_bill_count"].get<double>(), 3.0);
    QCOMPARE(body["data"][1]["value"].get<double>(), 0.0);
    QVERIFY(m_toasts->has("Drawer opened successfully", "Success!", "success"));
    // After a cash-in the page is closed, the home screen shows page index 0, and the drawer joins
    // this device's drawers.
    QTRY_COMPARE_WITH_TIMEOUT(nav()->routeStack(), QStringList{"/home"}, 10000);
    QTRY_COMPARE(Get::find<HomeScreenController>()->pageIndex(), 0);
    QTRY_COMPARE(names(cash()->myDrawers()), QStringList{"Till 1"});
  }

  // A cash-out asks about the difference, sends the notes and ends on the Cash Management page.
  void cashOutEndsOnCashManagement() {
    StoreSafeCashManagement *page = openPage(false, "DRW-002");
    QSignalSpy done(page, &StoreSafeCashManagement::requestFinished);
    click(btn(page, "Cash Out"));
    QTRY_VERIFY(countDialog());
    DrawerCountDialog *dialog = countDialog();
    cash()->notes = "over by a lot";
    click(dialog->cashBox());
    typeCount(dialog->form(), "$50", "1");
    click(dialog->submitButton()); // Continue
    // $50 counted against nothing expected differs by 50, more than 10, so the question appears.
    click(dialog->submitButton()); // Submit: 50 against 0 expected asks
    auto *confirmation = openDialogContent<ConfirmationDialogComponent>();
    QVERIFY(confirmation);
    click(confirmation->confirmButton());
    QVERIFY(done.wait(10000));
    QCOMPARE(posts("safe-drawers/cash-out"), 1);
    const Json body = lastBody("safe-drawers/cash-out");
    QCOMPARE(body["notes"], Json("over by a lot"));
    QCOMPARE(body["data"][0]["value"].get<double>(), 50.0);
    QVERIFY(m_toasts->has("Drawer closed successfully", "Success!", "success"));
    QTRY_COMPARE_WITH_TIMEOUT(nav()->routeStack(), QStringList{"/home"}, 10000);
    QVERIFY(!hasOpenDialog());
    // After a cash-out the home screen stays on index 2, the one openPage set.
    QCOMPARE(Get::find<HomeScreenController>()->pageIndex(), 2);
    // The closed drawer's page shows what that close counted under "Last closing details".
    StoreSafeCashManagement *closed = openPage(false, "DRW-002");
    QVERIFY(closed);
    auto *last = closed->findChild<QLabel *>("lastCashedOut");
    QVERIFY(last && last->text().endsWith("Last closing details as below:"));
    // Its time and the transaction list's are the store's clock (as receipts), never the back office's UTC.
    auto storeTime = [](const Json &iso) {
      const QDateTime t = QDateTime::fromString(QString::fromStdString(iso.get<std::string>()), Qt::ISODateWithMs);
      return t.toTimeZone(QTimeZone("America/New_York")).toString("MMM d, yyyy h:mm AP");
    };
    const Json state = m_office.state();
    Json drawer;
    // The drawer's last-closed time is read from the back office's own state rather than assumed.
    for (const Json &d : state["drawers"])
      if (d["id"] == "DRW-002") drawer = d;
    QCOMPARE(last->text(), "Last cashed out on: " + storeTime(drawer["lastClosedAt"]) + ". Last closing details as below:");
    closed->selectTab(CashTabOptions::TransactionDetails);
    auto *table = closed->findChild<QTableView *>();
    QVERIFY(table);
    QTRY_VERIFY(table->model()->rowCount() > 0);
    // The newest first: the cash-out.
    QCOMPARE(table->model()->index(0, 2).data().toString(), QStringLiteral("Cash Out"));
    QCOMPARE(table->model()->index(0, 0).data().toString(), storeTime(state["drawerTransactions"].back()["creation"]));
    closed->selectTab(CashTabOptions::Summary);
    QStringList amounts;
    for (QLabel *l : closed->findChildren<QLabel *>())
      if (l->text().startsWith('$')) amounts << l->text();
    // The Summary tab lists the counted amount among its dollar labels.
    QVERIFY2(amounts.contains("$50.00"), qPrintable(amounts.join(", ")));
  }

  void countFailures_data() {
    QTest::addColumn<bool>("drop");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");
    // Refused: the back office's message is shown under the action's title. No reply: a fixed
    // message and title are shown instead.
    QTest::newRow("refused") << false << "Drawer is not open" << "Could not close drawer";
    QTest::newRow("no reply") << true << "Could not close drawer" << "Error in closing drawer!";
  }
  void countFailures() {
    QFETCH(bool, drop);
    QFETCH(QString, message);
    QFETCH(QString, title);
    // drop leaves the request unanswered; otherwise the back office answers 409 with the row's
    // message.
    if (drop) m_office.setOverride("CASHMANAGEMENT", "POST", "safe-drawers/cash-out", {.drop = true});
    else m_office.setOverride("CASHMANAGEMENT", "POST", "safe-drawers/cash-out",
                              {.status = 409, .json = Json{{"message", message.toStdString()}}});
    StoreSafeCashManagement *page = openPage(false, "DRW-002");
    QSignalSpy done(page, &StoreSafeCashManagement::requestFinished);
    click(btn(page, "Cash Out"));
    QTRY_VERIFY(countDialog());
    // Submit straight away, without counting, is enough to reach the request.
    click(countDialog()->submitButton());
    // 15 seconds, longer than the other waits, to leave room for a request that never gets a
    // reply.
    QVERIFY(done.wait(15000));
    QVERIFY2(m_toasts->has(message, title, "error"), qPrintable(m_toasts->toasts.isEmpty() ? "" : m_toasts->toasts.last().title));
    // On failure the page stays where it was, with Cash Out still offered.
    QCOMPARE(nav()->currentScreen(), page); // the page stays
    QVERIFY(page->button("Cash Out"));
  }

  void skimSendsTheCashRow() {
    StoreSafeCashManagement *page = openPage(false, "DRW-002");
    // Some cash in the drawer to skim.
    m_office.clearJournal();
    QSignalSpy done(page, &StoreSafeCashManagement::requestFinished);
    click(btn(page, "Cash Skim"));
    DrawerCountDialog *dialog = countDialog();
    QVERIFY(dialog);
    typeCount(dialog->form(), "$10", "2");
    click(dialog->submitButton());
    QVERIFY(done.wait(10000));
    const Json body = lastBody("safe-drawers/cash-skim");
    // 2 x $10 is sent as the string "20.00", with one denomination entry, the cash one.
    QCOMPARE(body["amount"], Json("20.00"));
    QCOMPARE(body["drawer_id"], Json("DRW-002"));
    QCOMPARE(body["denominations"].size(), size_t(1));
    QCOMPARE(body["denominations"][0]["modeOfPaymentId"], Json("MOP-CASH"));
    QCOMPARE(body["denominations"][0]["cash_10_bill_count"].get<double>(), 2.0);
    // The fixture's till holds no cash: the back office's reason is shown under the action's title.
    QVERIFY(m_toasts->has("Not enough cash in the drawer", "Could not perform cash skim", "error"));
    // The count dialog is closed even though the back office refused the skim.
    QVERIFY(!countDialog());
  }

  // Without a cash mode a skim has no cash row: it asks for the amount and sends nothing.
  void skimWithoutACashModeSendsNothing() {
    StoreSafeCashManagement *page = openPage(false, "DRW-002");
    // Payment modes are replaced after the page opened, leaving only debit, so the skim finds no
    // cash row.
    setPaymentModes(Json::array({{{"id", "MOP-DEBIT"}, {"name", "Debit"}}}));
    m_office.clearJournal();
    CashMove skim;
    skim.drawerId = "DRW-002";
    // Called directly with a move that holds only a drawer id; it refuses before any request and
    // leaves the page not busy.
    waitOrThrow(page->handleCashSkimOrTransferOrAddRemove(skim));
    QVERIFY(m_toasts->has("Please enter cash amount!", "Error!", "error"));
    QCOMPARE(posts("safe-drawers/cash-skim"), 0);
    QVERIFY(!page->busy()());
  }

  void safeMovesSendTheirCounts() {
    StoreSafeCashManagement *page = openPage(true, "SAFE-001");
    QSignalSpy done(page, &StoreSafeCashManagement::requestFinished);
    // Transfer 43.00 to Till 2.
    click(btn(page, "Manage Cash"));
    auto *menu = openDialogContent<CashManagementModal>();
    QVERIFY(menu);
    // Option 0 of the Manage Cash menu is the transfer; option 1 is add-or-remove.
    click(menu->findChildren<ManageCashModalOption *>()[0]);
    auto *transfer = openDialogContent<TransferCashModal>();
    QVERIFY(transfer);
    transfer->drawerList()->choose(1);
    typeCount(transfer->form(), "$20", "2");
    typeCount(transfer->form(), "$1", "3");
    transfer->handleTransfer();
    QVERIFY(done.wait(10000));
    Json body = lastBody("safe-drawers/cash-transfer");
    QCOMPARE(body["amount"], Json("43.00"));
    QCOMPARE(body["drawer_id"], Json("DRW-002"));
    QCOMPARE(body["safe_id"], Json("SAFE-001"));
    const Json counts = body["denominations"][0];
    QStringList keys;
    for (auto it = counts.begin(); it != counts.end(); ++it) keys << QString::fromStdString(it.key());
    // All eleven counts, seven bills and four coins, are sent in this order even where zero; only
    // $20 holds a count here.
    QCOMPARE(keys, (QStringList{"cash_1_bill_count", "cash_2_bill_count", "cash_5_bill_count", "cash_10_bill_count",
                                "cash_20_bill_count", "cash_50_bill_count", "cash_100_bill_count", "cash_1_cent_count",
                                "cash_5_cent_count", "cash_10_cent_count", "cash_25_cent_count"}));
    QCOMPARE(counts["cash_20_bill_count"].get<double>(), 2.0);
    QVERIFY(m_toasts->has("Cash transferred successfully", "Success!", "success"));
    QVERIFY(!hasOpenDialog());

    // A transfer without a drawer asks for one and sends nothing.
    m_office.clearJournal();
    // The callback starts the page's handler as a task, the same path the page's own menu takes.
    cash_modals::openTransfer(page, "SAFE-001", [page](const CashMove &a) { startTask(page->handleCashSkimOrTransferOrAddRemove(a)); });
    transfer = openDialogContent<TransferCashModal>();
    // A count but no drawer chosen: the handler asks for a drawer and posts nothing.
    typeCount(transfer->form(), "$5", "1");
    transfer->handleTransfer();
    QTRY_VERIFY(m_toasts->has("Please select a drawer!", "Error!", "error"));
    QCOMPARE(posts("safe-drawers/cash-transfer"), 0);

    // Remove 5.00 from the safe.
    cash_modals::openAddOrRemove(page, "SAFE-001", [page](const CashMove &a) { startTask(page->handleCashSkimOrTransferOrAddRemove(a)); });
    auto *addRemove = openDialogContent<AddOrRemoveCashModal>();
    click(addRemove->removeButton());
    // 1 x $5 removed: sent as "5.00" with remove_mode true.
    typeCount(addRemove->form(), "$5", "1");
    addRemove->handleAddRemove();
    QVERIFY(done.wait(10000));
    body = lastBody("safe-drawers/add-or-remove");
    QCOMPARE(body["remove_mode"], Json(true));
    QCOMPARE(body["amount"], Json("5.00"));
    QVERIFY(m_toasts->has("Cash removed successfully", "Success!", "success"));
  }

  // Cash added to the safe through Manage Cash, its answer held past the terminal's deadline and booked by the
  // back office only after the terminal stopped waiting: the page says it was not booked so far; the cashier's
  // second try finds the late booking in the safe's transactions and sends nothing.
  void lateBookedAdditionIsNotSentAgain() {
    using namespace std::chrono_literals;
    // The terminal waits only 300 ms for a record call, so the held answer below runs past its
    // deadline.
    NetworkHttp::setDeadlineInstead(call_deadlines::record, 300ms);
    StoreSafeCashManagement *page = openPage(true, "SAFE-001");
    m_office.clearJournal();
    // The first add is held once, and the back office books it only when released.
    m_office.setOverride("CASHMANAGEMENT", "POST", "safe-drawers/add-or-remove",
                         RouteOverride{.times = 1, .hold = true, .routeAtRelease = true});
    QSignalSpy done(page, &StoreSafeCashManagement::requestFinished);
    const auto addForty = [&] {
      click(btn(page, "Manage Cash"));
      auto *menu = openDialogContent<CashManagementModal>();
      QVERIFY(menu);
      click(menu->findChildren<ManageCashModalOption *>()[1]);
      auto *add = openDialogContent<AddOrRemoveCashModal>();
      QVERIFY(add);
      typeCount(add->form(), "$20", "2");
      click(add->findChildren<SimpleBtn *>().last());
      // Each try waits for the page to finish its request before the test reads the toasts.
      QVERIFY(done.wait(15000));
    };
    addForty();
    // The first try timed out before the booking existed, so the page reports the add as not
    // booked so far.
    QVERIFY2(m_toasts->has("The back office did not answer in time. It has not booked the cash add of $40.00 so far. You "
                           "may send it again: the terminal first looks whether it was booked meanwhile.",
                           "Not confirmed by the back office", "error"),
             qPrintable(m_toasts->messages().join(" | ")));
    saveScreenshot(m_host.get(), QStringLiteral("cash_move_not_confirmed"));
    // Releasing the held request books the first add now, after the terminal stopped waiting.
    m_office.releaseHeld(); // the back office books it now
    addForty();
    // The second try looks at the safe's transactions first, finds the late booking, and posts
    // nothing more, so the count stays at one.
    QCOMPARE(posts("safe-drawers/add-or-remove"), 1);
    const QStringList told = m_toasts->messages().filter("The back office booked the earlier cash add of $40.00 (");
    QCOMPARE(told.size(), 1);
    const Json state = m_office.state();
    int added = 0;
    for (const Json &t : json::at(state, "drawerTransactions"))
      added += t["safe_drawer_id"] == "SAFE-001" && t["safe_drawer_transaction_type"]["name"] == "Cash Add";
    QCOMPARE(added, 1);
    // The transaction is named as the page's Transaction Details tab shows it.
    QVERIFY2(told.first().contains(QString::fromStdString(state["drawerTransactions"].back()["name"].get<std::string>()) +
                                   " of "),
             qPrintable(told.first()));
  }

  // A back office that books every move as one service user: cash added through Manage Cash is booked while its
  // answer is held past the deadline. The cashier's second try shows the booking, who made it and when, in a
  // dialog that fits the window before anything is sent; "It is mine" sends nothing more.
  void unattributedBookingIsAskedAbout() {
    using namespace std::chrono_literals;
    NetworkHttp::setDeadlineInstead(call_deadlines::record, 300ms);
    // Every booking is attributed to one service user, so the terminal cannot tell its own booking
    // from another's.
    m_office.setSettings(Json{{"cashBookedBy", "pos-service"}});
    StoreSafeCashManagement *page = openPage(true, "SAFE-001");
    m_office.clearJournal();
    // Held without routeAtRelease, so the back office books the add while the answer is held.
    m_office.setOverride("CASHMANAGEMENT", "POST", "safe-drawers/add-or-remove", RouteOverride{.times = 1, .hold = true});
    QSignalSpy done(page, &StoreSafeCashManagement::requestFinished);
    const auto addForty = [&] {
      click(btn(page, "Manage Cash"));
      auto *menu = openDialogContent<CashManagementModal>();
      QVERIFY(menu);
      click(menu->findChildren<ManageCashModalOption *>()[1]);
      auto *add = openDialogContent<AddOrRemoveCashModal>();
      QVERIFY(add);
      typeCount(add->form(), "$20", "2");
      click(add->findChildren<SimpleBtn *>().last());
    };
    addForty();
    QVERIFY(done.wait(15000));
    // The first try's toast says the safe holds a $40.00 add it cannot match to this try, and that
    // the cashier will be asked.
    const QStringList told = m_toasts->messages().filter("It holds a cash add of $40.00 that this terminal cannot tell is this one (");
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().endsWith(", booked by pos-service). Before it goes again, you are asked whether that one is yours."),
             qPrintable(told.first()));

    addForty();
    ConfirmationDialogComponent *question = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((question = openDialogContent<ConfirmationDialogComponent>()) &&
                                 question->objectName() == "CashMoveQuestion",
                             15000);
    // The second try asks first: nothing new is posted while the question is open.
    QCOMPARE(posts("safe-drawers/add-or-remove"), 1); // nothing sent again while the cashier reads
    const QString name = QString::fromStdString(m_office.state()["drawerTransactions"].back()["name"].get<std::string>());
    QCOMPARE(question->titleLabel()->text(), QString("Is this cash add of $40.00 yours?"));
    const QString text = question->descriptionLabel()->text();
    QVERIFY2(text.contains(": " + name + " of ") && text.contains(", booked by pos-service."), qPrintable(text));
    QCOMPARE(question->cancelButton()->text(), QString("Send mine"));
    QCOMPARE(question->confirmButton()->text(), QString("It is mine"));
    waitForFrame(m_host.get());
    saveScreenshot(m_host.get(), QStringLiteral("cash_move_whose_booking"));
    const QStringList faults = screen_checks::clippedTexts(question) + screen_checks::lowContrastTexts(question) +
                               screen_checks::lowContrastControls(question);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
    // The whole card, its buttons included, is inside the 1280 x 720 window.
    QVERIFY(QRect(0, 0, 1280, 720).contains(QRect(question->mapTo(m_host.get(), QPoint(0, 0)), question->size())));
    // "It is mine" takes the earlier booking as this add and sends nothing more.
    click(question->confirmButton());
    QVERIFY(done.wait(15000));
    QCOMPARE(posts("safe-drawers/add-or-remove"), 1);
    const QStringList taken = m_toasts->messages().filter("The earlier cash add of $40.00 is taken as booked (" + name + " of ");
    QCOMPARE(taken.size(), 1);
    QVERIFY(taken.first().endsWith("), as you said: it was not sent again."));
    QVERIFY(m_toasts->has(taken.first(), "Success!", "success"));
    int added = 0;
    const Json state = m_office.state();
    for (const Json &t : json::at(state, "drawerTransactions"))
      added += t["safe_drawer_id"] == "SAFE-001" && t["safe_drawer_transaction_type"]["name"] == "Cash Add";
    QCOMPARE(added, 1);
    // Lets the held answer go so it does not linger into cleanup.
    m_office.releaseHeld();
  }

  // $0.00 moves nothing: nothing is sent, the dialog stays open with its counts; a transfer the back office
  // refuses or never answers, or one without a drawer, leaves no counts behind for the next dialog.
  void zeroMovesAreNotSentAndFailedTransfersClearTheirCounts() {
    StoreSafeCashManagement *page = openPage(true, "SAFE-001");
    auto submit = [page](const CashMove &a) { startTask(page->handleCashSkimOrTransferOrAddRemove(a)); };
    m_office.clearJournal();
    cash_modals::openTransfer(page, "SAFE-001", submit);
    auto *transfer = openDialogContent<TransferCashModal>();
    transfer->drawerList()->choose(1);
    // Choosing a drawer without counting leaves the amount at 0.00; the handler refuses it with a
    // dialog-specific title and keeps the dialog open.
    QTRY_COMPARE(transfer->amountText(), QString("0.00"));
    transfer->handleTransfer();
    QTRY_VERIFY(m_toasts->has("Please enter cash amount!", "Nothing to transfer", "error"));
    QVERIFY(openDialogContent<TransferCashModal>());
    closeAllDialogs();
    cash_modals::openAddOrRemove(page, "SAFE-001", submit);
    auto *add = openDialogContent<AddOrRemoveCashModal>();
    QTRY_COMPARE(add->amountText(), QString("0.00"));
    add->handleAddRemove();
    QTRY_VERIFY(m_toasts->has("Please enter cash amount!", "Nothing to add", "error"));
    closeAllDialogs();
    QCOMPARE(posts("safe-drawers/cash-transfer"), 0);
    QCOMPARE(posts("safe-drawers/add-or-remove"), 0);

    // Refused by the back office: the counts are gone, the next dialog starts from zero.
    m_office.setOverride("CASHMANAGEMENT", "POST", "safe-drawers/cash-transfer",
                         {.status = 500, .json = Json{{"message", "Transfer failed"}}});
    QSignalSpy done(page, &StoreSafeCashManagement::requestFinished);
    cash_modals::openTransfer(page, "SAFE-001", submit);
    transfer = openDialogContent<TransferCashModal>();
    transfer->drawerList()->choose(1);
    typeCount(transfer->form(), "$20", "3");
    transfer->handleTransfer();
    QVERIFY(done.wait(10000));
    QCOMPARE(posts("safe-drawers/cash-transfer"), 1);
    QCOMPARE(cash()->cash_20_bill_count(), 0.0);
    cash_modals::openTransfer(page, "SAFE-001", submit);
    transfer = openDialogContent<TransferCashModal>();
    // The next transfer dialog starts with the $20 field at "0".
    QCOMPARE(field(transfer->form(), "$20")->text(), QString("0"));
    // Without a drawer: asked for one, and the counts go too.
    typeCount(transfer->form(), "$20", "2");
    // No drawer chosen: the handler asks for one, clears the counts and posts nothing; the count
    // stays at the earlier one.
    transfer->handleTransfer();
    QTRY_VERIFY(m_toasts->has("Please select a drawer!", "Error!", "error"));
    QCOMPARE(cash()->cash_20_bill_count(), 0.0);
    QCOMPARE(posts("safe-drawers/cash-transfer"), 1);
  }

  // The audit dialog shows the expected amounts of the item being audited.
  void auditShowsItsOwnExpectedAmounts() {
    // The 999 set here is not what the audit shows: it shows the safe's own expected amount, 5000.
    cash()->expectedRows = QList<DrawerAmount>{{"MOP-CASH", "999", {}}};
    StoreSafeCashManagement *page = openPage(true, "SAFE-001");
    click(btn(page, "Audit"));
    QTRY_VERIFY(countDialog());
    // Nothing counted yet, so the difference is 0 - 5000 = -5000.0.
    QVERIFY2(countDialog()->bodyTexts().contains(" (Expected: 5000.0, Diff: -5000.0)"),
             qPrintable(countDialog()->bodyTexts().join(" | ")));
  }

  void printAfterSignOut() {
    StoreSafeCashManagement *page = openPage(true, "SAFE-001");
    // With a drawer selection pending, the page offers only Print.
    cash()->drawerSelectPending = true;
    QCOMPARE(page->buttonTitles(), QStringList{"Print"});
    // Print dims the safe, clears the pending selection and returns to the home screen on index 2.
    click(btn(page, "Print"));
    QVERIFY(cash()->isSafeDimmed());
    QVERIFY(!cash()->drawerSelectPending());
    QCOMPARE(Get::find<HomeScreenController>()->pageIndex(), 2);
    QTRY_COMPARE(nav()->routeStack(), QStringList{"/home"});
  }

  // ---------------------------------------------------------------- overview page and settings tab

  void overviewTiles() {
    // The holder owns the screen so it is destroyed when the test ends.
    auto *screen = new CashmanagementScreen();
    std::unique_ptr<QWidget> holder(screen);
    screen->resize(1000, 640);
    screen->show();
    // The screen reports loading until its drawer list arrives.
    QVERIFY(screen->isLoading());
    QSignalSpy loaded(screen, &CashmanagementScreen::loaded);
    QVERIFY(loaded.wait(10000));
    QTRY_VERIFY(screen->body());
    QStringList seen;
    for (DrawerContainer *tile : screen->body()->findChildren<DrawerContainer *>())
      seen << tile->name() + "=" + tile->badgeText() + "/" + tile->picture().section('/', -1);
    seen.sort();
    QCOMPARE(seen, (QStringList{"Till 1=Cashed Out/storeDrawerGrey.svg", "Till 2=Cashed In/storeDrawer.svg",
                                "Till 3=Cashed In/storeDrawer.svg"}));
    for (DrawerContainer *tile : screen->body()->findChildren<DrawerContainer *>())
      QCOMPARE(tile->badgeColour(), tile->badgeText() == "Cashed In" ? secondaryAppColor() : closedGrey());
    // The stored name was empty when the page started: the warning shows.
    QVERIFY(screen->isNoDrawerWarningShown());
    QVERIFY(screen->body()->findChild<QLabel *>("noDrawerWarning"));
  }

  void offlineTileToggles() {
    // Registers the offline controller, which the entry sequence would register later in a normal
    // start.
    controllers::registerEntryLate(); // offline mode, as the entry sequence registers it
    auto *offline = Get::find<OfflineController>();
    offline->isOfflineMode = true;
    const bool before = offline->offlineDrawerStatus();
    std::unique_ptr<CashmanagementScreen> screen(new CashmanagementScreen());
    screen->show();
    QSignalSpy loaded(screen.get(), &CashmanagementScreen::loaded);
    QVERIFY(loaded.wait(10000));
    const auto tile = [&] { return screen->body()->findChild<DrawerContainer *>(); };
    QTRY_VERIFY(tile());
    const QString first = tile()->badgeText();
    // Each tap flips the tile's badge; two taps bring it back, with the offline drawer status as
    // before.
    QTest::mouseClick(tile(), Qt::LeftButton);
    QTRY_VERIFY(tile() && tile()->badgeText() != first);
    QTest::mouseClick(tile(), Qt::LeftButton);
    QTRY_VERIFY(tile() && tile()->badgeText() == first);
    QCOMPARE(offline->offlineDrawerStatus(), before);
    // In offline mode the screen loads no drawers from the back office.
    QCOMPARE(LocalBackOffice::countRequests(journal(), "GET", "/api/safe-drawers"), 0);
    offline->isOfflineMode = false;
  }

  void permissionGates() {
    // Not admin and no permissions at all.
    grant(false, {});
    std::unique_ptr<CashmanagementScreen> screen(new CashmanagementScreen());
    // Without permission the screen has no body, only the wrapper's "No Permission" message.
    QVERIFY(!screen->body());
    auto *wrapper = screen->findChild<PermissionWrapper *>();
    QVERIFY(wrapper && wrapper->messageLabel());
    QCOMPARE(wrapper->messageLabel()->text(), "No Permission");
    // The settings tab still shows its manage tile but not the open button.
    std::unique_ptr<CashDrawers> tab(new CashDrawers());
    QVERIFY(tab->manageTile());
    QVERIFY(!tab->openButton());
    // The view permission alone brings the open button back.
    grant(false, {"POS_VIEW_CASH_MANAGEMENT"});
    std::unique_ptr<CashDrawers> allowed(new CashDrawers());
    QVERIFY(allowed->openButton());
    // Without the edit permission the page shows only Back and the print button.
    StoreSafeCashManagement *page = openPage(false, "DRW-001");
    QCOMPARE(page->buttonTitles(), (QStringList{"Back", "Print Last Cashout Transaction"}));
  }

  void manageCashDrawersOpensCashManagement() {
    nav()->replaceAll("/home");
    // The home screen sits on page index 4 with the safe page pushed over it.
    Get::find<HomeScreenController>()->pageIndex = 4;
    nav()->push("/store_safe_cash_manage", QVariant::fromValue(StoreSafeCashManageArgs{true, QStringLiteral("SAFE-001")}));
    std::unique_ptr<CashDrawers> tab(new CashDrawers());
    // The redirect pops back to /home and puts the home screen on its Cash Management page, index
    // 2.
    tab->redirectToCashManagementScreen();
    QCOMPARE(nav()->routeStack(), QStringList{"/home"});
    QCOMPARE(Get::find<HomeScreenController>()->pageIndex(), 2);
  }
};

// Creates the application QTest needs and runs every private slot of the class, each between init
// and cleanup.
QTEST_MAIN(TestCashScreens)
#include "test_cash_screens.moc"
