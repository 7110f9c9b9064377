// One visit of a safe's or drawer's page without the page: the visit loads the details and decides what the
// cashier may do, sends the counts, links, moves and audits to the local back office over HTTPS, and on each
// typed reply shows its toast, closes the dialog (back), kicks the drawer and navigates.
#include <QtTest>
#include "core/json.h"

#include "app/controller/cash_controller/cash_move_check.h"
#include "app/controller/cash_controller/cash_move_questions.h"
#include "app/controller/cash_controller/safe_drawer_state.h"
#include "cash_support.h"
#include "core/task.h"
#include "support/full_disk.h"
#include "support/scoped_clock.h"
#include "utils/local_storage/cash_move_notes.h"
#include "utils/local_storage/record_store.h"
#include "utils/repository/cash_repository.h"

#include <QFile>
#include <QTimeZone>
#include "support/process_guard.h"
#include "support/recording_navigator.h"
#include "support/recording_notifier.h"
#include "support/temp_stores.h"

using namespace cash_test;

Q_DECLARE_METATYPE(RouteOverride)
Q_DECLARE_METATYPE(CashMoveQuestions::Answer)

namespace {
// What a move's answer is made of: the back office's status and body, or a dropped connection.
RouteOverride answer(int status, const Json &body) { return RouteOverride{.status = status, .json = body}; }

// The cashier's answers to the question about a transaction the terminal cannot tell is the move in doubt: each
// question is kept with how many moves the back office had been sent when it was asked.
class RecordingQuestions : public CashMoveQuestions {
public:
  struct Asked {
    Question question;
    int postsBefore = 0;
  };
  QList<Asked> asked;
  Answer answer = Answer::Undecided;
  std::function<int()> posts;
  QCoro::Task<Answer> askWhoseBooking(Question question) override {
    asked.append(Asked{question, posts ? posts() : 0});
    co_return answer;
  }
};
} // namespace

class TestSafeVisit : public QObject {
  Q_OBJECT

  ProcessGuard m_guard;
  TempStores m_stores{TempStores::KeyValue | TempStores::Preferences | TempStores::Records};
  LocalBackOffice m_office;
  FakeConnectivity m_connectivity;
  RecordingNotifier m_toasts;
  RecordingNavigator m_nav;
  RecordingQuestions m_questions;
  CashController *m_cash = nullptr;

  // Every cash move the back office was sent since the journal was cleared.
  int allPosts() { return LocalBackOffice::countRequests(m_office.journal("CASHMANAGEMENT"), "POST", "/api/safe-drawers"); }
  // The signed-in cashier's record as sign-in holds it: its id, user name and e-mail (none: the session does not
  // know the e-mail).
  void cashierRecord(const std::optional<QString> &email) {
    SignedInUser user;
    user.id = "USR-0003";
    user.username = "cashier";
    user.email = email;
    Get::find<AuthenticationController>()->currentUser.set(user);
  }
  // The transactions of one kind on one safe or drawer, oldest first, by number.
  QStringList bookedNames(const QString &recordId, const QString &kind) {
    QStringList out;
    const Json state = m_office.state();
    for (const Json &t : json::at(state, "drawerTransactions"))
      if (t["safe_drawer_id"] == recordId.toStdString() && t["safe_drawer_transaction_type"]["name"] == kind.toStdString())
        out << QString::fromStdString(t["name"].get<std::string>());
    return out;
  }

