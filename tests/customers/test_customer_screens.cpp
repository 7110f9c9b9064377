// The Customer page as the cashier uses it: search with its types and hints, paging, the offline text, the
// permission gates, the details with their "-" values, orders and notes, and the add and edit form with its
// birth-date picker, double taps and picture; real widgets over the local back office.
#include <QtTest>
#include "core/json.h"

#include "app/components/custom_dropdown.h"
#include "app/components/modal_dialog.h"
#include "app/components/permission/permission_wrapper.h"
#include "app/components/search_input.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/customer_controller/customer_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/controller/switch_controller/switch_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/pages/customer_screen/customer_add_screen.h"
#include "app/model/customer/customer_records.h"
#include "app/pages/customer_screen/customer_detail.h"
#include "app/controller/customer_controller/customer_orders_state.h"
#include "app/pages/customer_screen/customer_picture.h"
#include "app/pages/customer_screen/customer_screen.h"
#include "core/clock.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "support/back_office_services.h"
#include "support/waits.h"
#include "support/frame_wait.h"
#include "support/local_back_office.h"
#include "support/network_probe.h"
#include "support/recording_notifier.h"
#include "support/screen_checks.h"
#include "support/temp_stores.h"
#include "support/ui_actions.h"
#include "support/process_guard.h"
#include "support/plain_http_peer.h"
#include "support/terminal_controllers.h"
#include "utils/app_constants.h"
#include "utils/environment.h"
#include "utils/network_http/network_http.h"

#include <QCalendarWidget>
#include <QStyleOptionComboBox>
#include <QCheckBox>
#include <QComboBox>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QWheelEvent>
#include <QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// What the cashier cannot read: clipped text, text or buttons with too little contrast.
inline QStringList unreadable(QWidget *root) {
  // Concatenates the three screen checks, so an empty list means the widget tree passed all of
  // them. Callers join the entries with newlines to build the failure message, which means the
  // checks run a second time only when a case fails.
  return screen_checks::clippedTexts(root) + screen_checks::lowContrastTexts(root) +
         screen_checks::lowContrastControls(root);
}

using office::reply;

// A picker that hands over a prepared picture (or an error) without any file chooser.
class TestPicker : public CustomerImagePicker {
public:
  // The picture that every pickImage call hands back. A case sets it, usually from
  // encodeCustomerPicture, before tapping the gallery button. A picture carrying an error travels
  // the same way.
  CustomerPicture next;
  // Counts the pickImage calls made through this picker.
  int asked = 0;
  // The source of the most recent pick. It starts as Gallery until the first call.
  Source lastSource = Source::Gallery;
  // The parent and both size arguments are ignored. The coroutine finishes at once, so the form
  // gets its result in the same turn of the event loop, with no dialog to wait for.
  QCoro::Task<Result> pickImage(QObject *, Source source, int, int) override {
    ++asked;
    lastSource = source;
    // Returns a copy of whatever next holds at the moment of the call.
    co_return Result{next};
  }
};
} // namespace

// Each private slot is one QtTest case, run between init and cleanup. The office, stores,
// notifier, picker and window live for the whole suite, while the screen and the controllers are
// rebuilt for each case.
class TestCustomerScreens : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends
  // Temporary key-value stores that startBackOfficeServices sets up for the terminal's settings.
  TempStores m_stores{TempStores::KeyValue};
  // The local back office answers each route, journals every request per service, and takes
  // per-route overrides that init clears again.
  LocalBackOffice m_office;
  // Counts shown and hidden toasts and busy overlays. Cases compare the two counts to tell that
  // requests have been answered.
  RecordingNotifier m_toasts;
  TestPicker m_picker;
  // A 1280 x 720 top-level window whose vertical layout hosts each screen that openScreen builds.
  QWidget *m_window = nullptr;
  // A QPointer, so it turns null once the screen is deleted. That leaves the delete in closeScreen
  // harmless when no screen is open.
  QPointer<CustomerScreen> m_screen;
  // Noon on 29 February 2024 in New York. The formatDate fallback and the birth-date limit of the
  // form both read this instant through Clock.
  FixedClock m_clock{QDateTime(QDate(2024, 2, 29), QTime(12, 0), QTimeZone("America/New_York"))};

  // Looked up in the registry on every call: restartTerminalControllers in init replaces the
  // controller, so a reference kept across cases would point at the old one.
  CustomerController &c() { return *Get::find<CustomerController>(); }
  AuthenticationController &auth() { return *Get::find<AuthenticationController>(); }
  // Valid only between openScreen and closeScreen, because it dereferences the QPointer without a
  // check.
  CustomerScreen &screen() { return *m_screen; }

  // Filters the CUSTOMER journal by method and by the exact path under /api/. The query string is
  // held apart from the path, so ("GET", "customers") matches every list load, whatever its search
  // or start, but not customers/CUST-2024-00001.
  Json requests(const QString &method, const QString &path) {
    Json out = Json::array();
    for (const auto &e : m_office.journal("CUSTOMER"))
      if (e["method"] == method.toStdString() && e["path"] == QString("/api/" + path).toStdString()) out.push_back(e);
    return out;
  }
  // Parses the raw query string of a journal entry and decodes it fully. For example, start=10
  // gives "10", and a key that is absent gives an empty string.
  QString queryValue(const Json &entry, const QString &key) {
    return QUrlQuery(QString::fromStdString(entry["query"].get<std::string>())).queryItemValue(key, QUrl::FullyDecoded);
  }
  // Reads column 0 of the rows the table model currently holds. Placeholder rows read as empty
  // strings, which pagingAndPlaceholders relies on.
  QStringList shownNames() {
    QStringList out;
    auto *m = screen().tableModel();
    for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, 0).data().toString();
    return out;
  }
  // Writes a PNG into the POS_SCREENSHOTS directory only when that variable is set. Otherwise it
  // does nothing, so grabs never affect a run. The whole window is grabbed unless a widget is
  // given.
  void grab(const QString &name, QWidget *w = nullptr) {
    if (qEnvironmentVariableIsSet("POS_SCREENSHOTS"))
      (w ? w : m_window)->grab().save(qEnvironmentVariable("POS_SCREENSHOTS") + "/" + name + ".png");
  }
  // Builds a new screen each time, so its constructor starts the loads again against the current
  // controller state; birthDateOutsideTheRangeIsKept depends on this to open straight into the
  // form.
  void openScreen() {
    m_screen = new CustomerScreen(m_window);
    m_window->layout()->addWidget(m_screen);
    m_screen->show();
  }
  // Opens the page and waits until its loads are answered and the first 10 rows are listed.
  void openAndSettle() {
    openScreen();
    // Waits for two list requests, not one, so that a second opening load cannot reach the journal
    // after a case has cleared it and spoil an exact count.
    QTRY_VERIFY(requests("GET", "customers").size() >= 2);
    // Ten rows alone do not prove a load finished, because a page that is still waiting shows ten
    // placeholder rows.
    QTRY_COMPARE(shownNames().size(), 10);
    // Olivia Martin heading the list shows that real first-page data has arrived, not
    // placeholders.
    QTRY_COMPARE(shownNames().first(), QStringLiteral("Olivia Martin"));
  }
  // Deletes the screen, which leaves the QPointer null, then closes any dialogs it opened so the
  // next case starts with none.
  void closeScreen() {
    delete m_screen;
    closeAllDialogs();
  }

