// Shared dialogs, sign-in form controls, user tiles, code cells and the form validators, as a cashier sees
// and uses them.
#include <QtTest>
#include "app/controller/controllers.h"
#include "core/json.h"
#include <QCoroTask>
#include <QComboBox>
#include <QLabel>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>

#include "app/components/confirmation_dialog.h"
#include "app/components/buttons/app_theme_btn.h"
#include "app/components/custom_date_picker.h"
#include "app/components/custom_dialog.h"
#include "app/components/search_input.h"
#include "app/controller/switch_controller/switch_controller.h"
#include "app/widget/forms/checkbox_radio_dropdown.h"
#include "core/registry.h"
#include <QCalendarWidget>
#include "app/components/custom_dropdown.h"
#include "app/components/modal_dialog.h"
#include "app/components/overlay_layer.h"
#include "app/components/simple_modal_wrapper.h"
#include "app/components/success_dialog.h"
#include "app/widget/common_button.h"
#include "app/widget/dropdown_form_input.h"
#include "app/widget/form_input.h"
#include "app/widget/pin_code_input.h"
#include "app/widget/user_account.h"
#include "utils/validators/validators.h"
#include "support/waits.h"
#include "signin/signin_support.h"

namespace {
// Sets *ended once `task` has completed.
QCoro::Task<void> markEnd(QCoro::Task<void> task, bool *ended) {
  // The task is taken by value and awaited here, so `ended` turns true only after the task has
  // finished; the tests poll the flag with QTRY_VERIFY instead of blocking on the task.
  co_await std::move(task);
  *ended = true;
}
} // namespace

// Each test function gets a fresh 1280x800 host window that init registers as the overlay default
// host and cleanup tears down, so a dialog left open by one test cannot reach the next.
class TestSignInWidgets : public QObject {
  Q_OBJECT
  std::unique_ptr<QWidget> m_host;

  // The last entry of openDialogs() is taken as the top-most dialog; the result is null when none
  // is open, so callers that dereference it rely on a dialog having just been shown.
  DialogBarrier *topDialog() const {
    const auto open = DialogBarrier::openDialogs();
    return open.isEmpty() ? nullptr : open.last();
  }
  // Clicks the barrier two pixels in from its top-left corner, a point expected to lie outside the
  // dialog's card. A failing QVERIFY returns from this helper only, and the calling test goes on.
  void tapBarrier() {
    DialogBarrier *b = topDialog();
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  }

private Q_SLOTS:
  void init() {
    // The host is shown before it becomes the default host, so dialogs opened on it during the
    // test appear on a visible window.
    m_host = std::make_unique<QWidget>();
    m_host->resize(1280, 800);
    m_host->show();
    overlay::setDefaultHost(m_host.get());
  }
  void cleanup() {
    // Order matters: dialogs close while the host still exists, and the default host is cleared
    // before the widget is destroyed. The final sendPostedEvents then runs pending deleteLater
    // calls now rather than during a later test.
    closeAllDialogs();
    overlay::setDefaultHost(nullptr);
    m_host.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // --- validators

  void validateDigits_data() {
    // Each row pairs an input with the message validateDigits must give. An empty message means
    // the input is valid, because the comparison maps an absent optional to the empty string.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("four digits") << "0123" << "";
    QTest::newRow("empty") << "" << "passcode is must be Required";
    QTest::newRow("three digits") << "123" << "passcode must be of 4 digits";
    QTest::newRow("five digits") << "12345" << "passcode must be of 4 digits";
    QTest::newRow("letter among four") << "12a4" << "passcode must be a number.";
    // Only ASCII 0-9 count as digits: a Unicode decimal digit still yields the not-a-number
    // message.
    QTest::newRow("non-ASCII digit") << QString::fromUtf8("12٣4") << "passcode must be a number.";
    QTest::newRow("blank among four") << "12 4" << "passcode must be a number.";
  }
  void validateDigits() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    QCOMPARE(Validators::validateDigits(text).value_or(QString()), message);
  }