  int posts(const QString &path) {
    return LocalBackOffice::countRequests(m_office.journal("CASHMANAGEMENT"), "POST", "/api/" + path);
  }
  Json lastBody(const QString &path) {
    const Json journal = m_office.journal("CASHMANAGEMENT");
    for (auto it = journal.rbegin(); it != journal.rend(); ++it)
      if (QString::fromStdString((*it)["path"].get<std::string>()) == "/api/" + path) return (*it)["json"];
    return Json();
  }
  // A visit with its details loaded, the dialog it stands for on the navigator's stack over the page.
  std::unique_ptr<SafeDrawerState> visit(bool isSafe, const QString &id) {
    auto v = std::make_unique<SafeDrawerState>(isSafe, id);
    waitOrThrow(v->loadDetails());
    m_nav.stack = QStringList{"/home", "/store_safe_cash_manage", "dialog"};
    m_nav.calls.clear();
    m_toasts.clear();
    return v;
  }
  // Answers `path` as `reply` says; the route's own answer when it says nothing.
  void answerWith(const QString &path, const RouteOverride &reply) {
    if (reply.status || reply.json || reply.drop) m_office.setOverride("CASHMANAGEMENT", "POST", path, reply);
  }
  // Counts $20 x 2 into the cash row.
  void countForty() {
    m_cash->resetCashInputs();
    m_cash->cash_20_bill_count = 2;
    m_cash->saveCashInputs(40);
  }
  // Another terminal of the store, signed in as `username`, adds $40.00 to the safe with the request this
  // terminal sends; this terminal's session is as it was afterwards.
  bool anotherTerminalAdds(const QString &username) {
    const Json token = dataStorages().read("token");
    const Json user = dataStorages().read("username");
    dataStorages().write("token", Json(tokenOf(username)));
    dataStorages().write("username", Json(username.toStdString()));
    countForty();
    CashMove add;
    add.safeId = "SAFE-001";
    add.addRemoveMode = true;
    add.amountInput = "40.00";
    const Reply<Accepted> reply =
        waitOrThrow(CashRepository::moveCash(nullptr, add, "40.00", CashCountRow{}, *m_cash->wholeCounts()));
    m_cash->resetCashInputs();
    dataStorages().write("token", token);
    dataStorages().write("username", user);
    return reply.ok();
  }
  // The terminal starts again over the same store files: its controllers and the page's visit are made anew.
  std::unique_ptr<SafeDrawerState> restarted(std::unique_ptr<SafeDrawerState> v, bool isSafe, const QString &id) {
    v.reset();
    Get::reset();
    const QString path = RecordStore::path();
    RecordStore::close();
    RecordStore::open(path);
    m_cash = registerControllers();
    setPaymentModes();
    waitOrThrow(m_cash->initDrawerListData(nullptr));
    return visit(isSafe, id);
  }

private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(m_office.start(), qPrintable(m_office.errorString()));
    NetworkConnectivity::setSource(&m_connectivity);
    NetworkHttp::setProbe(probeAnswering(NetworkHttp::ProbeResult::Reachable));
    Notifier::setInstance(&m_toasts);
    Navigator::setInstance(&m_nav);
    CashMoveQuestions::setInstance(&m_questions);
    m_questions.posts = [this] { return allPosts(); };
    useDevice();
  }
  void cleanupTestCase() { CashMoveQuestions::setInstance(nullptr); }
  void init() {
    m_office.applyEnvironment();
    m_office.clearOverrides();
    // Each case starts from the fixtures' drawers: Till 2 open on this device, Till 3 on another, Till 1 closed.
    m_office.control("POST", "/__control/state/forget", R"({"keys": ["drawers", "safes", "drawerTransactions"]})");
    QVERIFY(m_stores.openCase());
    signInCashier();
    m_cash = registerControllers();
    setPaymentModes();
    waitOrThrow(m_cash->initDrawerListData(nullptr));
    m_office.clearJournal();
    m_toasts.clear();
    m_nav.clear();
    m_questions.asked.clear();
    m_questions.answer = CashMoveQuestions::Answer::Undecided;
  }
  void cleanup() {
    NetworkHttp::setDeadlineInstead(call_deadlines::record, std::nullopt);
    Get::reset();
    m_stores.close();
  }

  // The back office's bookings of one kind on one safe or drawer (made by `user` when one is named).
  int bookings(const QString &recordId, const QString &kind, const QString &user = QString()) {
    int n = 0;
    const Json state = m_office.state();
    for (const Json &t : json::at(state, "drawerTransactions"))
      n += t["safe_drawer_id"] == recordId.toStdString() && t["safe_drawer_transaction_type"]["name"] == kind.toStdString() &&
           (user.isEmpty() || t["owner"] == user.toStdString());
    return n;
  }
  // The cashier sends the move of `action` on its page's visit, counted $20 x 2.
  void sendMove(SafeDrawerState &v, const QString &action) {
    countForty();
    if (action == "cash in") {
      waitOrThrow(v.submitCount(false));
    } else if (action == "cash out") {
      waitOrThrow(v.submitCount(true));
    } else if (action == "audit") {
      waitOrThrow(v.submitAudit());
    } else {
      CashMove move;
      move.safeId = "SAFE-001";
      move.addRemoveMode = true;
      move.amountInput = "40.00";
      waitOrThrow(v.moveCash(move));
    }
  }

  // What the cashier may do follows from who holds the drawer.
  void detailsDecideTheActions_data() {
    QTest::addColumn<bool>("isSafe");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("deviceHasOpen");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("this device's open drawer") << false << "DRW-002" << true << true << true;
    QTest::newRow("another device's open drawer") << false << "DRW-003" << true << true << false;
    QTest::newRow("a closed drawer while this device holds one") << false << "DRW-001" << false << true << true;
    QTest::newRow("the safe") << true << "SAFE-001" << true << true << true; // the back office keeps a safe open
  }
  void detailsDecideTheActions() {
    QFETCH(bool, isSafe);
    QFETCH(QString, id);
    QFETCH(bool, open);
    QFETCH(bool, deviceHasOpen);
    QFETCH(bool, allowed);
    SafeDrawerState v(isSafe, id);
    QSignalSpy loaded(&v, &SafeDrawerState::detailsLoaded);
    waitOrThrow(v.loadDetails());
    QCOMPARE(loaded.size(), 1);
    QVERIFY(v.details());
    QCOMPARE(v.details()->id, id);
    QCOMPARE(v.isOpen(), open);
    QCOMPARE(v.deviceHasOpen(), deviceHasOpen);
    QCOMPARE(v.actionsAllowed(), allowed);
    QVERIFY(!v.details()->amounts.isEmpty());
  }

  // A reply that cannot be read keeps what was shown.
  void unreadableDetailsKeepWhatWasShown() {
    auto v = visit(false, "DRW-002");
    const SafeDrawerDetails before = *v->details();
    m_office.setOverride("CASHMANAGEMENT", "GET", "safe-drawers/DRW-002",
                         {.json = Json{{"statusCode", 200}, {"result", Json{{"id", "DRW-002"}, {"isOpen", "yes"}}}}});
    QSignalSpy loaded(v.get(), &SafeDrawerState::detailsLoaded);
    waitOrThrow(v->loadDetails());
    QCOMPARE(loaded.size(), 0);
    QCOMPARE(*v->details(), before);
  }

  // A drawer's cash-in: sent once for a double tap, the dialog and the page close, the drawer list reloads and
  // the home screen opens on Sales.
  void cashInOpensTheDrawerAndGoesToSales() {
    saveDeviceId("fresh-device");
    auto v = visit(false, "DRW-001");
    countForty();
    QSignalSpy done(v.get(), &SafeDrawerState::requestFinished);
    startTask(v->submitCount(false));
    startTask(v->submitCount(false));
    QVERIFY(v->busy());
    QVERIFY(done.wait(10000));
    QCOMPARE(done.size(), 1);
    QCOMPARE(posts("safe-drawers/cash-in"), 1);
    const Json body = lastBody("safe-drawers/cash-in");
    QCOMPARE(body["safeDrawerId"], Json("DRW-001"));
    QCOMPARE(body["data"][0]["modeOfPaymentId"], Json("MOP-CASH"));
    QCOMPARE(body["data"][0]["value"].get<double>(), 40.0);
    // Booked as made from this device by this terminal's cashier.
    const Json booked = m_office.state()["drawerTransactions"].back();
    QCOMPARE(booked["deviceId"], Json("fresh-device"));
    QCOMPARE(booked["owner"], Json("cashier"));
    QVERIFY(m_toasts.has("Drawer opened successfully", "Success!", "success"));
    QVERIFY(!v->busy());
    // The counts are gone for the next dialog.
    QCOMPARE(m_cash->cash_20_bill_count(), 0.0);
    QTRY_COMPARE_WITH_TIMEOUT(m_nav.calls, (QStringList{"back", "back", "replaceAll /home"}), 10000);
    QCOMPARE(Get::find<HomeScreenController>()->pageIndex(), 0);
    QCOMPARE(names(m_cash->myDrawers()), QStringList{"Till 1"});
  }

  // The outcomes of a cash-out: closed, refused with the back office's words, or no answer. Only a closed
  // drawer closes the page.
  void cashOutOutcomes_data() {
    QTest::addColumn<RouteOverride>("reply");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("closed") << RouteOverride{} << "Drawer closed successfully" << "Success!"
                            << QStringList{"back", "back", "back"};
    QTest::newRow("refused") << answer(409, Json{{"message", "Count the drawer again"}}) << "Count the drawer again"
                             << "Could not close drawer" << QStringList{"back"};
    QTest::newRow("no answer") << RouteOverride{.drop = true} << "Could not close drawer" << "Error in closing drawer!"
                               << QStringList{"back"};
  }
  void cashOutOutcomes() {
    QFETCH(RouteOverride, reply);
    QFETCH(QString, message);
    QFETCH(QString, title);
    QFETCH(QStringList, calls);
    auto v = visit(false, "DRW-002");
    answerWith("safe-drawers/cash-out", reply);
    countForty();
    m_cash->notes = "end of day";
    waitOrThrow(v->submitCount(true));
    // A dropped connection may be sent again by the client; anything else goes once.
    QCOMPARE(reply.drop ? 1 : posts("safe-drawers/cash-out"), 1);
    QVERIFY(posts("safe-drawers/cash-out") >= 1);
    QCOMPARE(lastBody("safe-drawers/cash-out")["notes"], Json("end of day"));
    QVERIFY2(m_toasts.has(message, title), qPrintable(message));
    QTRY_COMPARE_WITH_TIMEOUT(m_nav.calls, calls, 10000);
    QVERIFY(!v->busy());
  }

  // A count on a full disk (the session store on a small tmpfs, filled): the back office takes the count, and
  // what this terminal could not write, the drawer's state, is named with what to do; a count the back office
  // did not answer says only that, never the disk.
  void fullDiskAfterCounts_data() {
    QTest::addColumn<bool>("isSafe");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("closing");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("message");
    QTest::newRow("a drawer's cash-in") << false << "DRW-001" << false << true << "Drawer opened successfully";
    QTest::newRow("a drawer's close") << false << "DRW-002" << true << true << "Drawer closed successfully";
    QTest::newRow("a close not answered") << false << "DRW-002" << true << false << "Could not close drawer";
  }
  void fullDiskAfterCounts() {
    QFETCH(bool, isSafe);
    QFETCH(QString, id);
    QFETCH(bool, closing);
    QFETCH(bool, answered);
    QFETCH(QString, message);
    FullDisk disk;
    if (!disk.mounted()) QSKIP("a tmpfs cannot be mounted here");
    QVERIFY(disk.moveStores(FullDisk::Session));
    if (id == "DRW-001") saveDeviceId("fresh-device");
    auto v = visit(isSafe, id);
    const QString path = closing ? "safe-drawers/cash-out" : "safe-drawers/cash-in";
    if (!answered) answerWith(path, RouteOverride{.drop = true});
    countForty();
    disk.fill();
    QSignalSpy done(v.get(), &SafeDrawerState::requestFinished);
    startTask(v->submitCount(closing));
    QVERIFY(done.wait(10000));
    QVERIFY(posts(path) >= 1);
    QVERIFY2(m_toasts.has(message), qPrintable(m_toasts.messages().join(" | ")));
    const QString diskText = "This terminal could not save the drawer's state: this terminal's disk is full. "
                             "Free space on this terminal's disk";
    if (answered) {
      QTRY_VERIFY2_WITH_TIMEOUT(m_toasts.has(diskText, "Not saved on this terminal", "error"),
                                qPrintable(m_toasts.messages().join(" | ")), 10000);
    } else {
      // No reload follows a count the back office did not take: nothing was written, nothing else is said.
      QVERIFY2(m_toasts.messages().filter("disk").isEmpty(), qPrintable(m_toasts.messages().join(" | ")));
    }
    // The document on the full disk is still the whole one it was (a failed write never empties it), and
    // with space again the state the count left is written.
    QFile document(dataStorages().filePath());
    QVERIFY(document.open(QIODevice::ReadOnly));
    QVERIFY2(document.readAll().contains("\"token\""), "the session document was emptied");
    disk.free();
    QVERIFY(dataStorages().flush());
  }

  void linkThenReload() {
    saveDeviceId("fresh-device");
    m_office.setOverride("CASHMANAGEMENT", "GET", "safe-drawers/DRW-003",
                         {.json = Json{{"statusCode", 200},
                                       {"result", {{"id", "DRW-003"}, {"name", "Till 3"}, {"isOpen", true},
                                                   {"openedByDeviceId", nullptr}}},
                                       {"drawerAmounts", Json::array()}}});
    auto v = visit(false, "DRW-003");
    QVERIFY(!v->isLinked());
    QSignalSpy loaded(v.get(), &SafeDrawerState::detailsLoaded);
    waitOrThrow(v->linkDevice());
    QVERIFY(v->isLinked());
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(lastBody("safe-drawers/DRW-003/link-device")["deviceId"], Json("fresh-device"));
    QVERIFY(m_toasts.has("Drawer linked successfully", "Success!", "success"));

    m_office.setOverride("CASHMANAGEMENT", "POST", "safe-drawers/DRW-003/link-device",
                         answer(409, Json{{"message", "Drawer already linked"}}));
    auto again = visit(false, "DRW-003");
    waitOrThrow(again->linkDevice());
    QVERIFY(!again->isLinked());
    QVERIFY(m_toasts.has("Drawer already linked", "Could not link drawer", "error"));
  }

  // A transfer from the safe: done, refused or unanswered. Any answer kicks the drawer and reloads on success;
  // the dialog closes and the counts go whatever the outcome.
  void transferOutcomes_data() {
    QTest::addColumn<RouteOverride>("reply");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("reloads");
    QTest::newRow("done") << RouteOverride{} << "Cash transferred successfully" << "Success!" << 1;
    QTest::newRow("refused") << answer(500, Json{{"message", "Transfer failed"}}) << "Transfer failed"
                             << "Could not perform cash transfer" << 0;
    QTest::newRow("no answer") << RouteOverride{.drop = true} << "Failed to perform cash transfer" << "Error Occured!"
                               << 0;
  }
  void transferOutcomes() {
    QFETCH(RouteOverride, reply);
    QFETCH(QString, message);
    QFETCH(QString, title);
    QFETCH(int, reloads);
    auto v = visit(true, "SAFE-001");
    answerWith("safe-drawers/cash-transfer", reply);
    m_cash->resetCashInputs();
    m_cash->cash_20_bill_count = 2;
    m_cash->cash_1_bill_count = 3;
    CashMove move;
    move.safeId = "SAFE-001";
    move.transferMode = true;
    move.drawerId = "DRW-002";
    move.amountInput = "43.00";
    QSignalSpy loaded(v.get(), &SafeDrawerState::detailsLoaded);
    waitOrThrow(v->moveCash(move));
    QCOMPARE(reply.drop ? 1 : posts("safe-drawers/cash-transfer"), 1);
    const Json body = lastBody("safe-drawers/cash-transfer");
    QCOMPARE(body["amount"], Json("43.00"));
    QCOMPARE(body["drawer_id"], Json("DRW-002"));
    QCOMPARE(body["safe_id"], Json("SAFE-001"));
    QCOMPARE(body["denominations"][0]["cash_20_bill_count"].get<double>(), 2.0);
    QCOMPARE(body["denominations"][0]["cash_1_bill_count"].get<double>(), 3.0);
    QVERIFY2(m_toasts.has(message, title), qPrintable(message));
    QCOMPARE(loaded.size(), reloads);
    QCOMPARE(m_nav.calls, QStringList{"back"});
    QCOMPARE(m_cash->cash_20_bill_count(), 0.0);
    QVERIFY(!v->busy());
  }

  // A drawer's skim sends the counted cash row as its one amount line; the back office's refusal (the drawer
  // holds no cash yet) is shown in its words.
  void skimSendsTheCashRow() {
    auto v = visit(false, "DRW-002");
    countForty();
    CashMove skim;
    skim.drawerId = "DRW-002";
    waitOrThrow(v->moveCash(skim));
    const Json body = lastBody("safe-drawers/cash-skim");
    QCOMPARE(body["amount"], Json("40.00"));
    QCOMPARE(body["drawer_id"], Json("DRW-002"));
    QCOMPARE(body["denominations"].size(), size_t(1));
    QCOMPARE(body["denominations"][0]["modeOfPaymentId"], Json("MOP-CASH"));
    QVERIFY(m_toasts.has("Not enough cash in the drawer", "Could not perform cash skim", "error"));
    QCOMPARE(m_nav.calls, QStringList{"back"});
  }

  // What is checked before anything is sent: each case sends nothing; only $0.00 keeps the dialog open.
  void movesCheckedBeforeSending_data() {
    QTest::addColumn<bool>("transfer");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("drawer");
    QTest::addColumn<double>("count");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("nothing counted") << true << "0.00" << "DRW-002" << 0.0 << "Please enter cash amount!"
                                     << "Nothing to transfer" << QStringList{};
    QTest::newRow("no total yet") << false << "" << "" << 1.0 << "Please enter cash amount!" << "Error!"
                                  << QStringList{"back"};
    QTest::newRow("no drawer") << true << "20.00" << "" << 1.0 << "Please select a drawer!" << "Error!"
                               << QStringList{"back"};
    QTest::newRow("a count not whole") << false << "25.00" << "" << 2.5 << "Failed to perform cash add"
                                       << "Error Occured!" << QStringList{"back"};
  }
  void movesCheckedBeforeSending() {
    QFETCH(bool, transfer);
    QFETCH(QString, amount);
    QFETCH(QString, drawer);
    QFETCH(double, count);
    QFETCH(QString, message);
    QFETCH(QString, title);
    QFETCH(QStringList, calls);
    auto v = visit(true, "SAFE-001");
    m_cash->resetCashInputs();
    m_cash->cash_10_bill_count = count;
    CashMove move;
    move.safeId = "SAFE-001";
    move.transferMode = transfer;
    move.addRemoveMode = !transfer;
    move.drawerId = drawer;
    move.amountInput = amount;
    waitOrThrow(v->moveCash(move));
    QVERIFY2(m_toasts.has(message, title, "error"), qPrintable(message));
    QCOMPARE(m_nav.calls, calls);
    QCOMPARE(posts("safe-drawers/cash-transfer") + posts("safe-drawers/add-or-remove"), 0);
    QVERIFY(!v->busy());
  }

  void auditOutcomes() {
    auto v = visit(true, "SAFE-001");
    m_cash->resetCashInputs();
    QSignalSpy loaded(v.get(), &SafeDrawerState::detailsLoaded);
    waitOrThrow(v->submitAudit());
    QCOMPARE(posts("safe-drawers/SAFE-001/cash-audit"), 1);
    QCOMPARE(lastBody("safe-drawers/SAFE-001/cash-audit")["audit_mode"], Json(true));
    QVERIFY(m_toasts.has("Safe Cash audit created successfully", "Success!", "success"));
    QCOMPARE(loaded.size(), 1);

    m_office.setOverride("CASHMANAGEMENT", "POST", "safe-drawers/SAFE-001/cash-audit",
                         answer(422, Json{{"message", "Audit not allowed"}}));
    waitOrThrow(v->submitAudit());
    QVERIFY(m_toasts.has("Audit not allowed", "Could not create audit", "error"));
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(m_nav.calls, (QStringList{"back", "back"}));
  }

  // A cash move whose answer does not come by its deadline: the back office holds the request and books it only
  // after the terminal stopped waiting, or never. The terminal looks at the transactions at once (nothing booked
  // yet) and says so; once the back office has booked it late, the cashier's retry finds the booking and sends
  // nothing; a move never booked is sent again. The back office's transactions hold one booking either way.
  void lateMoveIsLookedForBeforeItGoesAgain_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("isSafe");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("bookedLate");
    QTest::addColumn<QString>("done"); // the words of the retry that went and was answered
    for (const bool late : {true, false}) {
      const QString suffix = late ? " booked late" : " never booked";
      QTest::newRow(qPrintable("cash add" + suffix)) << "cash add" << true << "SAFE-001" << "safe-drawers/add-or-remove"
                                                     << "Cash Add" << "cash add of $40.00" << late << "Cash added successfully";
      QTest::newRow(qPrintable("cash in" + suffix)) << "cash in" << false << "DRW-001" << "safe-drawers/cash-in"
                                                    << "Cash In" << "cash in of $40.00" << late << "Drawer opened successfully";
      QTest::newRow(qPrintable("cash out" + suffix)) << "cash out" << false << "DRW-002" << "safe-drawers/cash-out"
                                                     << "Cash Out" << "cash out of $40.00" << late << "Drawer closed successfully";
      QTest::newRow(qPrintable("audit" + suffix)) << "audit" << false << "DRW-002" << "safe-drawers/DRW-002/cash-audit"
                                                  << "Cash Audit" << "cash audit of $40.00" << late
                                                  << "Drawer Cash audit created successfully";
    }
  }
  void lateMoveIsLookedForBeforeItGoesAgain() {
    QFETCH(QString, action);
    QFETCH(bool, isSafe);
    QFETCH(QString, id);
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, what);
    QFETCH(bool, bookedLate);
    QFETCH(QString, done);
    using namespace std::chrono_literals;
    NetworkHttp::setDeadlineInstead(call_deadlines::record, 300ms);
    if (id == "DRW-001") saveDeviceId("fresh-device");
    auto v = visit(isSafe, id);
    // Held: the route runs only at the release (a late booking), or never (a held answer of its own).
    RouteOverride held{.times = 1, .hold = true, .routeAtRelease = bookedLate};
    if (!bookedLate) held.json = Json{{"statusCode", 200}};
    m_office.setOverride("CASHMANAGEMENT", "POST", path, held);

    // The terminal's own "did not answer in time", with what the back office holds now.
    sendMove(*v, action);
    QCOMPARE(posts(path), 1);
    const QString notYet = "The back office did not answer in time. It has not booked the " + what +
                           " so far. You may send it again: the terminal first looks whether it was booked meanwhile.";
    QVERIFY2(m_toasts.has(notYet, "Not confirmed by the back office", "error"), qPrintable(m_toasts.messages().join(" | ")));
    QCOMPARE(bookings(id, kind), 0);

    // The back office gets to it now (or never); then the cashier sends the same move again.
    m_office.releaseHeld();
    QCOMPARE(bookings(id, kind), bookedLate ? 1 : 0);
    m_toasts.clear();
    sendMove(*v, action);
    QCOMPARE(bookings(id, kind), 1);
    if (bookedLate) {
      QCOMPARE(posts(path), 1); // found: not sent again
      const QStringList told = m_toasts.messages().filter("The back office booked the earlier " + what + " (");
      QCOMPARE(told.size(), 1);
      QVERIFY2(told.first().endsWith("): it was not sent again."), qPrintable(told.first()));
      QVERIFY(m_toasts.has(told.first(), "Success!", "success"));
    } else {
      QCOMPARE(posts(path), 2); // not booked: sent again, and answered
      QVERIFY2(m_toasts.has(done, "Success!", "success"), qPrintable(m_toasts.messages().join(" | ")));
    }
    QVERIFY(!cash_move_notes::of(CashMoveKey{id, kind, 4000}).note.unanswered);
    QVERIFY(!v->busy());
  }

  // Which transaction books a $40.00 skim sent at 12:00:00 from device "dev-1" by "cashier" (id USR-0003, e-mail
  // cashier@veltora.example) and looked for 20 s later: its kind (however the back office writes it) and amount,
  // booked from a minute before it was sent (the back office's clock may run behind, and its display form has
  // whole minutes) up to a minute after the look-up, from this device and by this user (under any of its names)
  // where the booking names them, past the bookings of the same moves answered or found booked before and those
  // the cashier said are not this one. One that names a maker the terminal does not know cannot be told from the
  // move: it is unclear, unless one that is this move's is there.
  void bookingOfAMove_data() {
    QTest::addColumn<QStringList>("rows");     // "kind|cents|seconds from the sending|device|user"
    QTest::addColumn<QStringList>("answered"); // "seconds sent|seconds answered|device|user[|booking found]"
    QTest::addColumn<QStringList>("disowned"); // the transactions the cashier said are not this move's
    QTest::addColumn<QString>("found");        // the row's kind|cents|seconds, or empty
    QTest::addColumn<QStringList>("unclear");  // the rows' seconds
    const QStringList none;
    QTest::newRow("booked after it was sent") << QStringList{"Cash Skim|4000|16||"} << none << none << "Cash Skim|4000|16" << none;
    QTest::newRow("kind written otherwise") << QStringList{"cash-skim|4000|16||"} << none << none << "cash-skim|4000|16" << none;
    QTest::newRow("stamped a minute behind") << QStringList{"Cash Skim|4000|-60||"} << none << none << "Cash Skim|4000|-60" << none;
    QTest::newRow("long before: another move") << QStringList{"Cash Skim|4000|-61||"} << none << none << "" << none;
    QTest::newRow("a minute after the look-up") << QStringList{"Cash Skim|4000|80||"} << none << none << "Cash Skim|4000|80" << none;
    QTest::newRow("long after the look-up: another move") << QStringList{"Cash Skim|4000|81||"} << none << none << "" << none;
    QTest::newRow("another amount") << QStringList{"Cash Skim|4001|16||"} << none << none << "" << none;
    QTest::newRow("another kind") << QStringList{"Cash Transfer|4000|16||"} << none << none << "" << none;
    QTest::newRow("the earliest of two") << QStringList{"Cash Skim|4000|40||", "Cash Skim|4000|16||"} << none << none
                                         << "Cash Skim|4000|16" << none;
    QTest::newRow("this device and user") << QStringList{"Cash Skim|4000|16|dev-1|cashier"} << none << none
                                          << "Cash Skim|4000|16" << none;
    QTest::newRow("another device's") << QStringList{"Cash Skim|4000|16|dev-2|cashier"} << none << none << "" << none;
    QTest::newRow("this user by its id") << QStringList{"Cash Skim|4000|16||USR-0003"} << none << none << "Cash Skim|4000|16" << none;
    QTest::newRow("this user by its e-mail") << QStringList{"Cash Skim|4000|16|dev-1|Cashier@Veltora.example"} << none << none
                                             << "Cash Skim|4000|16" << none;
    QTest::newRow("this user written otherwise") << QStringList{"Cash Skim|4000|16||CASHIER"} << none << none
                                                 << "Cash Skim|4000|16" << none;
    // Another name: another user, or the one user a back office books every move as. The cashier is asked.
    QTest::newRow("another user's on this device") << QStringList{"Cash Skim|4000|16|dev-1|supervisor"} << none << none << ""
                                                   << QStringList{"16"};
    QTest::newRow("a service user's") << QStringList{"Cash Skim|4000|16||pos-service", "Cash Skim|4000|30||pos-service"}
                                      << none << none << "" << QStringList{"16", "30"};
    QTest::newRow("this one's past another name's")
        << QStringList{"Cash Skim|4000|10||pos-service", "Cash Skim|4000|16|dev-1|cashier"} << none << none
        << "Cash Skim|4000|16" << none;
    QTest::newRow("another terminal's first, then this one's")
        << QStringList{"Cash Skim|4000|10|dev-2|supervisor", "Cash Skim|4000|16|dev-1|cashier"} << none << none
        << "Cash Skim|4000|16" << none;
    QTest::newRow("past an answered twin") << QStringList{"Cash Skim|4000|-5||", "Cash Skim|4000|16||"}
                                           << QStringList{"-8|-4|dev-1|cashier"} << none << "Cash Skim|4000|16" << none;
    QTest::newRow("only the answered twin's") << QStringList{"Cash Skim|4000|-5||"} << QStringList{"-8|-4|dev-1|cashier"}
                                              << none << "" << none;
    // A twin answered to another user of this terminal takes that user's booking, not this one's.
    QTest::newRow("a twin of another user") << QStringList{"Cash Skim|4000|-5||supervisor", "Cash Skim|4000|16||cashier"}
                                            << QStringList{"-8|-4|dev-1|supervisor"} << none << "Cash Skim|4000|16" << none;
    // A back office that books every move as one service user: the answered twin takes the earliest.
    QTest::newRow("a service user's past an answered twin")
        << QStringList{"Cash Skim|4000|-5||pos-service", "Cash Skim|4000|16||pos-service"}
        << QStringList{"-8|-4|dev-1|cashier"} << none << "" << QStringList{"16"};
    // A move found booked took that transaction, whichever is earliest.
    QTest::newRow("past the booking an earlier move was found as")
        << QStringList{"Cash Skim|4000|-5||", "Cash Skim|4000|16||"} << QStringList{"-30|10|dev-1|cashier|SDT-16"} << none
        << "Cash Skim|4000|-5" << none;
    QTest::newRow("only the booking an earlier move was found as")
        << QStringList{"Cash Skim|4000|16||"} << QStringList{"-30|10|dev-1|cashier|SDT-16"} << none << "" << none;
    QTest::newRow("one the cashier said is not this one") << QStringList{"Cash Skim|4000|16||pos-service"} << none
                                                          << QStringList{"SDT-16"} << "" << none;
    QTest::newRow("not this one, but a later one is")
        << QStringList{"Cash Skim|4000|16||pos-service", "Cash Skim|4000|30||"} << none << QStringList{"SDT-16"}
        << "Cash Skim|4000|30" << none;
  }
  void bookingOfAMove() {
    QFETCH(QStringList, rows);
    QFETCH(QStringList, answered);
    QFETCH(QStringList, disowned);
    QFETCH(QString, found);
    QFETCH(QStringList, unclear);
    const QDateTime sent(QDate(2026, 12, 15), QTime(12, 0), QTimeZone::utc());
    QList<BookedCashMove> booked;
    for (const QString &r : rows) {
      const QStringList p = r.split('|');
      booked.append(BookedCashMove{"SDT-" + p[2], p[0], p[1].toLongLong(), sent.addSecs(p[2].toInt()), p[3], p[4]});
    }
    CashMoveNote note{"DRW-002", "Cash Skim", 4000,
                      CashMoveSending{sent, std::nullopt, "dev-1", "cashier", "USR-0003", {"cashier@veltora.example"}, {}},
                      {}, disowned};
    for (const QString &a : answered) {
      const QStringList p = a.split('|');
      note.answered.append(CashMoveSending{sent.addSecs(p[0].toInt()), sent.addSecs(p[1].toInt()), p[2], p[3], QString(),
                                           {}, p.value(4)});
    }
    const CashMoveCheck::Match got = CashMoveCheck::bookingOf(booked, note, sent.addSecs(20));
    const auto &own = got.own;
    QCOMPARE(own ? own->kind + '|' + QString::number(own->cents) + '|' + QString::number(sent.secsTo(own->at)) : QString(),
             found);
    QStringList gotUnclear;
    for (const BookedCashMove &b : got.unclear) gotUnclear << QString::number(sent.secsTo(b.at));
    QCOMPARE(gotUnclear, unclear);
  }

  // The same move answered a moment before is no booking of the one without an answer: the look-up counts the
  // moves the back office answered for, and says this one is not booked.
  void anAnsweredTwinIsNotTakenForTheBooking() {
    using namespace std::chrono_literals;
    NetworkHttp::setDeadlineInstead(call_deadlines::record, 300ms);
    auto v = visit(true, "SAFE-001");
    sendMove(*v, "cash add");
    QVERIFY(m_toasts.has("Cash added successfully", "Success!", "success"));
    m_office.setOverride("CASHMANAGEMENT", "POST", "safe-drawers/add-or-remove",
                         RouteOverride{.json = Json{{"statusCode", 200}}, .times = 1, .hold = true});
    sendMove(*v, "cash add");
    QVERIFY2(m_toasts.has("The back office did not answer in time. It has not booked the cash add of $40.00 so far. You "
                          "may send it again: the terminal first looks whether it was booked meanwhile.",
                          "Not confirmed by the back office", "error"),
             qPrintable(m_toasts.messages().join(" | ")));
    m_office.releaseHeld();
    QCOMPARE(bookings("SAFE-001", "Cash Add"), 1);
  }

  // This terminal's $40.00 cash add to the store's safe goes without an answer (the back office holds it past the
  // deadline). A booking of the same amount on the same safe is this move only when it could be: the back office
  // booking this one late is; the same cashier's add on another terminal minutes before this one went is not.
  // Another user's add on another terminal, before or after this one was sent, names a maker the terminal cannot
  // tell from its own (a back office may book every move as one user): the cashier reads who booked it and when
  // before anything goes, and says it is not theirs; then this move is sent again, once, and booked once. The
  // same when the terminal starts again between the send and the retry: the move in doubt is noted on disk before
  // it goes.
  void aMoveIsMatchedOnlyByABookingThatCouldBeIt_data() {
    QTest::addColumn<QString>("booking");
    QTest::addColumn<bool>("restart");
    for (const bool restart : {false, true})
      for (const char *booking : {"this one's, late", "another user's, after it was sent",
                                  "another user's, a moment before it was sent", "the same user's, minutes before"})
        QTest::newRow(qPrintable(QString(booking) + (restart ? ", restarted" : ""))) << QString(booking) << restart;
  }
  void aMoveIsMatchedOnlyByABookingThatCouldBeIt() {
    QFETCH(QString, booking);
    QFETCH(bool, restart);
    using namespace std::chrono_literals;
    NetworkHttp::setDeadlineInstead(call_deadlines::record, 300ms);
    const bool own = booking == "this one's, late";
    std::optional<ScopedClock> minutesLater;
    if (booking == "another user's, a moment before it was sent") {
      QVERIFY(anotherTerminalAdds("supervisor"));
    } else if (booking == "the same user's, minutes before") {
      QVERIFY(anotherTerminalAdds("cashier"));
      // This terminal sends its own three minutes later.
      minutesLater.emplace(QDateTime::currentDateTimeUtc().addSecs(180));
    }
    const int before = bookings("SAFE-001", "Cash Add");
    auto v = visit(true, "SAFE-001");
    m_office.clearJournal();
    // Held past the deadline: booked at the release (late), or never (an answer of its own, never sent).
    RouteOverride held{.times = 1, .hold = true, .routeAtRelease = own};
    if (!own) held.json = Json{{"statusCode", 200}};
    m_office.setOverride("CASHMANAGEMENT", "POST", "safe-drawers/add-or-remove", held);
    sendMove(*v, "cash add");
    QCOMPARE(posts("safe-drawers/add-or-remove"), 1);
    const QString notYet = "The back office did not answer in time. It has not booked the cash add of $40.00 so far. You "
                           "may send it again: the terminal first looks whether it was booked meanwhile.";
    if (booking == "another user's, a moment before it was sent") {
      // Another name's booking is already there: the cashier is told it will be asked about it.
      const QStringList told = m_toasts.messages().filter(
          "The back office did not answer in time. It holds a cash add of $40.00 that this terminal cannot tell is this"
          " one (SDT-");
      QCOMPARE(told.size(), 1);
      QVERIFY2(told.first().endsWith(", booked by supervisor). Before it goes again, you are asked whether that one is yours."),
               qPrintable(told.first()));
    } else {
      QVERIFY2(m_toasts.has(notYet, "Not confirmed by the back office", "error"), qPrintable(m_toasts.messages().join(" | ")));
    }
    // Noted on disk before it went: who sent it from where, and when.
    const Json noted = RecordStore::box("cashMoves").get("SAFE-001|Cash Add|4000");
    QCOMPARE(noted["safe_drawer_id"], Json("SAFE-001"));
    QCOMPARE(noted["kind"], Json("Cash Add"));
    QCOMPARE(noted["cents"], Json(4000));
    QCOMPARE(noted["unanswered"]["user"], Json("cashier"));
    QCOMPARE(noted["unanswered"]["device_id"], Json(kDevice.toStdString()));
    QVERIFY(noted["unanswered"]["sent_at"].is_string());

    if (own) m_office.releaseHeld(); // the back office books this one now
    else if (booking == "another user's, after it was sent") QVERIFY(anotherTerminalAdds("supervisor"));
    const int booked = bookings("SAFE-001", "Cash Add");
    QCOMPARE(booked, before + 1 - (booking.contains("before") ? 1 : 0));
    if (restart) v = restarted(std::move(v), true, "SAFE-001");
    m_office.clearJournal();
    m_toasts.clear();

    const QStringList namesBefore = bookedNames("SAFE-001", "Cash Add");
    m_questions.answer = CashMoveQuestions::Answer::SendMine;
    sendMove(*v, "cash add");
    if (booking.startsWith("another user's")) {
      // Asked about the supervisor's add before anything went: who booked it and when.
      QCOMPARE(m_questions.asked.size(), 1);
      const RecordingQuestions::Asked &asked = m_questions.asked.first();
      QCOMPARE(asked.postsBefore, 0);
      QCOMPARE(asked.question.title, QString("Is this cash add of $40.00 yours?"));
      const QString name = namesBefore.last(); // the supervisor's
      QCOMPARE(asked.question.booking.name, name);
      QVERIFY2(asked.question.text.startsWith("The earlier cash add of $40.00 went at "), qPrintable(asked.question.text));
      QVERIFY2(asked.question.text.contains(" without an answer. The back office holds one that this terminal cannot tell "
                                            "is it: " + name + " of "),
               qPrintable(asked.question.text));
      QVERIFY2(asked.question.text.endsWith(", booked by supervisor. If it is yours, yours is not sent again."),
               qPrintable(asked.question.text));
    } else {
      QCOMPARE(m_questions.asked.size(), 0);
    }
    if (own) {
      QCOMPARE(posts("safe-drawers/add-or-remove"), 0);
      QCOMPARE(m_toasts.messages().filter("The back office booked the earlier cash add of $40.00 (").size(), 1);
      QCOMPARE(bookings("SAFE-001", "Cash Add"), booked);
    } else {
      QCOMPARE(posts("safe-drawers/add-or-remove"), 1);
      QVERIFY2(m_toasts.has("Cash added successfully", "Success!", "success"), qPrintable(m_toasts.messages().join(" | ")));
      QCOMPARE(bookings("SAFE-001", "Cash Add"), booked + 1);
    }
    QCOMPARE(bookings("SAFE-001", "Cash Add", "cashier"), booking == "the same user's, minutes before" ? 2 : 1);
    QVERIFY(!cash_move_notes::of(CashMoveKey{"SAFE-001", "Cash Add", 4000}).note.unanswered);
    // The held answer of the first sending, if it is still held, books nothing.
    m_office.releaseHeld();
    QCOMPARE(bookings("SAFE-001", "Cash Add"), own ? booked : booked + 1);
  }

  // Counts one $10 bill into the cash row and skims it from the drawer of `v`.
  void skimTen(SafeDrawerState &v) {
    m_cash->resetCashInputs();
    m_cash->cash_10_bill_count = 1;
    m_cash->saveCashInputs(10);
    CashMove skim;
    skim.drawerId = v.id();
    waitOrThrow(v.moveCash(skim));
  }

  // A $10.00 skim of Till 2 whose answer is held past the deadline while the back office books it: the look-up
  // finds it booked. A second $10.00 skim within the minute, its answer held too and booked only afterwards, is
  // not taken for the first one's booking: the cashier reads it is not booked so far, and once the back office has
  // booked it, the retry finds its own booking and sends nothing. Each skim is sent and booked once; a third goes
  // as a new move.
  void aMoveFoundBookedKeepsItsBooking() {
    using namespace std::chrono_literals;
    NetworkHttp::setDeadlineInstead(call_deadlines::record, 300ms);
    {
      // Till 2 holds $40.00 to skim from.
      auto safe = visit(true, "SAFE-001");
      countForty();
      CashMove transfer;
      transfer.safeId = "SAFE-001";
      transfer.drawerId = "DRW-002";
      transfer.transferMode = true;
      transfer.amountInput = "40.00";
      waitOrThrow(safe->moveCash(transfer));
      QVERIFY(m_toasts.has("Cash transferred successfully", "Success!", "success"));
    }
    auto v = visit(false, "DRW-002");
    m_office.clearJournal();
    // Booked at once; its answer held until the suite releases it.
    m_office.setOverride("CASHMANAGEMENT", "POST", "safe-drawers/cash-skim", RouteOverride{.times = 1, .hold = true});
    skimTen(*v);
    QStringList skims = bookedNames("DRW-002", "Cash Skim");
    QCOMPARE(skims.size(), 1);
    const QString first = skims.first();
    const QStringList firstTold =
        m_toasts.messages().filter("The back office did not answer in time. It booked the cash skim of $10.00 all the same (" +
                                   first + " of ");
    QCOMPARE(firstTold.size(), 1);
    QVERIFY(m_toasts.has(firstTold.first(), "Success!", "success"));

    // The second skim: its answer held, booked only at the release.
    m_toasts.clear();
    m_office.setOverride("CASHMANAGEMENT", "POST", "safe-drawers/cash-skim",
                         RouteOverride{.times = 1, .hold = true, .routeAtRelease = true});
    skimTen(*v);
    QCOMPARE(posts("safe-drawers/cash-skim"), 2);
    QVERIFY2(m_toasts.has("The back office did not answer in time. It has not booked the cash skim of $10.00 so far. You may"
                          " send it again: the terminal first looks whether it was booked meanwhile.",
                          "Not confirmed by the back office", "error"),
             qPrintable(m_toasts.messages().join(" | ")));
    QVERIFY(m_toasts.messages().filter(first).isEmpty());
    m_office.releaseHeld(); // the back office books the second skim now
    skims = bookedNames("DRW-002", "Cash Skim");
    QCOMPARE(skims.size(), 2);
    const QString second = skims.last();

    // The cashier's retry finds the second skim's own booking and sends nothing.
    m_toasts.clear();
    skimTen(*v);
    QCOMPARE(posts("safe-drawers/cash-skim"), 2);
    const QStringList secondTold =
        m_toasts.messages().filter("The back office booked the earlier cash skim of $10.00 (" + second + " of ");
    QCOMPARE(secondTold.size(), 1);
    QVERIFY(secondTold.first().endsWith("): it was not sent again."));
    QCOMPARE(bookedNames("DRW-002", "Cash Skim"), (QStringList{first, second}));

    // A third skim of the same amount is a new move: sent, booked.
    m_toasts.clear();
    skimTen(*v);
    QCOMPARE(posts("safe-drawers/cash-skim"), 3);
    QVERIFY2(m_toasts.has("Cash skimmed successfully", "Success!", "success"), qPrintable(m_toasts.messages().join(" | ")));
    QCOMPARE(bookedNames("DRW-002", "Cash Skim").size(), 3);
    QCOMPARE(m_questions.asked.size(), 0);
  }

  // A back office that names the maker of a booking by the user's e-mail: the cash add booked late under the
  // signed-in cashier's e-mail is this move's when the session knows that e-mail (not sent again, nothing asked).
  // When it does not, the cashier is shown the booking, who made it and when, before anything goes, and takes it
  // as theirs: nothing is sent again. Either way the next add of the same amount goes.
  void aBookingNamedByEMail_data() {
    QTest::addColumn<bool>("emailKnown");
    QTest::newRow("the session knows the e-mail") << true;
    QTest::newRow("the session does not know it") << false;
  }
  void aBookingNamedByEMail() {
    QFETCH(bool, emailKnown);
    using namespace std::chrono_literals;
    NetworkHttp::setDeadlineInstead(call_deadlines::record, 300ms);
    m_office.setSettings(Json{{"cashBookedBy", "email"}});
    cashierRecord(emailKnown ? std::optional<QString>("cashier@veltora.example") : std::nullopt);
    auto v = visit(true, "SAFE-001");
    m_office.setOverride("CASHMANAGEMENT", "POST", "safe-drawers/add-or-remove",
                         RouteOverride{.times = 1, .hold = true, .routeAtRelease = true});
    sendMove(*v, "cash add");
    QVERIFY2(m_toasts.has("The back office did not answer in time. It has not booked the cash add of $40.00 so far. You "
                          "may send it again: the terminal first looks whether it was booked meanwhile.",
                          "Not confirmed by the back office", "error"),
             qPrintable(m_toasts.messages().join(" | ")));
    m_office.releaseHeld(); // booked now, as made by cashier@veltora.example
    QCOMPARE(bookings("SAFE-001", "Cash Add", "cashier@veltora.example"), 1);
    const QString name = bookedNames("SAFE-001", "Cash Add").last();
    m_office.clearJournal();
    m_toasts.clear();
    m_questions.answer = CashMoveQuestions::Answer::Mine;
    sendMove(*v, "cash add");
    QCOMPARE(posts("safe-drawers/add-or-remove"), 0);
    if (emailKnown) {
      QCOMPARE(m_questions.asked.size(), 0);
      QCOMPARE(m_toasts.messages().filter("The back office booked the earlier cash add of $40.00 (" + name + " of ").size(), 1);
    } else {
      QCOMPARE(m_questions.asked.size(), 1);
      QCOMPARE(m_questions.asked.first().postsBefore, 0);
      QVERIFY2(m_questions.asked.first().question.text.contains(": " + name + " of "),
               qPrintable(m_questions.asked.first().question.text));
      QVERIFY2(m_questions.asked.first().question.text.endsWith(
                   ", booked by cashier@veltora.example. If it is yours, yours is not sent again."),
               qPrintable(m_questions.asked.first().question.text));
      const QStringList told =
          m_toasts.messages().filter("The earlier cash add of $40.00 is taken as booked (" + name + " of ");
      QCOMPARE(told.size(), 1);
      QVERIFY(told.first().endsWith("), as you said: it was not sent again."));
      QVERIFY(m_toasts.has(told.first(), "Success!", "success"));
    }
    QCOMPARE(bookings("SAFE-001", "Cash Add"), 1);
    // The booking is this move's for good: the next add of $40.00 goes.
    sendMove(*v, "cash add");
    QCOMPARE(posts("safe-drawers/add-or-remove"), 1);
    QCOMPARE(bookings("SAFE-001", "Cash Add"), 2);
  }

  // A back office that books every move as one service user: the cash add it booked while its answer was held
  // names a maker the terminal cannot tell from another user. The cashier is told at once; at the retry, the
  // booking is shown (who booked it, when) before anything goes, and the cashier's answer decides: theirs, nothing
  // goes; not theirs, the add goes; no answer, nothing goes and the question comes again at the next try.
  void anUnattributedBookingIsShownBeforeAnythingGoes_data() {
    QTest::addColumn<CashMoveQuestions::Answer>("answer");
    QTest::newRow("it is mine") << CashMoveQuestions::Answer::Mine;
    QTest::newRow("send mine") << CashMoveQuestions::Answer::SendMine;
    QTest::newRow("closed without an answer") << CashMoveQuestions::Answer::Undecided;
  }
  void anUnattributedBookingIsShownBeforeAnythingGoes() {
    QFETCH(CashMoveQuestions::Answer, answer);
    using namespace std::chrono_literals;
    NetworkHttp::setDeadlineInstead(call_deadlines::record, 300ms);
    m_office.setSettings(Json{{"cashBookedBy", "pos-service"}});
    cashierRecord("cashier@veltora.example");
    auto v = visit(true, "SAFE-001");
    // Booked at once; its answer held until the suite releases it.
    m_office.setOverride("CASHMANAGEMENT", "POST", "safe-drawers/add-or-remove", RouteOverride{.times = 1, .hold = true});
    sendMove(*v, "cash add");
    const QString name = bookedNames("SAFE-001", "Cash Add").last();
    const QStringList told = m_toasts.messages().filter(
        "The back office did not answer in time. It holds a cash add of $40.00 that this terminal cannot tell is this one (" +
        name + " of ");
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().endsWith(", booked by pos-service). Before it goes again, you are asked whether that one is yours."),
             qPrintable(told.first()));
    QVERIFY(m_toasts.has(told.first(), "Not confirmed by the back office", "error"));
    QCOMPARE(m_questions.asked.size(), 0);

    m_office.clearJournal();
    m_toasts.clear();
    m_questions.answer = answer;
    sendMove(*v, "cash add");
    QCOMPARE(m_questions.asked.size(), 1);
    const RecordingQuestions::Asked &asked = m_questions.asked.first();
    QCOMPARE(asked.postsBefore, 0);
    QCOMPARE(asked.question.booking.name, name);
    QCOMPARE(asked.question.move, (CashMoveKey{"SAFE-001", "Cash Add", 4000}));
    QVERIFY2(asked.question.text.contains(": " + name + " of ") &&
                 asked.question.text.endsWith(", booked by pos-service. If it is yours, yours is not sent again."),
             qPrintable(asked.question.text));
    const CashMoveNote note = cash_move_notes::of(CashMoveKey{"SAFE-001", "Cash Add", 4000}).note;
    switch (answer) {
    case CashMoveQuestions::Answer::Mine:
      QCOMPARE(posts("safe-drawers/add-or-remove"), 0);
      QVERIFY(m_toasts.has("The earlier cash add of $40.00 is taken as booked (" + CashMoveCheck::shown(asked.question.booking) +
                               "), as you said: it was not sent again.",
                           "Success!", "success"));
      QCOMPARE(bookings("SAFE-001", "Cash Add"), 1);
      QVERIFY(!note.unanswered);
      QCOMPARE(note.answered.last().booking, name);
      break;
    case CashMoveQuestions::Answer::SendMine:
      QCOMPARE(posts("safe-drawers/add-or-remove"), 1);
      QVERIFY(m_toasts.has("Cash added successfully", "Success!", "success"));
      QCOMPARE(bookings("SAFE-001", "Cash Add"), 2);
      QVERIFY(!note.unanswered);
      QCOMPARE(note.disowned, QStringList{name});
      break;
    case CashMoveQuestions::Answer::Undecided:
      QCOMPARE(posts("safe-drawers/add-or-remove"), 0);
      QVERIFY2(m_toasts.has("Nothing was sent: the back office holds a cash add of $40.00 (" +
                                CashMoveCheck::shown(asked.question.booking) +
                                ", booked by pos-service) that may be the earlier one. Send it again to say whether it is"
                                " yours.",
                            "Not sent", "error"),
               qPrintable(m_toasts.messages().join(" | ")));
      QCOMPARE(bookings("SAFE-001", "Cash Add"), 1);
      QVERIFY(note.unanswered);
      // The next try asks again.
      m_questions.answer = CashMoveQuestions::Answer::SendMine;
      sendMove(*v, "cash add");
      QCOMPARE(m_questions.asked.size(), 2);
      QCOMPARE(m_questions.asked.last().postsBefore, 0);
      QCOMPARE(posts("safe-drawers/add-or-remove"), 1);
      QCOMPARE(bookings("SAFE-001", "Cash Add"), 2);
      break;
    }
    QVERIFY(!v->busy());
    m_office.releaseHeld();
  }

  // A move this terminal cannot note before it goes (its disk is full) is not sent; once it can, it goes.
  void aMoveNotNotedIsNotSent() {
    FullDisk disk;
    if (!disk.mounted()) QSKIP("a tmpfs cannot be mounted here");
    QVERIFY(disk.moveStores(FullDisk::Records));
    auto v = visit(true, "SAFE-001");
    disk.fill();
    sendMove(*v, "cash add");
    QCOMPARE(posts("safe-drawers/add-or-remove"), 0);
    QVERIFY2(m_toasts.has("This terminal could not note the cash add of $40.00 before sending it, so it was not sent: "
                          "this terminal's disk is full. Free space on this terminal's disk.",
                          "Not sent", "error"),
             qPrintable(m_toasts.messages().join(" | ")));
    QCOMPARE(m_nav.calls, QStringList{"back"});
    QVERIFY(!v->busy());
    disk.free();
    sendMove(*v, "cash add");
    QCOMPARE(posts("safe-drawers/add-or-remove"), 1);
    QVERIFY(m_toasts.has("Cash added successfully", "Success!", "success"));
    QCOMPARE(bookings("SAFE-001", "Cash Add"), 1);
  }

  // The back office takes a move while this terminal's disk has filled up since it was noted: the cashier reads
  // that it was taken and that this terminal could not note it, so the next move of the same kind and amount may
  // be taken for it; once the disk has room, that next move finds this one's booking, and the one after goes.
  void aMoveDoneButNotNotedIsSaid() {
    FullDisk disk;
    if (!disk.mounted()) QSKIP("a tmpfs cannot be mounted here");
    QVERIFY(disk.moveStores(FullDisk::Records));
    // The answer is held until the disk is full, however long that takes.
    using namespace std::chrono_literals;
    NetworkHttp::setDeadlineInstead(call_deadlines::record, 1h);
    auto v = visit(true, "SAFE-001");
    m_office.setOverride("CASHMANAGEMENT", "POST", "safe-drawers/add-or-remove", RouteOverride{.times = 1, .hold = true});
    countForty();
    CashMove add;
    add.safeId = "SAFE-001";
    add.addRemoveMode = true;
    add.amountInput = "40.00";
    QSignalSpy done(v.get(), &SafeDrawerState::requestFinished);
    startTask(v->moveCash(add));
    QTRY_COMPARE_WITH_TIMEOUT(m_office.heldReplies(), 1, 10000);
    disk.fill();
    m_office.releaseHeld();
    QVERIFY(done.wait(10000));
    QVERIFY2(m_toasts.has("The back office took the cash add of $40.00. This terminal could not note that: this "
                          "terminal's disk is full. Free space on this terminal's disk. Until it can, the next cash add "
                          "of $40.00 may be taken for this one and not be sent.",
                          "Success!", "success"),
             qPrintable(m_toasts.messages().join(" | ")));
    disk.free();
    sendMove(*v, "cash add");
    QCOMPARE(m_toasts.messages().filter("The back office booked the earlier cash add of $40.00 (").size(), 1);
    sendMove(*v, "cash add");
    QCOMPARE(posts("safe-drawers/add-or-remove"), 2);
    QCOMPARE(bookings("SAFE-001", "Cash Add"), 2);
  }

  // A note of an earlier move this terminal cannot read may hide a move in doubt: the same move is not sent, and
  // the note stays as it is; another amount goes.
  void anUnreadableNoteSendsNothing() {
    auto v = visit(true, "SAFE-001");
    const Json damaged{{"safe_drawer_id", "SAFE-001"}, {"kind", "Cash Add"}, {"cents", "forty"}};
    QVERIFY(RecordStore::box("cashMoves").put("SAFE-001|Cash Add|4000", damaged));
    sendMove(*v, "cash add");
    QCOMPARE(posts("safe-drawers/add-or-remove"), 0);
    QVERIFY2(m_toasts.has("This terminal cannot read what it noted of an earlier cash add of $40.00, so this one was not "
                          "sent: the earlier one may be booked. Check the transactions.",
                          "Not sent", "error"),
             qPrintable(m_toasts.messages().join(" | ")));
    QCOMPARE(RecordStore::box("cashMoves").get("SAFE-001|Cash Add|4000"), damaged);
    m_cash->resetCashInputs();
    m_cash->cash_20_bill_count = 1;
    CashMove add;
    add.safeId = "SAFE-001";
    add.addRemoveMode = true;
    add.amountInput = "20.00";
    waitOrThrow(v->moveCash(add));
    QCOMPARE(posts("safe-drawers/add-or-remove"), 1);
    QVERIFY(m_toasts.has("Cash added successfully", "Success!", "success"));
  }

  // The transactions cannot be looked at before a retry: nothing goes, and the cashier reads why; once they can,
  // the move goes.
  void retryWaitsForTheLookUp() {
    using namespace std::chrono_literals;
    NetworkHttp::setDeadlineInstead(call_deadlines::record, 300ms);
    auto v = visit(true, "SAFE-001");
    m_office.setOverride("CASHMANAGEMENT", "POST", "safe-drawers/add-or-remove",
                         RouteOverride{.json = Json{{"statusCode", 200}}, .times = 1, .hold = true});
    m_office.setOverride("CASHMANAGEMENT", "GET", "safe-drawer-transactions",
                         RouteOverride{.status = 503, .json = Json{{"message", "Busy"}}});
    sendMove(*v, "cash add");
    QVERIFY2(m_toasts.has("The back office did not answer in time. It may have booked the cash add of $40.00: before it "
                          "goes again, the terminal looks at the transactions.",
                          "Not confirmed by the back office", "error"),
             qPrintable(m_toasts.messages().join(" | ")));
    sendMove(*v, "cash add");
    QVERIFY2(m_toasts.has("The back office's transactions could not be looked at, so the cash add of $40.00 was not sent"
                          " again: the earlier one may be booked. Try again in a moment.",
                          "Not confirmed by the back office", "error"),
             qPrintable(m_toasts.messages().join(" | ")));
    QCOMPARE(posts("safe-drawers/add-or-remove"), 1);
    m_office.clearOverrides();
    sendMove(*v, "cash add");
    QCOMPARE(posts("safe-drawers/add-or-remove"), 2);
    QVERIFY(m_toasts.has("Cash added successfully", "Success!", "success"));
    QCOMPARE(bookings("SAFE-001", "Cash Add"), 1);
  }

  void printAfterSignOutOpensTheCashPage() {
    auto v = visit(true, "SAFE-001");
    m_cash->drawerSelectPending = true;
    v->printAfterSignOut();
    QVERIFY(m_cash->isSafeDimmed());
    QVERIFY(!m_cash->drawerSelectPending());
    QCOMPARE(m_cash->myDrawers().first().buttonName.value_or(QString()), QString("Close"));
    QCOMPARE(Get::find<HomeScreenController>()->pageIndex(), 2);
    QCOMPARE(m_nav.calls, QStringList{"replaceAll /home"});
  }
};

QTEST_MAIN(TestSafeVisit)
#include "test_safe_visit.moc"