private Q_SLOTS:
  // Runs once, before every case. Services start first, and an empty reason means they came up.
  void initTestCase() {
    const QString why = startBackOfficeServices(m_stores, m_office, m_toasts);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // The terminal's store: a customer's orders are the store's invoices (CUST-2024-00002 bought in Riverside).
    saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-002"), QStringLiteral("Riverside Store")});
    // Installed before any screen exists, so every date a screen computes comes from the fixed
    // clock.
    Clock::setInstance(&m_clock);
    // The short search report delay and first-load delay keep the waits of each case brief.
    SearchInput::setInitialReportMs(50);
    CustomerScreen::setFirstLoadDelayMs(10);
    // Routes the form's gallery choice through TestPicker. cameraIsRefused swaps it out briefly
    // and puts it back.
    CustomerImagePicker::setInstance(&m_picker);
    m_window = new QWidget;
    // everyFieldInErrorKeepsTheFormInPlace checks the Save button against exactly this size.
    m_window->resize(1280, 720);
    // The layout is parented to the window. With zero margins, mapTo(m_window) gives the screen's
    // own coordinates, which the position checks compare.
    new QVBoxLayout(m_window);
    m_window->layout()->setContentsMargins(0, 0, 0, 0);
    m_window->show();
    // Grabs, focus and visibility checks need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
  }
  void init() {
    // Each case starts from the default replies with an empty journal and zeroed toast counters,
    // so exact request counts refer to this case only.
    m_office.clearOverrides();
    m_office.clearJournal();
    m_toasts.clear();
    // Each test starts with its own customer controller.
    restartTerminalControllers();
    // Admin by default, so every permission gate opens; only permissions() turns this off.
    auth().userIsAdmin = true;
    // Every case starts online; offlineText switches to offline itself.
    Get::find<OfflineController>()->isOfflineMode = false;
  }
  void cleanup() {
    // Requests of this case are answered before the next case sets its own replies.
    QTRY_VERIFY(m_toasts.hidden >= m_toasts.shown);
    // Fails the case if a dialog it left open will not close.
    QVERIFY(closeDialogsAndWait());
    closeScreen();
    QTRY_VERIFY(noRequestInFlight()); // replies still under way land before the controller goes
  }
  // The window goes first and takes any remaining screen with it. The guard then restores the
  // settings, the picker is unset, and the office stops last because pending work may still reach
  // it.
  void cleanupTestCase() {
    delete m_window;
    m_guard.reset();
    CustomerImagePicker::setInstance(nullptr);
    m_office.stop();
  }

  // ---- list ----------------------------------------------------------------------------------------------

  void listSearchAndHints() {
    // Opens the page and waits for the first ten real rows before any check.
    openAndSettle();
    grab("customers-list");
    // Readability of the whole window on the first page of the list.
    QVERIFY2(unreadable(m_window).isEmpty(), qPrintable(unreadable(m_window).join('\n')));
    QCOMPARE(screen().searchInput()->field()->placeholderText(), QStringLiteral("Search customer by name, mobile or email..."));
    QCOMPARE(screen().tableModel()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Email id"));
    // An en dash (U+2013) separates the range: the first 10 of 35 records read "1–10 of 35".
    QCOMPARE(screen().pageLabel()->text(), QStringLiteral("1\u201310 of 35"));
    // The search type's arrow is drawn inside its rounded box, clear of the right-hand curve.
    {
      // The arrow's style rectangle must lie in the right half and end at least a quarter of the
      // box height before the right edge. For a box 200 wide and 40 high, that is from 100 up to
      // 190.
      QComboBox *box = screen().searchTypeChoice()->comboBox();
      QStyleOptionComboBox option;
      option.initFrom(box);
      option.editable = box->isEditable();
      const QRect arrow = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box);
      QVERIFY2(arrow.isValid() && arrow.left() >= box->width() / 2 && arrow.right() <= box->width() - box->height() / 4,
               qPrintable(QStringLiteral("arrow %1..%2 in a box %3 wide").arg(arrow.left()).arg(arrow.right()).arg(box->width())));
      // The painted arrow is a child QLabel named "arrow". It is checked against the same bounds
      // because the style rectangle alone does not show where the arrow is drawn.
      auto *drawn = box->findChild<QLabel *>(QStringLiteral("arrow"));
      QVERIFY(drawn && drawn->isVisible());
      QVERIFY(drawn->geometry().right() <= box->width() - box->height() / 4 && drawn->geometry().left() >= box->width() / 2);
    }

    // Phone search: the rows empty on every keystroke, a request only with 4 digits.
    CustomDropdown *types = screen().searchTypeChoice();
    // Index 2 of the search types is the phone search, stored on the controller as "mobile_no".
    types->choose(2);
    QCOMPARE(c().searchType.value(), QStringLiteral("mobile_no"));
    QCOMPARE(screen().searchInput()->field()->placeholderText(), QStringLiteral("Phone number with 4 7, 10 or 11 digits"));
    // The type change searches again with the current (empty) text: too short for a phone number.
    QTRY_VERIFY(c().customerList.value().isEmpty());
    // The journal is cleared after the search triggered by the type change, so only keystroke
    // requests are counted from here.
    m_office.clearJournal();
    screen().searchInput()->field()->setFocus();
    // Three digits are below the four-digit threshold, so the list stays empty and no request goes
    // out.
    QTest::keyClicks(screen().searchInput()->field(), "416");
    QVERIFY(c().customerList.value().isEmpty());
    QVERIFY(requests("GET", "customers").empty());
    // The fourth digit makes "4165", and exactly one request carries search=4165.
    QTest::keyClicks(screen().searchInput()->field(), "5");
    QTRY_COMPARE(requests("GET", "customers").size(), size_t(1));
    QCOMPARE(queryValue(requests("GET", "customers")[0], "search"), QStringLiteral("4165"));
    // 5, 6 digits: nothing; 7 and 10 digits: one request each.
    QTest::keyClicks(screen().searchInput()->field(), "550101");
    QTRY_COMPARE(requests("GET", "customers").size(), size_t(3));
    // The ten-digit number matches only Olivia Martin, whose phone shows as 4165550101 in her
    // details.
    QTRY_COMPARE(shownNames(), QStringList{"Olivia Martin"});

    // Pairs of type index and expected hint. Ending on index 0 leaves the default type and hint in
    // place.
    const QList<QPair<int, QString>> hints{{1, "Search customer by name."},
                                           {3, "Search by email address."},
                                           {4, "Search by Govt ID"},
                                           {0, "Search customer by name, mobile or email..."}};
    // Each choice updates the placeholder at once, so a plain QCOMPARE is used rather than a wait.
    for (const auto &h : hints) {
      types->choose(h.first);
      QCOMPARE(screen().searchInput()->field()->placeholderText(), h.second);
    }
  }

  void pagingAndPlaceholders() {
    // The second batch comes late: its page shows placeholder rows that open nothing.
    openAndSettle();
    // One record, a total of 35, and a reply delayed by 500 ms, so the second page can be checked
    // while its answer is still pending.
    m_office.setOverride("CUSTOMER", "GET", "customers",
                         reply(Json{{"result", Json::array({Json{{"id", "LATE-1"}, {"first_name", "Late"}}})},
                                    {"total_records", 35}},
                               500));
    m_office.clearJournal();
    // The page index moves to 1 at once, and the request asks for rows starting at 10, the size of
    // the first page.
    click(screen().nextPageButton());
    QCOMPARE(screen().tableModel()->page(), 1);
    QTRY_COMPARE(requests("GET", "customers").size(), size_t(1));
    QCOMPARE(queryValue(requests("GET", "customers")[0], "start"), QStringLiteral("10"));
    // While the answer is pending, the page holds ten placeholder rows with empty names.
    QCOMPARE(shownNames().size(), 10);
    QVERIFY(shownNames().first().isEmpty());
    // Opening a placeholder row does nothing: no detail is shown.
    screen().openRow(0);
    QVERIFY(!c().isCustomerDetailShown);
    // Once the late answer lands, its single record fills row 0. The name is the first name, a
    // space, and the missing last name, which gives "Late ".
    QTRY_COMPARE(shownNames().first(), QStringLiteral("Late "));
    // Back to the first page: nothing requested.
    m_office.clearJournal();
    // The first page is still held, so going back sends nothing; settle and the in-flight check
    // make sure that no request is merely late.
    click(screen().previousPageButton());
    settle();
    QVERIFY(noRequestInFlight());
    QVERIFY(requests("GET", "customers").empty());
    QCOMPARE(shownNames().first(), QStringLiteral("Olivia Martin"));
  }

  void offlineText() {
    // Offline is set before the screen opens, so the first layout already uses the offline text.
    Get::find<OfflineController>()->isOfflineMode = true;
    openScreen();
    // The list requests are still sent while offline. Only the table area is replaced by the
    // label.
    QTRY_VERIFY(requests("GET", "customers").size() >= 2);
    QTRY_COMPARE(screen().tableArea(), static_cast<QWidget *>(screen().offlineLabel()));
    QCOMPARE(screen().offlineLabel()->text(), QStringLiteral("Cant Display Customers as Your Logged in as Offline"));
    // The search field and the add button stay available while offline.
    QVERIFY(screen().searchInput());
    QVERIFY(screen().addButton());
  }

  // A load that fails says so in place of the table, with its cause and a retry; the retry lists the rows. The
  // cause is the one that holds: a reply too large or an address in plain HTTP is not "did not answer".
  void failedLoadSaysSoWithARetry_data() {
    // The failing column is either "status body" for a reply with a JSON body, or one of the
    // keywords plain, drop or 9 MB, each handled by its own branch below.
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("cause");
    QTest::newRow("unreadable") << R"(200 {"statusCode":200,"result":"x"})" << "The back office's reply could not be read.";
    QTest::newRow("server error") << R"(500 {"message":"down"})"
                                  << "The back office failed to answer (status 500). It said: \"down\".";
    QTest::newRow("busy") << R"(429 {})" << "The back office is too busy to answer (status 429): try again shortly.";
    QTest::newRow("9 MB") << "9 MB" << "The back office sent a reply too large to read.";
    // The expected cause is read from NetworkHttp::plainHttpText, so this row follows whatever
    // that text says.
    QTest::newRow("plain HTTP") << "plain" << NetworkHttp::plainHttpText();
    QTest::newRow("no answer") << "drop" << "The back office did not answer.";
  }
  void failedLoadSaysSoWithARetry() {
    QFETCH(QString, failing);
    QFETCH(QString, cause);
    // Built for every row, but it listens only in the plain case and is destroyed at the end of
    // the case.
    PlainHttpPeer plain;
    if (failing == "plain") {
      QVERIFY(plain.listen());
      QHash<QString, QString> env = m_office.environment();
      // Points the CUSTOMER host at the plain-HTTP peer. The environment is reloaded and the
      // constants reset so the new host is picked up; applyEnvironment later undoes this.
      env.insert(QStringLiteral("SERVER_HOST_CUSTOMER"), plain.hostPort());
      Environment::loadFromMap(env);
      ApiAppConstants::resetForTests();
    } else if (failing == "drop") {
      // The office takes the request and never answers it.
      RouteOverride dropped;
      dropped.drop = true;
      m_office.setOverride("CUSTOMER", "GET", "customers", dropped);
    } else if (failing == "9 MB") {
      RouteOverride large = reply(Json{{"statusCode", 200}, {"result", Json::array()}});
      // The reply is padded to 9 x 1024 x 1024 = 9,437,184 bytes.
      large.padTo = 9ll * 1024 * 1024;
      m_office.setOverride("CUSTOMER", "GET", "customers", large);
    } else {
      // "500 {...}" splits at the first blank. section(' ', 0, 0) gives status 500, and section('
      // ', 1) gives everything after it, blanks included, as the JSON body.
      RouteOverride answer =
          reply(*json::parse(failing.section(' ', 1).toStdString()), 0, -1, failing.section(' ', 0, 0).toInt());
      answer.contentType = "application/json"; // as a back office labels its JSON
      m_office.setOverride("CUSTOMER", "GET", "customers", answer);
    }
    openScreen();
    // The long timeout covers the dropped request, which ends only when the client gives up
    // waiting.
    QTRY_VERIFY_WITH_TIMEOUT(screen().tableArea() == screen().loadFailedLabel()->parentWidget(), 20000);
    // The message is a fixed sentence followed by the cause for that row.
    QCOMPARE(screen().loadFailedLabel()->text(), QStringLiteral("The customers could not be loaded. ") + cause);
    QVERIFY(screen().retryButton()->isVisible());
    waitForFrame(m_window);
    // Blanks in the data tag become dashes in the file name, for example
    // customers-load-failed-server-error.
    grab("customers-load-failed-" + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
    QVERIFY2(unreadable(m_window).isEmpty(), qPrintable(unreadable(m_window).join('\n')));
    // Default replies and the normal environment come back before the retry, so the retry reaches
    // the real list.
    m_office.clearOverrides();
    m_office.applyEnvironment();
    click(screen().retryButton());
    QTRY_COMPARE(shownNames().size(), 10);
    // The table area is the table's parent again once the rows are back.
    QCOMPARE(screen().tableArea(), screen().table()->parentWidget());
  }

  void permissions_data() {
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<bool>("page");
    QTest::addColumn<bool>("add");
    // Each row gives the permissions held, then whether the page opens, then whether adding and
    // editing are offered.
    QTest::newRow("view and create") << QStringList{"POS_VIEW_CUSTOMER", "POS_CREATE_CUSTOMER"} << true << true;
    QTest::newRow("view only") << QStringList{"POS_VIEW_CUSTOMER"} << true << false;
    QTest::newRow("none") << QStringList{"POS_GENERAL"} << false << false;
  }
  void permissions() {
    QFETCH(QStringList, held);
    QFETCH(bool, page);
    QFETCH(bool, add);
    // With admin off, only the held list counts.
    auth().userIsAdmin = false;
    auth().userPermissions = held;
    openScreen();
    QCOMPARE(screen().gate()->isAllowed(), page);
    // A closed gate shows "No Permission" and builds none of the page's widgets, so the search
    // input is null.
    if (!page) {
      QCOMPARE(screen().gate()->messageLabel()->text(), QStringLiteral("No Permission"));
      QVERIFY(!screen().searchInput());
      return;
    }
    // The add button is created only with the create permission.
    QCOMPARE(screen().addButton() != nullptr, add);
    // value(0) gives an empty string while there are no rows, so the wait keeps polling instead of
    // failing on a bad index.
    QTRY_COMPARE(shownNames().value(0), QStringLiteral("Olivia Martin"));
    screen().openRow(0);
    // openRow builds the detail at once, before its record has loaded.
    QVERIFY(screen().detail());
    // The edit button follows the create permission too.
    QCOMPARE(screen().detail()->editButton() != nullptr, add);
  }

  // ---- details -------------------------------------------------------------------------------------------

  void detailsOfACustomer() {
    // The detail of row 0 is Olivia Martin, CUST-2024-00001.
    openAndSettle();
    screen().openRow(0);
    QVERIFY(c().isCustomerDetailShown);
    CustomerDetail *d = screen().detail();
    QVERIFY(d);
    QTRY_COMPARE(d->nameLabel()->text(), QStringLiteral("Olivia Martin"));
    // shownValue looks a value up by the caption shown beside it.
    QCOMPARE(d->shownValue("Phone Number"), QStringLiteral("4165550101"));
    QCOMPARE(d->shownValue("Address"), QStringLiteral("12 King St W, Toronto"));
    QCOMPARE(d->shownValue("Email id"), QStringLiteral("olivia.martin@example.com"));
    QCOMPARE(d->shownValue("Type"), QStringLiteral("Individual"));
    QCOMPARE(d->groupLabel()->text(), QStringLiteral("Customer Group: Person"));
    QCOMPARE(d->editButtonText(), QStringLiteral("Update Details"));
    // The edit icon beside "Update Details"; the eye beside "View Details" while the details cannot be changed.
    QCOMPARE(d->editButtonIconKey(), QStringLiteral("assets/images/svg/edit_pencil.svg"));
    QVERIFY(!d->editButton()->icon().isNull());
    // The pencil icon is kept as an image so the view-only icon can be compared against it below.
    const QImage editIcon = d->editButton()->icon().pixmap(16).toImage();
    // Changing canUpdateDetails on the controller updates the open detail's text and icon at once,
    // with no reopening.
    c().canUpdateDetails = false;
    QCOMPARE(d->editButtonText(), QStringLiteral("View Details"));
    QCOMPARE(d->editButton()->text(), QStringLiteral("View Details"));
    QCOMPARE(d->editButtonIconKey(), QStringLiteral("assets/icons/svg/eye.svg"));
    QVERIFY(!d->editButton()->icon().isNull());
    QVERIFY(d->editButton()->icon().pixmap(16).toImage() != editIcon);
    grab("customer-details-view-only", d);
    c().canUpdateDetails = true;
    QCOMPARE(d->editButton()->text(), QStringLiteral("Update Details"));
    // Loyalty figures in the order the card shows them.
    QCOMPARE(d->loyalty()->figures(), (QStringList{"1250", "250", "2.5", "1500"}));
    // The date is on a second line, after a line break and a single space.
    QCOMPARE(d->loyalty()->sinceText(), QStringLiteral("Since:\n 21st Mar 2024"));
    // The details open at the top of their page, with no table above them.
    waitForFrame(m_window);
    // While the details are shown, the table is hidden.
    QVERIFY(!screen().table()->isVisible());
    // The details start within 100 pixels of the window's top edge.
    QVERIFY2(d->mapTo(m_window, QPoint(0, 0)).y() < 100, qPrintable(QString::number(d->mapTo(m_window, QPoint(0, 0)).y())));
    grab("customer-details");
    grab("customer-details-part", d);
    QVERIFY2(unreadable(d).isEmpty(), qPrintable(unreadable(d).join('\n')));

    // Orders: only this customer's, with the row formats.
    d->tabs()->setCurrentIndex(1);
    QTRY_VERIFY(!d->orders()->isLoading());
    const Json invoices = m_office.journal("INVOICE");
    QVERIFY(!invoices.empty());
    // The latest invoice request asks for the opened customer's id.
    QCOMPARE(queryValue(invoices.back(), "customer_id"), QStringLiteral("CUST-2024-00001"));
    grab("customer-orders", d);
  }

  void detailsWithoutARecord() {
    // The wildcard makes every single-customer load return 404, while the list route "customers"
    // keeps its normal reply.
    m_office.setOverride("CUSTOMER", "GET", "customers/*", reply(Json{{"message", "not found"}}, 0, -1, 404));
    openAndSettle();
    // Row 1 is CUST-2024-00002, as the request below shows.
    screen().openRow(1);
    CustomerDetail *d = screen().detail();
    QTRY_VERIFY(requests("GET", "customers/CUST-2024-00002").size() == 1);
    // The 404 must be answered and its handling settled before the empty state is read.
    QTRY_VERIFY(noRequestInFlight());
    settle();
    // With no record, each value reads "-", and the group label keeps its prefix with nothing
    // after it.
    QCOMPARE(d->nameLabel()->text(), QStringLiteral("-"));
    for (const char *caption : {"Phone Number", "Address", "Email id", "Type"})
      QCOMPARE(d->shownValue(caption), QStringLiteral("-"));
    QCOMPARE(d->groupLabel()->text(), QStringLiteral("Customer Group: "));
    // The loyalty figures fall back to zeros.
    QCOMPARE(d->loyalty()->figures(), (QStringList{"0", "0", "0", "0"}));
    // Edit with no record held opens the form for "0", which cannot be loaded.
    click(d->editButton());
    QTRY_VERIFY(screen().form());
    QCOMPARE(c().editCustomerId, QStringLiteral("0"));
    QTRY_VERIFY(screen().form()->loadError()->isVisible());
    // The load error keeps Save disabled.
    QVERIFY(!screen().form()->saveButton()->isEnabled());
  }

  void orderRows_data() {
    // Each row pairs a raw invoice with the four cells expected: name, date, quantity and total.
    QTest::addColumn<Json>("invoice");
    QTest::addColumn<QStringList>("cells");
    // The creation time becomes "May 03, 2024 | 14:07:09", and the total gets a dollar sign and
    // two decimals.
    QTest::newRow("full") << Json{{"name", "SINV-1"}, {"creation", "2024-05-03 14:07:09"}, {"total_qty", 3}, {"grand_total", 45.5}}
                          << QStringList{"SINV-1", "May 03, 2024 | 14:07:09", "3", "$45.50"};
    // A sale of this checkout writes its quantity 1.0: shown as the back office's own sales are.
    QTest::newRow("qty as this checkout posts it")
        << Json{{"name", "SINV-3"}, {"creation", "2024-05-03 14:07:09"}, {"total_qty", 1.0}, {"grand_total", 5}}
        << QStringList{"SINV-3", "May 03, 2024 | 14:07:09", "1", "$5.00"};
    // A quantity sent as the text "2.50" is read as a number and shown without trailing zeros.
    QTest::newRow("a fraction as text")
        << Json{{"name", "SINV-4"}, {"creation", "2024-05-03 14:07:09"}, {"total_qty", "2.50"}, {"grand_total", 5}}
        << QStringList{"SINV-4", "May 03, 2024 | 14:07:09", "2.5", "$5.00"};
    // An ISO time with a "T" separator is read too. A missing quantity shows "0" and a missing
    // total shows "$0.00".
    QTest::newRow("no qty or total") << Json{{"name", "SINV-2"}, {"creation", "2024-05-03T09:00:00"}}
                                     << QStringList{"SINV-2", "May 03, 2024 | 09:00:00", "0", "$0.00"};
    // Wrong types in every field (a number as the name, an unreadable date, an object as the
    // quantity, text as the total) turn every cell into "-".
    QTest::newRow("unreadable") << Json{{"name", 7}, {"creation", "yesterday"}, {"total_qty", Json::object()}, {"grand_total", "x"}}
                                << QStringList{"-", "-", "-", "-"};
  }
  void orderRows() {
    QFETCH(Json, invoice);
    QFETCH(QStringList, cells);
    // readOrderRow works on the JSON alone, with no request and no widget.
    const OrderHistoryModel m = customer_records::readOrderRow(invoice);
    QCOMPARE((QStringList{m.name, m.date, m.items, m.total}), cells);
  }

  void ordersOfTheLatestCustomerOnly() {
    {
      // A customer with one earlier sale: the heading and a one-row table.
      OrderHistory orders;
      orders.resize(900, 300);
      // Setting an id starts the load at once, so isLoading is already true on the next line.
      orders.setCustomerId("CUST-2024-00002");
      QVERIFY(orders.isLoading());
      QTRY_VERIFY(!orders.isLoading());
      QCOMPARE(orders.heading()->text(), QStringLiteral("Last Purchased orders:"));
      QCOMPARE(orders.rows().size(), 1);
      // CUST-2024-00002 has exactly one invoice in the local back office.
      QCOMPARE(orders.rows()[0].name, QStringLiteral("ACC-PSINV-2026-00001"));
      QVERIFY(!orders.table()->isHidden());
      QCOMPARE(orders.table()->model()->rowCount(), 1);
      grab("customer-order-rows", &orders);
    }
    // The first customer's invoices come late; another customer is opened meanwhile.
    m_office.setOverride("INVOICE", "GET", "invoices",
                         reply(Json{{"statusCode", 200}, {"result", Json::array({Json{{"name", "OLD"}, {"creation", "2024-01-01 10:00:00"}}})}},
                               600, 1));
    m_office.setOverride("INVOICE", "GET", "invoices", reply(Json{{"statusCode", 200}, {"result", Json::array()}}));
    OrderHistory orders;
    // Cleared so that shown and hidden count only the two requests below.
    m_toasts.clear();
    // Two ids back to back. Only the answer for the latest id may fill the rows.
    orders.setCustomerId("CUST-2024-00001");
    orders.setCustomerId("CUST-2024-00003");
    QTRY_VERIFY(!orders.isLoading());
    // The heading comes from the second customer's empty answer.
    QCOMPARE(orders.heading()->text(), QStringLiteral("No orders found."));
    // Both requests answered (each shows and hides the busy overlay), the late one too.
    QTRY_VERIFY(m_toasts.shown == 2 && m_toasts.hidden >= 2);
    // The late answer for the first customer, with its OLD invoice, left the rows empty.
    QVERIFY(orders.rows().isEmpty());

    // A failed request ends the spinner too.
    m_office.clearOverrides();
    // From now on, every invoice request fails with status 500.
    m_office.setOverride("INVOICE", "GET", "invoices", reply(Json{{"message", "down"}}, 0, -1, 500));
    orders.setCustomerId("CUST-2024-00002");
    QTRY_VERIFY(!orders.isLoading());
    // After the failure, the spinner is hidden, not merely the loading flag cleared.
    QVERIFY(orders.spinner()->isHidden());
  }

  // The order history's visit without the page: the newest customer's rows only, and an empty id clears.
  void orderHistoryVisit() {
    CustomerOrdersState visit(15);
    // Loading is true from construction, before any id is given.
    QVERIFY(visit.loading.value());
    visit.setCustomerId("CUST-2024-00002");
    QTRY_VERIFY(!visit.loading.value());
    QCOMPARE(visit.rows.value().size(), 1);
    QCOMPARE(visit.rows.value()[0].name, QStringLiteral("ACC-PSINV-2026-00001"));

    m_office.setOverride("INVOICE", "GET", "invoices",
                         reply(Json{{"statusCode", 200}, {"result", Json::array({Json{{"name", "OLD"}, {"creation", "2024-01-01 10:00:00"}}})}},
                               600, 1));
    m_toasts.clear();
    // The delayed override answers this id 600 ms late.
    visit.setCustomerId("CUST-2024-00001");
    QVERIFY(visit.loading.value());
    // An empty id empties the rows at once, while the earlier request is still pending.
    visit.setCustomerId("");
    QVERIFY(visit.rows.value().isEmpty());
    // Once the late answer for the customer left has arrived (its busy overlay hidden), it has written nothing.
    QTRY_VERIFY(m_toasts.shown == 1 && m_toasts.hidden >= 1);
    QVERIFY(visit.rows.value().isEmpty());
  }

  void notesOn200And500() {
    // The notes go to the update route of CUST-2024-00001.
    openAndSettle();
    screen().openRow(0);
    CustomerDetail *d = screen().detail();
    QTRY_COMPARE(d->nameLabel()->text(), QStringLiteral("Olivia Martin"));
    // Tab 2 holds the notes field and its submit button.
    d->tabs()->setCurrentIndex(2);
    QTest::keyClicks(d->notes()->field(), "Likes edibles");
    // Switching tabs keeps the typed text.
    d->tabs()->setCurrentIndex(0);
    d->tabs()->setCurrentIndex(2);
    QCOMPARE(d->notes()->field()->text(), QStringLiteral("Likes edibles"));
    click(d->notes()->submitButton());
    QTRY_COMPARE(requests("POST", "customers/CUST-2024-00001/update").size(), size_t(1));
    QTRY_VERIFY(hasOpenDialog());
    // The latest open dialog. Its title and description are found by object name.
    auto *dialog = DialogBarrier::openDialogs().last()->content();
    QCOMPARE(dialog->findChild<QLabel *>("title")->text(), QStringLiteral("Save"));
    QCOMPARE(dialog->findChild<QLabel *>("description")->text(), QStringLiteral("Your notes saved successfully."));
    closeAllDialogs();
    // The typed line is appended to the stored notes with a newline: "Prefers indica." followed by
    // "Likes edibles".
    const Json sentNotes = requests("POST", "customers/CUST-2024-00001/update")[0]["json"]["notes"];
    QVERIFY2(sentNotes == Json("Prefers indica.\nLikes edibles"), sentNotes.dump().c_str());

    // The next notes save fails with status 500.
    m_office.setOverride("CUSTOMER", "POST", "customers/*/update", reply(Json{{"message", "down"}}, 0, -1, 500));
    // Waits until the controller again holds a customer record, so the second submit has one to
    // send with.
    QTRY_VERIFY(c().customerDetail.value().data);
    QTest::keyClicks(d->notes()->field(), "More");
    // Cleared so the count below is for the second submit alone.
    m_office.clearJournal();
    click(d->notes()->submitButton());
    QTRY_COMPARE(requests("POST", "customers/CUST-2024-00001/update").size(), size_t(1));
    QTRY_VERIFY(!c().isSavingNotes());
    QVERIFY(!hasOpenDialog());
    // The field reads "More" alone, so the successful save cleared it. The failed save keeps the
    // typed text and opens no dialog.
    QCOMPARE(d->notes()->field()->text(), QStringLiteral("More"));
    // The refusal is shown in the back office's words.
    QTRY_VERIFY(m_toasts.has("down", "Notes not saved", "error"));
  }

  void formatDateSuffixes_data() {
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("suffix");
    // 11, 12 and 13 take "th" although they end in 1, 2 and 3. 21, 22, 23 and 31 return to "st",
    // "nd", "rd" and "st".
    const QList<QPair<int, QString>> rows{{1, "st"}, {2, "nd"}, {3, "rd"}, {4, "th"}, {11, "th"}, {12, "th"},
                                          {13, "th"}, {21, "st"}, {22, "nd"}, {23, "rd"}, {31, "st"}};
    // Each row is named after its day number.
    for (const auto &r : rows) QTest::newRow(qPrintable(QString::number(r.first))) << r.first << r.second;
  }
  void formatDateSuffixes() {
    QFETCH(int, day);
    QFETCH(QString, suffix);
    // The text is day, suffix, short month name and year, for example "3rd Jan 2024".
    const QString text = LoyaltyPoints::formatDate(QDateTime(QDate(2024, 1, day), QTime(10, 0)));
    QCOMPARE(text, QString::number(day) + suffix + " Jan 2024");
    // No date: today of the clock.
    QCOMPARE(LoyaltyPoints::formatDate(std::nullopt), QStringLiteral("29th Feb 2024"));
  }

  // ---- form ----------------------------------------------------------------------------------------------

  void addACustomer() {
    openAndSettle();
    // The add button opens the form in add mode, with no record to load, so Save is enabled at
    // once.
    click(screen().addButton());
    QTRY_VERIFY(screen().form());
    CustomerAddScreen *f = screen().form();
    QVERIFY(!f->isUpdate());
    QVERIFY(f->saveButton()->isEnabled());
    grab("customer-add");
    grab("customer-add-part", f);
    QVERIFY2(unreadable(f).isEmpty(), qPrintable(unreadable(f).join('\n')));
    // Save without a first name sends nothing.
    click(f->saveButton());
    QVERIFY(f->firstNameError()->isVisible());
    QCOMPARE(f->firstNameError()->text(), QStringLiteral("First Name is required"));
    QVERIFY(requests("POST", "customers").empty());

    // Fields are found by their captions as written, including "LastName".
    QTest::keyClicks(f->field("First name"), "Ada");
    QTest::keyClicks(f->field("LastName"), "Byron");
    QTest::keyClicks(f->field("Phone Number"), "4165550199");
    // The e-mail toggle sets allowedEmail on the controller, which shows up in the body as
    // allowed_email and optedEmailClicked.
    click(f->emailToggle());
    QVERIFY(c().allowedEmail.value());
    // The picker offers 18 years back from the store's today (29 February 2024 gives 1 March 2006).
    f->openBirthDatePicker();
    QTRY_VERIFY(f->birthDateCalendar());
    QCOMPARE(f->birthDateCalendar()->maximumDate(), QDate(2006, 3, 1));
    QCOMPARE(f->birthDateCalendar()->minimumDate(), QDate(1900, 1, 1));
    QCOMPARE(f->birthDateCalendar()->selectedDate(), QDate(2006, 3, 1));
    // setSelectedDate alone writes nothing. The clicked signal writes the field, as yyyy-MM-dd.
    f->birthDateCalendar()->setSelectedDate(QDate(1990, 3, 5));
    Q_EMIT f->birthDateCalendar()->clicked(QDate(1990, 3, 5));
    QCOMPARE(f->field("Birthdate")->text(), QStringLiteral("1990-03-05"));

    // A picture from the picker, shown with "Remove".
    QTemporaryDir dir;
    // Small enough to keep its size when encoded.
    QImage png(40, 20, QImage::Format_ARGB32);
    png.fill(Qt::red);
    QVERIFY(png.save(dir.filePath("id.png")));
    // Set before the tap, so the gallery choice hands this picture to the form.
    m_picker.next = encodeCustomerPicture(dir.filePath("id.png"));
    click(f->scanButton());
    QTRY_VERIFY(f->pictureSourceSheet());
    click(f->pictureSourceSheet()->findChild<QPushButton *>("pickFromGallery"));
    // The picked picture's base64 is kept on the controller until the form closes.
    QTRY_VERIFY(!c().base64Image.isEmpty());
    QVERIFY(f->removeButton()->isVisible());

    // Two quick taps send once.
    click(f->saveButton());
    click(f->saveButton());
    // A successful save closes the form.
    QTRY_VERIFY(!screen().form());
    QCOMPARE(requests("POST", "customers").size(), size_t(1));
    const Json body = requests("POST", "customers")[0]["json"];
    // The full name is the first and last names joined by one blank. The group defaults to "None",
    // and remove_img is false because nothing was removed.
    QCOMPARE(body["customer_name"], Json("Ada Byron"));
    QCOMPARE(body["customer_group"], Json("None"));
    QCOMPARE(body["date_of_birth"], Json("1990-03-05"));
    QCOMPARE(body["optedEmailClicked"], Json(true));
    QCOMPARE(body["allowed_email"], Json(true));
    QCOMPARE(body["remove_img"], Json(false));
    // The base64 sent is exactly the picker's.
    QCOMPARE(body["base64Image"], Json(m_picker.next.base64.toStdString()));
    QTRY_VERIFY(hasOpenDialog());
    QCOMPARE(DialogBarrier::openDialogs().last()->content()->findChild<QLabel *>("title")->text(), QStringLiteral("Saved!"));
    // The picture does not outlive the form.
    QVERIFY(c().base64Image.isEmpty());
  }

  // Scrolling the form with the pointer over a choice scrolls the page; a closed drop-down never takes the wheel,
  // not even just after the cashier picked from it: only its open list scrolls. Spin boxes and sliders anywhere on
  // the terminal take the wheel only while focused.
  void wheelOverAChoiceChangesNothing() {
    openAndSettle();
    click(screen().addButton());
    QTRY_VERIFY(screen().form());
    CustomerAddScreen *f = screen().form();
    // The group choice fills after its own load, so the checks wait for more than one entry.
    QTRY_VERIFY(f->customerGroupChoice()->isVisible());
    QComboBox *combo = f->customerGroupChoice()->comboBox();
    QTRY_VERIFY(combo->count() > 1);
    const QString before = c().customerGroup.value_or(QString());
    const int index = combo->currentIndex();
    // With the focus on First name, the combo is neither focused nor open.
    f->field("First name")->setFocus();
    QTRY_VERIFY(f->field("First name")->hasFocus());
    // turn sends one 120-unit notch per step at the widget's center, delivered straight to the
    // widget. A negative step scrolls down, toward the next entry.
    auto turn = [](QWidget *w, int steps) {
      for (int i = 0; i < std::abs(steps); ++i) {
        QWheelEvent wheel(QPointF(w->rect().center()), QPointF(w->mapToGlobal(w->rect().center())), QPoint(),
                          QPoint(0, steps < 0 ? -120 : 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &wheel);
      }
    };
    // Three notches down, three up and two down: each of them would move the index if the combo
    // took the wheel.
    turn(combo, -3);
    turn(combo, 3);
    turn(combo, -2);
    QCOMPARE(combo->currentIndex(), index);
    QCOMPARE(c().customerGroup.value_or(QString()), before);
    // Just picked (it holds the focus), it still does not take the wheel ("Downtown Store" stays).
    combo->setFocus();
    QTRY_VERIFY(combo->hasFocus());
    // Down from the top entry, up otherwise, so this first notch would change the index if it were
    // taken.
    turn(combo, index == 0 ? -1 : 1);
    turn(combo, -2);
    QCOMPARE(combo->currentIndex(), index);
    QCOMPARE(c().customerGroup.value_or(QString()), before);

    // A plain window with stock Qt widgets, showing that the wheel rule applies outside the
    // customer form too.
    QWidget other;
    auto *spin = new QSpinBox(&other);
    auto *slider = new QSlider(Qt::Horizontal, &other);
    auto *text = new QLineEdit(&other);
    auto *stores = new QComboBox(&other);
    // With 60 entries and 5 visible, the open list has room to scroll.
    for (int i = 0; i < 60; ++i) stores->addItem(QStringLiteral("Store %1").arg(i));
    stores->setMaxVisibleItems(5);
    auto *l = new QVBoxLayout(&other);
    l->addWidget(spin);
    l->addWidget(slider);
    l->addWidget(text);
    l->addWidget(stores);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    // Opened by the cashier, its list scrolls under the wheel; the choice is still the one picked.
    stores->setFocus();
    stores->showPopup();
    QTRY_VERIFY(stores->view()->isVisible());
    QScrollBar *bar = stores->view()->verticalScrollBar();
    // Three notches down over the open list's viewport move its scroll bar, while the current
    // entry stays 0.
    const int top = bar->value();
    turn(stores->view()->viewport(), -3);
    QVERIFY(bar->value() > top);
    QCOMPARE(stores->currentIndex(), 0);
    stores->hidePopup();
    QTRY_VERIFY(!stores->view()->isVisible());
    // Closed again, the combo ignores the wheel.
    turn(stores, -2);
    QCOMPARE(stores->currentIndex(), 0);
    QCOMPARE(spin->focusPolicy(), Qt::StrongFocus); // the wheel never hands it the focus
    // With the focus in the text field, the spin box and the slider are not focused.
    text->setFocus();
    turn(spin, 2);
    turn(slider, 2);
    QCOMPARE(spin->value(), 0);
    QCOMPARE(slider->value(), 0);
    // Once focused, the spin box takes both notches: 0 becomes 2.
    spin->setFocus();
    QTRY_VERIFY(spin->hasFocus());
    turn(spin, 2);
    QCOMPARE(spin->value(), 2);
  }

  // Messages under the fields take room kept for them: with every field refused nothing moves, and the
  // buttons stay inside the 1280 x 720 window.
  void everyFieldInErrorKeepsTheFormInPlace() {
    openAndSettle();
    click(screen().addButton());
    QTRY_VERIFY(screen().form());
    CustomerAddScreen *f = screen().form();
    QTRY_VERIFY(f->customerGroupChoice()->isVisible());
    waitForFrame(m_window);
    // Captions of every field whose position is compared.
    const QStringList captions{"First name", "LastName", "GOVT .ID", "Birthdate", "Phone Number", "Location",
                               "Email Address"};
    // The window-relative rectangles of each field, the notes field and the Save button. Save is
    // last, which the window check below relies on.
    auto places = [&] {
      QList<QRect> out;
      for (const QString &caption : captions)
        out << QRect(f->field(caption)->mapTo(m_window, QPoint(0, 0)), f->field(caption)->size());
      out << QRect(f->notesField()->mapTo(m_window, QPoint(0, 0)), f->notesField()->size());
      out << QRect(f->saveButton()->mapTo(m_window, QPoint(0, 0)), f->saveButton()->size());
      return out;
    };
    const QList<QRect> before = places();
    // A blank first name, a last name of digits, a phone with letters and a malformed e-mail: each
    // field gets its own error while typing.
    QTest::keyClicks(f->field("First name"), " ");
    QTest::keyClicks(f->field("LastName"), "123");
    QTest::keyClicks(f->field("Phone Number"), "abc");
    QTest::keyClicks(f->field("Email Address"), "not-an-email");
    for (const QString caption : {"First name", "LastName", "Phone Number", "Email Address"})
      QVERIFY2(!f->fieldError(caption).isEmpty(), qPrintable(caption));
    // Runs pending layout requests now, so any movement the error texts cause would show in the
    // next comparison.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    waitForFrame(m_window);
    QCOMPARE(places(), before);
    grab("customer-form-every-error");
    QVERIFY2(unreadable(f).isEmpty(), qPrintable(unreadable(f).join('\n')));
    const QRect window(0, 0, 1280, 720);
    // The Save button's rectangle, the last one recorded, must lie inside the 1280 x 720 window.
    QVERIFY2(window.contains(before.last()), "Save Customer is inside the window");
    // Save with every error: nothing is sent and nothing moves.
    click(f->saveButton());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    waitForFrame(m_window);
    QCOMPARE(places(), before);
    // A save refused for errors sends nothing.
    QVERIFY(requests("POST", "customers").empty());
  }

  // Each field's own rule, shown under it as the cashier types and again by Save: a refused form sends nothing.
  void formRefusesBadInput_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // "555-12" has 5 digits and "1234567890123456" has 16, so both fall outside 7 to 15 digits.
    // "abc-12" fails on its letters.
    const QString phone = "Enter a phone number of 7 to 15 digits (blanks, dashes, brackets allowed)";
    const QString email = "Enter an email address such as name@example.com";
    QTest::newRow("phone with letters") << "Phone Number" << "abc-12" << phone;
    QTest::newRow("phone too short") << "Phone Number" << "555-12" << phone;
    QTest::newRow("phone too long") << "Phone Number" << "1234567890123456" << phone;
    QTest::newRow("email without @") << "Email Address" << "not-an-email" << email;
    // "ada@example" has no dot after the @, so it counts as lacking a domain.
    QTest::newRow("email without a domain") << "Email Address" << "ada@example" << email;
    QTest::newRow("email with a blank") << "Email Address" << "ada byron@example.com" << email;
    QTest::newRow("first name of blanks") << "First name" << "   " << "First Name is required";
    QTest::newRow("last name of digits") << "LastName" << "123" << "A name needs at least one letter";
  }
  void formRefusesBadInput() {
    QFETCH(QString, caption);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    openAndSettle();
    click(screen().addButton());
    QTRY_VERIFY(screen().form());
    CustomerAddScreen *f = screen().form();
    // First name is filled in for the other fields, so only the field under test carries an error.
    if (caption != "First name") QTest::keyClicks(f->field("First name"), "Ada");
    QTest::keyClicks(f->field(caption), typed);
    // Shown while typing.
    QCOMPARE(f->fieldError(caption), message);
    click(f->saveButton());
    settle();
    QTRY_VERIFY(noRequestInFlight()); // a save would be sent from the tap: it is answered before the journal is read
    QVERIFY(requests("POST", "customers").empty());
    QVERIFY(screen().form());
    QCOMPARE(f->fieldError(caption), message);
    grab("customer-form-refused", f);
    QVERIFY2(unreadable(f).isEmpty(), qPrintable(unreadable(f).join('\n')));
    // Corrected, the form goes out.
    f->field(caption)->selectAll();
    QTest::keyClick(f->field(caption), Qt::Key_Backspace);
    if (caption == "First name") QTest::keyClicks(f->field(caption), "Ada");
    QCOMPARE(f->fieldError(caption), QString());
    click(f->saveButton());
    // With the error gone, one POST is sent.
    QTRY_COMPARE(requests("POST", "customers").size(), size_t(1));
  }

  // Names, phone and e-mail go out trimmed; accepted phone shapes pass.
  void namesAreTrimmed() {
    openAndSettle();
    click(screen().addButton());
    QTRY_VERIFY(screen().form());
    CustomerAddScreen *f = screen().form();
    QTest::keyClicks(f->field("First name"), "  Grace ");
    QTest::keyClicks(f->field("LastName"), " Hopper  ");
    // "+1 (416) 555-0777" has 11 digits, within 7 to 15, and its plus sign, blanks, brackets and
    // dash are all allowed.
    QTest::keyClicks(f->field("Phone Number"), "+1 (416) 555-0777");
    QTest::keyClicks(f->field("Email Address"), " grace.hopper@example.com ");
    QCOMPARE(f->fieldError("Phone Number"), QString());
    click(f->saveButton());
    QTRY_COMPARE(requests("POST", "customers").size(), size_t(1));
    const Json body = requests("POST", "customers")[0]["json"];
    // Each name is trimmed before it goes out, and the full name is built from the trimmed parts.
    QCOMPARE(body["first_name"], Json("Grace"));
    QCOMPARE(body["last_name"], Json("Hopper"));
    QCOMPARE(body["customer_name"], Json("Grace Hopper"));
    // The phone goes out as typed, with its symbols kept.
    QCOMPARE(body["mobile_no"], Json("+1 (416) 555-0777"));
    QCOMPARE(body["email_id"], Json("grace.hopper@example.com"));
  }

  // A customer who is already on file: the back office's refusal names them.
  void duplicateCustomerIsNamed_data() {
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("message");
    // Each row gives the phone and e-mail typed and the toast expected back. The phone is typed in
    // other shapes than the 4165550101 on file.
    QTest::newRow("same email") << "" << "olivia.martin@example.com"
                                << "Customer add failed! A customer with this email already exists: Olivia Martin "
                                   "(CUST-2024-00001)";
    // When both the phone and the e-mail match, the message names the e-mail.
    QTest::newRow("same phone and email") << "416-555-0101" << "olivia.martin@example.com"
                                          << "Customer add failed! A customer with this email already exists: "
                                             "Olivia Martin (CUST-2024-00001)";
    QTest::newRow("same phone") << "(416) 555-0101" << ""
                                << "Customer add failed! A customer with this phone number already exists: Olivia "
                                   "Martin (CUST-2024-00001)";
  }
  void duplicateCustomerIsNamed() {
    QFETCH(QString, phone);
    QFETCH(QString, email);
    QFETCH(QString, message);
    openAndSettle();
    click(screen().addButton());
    QTRY_VERIFY(screen().form());
    CustomerAddScreen *f = screen().form();
    QTest::keyClicks(f->field("First name"), "Olivia");
    QTest::keyClicks(f->field("LastName"), "Martin");
    QTest::keyClicks(f->field("Phone Number"), phone);
    QTest::keyClicks(f->field("Email Address"), email);
    click(f->saveButton());
    // The toast carries the form's prefix, "Customer add failed! ", before the back office's text.
    // If it never comes, the last toast's message is printed.
    QTRY_VERIFY2(m_toasts.has(message, "Could not process request.", "error"),
                 qPrintable(m_toasts.toasts.isEmpty() ? QString() : m_toasts.toasts.last().message));
    // The form stays with what was entered.
    QVERIFY(screen().form());
    // The form keeps what the cashier typed.
    QCOMPARE(f->field("First name")->text(), QStringLiteral("Olivia"));
  }

  void cameraIsRefused() {
    openAndSettle();
    click(screen().addButton());
    QTRY_VERIFY(screen().form());
    // With no picker installed, the form uses the terminal's built-in one. That picker answers the
    // camera choice with a toast, and the test picker is put back afterwards.
    CustomerImagePicker::setInstance(nullptr); // the terminal's own picker
    click(screen().form()->scanButton());
    QTRY_VERIFY(screen().form()->pictureSourceSheet());
    click(screen().form()->pictureSourceSheet()->findChild<QPushButton *>("takeAPicture"));
    QTRY_VERIFY(m_toasts.has("No camera on this terminal."));
    CustomerImagePicker::setInstance(&m_picker);
  }

  void editACustomer() {
    openAndSettle();
    // Row 1 is Liam Tremblay, CUST-2024-00002.
    screen().openRow(1);
    QTRY_COMPARE(screen().detail()->nameLabel()->text(), QStringLiteral("Liam Tremblay"));
    click(screen().detail()->editButton());
    QTRY_VERIFY(screen().form());
    CustomerAddScreen *f = screen().form();
    QVERIFY(f->isUpdate());
    // Save stays disabled until the record has loaded into the form.
    QTRY_VERIFY(f->saveButton()->isEnabled());
    QCOMPARE(f->field("First name")->text(), QStringLiteral("Liam"));
    QCOMPARE(f->field("Birthdate")->text(), QStringLiteral("1992-11-03"));
    // In edit mode, the e-mail toggle cannot be changed.
    QVERIFY(!f->emailToggle()->isEnabled());
    grab("customer-edit", f);
    QVERIFY2(unreadable(f).isEmpty(), qPrintable(unreadable(f).join('\n')));
    // Cleared first, so the typed number replaces the old one rather than being appended to it.
    f->field("Phone Number")->clear();
    QTest::keyClicks(f->field("Phone Number"), "6475550999");
    click(f->saveButton());
    QTRY_COMPARE(requests("POST", "customers/CUST-2024-00002/update").size(), size_t(1));
    QTRY_VERIFY(!screen().form());
    const Json body = requests("POST", "customers/CUST-2024-00002/update")[0]["json"];
    QCOMPARE(body["mobile_no"], Json("6475550999"));
    // The update carries the group and favourite store from the loaded record. It leaves out
    // allowed_email, since the toggle could not be changed.
    QCOMPARE(body["customer_group"], Json("Person"));
    QCOMPARE(body["favourite_store"], Json("Riverside Store"));
    QVERIFY(!body.contains("allowed_email"));
  }

  void failedSaveAndFailedLoad() {
    openAndSettle();
    // Every update save fails with status 500 and the message "down".
    m_office.setOverride("CUSTOMER", "POST", "customers/*/update", reply(Json{{"message", "down"}}, 0, -1, 500));
    // Row 2 is Emma Roy.
    screen().openRow(2);
    QTRY_COMPARE(screen().detail()->nameLabel()->text(), QStringLiteral("Emma Roy"));
    click(screen().detail()->editButton());
    QTRY_VERIFY(screen().form());
    QTRY_VERIFY(screen().form()->saveButton()->isEnabled());
    click(screen().form()->saveButton());
    // The failure shows as a toast, with the back office's message after the form's prefix.
    QTRY_VERIFY(m_toasts.has("Customer add failed! down", "Could not process request.", "error"));
    QVERIFY(screen().form());
    QCOMPARE(screen().form()->field("First name")->text(), QStringLiteral("Emma"));
    // After the failure, Save is enabled again with its usual text, so the cashier can retry.
    QTRY_VERIFY(screen().form()->saveButton()->isEnabled());
    QCOMPARE(screen().form()->saveButton()->text(), QStringLiteral("Save Customer"));
  }

  void birthDateOutsideTheRangeIsKept() {
    // Only CUST-2024-00035 is answered this way, with a birth date before 1900.
    m_office.setOverride("CUSTOMER", "GET", "customers/CUST-2024-00035",
                         reply(Json{{"result", {{"customer", {{"id", "CUST-2024-00035"}, {"first_name", "Leo"},
                                                              {"date_of_birth", "1899-12-31"}}}}}}));
    openAndSettle();
    // The flags live on the controller, which survives closeScreen. The new screen below opens
    // straight into the edit form for this id.
    c().isCustomerEditShown = true;
    c().editCustomerId = QStringLiteral("CUST-2024-00035");
    closeScreen();
    openScreen();
    QTRY_VERIFY(screen().form());
    CustomerAddScreen *f = screen().form();
    QTRY_COMPARE(f->field("Birthdate")->text(), QStringLiteral("1899-12-31"));
    f->openBirthDatePicker();
    QTRY_VERIFY(f->birthDateCalendar());
    // The calendar cannot go below 1 January 1900, so it shows that date selected.
    QCOMPARE(f->birthDateCalendar()->selectedDate(), QDate(1900, 1, 1)); // shown clamped
    // Closing without picking a date leaves the field alone.
    closeAllDialogs();
    QCOMPARE(f->field("Birthdate")->text(), QStringLiteral("1899-12-31")); // never rewritten
    click(f->saveButton());
    QTRY_COMPARE(requests("POST", "customers/CUST-2024-00035/update").size(), size_t(1));
    // The out-of-range date is sent exactly as loaded.
    QCOMPARE(requests("POST", "customers/CUST-2024-00035/update")[0]["json"]["date_of_birth"], Json("1899-12-31"));
  }


  void storedPictureRemoveAndReplace_data() {
    // Each row says whether a new picture follows the removal.
    QTest::addColumn<bool>("replace");
    QTest::newRow("remove alone") << false;
    QTest::newRow("remove and a new one") << true;
  }
  void storedPictureRemoveAndReplace() {
    QFETCH(bool, replace);
    // The customer with a saved picture of the ID opens in the form with it, fetched from the image host.
    m_office.setOverride("CUSTOMER", "GET", "customers/CUST-2024-00007",
                         reply(Json{{"result", {{"customer", {{"id", "CUST-2024-00007"}, {"first_name", "Lucas"},
                                                              {"image", "files/customers/CUST-2024-00007.png"}}}}}}));
    openAndSettle();
    c().isCustomerEditShown = true;
    c().editCustomerId = QStringLiteral("CUST-2024-00007");
    closeScreen();
    // Cleared after the first opening, so the single image fetch counted below belongs to this
    // one.
    m_office.clearJournal();
    openScreen();
    QTRY_VERIFY(screen().form());
    CustomerAddScreen *f = screen().form();
    QTRY_VERIFY(f->saveButton()->isEnabled());
    QCOMPARE(f->imageUrl(), "https://" + m_office.host("SERVER_HOST") + "/files/customers/CUST-2024-00007.png");
    QTRY_VERIFY(!f->picture()->pixmap().isNull());
    QCOMPARE(m_office.journal("SERVER_HOST").size(), size_t(1));
    QVERIFY(f->removeButton()->isVisible());
    // Remove hides the picture and marks the stored one for removal on the controller.
    click(f->removeButton());
    QVERIFY(!f->picture()->isVisible());
    QVERIFY(c().removeImage);
    if (replace) {
      QTemporaryDir dir;
      // 2000 x 1000 is reduced to 720 x 360: the longer side comes down to 720 and the shape is
      // kept.
      QImage png(2000, 1000, QImage::Format_ARGB32);
      png.fill(Qt::darkGreen);
      QVERIFY(png.save(dir.filePath("id.png")));
      m_picker.next = encodeCustomerPicture(dir.filePath("id.png"));
      QCOMPARE(m_picker.next.size, QSize(720, 360));
      click(f->scanButton());
      QTRY_VERIFY(f->pictureSourceSheet());
      click(f->pictureSourceSheet()->findChild<QPushButton *>("pickFromGallery"));
      QTRY_VERIFY(f->picture()->isVisible());
    }
    click(f->saveButton());
    QTRY_COMPARE(requests("POST", "customers/CUST-2024-00007/update").size(), size_t(1));
    const Json body = requests("POST", "customers/CUST-2024-00007/update")[0]["json"];
    // Remove alone sends remove_img true and an empty picture. A new picture sends remove_img
    // false along with its base64.
    QCOMPARE(body["remove_img"], Json(!replace));
    QCOMPARE(body["base64Image"], Json(replace ? m_picker.next.base64.toStdString() : std::string()));
  }

  // ---- picture -------------------------------------------------------------------------------------------

  void pictureFile_data() {
    // Each row gives the source size, whether it is fully transparent, and the size expected in
    // the encoded JPEG.
    QTest::addColumn<QSize>("source");
    QTest::addColumn<bool>("transparent");
    QTest::addColumn<QSize>("written");
    // A source larger than 720 on its long side is scaled down to fit, while a smaller one keeps
    // its size.
    QTest::newRow("wide, scaled down") << QSize(2000, 1000) << false << QSize(720, 360);
    QTest::newRow("small, kept") << QSize(300, 200) << false << QSize(300, 200);
    QTest::newRow("transparent") << QSize(100, 100) << true << QSize(100, 100);
  }
  void pictureFile() {
    QFETCH(QSize, source);
    QFETCH(bool, transparent);
    QFETCH(QSize, written);
    QTemporaryDir dir;
    QImage image(source, QImage::Format_ARGB32);
    image.fill(transparent ? QColor(0, 0, 0, 0) : QColor(Qt::blue));
    // Text metadata in the source; the check on back.text() shows that the encoded JPEG carries
    // none.
    image.setText("Author", "someone");
    QVERIFY(image.save(dir.filePath("p.png")));
    const CustomerPicture p = encodeCustomerPicture(dir.filePath("p.png"));
    QVERIFY2(p.ok(), qPrintable(p.error));
    // The base64 decodes to bytes that begin with the JPEG start-of-image marker, FF D8.
    const QByteArray jpeg = QByteArray::fromBase64(p.base64.toLatin1());
    QVERIFY(jpeg.startsWith("\xFF\xD8"));
    // The base64 length is a multiple of 4, so the padding is kept.
    QCOMPARE(p.base64.size() % 4, 0); // padded
    QImage back;
    QVERIFY(back.loadFromData(jpeg, "JPG"));
    QCOMPARE(back.size(), written);
    QVERIFY(back.text().isEmpty());
    // JPEG has no alpha channel. Transparent pixels come out laid on white, so the center pixel
    // reads brighter than 245 in grey.
    if (transparent) QVERIFY(qGray(back.pixel(50, 50)) > 245); // laid on white
  }

  void pictureFileRefused() {
    QTemporaryDir dir;
    // A file named .png that holds plain text is refused.
    QFile text(dir.filePath("notes.png"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    QVERIFY(!encodeCustomerPicture(dir.filePath("notes.png")).ok());
    QFile big(dir.filePath("big.png"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // One byte over kMaxPictureFileBytes. This file is refused by its size, with the 20 MB
    // message.
    QVERIFY(big.resize(kMaxPictureFileBytes + 1));
    big.close();
    QCOMPARE(encodeCustomerPicture(dir.filePath("big.png")).error, QStringLiteral("The picture is larger than 20 MB."));
    // A path with no file is refused too.
    QVERIFY(!encodeCustomerPicture(dir.filePath("missing.png")).ok());
  }
};

// Creates the application and runs every private slot in turn. The .moc include is needed because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestCustomerScreens)
#include "test_customer_screens.moc"