  void validateRequiredAndDeviceCode() {
    // validateRequired gives a message for empty input and no value for non-empty input.
    QCOMPARE(Validators::validateRequired(QString()).value_or(QString()), QStringLiteral("First Name is required"));
    QVERIFY(!Validators::validateRequired(QStringLiteral("Ann")));
    QVERIFY(Validators::isDeviceCode(QStringLiteral("1234")));
    // isDeviceCode accepts exactly four ASCII digits. Three or five digits, a letter, a slash and
    // the empty string are all rejected, and QVERIFY2 names the failing input.
    for (const char *bad : {"123", "12345", "12a4", "12/4", ""}) QVERIFY2(!Validators::isDeviceCode(QString::fromLatin1(bad)), bad);
    // A line feed and DEL (0x7F) both count as control characters; spaces and hyphens do not.
    QVERIFY(Validators::hasControlCharacters(QStringLiteral("de\nmo")));
    QVERIFY(Validators::hasControlCharacters(QStringLiteral("de") + QChar(0x7F) + QStringLiteral("mo")));
    QVERIFY(!Validators::hasControlCharacters(QStringLiteral("north wind-2")));
  }

  // --- shared dialogs

  void confirmationConfirmDoesNotClose() {
    // Confirm does not end this dialog. Each confirm tap runs its callback while the dialog stays
    // open, and only cancel both runs its callback and ends the await.
    int confirmed = 0, cancelled = 0;
    bool ended = false;
    auto run = [&]() -> QCoro::Task<void> {
      co_await showConfirmationDialog(m_host.get(), QStringLiteral("Are you sure you want to Log out?"),
                                      [&] { ++confirmed; }, QStringLiteral("Confirm"), QStringLiteral("No"),
                                      QStringLiteral("Yes"), [&] { ++cancelled; });
      ended = true;
    };
    // The coroutine starts at once and runs until it awaits the dialog, so the dialog is already
    // open when the next line reads topDialog().
    auto task = run();
    auto *card = qobject_cast<ConfirmationDialogComponent *>(topDialog()->content());
    QVERIFY(card);
    QCOMPARE(card->titleLabel()->text(), QStringLiteral("Confirm"));
    QCOMPARE(card->cancelButton()->text(), QStringLiteral("No"));
    QCOMPARE(card->confirmButton()->text(), QStringLiteral("Yes"));
    QCOMPARE(card->width(), 423);
    QVERIFY(card->height() >= 281); // taller when its texts need it
    // Two taps give two confirm callbacks, which shows that confirm can be repeated without
    // closing the dialog.
    QTest::mouseClick(card->confirmButton(), Qt::LeftButton);
    QTest::mouseClick(card->confirmButton(), Qt::LeftButton);
    QCOMPARE(confirmed, 2);
    QVERIFY(hasOpenDialog());
    QTest::mouseClick(card->cancelButton(), Qt::LeftButton);
    // QTRY_VERIFY spins the event loop so the coroutine can resume after the dialog closes.
    QTRY_VERIFY(ended);
    QCOMPARE(cancelled, 1);
    QVERIFY(!hasOpenDialog());
  }

