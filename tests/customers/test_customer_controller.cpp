// The customer controller against the local back office over HTTPS: the phone-number rule, paging, counts,
// overlapping searches, the create and update bodies, a refused save, the loyalty balance, opening customers
// one after another, notes, sign-out, the birth-date range, and what reaches the log.
#include <QtTest>

#include "app/controller/customer_controller/customer_controller.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "core/json.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "support/back_office_services.h"
#include "support/local_back_office.h"
#include "support/log_capture.h"
#include "support/network_probe.h"
#include "support/recording_notifier.h"
#include "support/temp_stores.h"
#include "support/wait_task.h"
#include "support/process_guard.h"
#include "support/terminal_controllers.h"
#include "utils/network_http/network_http.h"

#include <QCoroTask>
#include <QUrlQuery>

namespace {
using office::reply;
} // namespace

// Members are built in the order they are declared and destroyed in the reverse order, so the
// controller pointer, notifier and back office go before the stores and the guard. Every test
// works on the one back office started in initTestCase and on the controller fetched again in
// init.
class TestCustomerController : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends
  // Handed to startBackOfficeServices with the back office and the notifier. Because it is
  // declared before m_office, it is destroyed after it.
  TempStores m_stores{TempStores::KeyValue};
  // Serves the controller's requests and keeps a journal of them under the "CUSTOMER" service.
  // Overrides replace a route's answer for some calls, or hold it until releaseHeld, which returns
  // how many it let go. heldReplies counts the answers still waiting.
  LocalBackOffice m_office;
  // Collects the toasts the controller shows. Tests look for one with has(message, title, kind) or
  // expect the toasts list to be empty. It is cleared in init and before the steps that must show
  // none.
  RecordingNotifier m_toasts;
  // Points to the controller in the registry and is never deleted here. init fetches it again
  // after restartTerminalControllers, so a test never reaches a previous test's controller.
  CustomerController *m_c = nullptr;

  // Dereferences without a check, so it is only valid once init has run.
  CustomerController &c() { return *m_c; }

  // Keeps only the journal entries whose method and path match exactly, after "/api/" is put in
  // front of the path. For example, ("GET", "customers") matches "/api/customers" but not
  // "/api/customers/CUST-2024-00001". Counts only cover what happened since the last clearJournal.
  Json requests(const QString &method, const QString &path) {
    Json out = Json::array();
    for (const auto &e : m_office.journal("CUSTOMER"))
      if (e["method"] == method.toStdString() && e["path"] == QString("/api/" + path).toStdString()) out.push_back(e);
    return out;
  }
  // Reads one parameter from an entry's query string, fully decoded. A parameter that is not there
  // gives an empty string. The entry's "query" must be a JSON string, or get<std::string> throws.
  QString queryValue(const Json &entry, const QString &key) {
    return QUrlQuery(QString::fromStdString(entry["query"].get<std::string>())).queryItemValue(key, QUrl::FullyDecoded);
  }
  // Shows a row not yet loaded as "-", so a row's position in the list is still its position in
  // the whole result.
  QStringList ids() {
    QStringList out;
    for (const auto &r : c().customerList.value()) out << (r.isPlaceholder() ? QStringLiteral("-") : r.id);
    return out;
  }
  // A fresh list load as the customers page starts one.
  void load() {
    // The rows are emptied first, so the load starts again from the first batch, as the reopening
    // check in pagingLoadsBatchesAhead expects. waitOrThrow lets any failure of the load end the
    // test.
    c().resetRows();
    waitOrThrow(c().getCustomers(nullptr, false, true));
  }

