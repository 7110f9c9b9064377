// Every screen a cashier can reach, read in a 1280 x 720 window: each registered route, each home page and each
// settings tab (found through their registrations, so screens added later are walked too), and the dialogs of
// the built screens opened through their own show functions. On each: no label clips its text, every label's
// text contrasts at least 4.5:1 with what is behind it, and nothing lies outside the window.
#include <QtTest>
#include <QElapsedTimer>
#include "core/json.h"
#include <QCoroTask>
#include <QAbstractAnimation>
#include <QLabel>
#include <algorithm>

#include "app/app.h"
#include "app/controller/controllers.h"
#include "app/components/app_navigator.h"
#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/confirmation_dialog.h"
#include "app/components/invoices/card_approvals_dialog.h"
#include "app/components/question_card.h"
#include "app/components/custom_dialog.h"
#include "app/components/modal_dialog.h"
#include "app/components/success_dialog.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/auth_controller/device_id_provider.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/product_sync/product_sync_manager.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/pages/home_screen/home_registration.h"
#include "app/pages/home_screen/home_screen.h"
#include "app/pages/cashmanagement_screen/custom_widgets/drawer_open_close_form_dialog.h"
#include "app/pages/sales_screen/overweight_cart_dialog.h"
#include "app/pages/setting_screen/setting_screen.h"
#include "app/pages/splash_screen/splash_screen.h"
#include "app/pages/sync_screen/sync_dialogs.h"
#include "app/widget/auth_dialog.h"
#include "core/registry.h"
#include "core/task.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/record_store.h"
#include "utils/local_storage/sale_record.h"
#include "utils/network_connectivity/network_connectivity.h"
#include "utils/network_http/network_http.h"
#include "support/fake_connectivity.h"
#include "support/frame_wait.h"
#include "support/local_back_office.h"
#include "support/network_probe.h"
#include "support/screen_checks.h"
#include "support/terminal_app.h"
#include "support/wait_task.h"

namespace {

const QSize kWindow(1280, 720);

// Lets the window paint what is pending, then paint again: pages lay out again on their first paint, so the
// second frame shows them as laid out. A page that still changes after that (a reply drawn in, a short timer
// of its own) is read again by check() until it holds still.
void paintFrames(QWidget *window) {
  waitForFrame(window);
  waitForFrame(window);
}

// Waits until the replies the screen asked for have been drawn in and its transitions have ended (a page
// fading in is drawn partly see-through until then), then for the window to paint a frame of the screen as it
// stays. Endless animations (a spinner turning) do not count.
void paintSettled(QWidget *window) {
  (void)QTest::qWaitFor(
      [window] {
        settle();
        const QList<QAbstractAnimation *> running = window->findChildren<QAbstractAnimation *>();
        return noRequestInFlight() && std::none_of(running.cbegin(), running.cend(), [](const QAbstractAnimation *a) {
                 return a->state() == QAbstractAnimation::Running && a->totalDuration() >= 0;
               });
      },
      5000);
  paintFrames(window);
}

} // namespace

class TestScreenWalk : public QObject, public TerminalAppSuite {
  Q_OBJECT
  QStringList m_faults;

  AuthenticationController *auth() { return Get::find<AuthenticationController>(); }
  HomeScreenController *home() { return Get::find<HomeScreenController>(); }

  // Reads what `root` shows; `where` names the screen in the faults.
  void check(const QString &where, QWidget *root) {
    paintSettled(m_host.get());
    // A page may still be in a passing state when first read (a reply it asked for on opening is being drawn
    // in); what is judged is the settled screen, so faults are read again for a while before they count.
    QStringList faults;
    (void)QTest::qWaitFor(
        [&] {
          faults = readFaults(where, root);
          if (faults.isEmpty()) return true;
          paintSettled(m_host.get());
          return false;
        },
        3000);
    m_faults << faults;
    // POS_WALK_SHOTS=<dir> keeps a picture of each screen walked, as it was judged, to look at.
    const QString shots = qEnvironmentVariable("POS_WALK_SHOTS");
    if (!shots.isEmpty()) {
      paintSettled(m_host.get());
      m_host->grab().save(shots + QLatin1Char('/') + QString(where).replace(QRegularExpression("[^A-Za-z0-9]+"), "_") + ".png");
    }
  }