  void confirmationCancelClosesWithoutCallback() {
    bool ended = false;
    auto run = [&]() -> QCoro::Task<void> {
      // Only the message, confirm callback and title are passed, so the dialog has no cancel
      // callback; cancelling must still end the await.
      co_await showConfirmationDialog(m_host.get(), QStringLiteral("Clear?"), [] {}, QStringLiteral("Clear Cart?"));
      ended = true;
    };
    auto task = run();
    auto *card = qobject_cast<ConfirmationDialogComponent *>(topDialog()->content());
    QTest::mouseClick(card->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(ended);
  }

  void confirmationBarrierCallsNeither() {
    int calls = 0;
    bool ended = false;
    auto run = [&]() -> QCoro::Task<void> {
      co_await showConfirmationDialog(m_host.get(), QStringLiteral("Update?"), [&] { ++calls; },
                                      QStringLiteral("Update Cart"), QStringLiteral("No"), QStringLiteral("Yes"),
                                      [&] { ++calls; });
      ended = true;
    };
    auto task = run();
    // Dismissing through the barrier ends the await and runs neither callback. Both callbacks bump
    // one shared counter, so any call would show.
    tapBarrier();
    QTRY_VERIFY(ended);
    QCOMPARE(calls, 0);
  }

  void successDialogClosesOnlyByTheBarrier() {
    bool ended = false;
    auto task = markEnd(showSuccessDialog(m_host.get(), QStringLiteral("Your notes saved successfully."),
                                          QStringLiteral("Save")),
                        &ended);
    QWidget *card = topDialog()->content();
    QCOMPARE(card->width(), 400);
    // The success card has no buttons at all, so the barrier is its only way out.
    QVERIFY(card->findChildren<QAbstractButton *>().isEmpty());
    QCOMPARE(child<QLabel>(card, QStringLiteral("title"))->text(), QStringLiteral("Save"));
    QTest::mouseClick(card, Qt::LeftButton); // a tap on the card itself keeps it
    settle();
    QVERIFY(!ended);
    tapBarrier();
    QTRY_VERIFY(ended);
  }

  void customDialogCloseCross() {
    bool ended = false;
    // The label starts without a parent. showCustomDialog reparents it into the dialog, as the
    // parentWidget check confirms, so the test never deletes it.
    auto *content = new QLabel(QStringLiteral("Scanned item"));
    auto task = markEnd(showCustomDialog(m_host.get(), QList<QWidget *>{content}), &ended);
    auto *dialog = qobject_cast<CustomDialog *>(topDialog()->content());
    QVERIFY(dialog);
    // The custom dialog has a fixed size of 423x350, whatever content it holds.
    QCOMPARE(dialog->size(), QSize(423, 350));
    QCOMPARE(content->parentWidget(), dialog);
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(ended);
  }

  void modalFrameCancelReopensCashManagement() {
    QString openedFor;
    int callbackRuns = 0;
    // The static opener is replaced by a fake that records the drawer id and calls back once with
    // an empty CashMove. It is reset to empty at the end so later code does not reach this fake.
    SimpleModalWrapper::setCashManagementOpener(
        [&](QObject *, const QString &drawerId, std::function<void(const CashMove &)> cb) {
          openedFor = drawerId;
          if (cb) cb(CashMove{});
        });
    // With false as the third argument the frame keeps its header and its cancel button. Pressing
    // cancel hands the drawer id and this callback to the opener.
    auto *frame = new SimpleModalWrapper(new QLabel(QStringLiteral("amount")), QStringLiteral("Transfer Cash"), false,
                                         QStringLiteral("DRW-9"), [&](const CashMove &) { ++callbackRuns; }, 600, 400);
    DialogBarrier *b = openAppDialog(m_host.get(), frame);
    QVERIFY(b && frame->cancelButton());
    // Cancel closes the frame and reopens cash management for DRW-9; the fake opener then runs the
    // frame's callback exactly once.
    QTest::mouseClick(frame->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!hasOpenDialog());
    QCOMPARE(openedFor, QStringLiteral("DRW-9"));
    QCOMPARE(callbackRuns, 1);

    // With true the header is dropped, so there is no cancel button. The frame is never shown, so
    // it is deleted directly.
    auto *headerless = new SimpleModalWrapper(new QLabel(QStringLiteral("x")), QStringLiteral("Offline Invoices!"), true,
                                              QString(), {}, 423, 386);
    QVERIFY(!headerless->cancelButton());
    delete headerless;
    SimpleModalWrapper::setCashManagementOpener({});
  }

  // --- inputs and buttons

  void commonButtonDefaults() {
    // Given only text, an empty callback and a width, the button uses a 12.0 radius and a
    // transparent white fill (alpha 0 in 0x00FFFFFF). Its height is 51 and it shows no arrow.
    CommonButton plain(QStringLiteral("Cancel"), {}, 150);
    QCOMPARE(plain.radius(), 12.0);
    QCOMPARE(plain.fillColor(), QColor::fromRgba(0x00FFFFFF));
    QCOMPARE(plain.height(), 51);
    QVERIFY(!plain.showsArrow());
    int taps = 0;
    // The extra arguments set height, radius, two colours and two flags, and one of the flags
    // turns the arrow on. The button must be shown for the simulated click to reach it.
    CommonButton arrow(QStringLiteral("Submit"), [&] { ++taps; }, 150, 51, 8.0, Qt::white, QColor(Qt::red), true, true);
    QCOMPARE(arrow.radius(), 8.0);
    QVERIFY(arrow.showsArrow());
    arrow.show();
    QTest::mouseClick(&arrow, Qt::LeftButton);
    QCOMPARE(taps, 1);
  }

  void userTileInitials_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initials");
    // Initials are the first and last letters in upper case: "cashier" gives C and R, and "ana"
    // gives A twice. A single letter gives one initial rather than a doubled one, and an empty
    // name stays empty.
    QTest::newRow("cashier") << "cashier" << "CR";
    QTest::newRow("same first and last") << "ana" << "AA";
    QTest::newRow("one letter") << "q" << "Q";
    QTest::newRow("two letters") << "jo" << "JO";
    QTest::newRow("empty") << "" << "";
  }
  void userTileInitials() {
    QFETCH(QString, name);
    QFETCH(QString, initials);
    QCOMPARE(UserAccount::showFirstAndLastOnly(name), initials);
  }