private Q_SLOTS:
  // Runs once for the suite. A non-empty text says why the services could not start, and it fails
  // the suite before any test runs.
  void initTestCase() {
    const QString why = startBackOfficeServices(m_stores, m_office, m_toasts);
    QVERIFY2(why.isEmpty(), qPrintable(why));
  }
  // Clears what an earlier test left behind: overrides still waiting for their calls, the journal
  // the counts are read from, and recorded toasts.
  void init() {
    m_office.clearOverrides();
    m_office.clearJournal();
    m_toasts.clear();
    // Each test starts with its own customer controller.
    restartTerminalControllers();
    m_c = Get::find<CustomerController>();
  }
  // Undoes the 300 ms deadline the unanswered-save and unanswered-refresh tests set for
  // call_deadlines::record. Passing nullopt means later tests no longer time out early.
  void cleanup() { NetworkHttp::setDeadlineInstead(call_deadlines::record, std::nullopt); }
  // Resets the guard first so the process-wide settings are put back before the back office stops.
  void cleanupTestCase() {
    m_guard.reset();
    m_office.stop();
  }

  // Only 4, 7, 10 and 11 digits are sent. "123" and "12345" send no request and leave the list
  // empty.
  void phoneSearchSendsOnlyWholeNumbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("sent");
    QTest::newRow("3 digits") << "123" << false;
    QTest::newRow("4 digits") << "1234" << true;
    QTest::newRow("5 digits") << "12345" << false;
    QTest::newRow("7 digits") << "1234567" << true;
    QTest::newRow("10 digits") << "4165550101" << true;
    QTest::newRow("11 digits") << "14165550101" << true;
  }
  void phoneSearchSendsOnlyWholeNumbers() {
    QFETCH(QString, text);
    QFETCH(bool, sent);
    load();
    QVERIFY(!c().customerList.value().isEmpty());
    // Clearing the journal here means the count below sees only the search's own GET, not the
    // load's.
    m_office.clearJournal();
    c().searchType = QStringLiteral("mobile_no");
    c().searchController = text;
    // The page empties the rows before every search.
    c().resetRows();
    waitOrThrow(c().getCustomers(nullptr, true, false));
    QCOMPARE(requests("GET", "customers").size(), size_t(sent ? 1 : 0));
    // Nothing was sent, so the rows emptied by resetRows stay empty.
    if (!sent) QVERIFY(c().customerList.value().isEmpty());
    if (sent) {
      QCOMPARE(queryValue(requests("GET", "customers")[0], "search_type"), QStringLiteral("mobile_no"));
      QCOMPARE(queryValue(requests("GET", "customers")[0], "search"), text);
    }
    // The ten-digit number matches exactly one customer held by the back office.
    if (text == "4165550101") QCOMPARE(ids(), QStringList{"CUST-2024-00001"});
  }

  // The first load brings 10 of the 35 customers. Each page change asks only for a batch that is
  // not held yet: 10, 20 and 30 are fetched, while 0 and a second 10 send nothing. After start 30
  // the last 5 rows fill the list to 35.
  void pagingLoadsBatchesAhead() {
    load();
    QCOMPARE(c().totalRecords.value(), 35);
    QCOMPARE(c().customerList.value().size(), 10);
    QCOMPARE(c().pageCount, 1);
    // Returns the "start" parameter of the one GET the page change sent, or -1 when it sent none.
    const auto step = [&](int firstRow) -> int {
      m_office.clearJournal();
      waitOrThrow(c().pageChanged(nullptr, firstRow));
      const Json sent = requests("GET", "customers");
      return sent.empty() ? -1 : queryValue(sent[0], "start").toInt();
    };
    QCOMPARE(step(10), 10); // next
    QCOMPARE(step(0), -1);  // previous
    QCOMPARE(step(10), -1); // next again: loaded
    QCOMPARE(step(20), 20);
    QCOMPARE(step(30), 30);
    QCOMPARE(c().customerList.value().size(), 35);
    QCOMPARE(ids().mid(30).size(), 5);
    // Reopening starts over from the first batch.
    m_office.clearJournal();
    load();
    QCOMPARE(queryValue(requests("GET", "customers")[0], "start"), QStringLiteral("0"));
    QCOMPARE(c().start.value(), 0);
    QCOMPARE(c().customerList.value().size(), 10);
  }

  // The rows are empty and start is 10, so the batch lands at offset 10. Rows 0 to 9 become
  // placeholders, the list grows to 20, and row 10 is CUST-2024-00011.
  void batchIsPlacedAtItsOffset() {
    load();
    // The batch of 10 arrives before the first one is there (the first was dropped by a newer load).
    c().resetRows();
    c().start = 10;
    waitOrThrow(c().getCustomers(nullptr, false, false));
    QCOMPARE(c().customerList.value().size(), 20);
    QVERIFY(c().customerList.value()[0].isPlaceholder());
    QCOMPARE(c().customerList.value()[10].id, QStringLiteral("CUST-2024-00011"));
  }

  // The back office names two groups and the list ends with "None". Loading a second time gives
  // the same three names, so "None" is never added twice.
  void countsAndGroups() {
    m_office.setOverride("CUSTOMER", "GET", "customers",
                         reply(Json{{"result", Json::array({Json{{"id", "C-1"}, {"first_name", "Ann"}}})},
                                    {"customerGroups", Json::array({"Person", "Other (with note)"})}}));
    load();
    QCOMPARE(c().totalRecords.value(), 20);
    QCOMPARE(c().customerGroupNames.value(), (QStringList{"Person", "Other (with note)", "None"}));
    load();
    QCOMPARE(c().customerGroupNames.value(), (QStringList{"Person", "Other (with note)", "None"}));
  }

  void overlappingSearchesListOnlyTheNewest() {
    load();
    // The older search answers last.
    m_office.setOverride("CUSTOMER", "GET", "customers",
                         reply(Json{{"statusCode", 200}, {"result", Json::array({Json{{"id", "OLD"}}})}, {"total_records", 1}},
                               600, 1));
    c().searchController = QStringLiteral("O");
    auto older = c().getCustomers(nullptr, true, false);
    c().searchController = QStringLiteral("Olivia");
    waitOrThrow(c().getCustomers(nullptr, true, false));
    QCOMPARE(ids(), QStringList{"CUST-2024-00001"});
    // The older search ends last, but its "OLD" row does not replace the newest rows.
    waitOrThrow(std::move(older));
    QCOMPARE(ids(), QStringList{"CUST-2024-00001"});
    QCOMPARE(c().totalRecords.value(), 1);
  }

  // The keys are compared in the order the body is iterated, so changing the order in which the
  // body's fields are set fails this test. customer_name is the first and last name joined by a
  // blank. customer_group is "None" after a reset, and customer_primary_contact repeats the mobile
  // number.
  void newCustomerBody() {
    c().resetFormForNewCustomer();
    c().firstNameController = QStringLiteral("Ada");
    c().lastNameController = QStringLiteral("Byron");
    c().mobileNoController = QStringLiteral("4165550199");
    c().dateOfBirthController = QStringLiteral("1990-03-05");
    c().customerGroup.reset();
    c().allowedEmail = true;
    c().optedEmailClicked = true;
    QVERIFY(waitOrThrow(c().createNewCustomer(nullptr)));
    const Json sent = requests("POST", "customers");
    QCOMPARE(sent.size(), size_t(1));
    const Json body = sent[0]["json"];
    QStringList keys;
    for (auto it = body.begin(); it != body.end(); ++it) keys << QString::fromStdString(it.key());
    QCOMPARE(keys, (QStringList{"territory", "customer_name", "customer_group", "first_name", "last_name", "mobile_no",
                                "email_id", "customer_primary_contact", "notes", "date_of_birth", "government_id",
                                "government_id_number", "location", "favourite_store", "remove_img", "base64Image",
                                "optedEmailClicked", "optedSMSClicked", "allowed_email", "allowed_sms"}));
    QCOMPARE(body["territory"], Json("All Territories"));
    QCOMPARE(body["customer_name"], Json("Ada Byron"));
    QCOMPARE(body["customer_group"], Json("None"));
    QCOMPARE(body["customer_primary_contact"], Json("4165550199"));
    QCOMPARE(body["date_of_birth"], Json("1990-03-05"));
    QVERIFY(body["favourite_store"].is_null());
    QCOMPARE(body["government_id"], Json(""));
    QCOMPARE(body["optedEmailClicked"], Json(true));
    QCOMPARE(body["optedSMSClicked"], Json(false));
    QCOMPARE(body["allowed_email"], Json(true));
    QCOMPARE(body["allowed_sms"], Json(false));
    QVERIFY(m_toasts.has("Customer has been created successfully..", "Create Customer", "success"));
    // The fields are emptied and the list reloads from the first batch.
    QVERIFY(c().firstNameController.value().isEmpty());
    QCOMPARE(c().customerGroup.value(), QString());
    // The reload after the save is waited for with QTRY, since it may still be under way when
    // createNewCustomer returns.
    QTRY_COMPARE(requests("GET", "customers").size(), size_t(1));
    QCOMPARE(queryValue(requests("GET", "customers")[0], "start"), QStringLiteral("0"));
  }

  // Loading the customer fills the form with the stored birth date, group "Person" and store. The
  // update goes to customers/<id>/update and keeps that group and store, but carries none of the
  // four consent fields.
  void editRoundTripsGroupAndStore() {
    load(); // the groups named by the search
    const auto loaded = waitOrThrow(c().loadCustomerForEdit(nullptr, QStringLiteral("CUST-2024-00002")));
    QVERIFY(loaded);
    QCOMPARE(c().firstNameController.value(), QStringLiteral("Liam"));
    QCOMPARE(c().dateOfBirthController.value(), QStringLiteral("1992-11-03"));
    QCOMPARE(c().customerGroup.value(), QStringLiteral("Person"));
    c().mobileNoController = QStringLiteral("6475550999");
    QVERIFY(waitOrThrow(c().createNewCustomer(nullptr, QStringLiteral("CUST-2024-00002"))));
    const Json sent = requests("POST", "customers/CUST-2024-00002/update");
    QCOMPARE(sent.size(), size_t(1));
    const Json body = sent[0]["json"];
    QCOMPARE(body["customer_group"], Json("Person"));
    QCOMPARE(body["favourite_store"], Json("Riverside Store"));
    QCOMPARE(body["mobile_no"], Json("6475550999"));
    for (const char *consent : {"optedEmailClicked", "optedSMSClicked", "allowed_email", "allowed_sms"})
      QVERIFY2(!body.contains(consent), consent);
    QVERIFY(m_toasts.has("Customer has been updated successfully..", "Update Customer", "success"));
  }

  // An empty form sends nothing, shows the required-name error and returns false. A 500 from the
  // back office throws CustomerSaveError instead. In both cases the typed fields stay, and the
  // group stays "None".
  void refusedSaveKeepsTheFields() {
    c().resetFormForNewCustomer();
    QVERIFY(!waitOrThrow(c().createNewCustomer(nullptr)));
    QVERIFY(requests("POST", "customers").empty());
    QVERIFY(m_toasts.has("First name is required!", "Error!", "error"));

    m_office.setOverride("CUSTOMER", "POST", "customers", reply(Json{{"message", "Duplicate"}}, 0, -1, 500));
    c().firstNameController = QStringLiteral("Zed");
    c().emailController = QStringLiteral("zed@example.com");
    QVERIFY_THROWS_EXCEPTION(CustomerSaveError, waitOrThrow(c().createNewCustomer(nullptr)));
    QCOMPARE(c().firstNameController.value(), QStringLiteral("Zed"));
    QCOMPARE(c().emailController.value(), QStringLiteral("zed@example.com"));
    QCOMPARE(c().customerGroup.value(), QStringLiteral("None"));
  }

  // A save whose answer does not come by its deadline (the back office holds the request, having saved it or
  // not): the terminal sends nothing again by itself, looks up what the back office holds and says it before the
  // cashier can save again.
  void unansweredSaveSaysWhatTheBackOfficeHolds_data() {
    QTest::addColumn<bool>("update");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("told");
    // The rows compare only the beginning of the message. For a saved new customer the message
    // goes on after "(" with more details.
    const QString late = QStringLiteral("The back office did not answer in time. ");
    QTest::newRow("a new customer, saved")
        << false << true << late + "It may have saved the customer: it holds Ada Lovelace, 4165550777, ada@example.com (";
    QTest::newRow("a new customer, not saved")
        << false << false << late + "It holds no customer Ada Lovelace with this phone number so far: you may save again.";
    QTest::newRow("a change, saved")
        << true << true << late + "It may have saved the changes. It holds now: Liam Tremblay, 6475550888";
  }
  void unansweredSaveSaysWhatTheBackOfficeHolds() {
    QFETCH(bool, update);
    QFETCH(bool, saved);
    QFETCH(QString, told);
    using namespace std::chrono_literals;
    // 300 ms is short enough for the held answer to miss its deadline.
    NetworkHttp::setDeadlineInstead(call_deadlines::record, 300ms);
    const QString path = update ? QStringLiteral("customers/CUST-2024-00002/update") : QStringLiteral("customers");
    RouteOverride held{.times = 1, .hold = true}; // the route runs (it saves), its answer waits
    // Giving the override a body means the route itself does not run, so the back office holds no
    // new customer.
    if (!saved) held.json = Json{{"statusCode", 200}}; // held without the route: nothing is saved
    m_office.setOverride("CUSTOMER", "POST", path, held);
    std::optional<QString> id;
    if (update) {
      QVERIFY(waitOrThrow(c().loadCustomerForEdit(nullptr, QStringLiteral("CUST-2024-00002"))));
      c().mobileNoController = QStringLiteral("6475550888");
      id = QStringLiteral("CUST-2024-00002");
    } else {
      c().resetFormForNewCustomer();
      c().firstNameController = QStringLiteral("Ada");
      c().lastNameController = QStringLiteral("Lovelace");
      // Each row its own number and e-mail: the customers the back office saved stay for the run.
      c().mobileNoController = QString::fromLatin1(saved ? "4165550777" : "4165550778");
      c().emailController = QString::fromLatin1(saved ? "ada@example.com" : "ada2@example.com");
      c().dateOfBirthController = QStringLiteral("1990-03-05");
    }
    // If createNewCustomer does not throw CustomerSaveUnconfirmed, this stays empty and the prefix
    // check fails.
    QString said;
    try {
      waitOrThrow(c().createNewCustomer(nullptr, id));
    } catch (const CustomerSaveUnconfirmed &e) {
      said = QString::fromUtf8(e.what());
    }
    QVERIFY2(said.startsWith(told), qPrintable(said));
    // Exactly one POST reached the back office: the terminal did not send the save again.
    QCOMPARE(requests("POST", path).size(), size_t(1));
    // Lets the held answer go so it does not stay pending into later tests.
    m_office.releaseHeld();
    // The form stays for the cashier to decide.
    QCOMPARE(c().firstNameController.value(), QString::fromLatin1(update ? "Liam" : "Ada"));
  }

  // The loyalty refresh (an empty POST that changes no points) without an answer by its deadline is not sent
  // again by itself: the points read last for the customer stand, none when none were read, and no notice says
  // the points may have changed. A refresh held before any was read, and one held after a balance of 340.
  void unansweredRefreshKeepsThePointsReadLast_data() {
    QTest::addColumn<bool>("readBefore");
    QTest::addColumn<QString>("shown"); // "<none>": no points known
    QTest::newRow("after a balance was read") << true << "340";
    QTest::newRow("before any balance was read") << false << "<none>";
  }
  void unansweredRefreshKeepsThePointsReadLast() {
    QFETCH(bool, readBefore);
    QFETCH(QString, shown);
    using namespace std::chrono_literals;
    const QString id = readBefore ? QStringLiteral("CUST-2024-00001") : QStringLiteral("CUST-2024-00002");
    const QString path = QStringLiteral("customers/*/update-spring-big-points");
    int sent = 0;
    if (readBefore) {
      // This answer is used once: it gives the balance of 340 that the held refresh must keep.
      m_office.setOverride("CUSTOMER", "POST", path, reply(Json{{"result", {{"springBigPointsBalance", 340}}}}, 0, 1));
      QCOMPARE(waitOrThrow(c().getCustomerSpringBigPoints(nullptr, id)).value_or("<none>"), QStringLiteral("340"));
      ++sent;
    }
    m_toasts.clear();
    NetworkHttp::setDeadlineInstead(call_deadlines::record, 300ms);
    m_office.setOverride("CUSTOMER", "POST", path, RouteOverride{.times = 1, .hold = true});
    QCOMPARE(waitOrThrow(c().getCustomerSpringBigPoints(nullptr, id)).value_or("<none>"), shown);
    QVERIFY2(m_toasts.toasts.isEmpty(), qPrintable(m_toasts.messages().join(" | ")));
    // `sent` counts the POST already made for the balance of 340. The one extra POST is the held
    // refresh, which was not sent again.
    QCOMPARE(requests("POST", "customers/" + id + "/update-spring-big-points").size(), size_t(sent + 1));
    m_office.releaseHeld();
  }

  // Each balance is shown as text. A null balance, or a 404 with any balance, shows "0", and none
  // of the rows shows a toast.
  void balance_data() {
    QTest::addColumn<Json>("balance");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("integer") << Json(120) << 0 << "120";
    QTest::newRow("real") << Json(120.5) << 0 << "120.5";
    QTest::newRow("null") << Json() << 0 << "0";
    QTest::newRow("not found") << Json(5) << 404 << "0";
  }
  void balance() {
    QFETCH(Json, balance);
    QFETCH(int, status);
    QFETCH(QString, text);
    m_office.setOverride("CUSTOMER", "POST", "customers/*/update-spring-big-points",
                         reply(Json{{"result", {{"springBigPointsBalance", balance}}}}, 0, -1, status));
    QCOMPARE(waitOrThrow(c().getCustomerSpringBigPoints(nullptr, QStringLiteral("CUST-2024-00001"))).value_or("<none>"), text);
    QVERIFY(m_toasts.toasts.isEmpty());
  }

  void openingACustomerShowsOnlyTheLatest() {
    // The first customer's answer is held until the second customer is shown, then comes.
    RouteOverride late = reply(Json{{"result", {{"customer", {{"id", "CUST-2024-00001"}, {"first_name", "Late"}}}}}}, 0, 1);
    late.hold = true;
    m_office.setOverride("CUSTOMER", "GET", "customers/CUST-2024-00001", late);
    auto first = c().getCustomerByID(QStringLiteral("CUST-2024-00001"));
    QVERIFY(!c().customerDetail.value().data); // emptied at once
    // Waits until the back office holds the first answer, so that request has surely arrived
    // before the second customer is opened.
    QTRY_COMPARE_WITH_TIMEOUT(m_office.heldReplies(), 1, 30000);
    waitOrThrow(c().getCustomerByID(QStringLiteral("CUST-2024-00003")));
    QCOMPARE(c().customerDetail.value().data->name, QStringLiteral("Emma Roy"));
    QCOMPARE(m_office.releaseHeld(), 1);
    waitOrThrow(std::move(first));
    // The first answer arrives after the second customer is shown and does not overwrite it.
    QCOMPARE(c().customerDetail.value().data->name, QStringLiteral("Emma Roy"));
    QVERIFY(c().canUpdateDetails.value());

    // A failed load shows nothing of the previous customer.
    waitOrThrow(c().getCustomerByID(QStringLiteral("NOPE")));
    QVERIFY(!c().customerDetail.value().data);
  }

  void notesAreAppendedToTheShownRecord() {
    waitOrThrow(c().getCustomerByID(QStringLiteral("CUST-2024-00001")));
    // The form's fields hold something else: the body comes from the shown record.
    c().firstNameController = QStringLiteral("Other");
    // A note of only blanks is refused before any request is sent.
    QVERIFY(!waitOrThrow(c().saveNotes(nullptr, QStringLiteral("   "))));
    QVERIFY(requests("POST", "customers/CUST-2024-00001/update").empty());
    auto second = c().saveNotes(nullptr, QStringLiteral("again"));
    // While the first save is in progress, a second save is refused with false. That is why only
    // one POST is counted.
    QVERIFY(c().isSavingNotes());
    QVERIFY(!waitOrThrow(c().saveNotes(nullptr, QStringLiteral("twice"))));
    QVERIFY(waitOrThrow(std::move(second)));
    const Json sent = requests("POST", "customers/CUST-2024-00001/update");
    QCOMPARE(sent.size(), size_t(1));
    // The new note is added after the stored notes with a newline. The other fields come from the
    // shown record (Olivia, Downtown Store), not from the form's "Other".
    QCOMPARE(sent[0]["json"]["notes"], Json("Prefers indica.\nagain"));
    QCOMPARE(sent[0]["json"]["first_name"], Json("Olivia"));
    QCOMPARE(sent[0]["json"]["favourite_store"], Json("Downtown Store"));
    QCOMPARE(sent[0]["json"]["date_of_birth"], Json("1988-04-12"));
    QCOMPARE(sent[0]["json"]["remove_img"], Json(false));
    // The record reloads with the saved notes.
    QTRY_COMPARE(c().customerDetail.value().data ? c().customerDetail.value().data->notes.value_or(QString()) : QString(),
                 QStringLiteral("Prefers indica.\nagain"));

    // A 500 on any update makes the save return false and clears the in-progress flag, so notes
    // can be saved again.
    m_office.setOverride("CUSTOMER", "POST", "customers/*/update", reply(Json{{"message", "down"}}, 0, -1, 500));
    QVERIFY(!waitOrThrow(c().saveNotes(nullptr, QStringLiteral("more"))));
    QVERIFY(!c().isSavingNotes());
  }

  // All of the customer state is set, and a search and a customer load are left in flight. Once
  // both answers are held, sign-out runs. The late answers must write nothing back, and every
  // field must be in its empty state.
  void signOutClearsAllAndLateRepliesWriteNothing() {
    load();
    c().searchType = QStringLiteral("name");
    c().searchController = QStringLiteral("Ol");
    c().firstNameController = QStringLiteral("Ann");
    c().base64Image = QStringLiteral("AAAA");
    c().removeImage = true;
    c().isCustomerDetailShown = true;
    c().editCustomerId = QStringLiteral("CUST-2024-00001");
    waitOrThrow(c().initCustomerGroups(nullptr));
    QVERIFY(!c().customerGroupRecords.value().isEmpty());
    // Both answers are held at the back office until the sign-out is done.
    RouteOverride lateList = reply(Json{{"result", Json::array({Json{{"id", "LATE"}}})}}, 0, 1);
    lateList.hold = true;
    RouteOverride lateRecord = reply(Json{{"result", {{"customer", {{"id", "LATE"}}}}}}, 0, 1);
    lateRecord.hold = true;
    m_office.setOverride("CUSTOMER", "GET", "customers", lateList);
    m_office.setOverride("CUSTOMER", "GET", "customers/*", lateRecord);
    auto search = c().getCustomers(nullptr, true, true);
    auto open = c().getCustomerByID(QStringLiteral("CUST-2024-00001"));
    // Both requests must have reached the back office before sign-out, or the check would not
    // cover late replies.
    QTRY_COMPARE_WITH_TIMEOUT(m_office.heldReplies(), 2, 10000);
    c().onSignOut();
    // The answers arrive after the sign-out (to a client that still waits for them, if any).
    m_office.releaseHeld();
    waitOrThrow(std::move(search));
    waitOrThrow(std::move(open));
    QVERIFY(c().customerList.value().isEmpty());
    QVERIFY(!c().customerDetail.value().data);
    QVERIFY(c().searchController.value().isEmpty());
    QVERIFY(!c().searchType);
    QVERIFY(c().firstNameController.value().isEmpty());
    QVERIFY(c().base64Image.isEmpty());
    QVERIFY(!c().removeImage);
    QVERIFY(c().customerGroupNames.value().isEmpty());
    QVERIFY(c().customerGroupRecords.value().isEmpty());
    QCOMPARE(c().totalRecords.value(), 0);
    QCOMPARE(c().start.value(), 0);
    QVERIFY(!c().isCustomerDetailShown);
    QVERIFY(c().editCustomerId.isEmpty());
  }

  // Signing out from the home screen reaches the customer controller too: its list, search text
  // and add form are reset.
  void theHomeSignOutResetsTheCustomers() {
    load();
    c().searchController = QStringLiteral("Ol");
    c().isCustomerAddShown = true;
    Get::find<HomeScreenController>()->signOut(true);
    QVERIFY(c().customerList.value().isEmpty());
    QVERIFY(c().searchController.value().isEmpty());
    QVERIFY(!c().isCustomerAddShown);
  }

  // The latest birth date is 18 years before today. When that year has no 29 February, the date
  // moves to 1 March, as in 2006 and 2010. 28 February and 31 December stay on the same day.
  void latestBirthDate_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("latest");
    QTest::newRow("29 Feb") << QDate(2024, 2, 29) << QDate(2006, 3, 1);
    QTest::newRow("28 Feb") << QDate(2024, 2, 28) << QDate(2006, 2, 28);
    QTest::newRow("31 Dec") << QDate(2023, 12, 31) << QDate(2005, 12, 31);
    QTest::newRow("29 Feb 2028") << QDate(2028, 2, 29) << QDate(2010, 3, 1);
  }
  void latestBirthDate() {
    QFETCH(QDate, today);
    // QTEST compares the result with this row's "latest" value.
    QTEST(CustomerController::latestBirthDate(today), "latest");
  }

  // Whatever is logged while the capture lives (a create, a search by government id, opening the
  // record) must not contain any fragment of the customer's personal data, compared without case.
  void theLogHoldsNoPersonalData() {
    LogCapture log;
    c().resetFormForNewCustomer();
    c().firstNameController = QStringLiteral("Quentin");
    c().lastNameController = QStringLiteral("Zabriskie");
    c().emailController = QStringLiteral("quentin.z@example.com");
    c().mobileNoController = QStringLiteral("4165559876");
    c().dateOfBirthController = QStringLiteral("1977-07-17");
    c().governmentIdNumberController = QStringLiteral("Z9999-88888-77777");
    c().base64Image = QStringLiteral("/9j/4AAQSkZJRgABAQAAAQABAAD");
    QVERIFY(waitOrThrow(c().createNewCustomer(nullptr)));
    c().searchType = QStringLiteral("govt_id");
    c().searchController = QStringLiteral("Z9999");
    load();
    // The search finds exactly the customer just created, because saved customers stay at the back
    // office for the whole run.
    QCOMPARE(c().customerList.value().size(), 1);
    waitOrThrow(c().getCustomerByID(c().customerList.value()[0].id));
    QVERIFY(c().customerDetail.value().data);
    for (const char *personal : {"Quentin", "Zabriskie", "quentin.z", "4165559876", "1977-07-17", "Z9999",
                                 "/9j/4AAQ", "springBigPointsBalance"})
      QVERIFY2(!log.text().contains(personal, Qt::CaseInsensitive), personal);
  }
};

// Starts the suite without a GUI application, since only the controller and the network are
// tested.
QTEST_GUILESS_MAIN(TestCustomerController)
#include "test_customer_controller.moc"