  QStringList readFaults(const QString &where, QWidget *root) {
    QStringList faults;
    for (const QString &f : screen_checks::clippedTexts(root)) faults << where + ": clipped: " + f;
    for (const QString &f : screen_checks::lowContrastTexts(root)) faults << where + ": contrast: " + f;
    for (const QString &f : screen_checks::lowContrastControls(root)) faults << where + ": contrast: " + f;
    for (const QString &f : screen_checks::lowContrastHints(root)) faults << where + ": hint contrast: " + f;
    for (const QString &f : screen_checks::otherFonts(root, appFontFamily())) faults << where + ": font: " + f;
    for (const QString &f : screen_checks::outside(m_host.get(), m_host->rect()))
      faults << where + ": outside the window: " + f;
    if (m_host->minimumSizeHint().width() > kWindow.width() || m_host->minimumSizeHint().height() > kWindow.height())
      faults << where + QStringLiteral(": needs at least %1x%2")
                            .arg(m_host->minimumSizeHint().width())
                            .arg(m_host->minimumSizeHint().height());
    return faults;
  }

  void checkDialog(const QString &where) {
    paintFrames(m_host.get());
    const QList<DialogBarrier *> open = DialogBarrier::openDialogs();
    if (open.isEmpty()) {
      m_faults << where + ": no dialog opened";
      return;
    }
    QWidget *content = open.last()->content();
    check(where, content);
    const QRect r(content->mapTo(m_host.get(), QPoint(0, 0)), content->size());
    if (!m_host->rect().contains(r)) m_faults << where + ": the dialog reaches outside the window";
    // Escape closes a dialog the cashier may dismiss.
    if (open.last()->barrierDismissible()) {
      QPointer<DialogBarrier> top = open.last(); // deleted once closed
      // Through the window, as a keyboard sends it (shortcuts included).
      QTest::keyClick(m_host->windowHandle(), Qt::Key_Escape);
      (void)QTest::qWaitFor([&top] { return !top || top->isClosed(); }, 2000);
      if (top && !top->isClosed())
        m_faults << where + ": Escape did not close it (keyboard at " +
                        (QApplication::focusWidget() ? QString::fromLatin1(QApplication::focusWidget()->metaObject()->className()) : QString()) + ")";
    }
    closeAllDialogs();
    paintFrames(m_host.get());
  }

  void report() {
    const QStringList faults = m_faults;
    m_faults.clear();
    for (const QString &f : faults) qWarning().noquote() << "FAULT" << f;
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("\n") + faults.join(QLatin1Char('\n'))));
  }