  void userTileColoursWrapAfterEight() {
    // Eight colours, with colourAt wrapping the index modulo eight, so index 8 gives colour 0 and
    // index 9 gives colour 1.
    QCOMPARE(UserAccount::palette().size(), 8);
    QCOMPARE(UserAccount::colourAt(8), UserAccount::colourAt(0));
    QCOMPARE(UserAccount::colourAt(9), UserAccount::colourAt(1));
    QVERIFY(UserAccount::colourAt(0) != UserAccount::colourAt(1));
  }

  void tenantInputSubmitsEvenWhenEmpty() {
    RxString field;
    int submits = 0;
    // The input is bound to the RxString both ways: typing writes the field, and setting the field
    // rewrites the shown text.
    TenantFormInput input(QStringLiteral("Enter your Client ID"), KeyboardKind::Text, false, &field,
                          [&] { ++submits; });
    input.show();
    // Return runs the submit callback even with nothing typed; no empty check holds it back.
    QTest::keyClick(&input, Qt::Key_Return);
    QCOMPARE(submits, 1);
    QTest::keyClicks(&input, QStringLiteral("demo"));
    QCOMPARE(field.value(), QStringLiteral("demo"));
    field.set(QStringLiteral("north"));
    QCOMPARE(input.text(), QStringLiteral("north"));
  }

  void codeCellsTakeDigitsOnly() {
    RxString code;
    // Four cells bound to `code`, with "0" shown in each cell that has no digit, so the two-digit
    // code 42 reads 4, 2, 0, 0.
    PinCodeInput cells(&code, false, QStringLiteral("0"));
    cells.show();
    // completed fires once, when the fourth digit arrives. The "5" typed after that is dropped, so
    // the code stays 4278.
    QSignalSpy completed(&cells, &PinCodeInput::completed);
    // Letters and punctuation are ignored, so "4x2-" adds only 4 and 2.
    QTest::keyClicks(&cells, QStringLiteral("4x2-"));
    QCOMPARE(code.value(), QStringLiteral("42"));
    QCOMPARE(cells.cellTexts(), (QStringList{"4", "2", "0", "0"}));
    QTest::keyClicks(&cells, QStringLiteral("785"));
    QCOMPARE(code.value(), QStringLiteral("4278"));
    QCOMPARE(completed.count(), 1);
    // Backspace takes the last digit, one per press, wherever the cashier tapped the cells before.
    QTest::keyClick(&cells, Qt::Key_Backspace);
    QCOMPARE(code.value(), QStringLiteral("427"));
    QTest::mouseClick(&cells, Qt::LeftButton, {}, QPoint(10, cells.height() / 2)); // the first cell
    QTest::keyClick(&cells, Qt::Key_Backspace);
    QCOMPARE(code.value(), QStringLiteral("42"));
    QCOMPARE(cells.cellTexts(), (QStringList{"4", "2", "0", "0"}));
    QTest::keyClicks(&cells, QStringLiteral("13"));
    QCOMPARE(code.value(), QStringLiteral("4213"));
    // A double tap selects nothing, the arrows move nothing: still one digit per Backspace.
    QTest::mouseDClick(&cells, Qt::LeftButton, {}, QPoint(10, cells.height() / 2));
    QTest::keyClick(&cells, Qt::Key_Left);
    QTest::keyClick(&cells, Qt::Key_Home);
    QTest::keyClick(&cells, Qt::Key_Backspace);
    QCOMPARE(code.value(), QStringLiteral("421"));
  }

  void dropdownFormInputHintAndChoice() {
    QString chosen;
    // The hint is "Select " followed by the second argument; the first argument plays no part in
    // it. With no items and no initial value the box is empty and value() is unset.
    DropdownFormInput empty(QStringLiteral("Select your Store "), QStringLiteral("Please select Store"), {},
                            std::nullopt, [&](const QString &s) { chosen = s; });
    QCOMPARE(empty.hintText(), QStringLiteral("Select Please select Store"));
    QCOMPARE(empty.comboBox()->count(), 0);
    QVERIFY(!empty.value());
    empty.setItems({QStringLiteral("A"), QStringLiteral("B")}, std::nullopt);
    QVERIFY(chosen.isEmpty()); // replacing the items reports nothing
    // Emitting the combo's activated signal, as a user pick would, reports the item text at index
    // 1.
    Q_EMIT empty.comboBox()->activated(1);
    QCOMPARE(chosen, QStringLiteral("B"));
  }


  // --- search field, sort-and-filter menu, themed button, date field

  void searchInputReportsAndClears() {
    // The search input takes the keyboard from the scanner switch in the registry, so the switch
    // is registered and turned off first. Get::reset at the end clears the registry.
    controllers::registerEntry(); // the scanner switch
    SwitchController *sw = switchController();
    sw->turnSwitchOff();
    // Sets the delay before the first change report, which carries the initial text.
    SearchInput::setInitialReportMs(20);
    RxString text(QStringLiteral("gummy"));
    QStringList events;
    SearchInput::Options o;
    o.hint = QStringLiteral("Search...");
    QList<bool> focus;
    o.onFocusChanged = [&](bool f) { focus << f; };
    auto *search = new SearchInput(
        &text, [&](const QString &t) { events << QStringLiteral("change:") + t; },
        [&](const QString &t) { events << QStringLiteral("submit:") + t; }, [&] { events << QStringLiteral("clear"); }, o,
        m_host.get());
    search->show();
    // The initial "gummy" from the RxString is shown at once, 5 characters long, together with its
    // clear button.
    QCOMPARE(search->textLength(), 5);
    QVERIFY(search->clearButton()->isVisibleTo(search));
    QTRY_VERIFY(sw->isSwitchOn.value()); // after its first frame the scanner holds the keyboard
    QTRY_COMPARE(events, QStringList{QStringLiteral("change:gummy")}); // once, about 200 ms after it was made
    QVERIFY(waitPastTimers(std::chrono::milliseconds(200))); // no second change after the first one's delay
    QCOMPARE(events.size(), 1);
    events.clear();
    QTest::keyClicks(search->field(), QStringLiteral("s"));
    // After the first report, each typed change is reported immediately with the whole text and
    // written back to the RxString.
    QCOMPARE(events, QStringList{QStringLiteral("change:gummys")});
    QCOMPARE(text.value(), QStringLiteral("gummys"));
    events.clear();
    QTest::mouseClick(search->clearButton(), Qt::LeftButton);
    // Clear reports "clear" first, then a submit of the empty string. It also empties the bound
    // value and hides the clear button.
    QCOMPARE(events, (QStringList{QStringLiteral("clear"), QStringLiteral("submit:")}));
    QCOMPARE(text.value(), QString());
    QCOMPARE(search->textLength(), 0);
    QVERIFY(!search->clearButton()->isVisibleTo(search));
    search->field()->setFocus();
    QTRY_VERIFY(!focus.isEmpty() && focus.last());
    delete search; // gives the keyboard back
    QVERIFY(!sw->isSwitchOn.value());
    Get::reset();
  }