private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(m_office.start(), qPrintable(m_office.errorString()));
    useTerminalServices(m_connectivity);
  }

  void init() {
    m_app = startTerminalApp(m_stores, m_office, m_connectivity, m_host, kWindow);
    QVERIFY(m_app);
    QApplication::setActiveWindow(m_host.get());
    QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
    m_faults.clear();
  }

  void cleanup() {
    stopTerminalApp(m_host, m_app);
  }

  // Every home page and settings tab, as an administrator sees them (every permission).
  void everyPageAndSettingsTab() {
    auth()->loginIdController.set(QStringLiteral("admin"));
    auth()->passcodeController.set(QStringLiteral("9999"));
    QVERIFY(waitOrThrow(auth()->userLogin(nullptr)));
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/home"));
    auto *screen = qobject_cast<HomeScreen *>(nav()->currentScreen());
    QVERIFY(screen);
    for (int page = 0; page < HomePages::kPageCount; ++page) {
      if (page == HomePages::Setting) continue;
      home()->pageIndex = page;
      check(QStringLiteral("page %1").arg(page), m_host.get());
      closeAllDialogs();
    }
    home()->pageIndex = int(HomePages::Setting);
    for (int tab = 0; tab < SettingsTabs::kTabCount; ++tab) {
      home()->settingsTabIndex = tab;
      // The settings page reads the index when it opens; a page already open follows its tab bar.
      if (auto *settings = m_host->findChild<SettingScreen *>()) settings->selectTab(tab);
      check(QStringLiteral("settings tab %1").arg(SettingsTabs::tabLabel(tab)), m_host.get());
      closeAllDialogs();
    }
    report();
  }

  // Every registered route but the home screen (walked above), opened on its own.
  void everyRoute() {
    for (const QString &route : nav()->routes()) {
      if (route == QLatin1String("/home")) continue;
      nav()->replaceAll(route);
      check(QStringLiteral("route %1").arg(route), m_host.get());
      closeAllDialogs();
    }
    report();
  }

  // The dialogs of the built screens, opened by their own show functions, with the texts they show.
  void everyDialog() {
    // Over a plain screen of this test: the sign-in screens move on and take the keyboard by themselves.
    nav()->registerRoute(QStringLiteral("/plain"), [](const QVariant &) { return new QWidget; });
    nav()->replaceAll(QStringLiteral("/plain"));
    paintFrames(m_host.get());
    QObject *ctx = m_app;
    startTask(showConfirmationDialog(ctx, QStringLiteral("Are you sure you want to logout?"), [] {},
                                     QStringLiteral("Logout"), QStringLiteral("Cancel"), QStringLiteral("Logout")),
              "dialog");
    checkDialog(QStringLiteral("confirmation"));
    AppProductSyncDialogs syncDialogs;
    startTask([](AppProductSyncDialogs *d) -> QCoro::Task<void> { co_await d->showSyncConfirmationDialog(); }(&syncDialogs),
              "dialog");
    checkDialog(QStringLiteral("sync already completed"));
    startTask(showoverWeightCartDialog(ctx), "dialog");
    checkDialog(QStringLiteral("purchasing limit exceeded"));
    startTask(showSuccessDialog(ctx, QStringLiteral("The invoice was sent to the back office and printed."),
                                QStringLiteral("Payment Successful")),
              "dialog");
    checkDialog(QStringLiteral("success"));
    auto *text = new QLabel(QStringLiteral("The drawer is still open. Count the cash and close it before you sign out."));
    text->setWordWrap(true);
    startTask(showCustomDialog(ctx, {text}), "dialog");
    checkDialog(QStringLiteral("custom"));
    startTask([](QObject *c) -> QCoro::Task<void> { co_await showAuthDialog(c, QStringLiteral("p1")); }(ctx), "dialog");
    checkDialog(QStringLiteral("supervisor authorisation"));
    // A question with three answers, as leaving a charged sale asks it.
    QuestionCard leave;
    leave.objectName = QStringLiteral("leaveCheckoutDialog");
    leave.title = QStringLiteral("Leave checkout?");
    leave.question = QStringLiteral("The card payment of $1,234.56 approved on the terminal is kept on this terminal with this"
                                    " sale. The back office did not say whether it made the invoice. Keep the cart: the next"
                                    " checkout of it finishes this sale, with no new charge. Or clear the cart: the sale"
                                    " waits on the Invoice page.");
    leave.width = 640;
    leave.no = {QStringLiteral("Stay"), QStringLiteral("leaveNo"), disabledFill()};
    leave.middle = QuestionCard::Answer{QStringLiteral("Clear the cart"), QStringLiteral("leaveClearCart"), dangerRed()};
    leave.yes = {QStringLiteral("Keep the cart"), QStringLiteral("leaveYes"), appColor()};
    startTask([](QObject *c, QuestionCard q) -> QCoro::Task<void> { co_await showAppDialog(c, buildQuestionCard(q)); }(ctx, leave),
              "dialog");
    checkDialog(QStringLiteral("leave a charged sale"));
    // With two sales listed: a split sale charged by card with no invoice yet, and one whose invoice the terminal's
    // own look-up posted, its card still to record (neither asks the back office again when the list opens).
    {
      const Json body{{"paid_amount", 1234.56},
                      {"grand_total", 1234.56},
                      {"items", Json::array({Json{{"item_code", "ITM-000001"}, {"qty", 1.0}}})},
                      {"payments", Json::array({Json{{"mode_of_payment", "Cash"}, {"mode_of_payment_id", "MOP-CASH"}, {"amount", 234.56}},
                                                Json{{"mode_of_payment", "Credit Card"}, {"mode_of_payment_id", "MOP-CREDIT"}, {"amount", 1000.0}}})}};
      CardApprovalNote note;
      note.modeOfPaymentId = QStringLiteral("MOP-CREDIT");
      note.modeName = QStringLiteral("Credit Card");
      note.amountCents = 100000;
      note.cardSuffix = QStringLiteral("4321");
      note.approvedAt = QStringLiteral("2026-12-16T10:00:00.000Z");
      for (const char *ref : {"walk-sale-1", "walk-sale-2"}) {
        SaleRecord sale{QString::fromLatin1(ref)};
        const std::optional<QString> key = sale.askCard(note.modeOfPaymentId, note.modeName, note.amountCents, KeptValue(body));
        if (!key || !sale.approveCard(*key, note, KeptValue(body))) m_faults << QStringLiteral("the listed sales could not be written");
        if (QLatin1String(ref) == QLatin1String("walk-sale-2") &&
            (!sale.beginPost(KeptValue(body)) ||
             !sale.noteMade(KeptValue(Json{{"name", "ACC-PSINV-2026-01234"}, {"id", "ACC-PSINV-2026-01234"}}), true)))
          m_faults << QStringLiteral("the posted sale could not be written");
      }
    }
    startTask(CardApprovalsDialog::open(ctx), "dialog");
    checkDialog(QStringLiteral("unfinished sales"));
    RecordStore::box("sales").clear();
    // The count of a drawer being cashed out: each payment mode's count, the difference lines and the notes.
    RxBool countBusy{false};
    showDrawerOpenDialog(ctx, [] {}, QStringLiteral("Cash Out Drawer"), &countBusy, true, false);
    checkDialog(QStringLiteral("cash out count"));
    report();
  }
};

QTEST_MAIN(TestScreenWalk)
#include "test_screen_walk.moc"