  void sortAndFilterMenu() {
    QList<QPair<QStringList, QString>> reports;
    // Items are checkbox or radio labels. After every change the callback gets the checked labels
    // and the one chosen radio, starting from In Stock checked and Name chosen.
    CheckboxRadioDropdown menu({{ItemType::checkbox, QStringLiteral("In Stock")},
                                {ItemType::radio, QStringLiteral("Price: Low to High")},
                                {ItemType::radio, QStringLiteral("Name")}},
                               [&](const QStringList &checked, const QString &radio) { reports.append({checked, radio}); },
                               {QStringLiteral("In Stock")}, QStringLiteral("Name"));
    const auto actions = menu.menu()->actions();
    // The menu has a "Sort By" heading and then the three items in order: In Stock at index 1,
    // Price at 2, Name at 3.
    QCOMPARE(actions.size(), 4);
    QCOMPARE(actions.at(0)->text(), QStringLiteral("Sort By"));
    QVERIFY(actions.at(1)->isChecked());
    QVERIFY(!actions.at(2)->isChecked());
    QVERIFY(actions.at(3)->isChecked());
    menu.choose(QStringLiteral("In Stock")); // untick the only checked label
    QCOMPARE(reports.last().first, QStringList());
    QCOMPARE(reports.last().second, QStringLiteral("Name"));
    // Choosing a radio replaces the previous one and leaves the checkboxes as they are.
    menu.choose(QStringLiteral("Price: Low to High"));
    QCOMPARE(reports.last().first, QStringList());
    QCOMPARE(reports.last().second, QStringLiteral("Price: Low to High"));
    menu.choose(QStringLiteral("In Stock"));
    QCOMPARE(reports.last().first, QStringList{QStringLiteral("In Stock")});
  }

  void themedButtonLabelColour() {
    int taps = 0;
    // On these two fills the label colour follows the fill: black on light grey, white on dark
    // green.
    AppThemeBtn grey(false, QStringLiteral("Hold"), [&] { ++taps; }, 40, 120, QColor::fromRgba(0xFF9E9E9E));
    QCOMPARE(grey.labelColour(), QColor(Qt::black));
    QCOMPARE(grey.height(), 40);
    // The first flag makes the button compact, so its height is 30 even though 40 is passed. This
    // button has no callback, so only the grey one is clicked.
    AppThemeBtn compact(true, QStringLiteral("Pay"), {}, 40, 120, QColor(Qt::darkGreen));
    QCOMPARE(compact.labelColour(), QColor(Qt::white));
    QCOMPARE(compact.height(), 30);
    grey.show();
    QTest::mouseClick(&grey, Qt::LeftButton);
    QCOMPARE(taps, 1);
  }

  void datePickerReportsTheChosenDay() {
    QStringList reported;
    // The picker starts with no shown text. A click opens a calendar dialog that preselects today
    // and allows no day before 1 January 2000.
    auto *picker = new CustomDatePicker([&](const QString &t) { reported << t; }, m_host.get());
    picker->show();
    QCOMPARE(picker->shownText(), QString());
    QTest::mouseClick(picker, Qt::LeftButton);
    QVERIFY(picker->calendar());
    QCOMPARE(picker->calendar()->selectedDate(), QDate::currentDate());
    QCOMPARE(picker->calendar()->minimumDate(), QDate(2000, 1, 1));
    // Dismissed: nothing changes.
    tapBarrier();
    // The picker drops its calendar pointer once that dialog is gone.
    QTRY_VERIFY(!picker->calendar());
    QVERIFY(reported.isEmpty());
    // openPicker opens the calendar without a click. Activating a day reports it as midnight in
    // "yyyy-MM-dd HH:mm:ss.zzz" form, shows only the date part and closes the dialog.
    picker->openPicker();
    Q_EMIT picker->calendar()->activated(QDate(2024, 3, 7));
    QCOMPARE(reported, QStringList{QStringLiteral("2024-03-07 00:00:00.000")});
    QCOMPARE(picker->shownText(), QStringLiteral("2024-03-07"));
    QTRY_VERIFY(!hasOpenDialog());
  }

  void dropDownArrowInsideItsBox_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("form drop-down, grey, nothing chosen") << QStringLiteral("grey");
    QTest::newRow("form drop-down, black, a long entry chosen") << QStringLiteral("black");
    QTest::newRow("registration drop-down, a long entry chosen") << QStringLiteral("registration");
  }

  // The arrow of each drop-down is drawn inside its rounded box, clear of the right-hand curve, and the shown
  // text stops before it.
  void dropDownArrowInsideItsBox() {
    QFETCH(QString, kind);
    // The long entry makes the shown text long enough to run under the arrow unless it is cut
    // short.
    const QString longEntry = QStringLiteral("Downtown Store on the Corner of King and Queen Street");
    QWidget host;
    host.resize(280, 120);
    auto *column = new QVBoxLayout(&host);
    QComboBox *box = nullptr;
    // The registration kind goes through DropdownFormInput and the others through CustomDropdown.
    // grey starts with nothing chosen, and black starts with the long entry (value 2).
    if (kind == QLatin1String("registration")) {
      auto *input = new DropdownFormInput(QStringLiteral("Select your Store "), QStringLiteral("Please select Store"),
                                          {longEntry}, longEntry, {});
      column->addWidget(input);
      box = input->comboBox();
    } else {
      const bool grey = kind == QLatin1String("grey");
      auto *dd = new CustomDropdown(grey, {}, {{QStringLiteral("One"), QVariant(1)}, {longEntry, QVariant(2)}},
                                    grey ? QVariant() : QVariant(2));
      column->addWidget(dd);
      box = dd->comboBox();
    }
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // The arrow is a QLabel child of the combo box named "arrow", so its geometry is in the box's
    // own coordinates.
    auto *arrow = box->findChild<QLabel *>(QStringLiteral("arrow"));
    QVERIFY(arrow);
    QTRY_VERIFY(arrow->isVisible() && arrow->width() > 0);
    const QRect drawn = arrow->geometry();
    // The arrow must sit in the right half and end at least a quarter of the box height from the
    // right edge, clear of the curve. It must also lie fully inside vertically. In a 260x48 box
    // that means x from 130 to 248.
    QVERIFY2(drawn.left() >= box->width() / 2 && drawn.right() <= box->width() - box->height() / 4 && drawn.top() >= 0 &&
                 drawn.bottom() < box->height(),
             qPrintable(QStringLiteral("arrow at %1..%2 in a box %3x%4").arg(drawn.left()).arg(drawn.right()).arg(box->width()).arg(box->height())));
    // The edit-field rect is asked of the box's own style with an option built as QComboBox builds
    // it, so the check follows the style in use.
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    option.subControls = QStyle::SC_All;
    const QRect text = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    QVERIFY2(text.right() < drawn.left(), qPrintable(QStringLiteral("text to %1, arrow from %2").arg(text.right()).arg(drawn.left())));
  }

  void customDropdownClearReportsNull() {
    QList<QVariant> reported;
    // The entry with a null value supplies the placeholder text shown while nothing is chosen.
    CustomDropdown dd(false, [&](const QVariant &v) { reported << v; },
                      {{QStringLiteral("Select an option"), QVariant()}, {QStringLiteral("One"), QVariant(1)},
                       {QStringLiteral("Two"), QVariant(2)}},
                      QVariant());
    dd.show();
    // The clear button is hidden while nothing is chosen and shown once a value is.
    QVERIFY(!dd.clearButton()->isVisible());
    QCOMPARE(dd.shownText(), QStringLiteral("Select an option"));
    dd.choose(2);
    QCOMPARE(reported.last(), QVariant(2));
    QVERIFY(dd.clearButton()->isVisible());
    QTest::mouseClick(dd.clearButton(), Qt::LeftButton);
    // Clearing reports a null QVariant and hides the button again. Two reports in all means the
    // initial empty selection was never reported.
    QVERIFY(reported.last().isNull());
    QVERIFY(!dd.clearButton()->isVisible());
    QCOMPARE(reported.size(), 2);
  }
};

// QTEST_MAIN creates the application object and runs each private slot, wrapping every test
// function in init and cleanup.
QTEST_MAIN(TestSignInWidgets)
#include "test_signin_widgets.moc"
