// SpringBig rewards on the tender screen's loyalty panel: the balance, the catalogue pages (a stale page
// writes nothing), applying with its refusals, the reward in the totals, and removal; real widgets over the
// local back office.
#include <QtTest>
#include "core/json.h"

#include "app/model/items_model/main_item_records.h"
#include "app/components/modal_dialog.h"
#include "app/controller/customer_controller/customer_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/reward_controller/reward_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/customer/customer_records.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/widget/rewards/customer_reward_point.h"
#include "core/money.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "support/back_office_services.h"
#include "support/local_back_office.h"
#include "support/network_probe.h"
#include "support/recording_notifier.h"
#include "support/screen_checks.h"
#include "support/temp_stores.h"
#include "support/ui_actions.h"
#include "support/process_guard.h"
#include "support/terminal_controllers.h"
#include "support/sale_builders.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/network_http/call_deadlines.h"
#include "utils/network_http/network_http.h"

#include <QCoroTask>
#include <QLabel>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {
// What the cashier cannot read: clipped text, text or buttons with too little contrast.
inline QStringList unreadable(QWidget *root) {
  // Joins the three screen checks into one list of faults, which is empty when everything under
  // root can be read.
  return screen_checks::clippedTexts(root) + screen_checks::lowContrastTexts(root) +
         screen_checks::lowContrastControls(root);
}

using office::reply;

using sale_builders::item;

// Money is compared in whole cents, so a computed 20.34 and the literal 20.34 meet despite
// floating-point error.
qint64 c(double v) { return money::toCents(v); }
} // namespace

class TestCustomerRewards : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends
  TempStores m_stores{TempStores::KeyValue | TempStores::Records};
  LocalBackOffice m_office;
  RecordingNotifier m_toasts;
  QWidget *m_window = nullptr;
  // A QPointer becomes null when the panel is destroyed, for example with its parent, so the
  // delete in cleanup then does nothing.
  QPointer<CustomerRewardPoint> m_panel;

  // The controller is looked up on every call because restartTerminalControllers in init replaces
  // it for each test; a reference kept from an earlier test would not be this test's controller.
  SalesController &sale() { return *Get::find<SalesController>(); }
  // Every change to the sale is followed by settle before its totals are read, so the checks see
  // the finished recalculation.
  void settle() { QCoro::waitFor(sale().waitForTotals()); }
  const TotalCartData &doc() { return *sale().activeCartData.value().data; }

  // Selects a customer whose record carries no points; the 340 that the panel then shows in
  // applyRefuseAndRemove comes from the balance refresh.
  void pickOlivia() {
    sale().selectCustomer(GetCustomerData::fromJson(Json{{"id", "CUST-2024-00001"}, {"first_name", "Olivia"},
                                                         {"last_name", "Martin"}, {"loyalty_program_tier", "Gold"}}));
    settle();
  }
  // The panel goes into the window's layout and is shown, so the screen checks can measure its
  // text.
  void openPanel() {
    m_panel = new CustomerRewardPoint(m_window);
    m_window->layout()->addWidget(m_panel);
    m_panel->show();
  }
  // Opens the catalogue from the panel and returns the content of the last open dialog; it returns
  // nullptr when no dialog is open or the content is not the reward dialog.
  RedeemRewardDialog *openDialog() {
    m_panel->openRewards();
    const auto open = DialogBarrier::openDialogs(m_window);
    return open.isEmpty() ? nullptr : qobject_cast<RedeemRewardDialog *>(open.last()->content());
  }
  // Finds a tile by its reward's name, or returns nullptr when no tile carries that name.
  CustomerRewardRedeemItem *tile(RedeemRewardDialog *d, const QString &name) {
    for (auto *i : d->items())
      if (i->reward().name == name) return i;
    return nullptr;
  }
  // Screenshots are saved only when POS_SCREENSHOTS names a directory, as name.png inside it.
  void grab(const QString &name, QWidget *w) {
    if (qEnvironmentVariableIsSet("POS_SCREENSHOTS"))
      w->grab().save(qEnvironmentVariable("POS_SCREENSHOTS") + "/" + name + ".png");
  }

private Q_SLOTS:
  void initTestCase() {
    // An empty reason means the services started; otherwise the test case stops and reports that
    // reason.
    const QString why = startBackOfficeServices(m_stores, m_office, m_toasts);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")});
    m_window = new QWidget;
    m_window->resize(1280, 720);
    new QVBoxLayout(m_window);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
  }
  void init() {
    // Overrides from the previous test are dropped first. Promotions then answer with none, so
    // only the tax changes the total.
    m_office.clearOverrides();
    m_office.setOverride("PROMOTIONS", "POST", "promotions/apply",
                         reply(Json{{"appliedPromotions", Json::array()}, {"discountedItems", Json::array()}}));
    // One line of 20.00 with 2.60 of tax.
    m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate",
                         reply(Json{{"result", Json::array({Json{{"display_name", "HST"}, {"taxAmount", 2.6}}})}}));
    m_office.clearJournal();
    // The stored cart is removed before the controllers restart, so each test's controller begins
    // from this test's cart.
    dataStorages().remove(QStringLiteral("cart"));
    m_toasts.clear();
    // Each test starts with its own sale controller.
    restartTerminalControllers();
    // One 20.00 item plus the 2.60 of tax means every test starts at a grand total of 22.60.
    QVERIFY(QCoro::waitFor(sale().addItemToCart(nullptr, item("A", 20.0), 20.0)));
    settle();
  }
  void cleanup() {
    // Dialogs close before the panel is deleted, and settle then lets the sale finish any
    // recalculation still running.
    QVERIFY(closeDialogsAndWait());
    delete m_panel;
    settle();
  }
  void cleanupTestCase() {
    delete m_window;
    // The guard is reset before the office stops, which puts the process-wide settings back.
    m_guard.reset();
    m_office.stop();
  }

  void rewardInTheTotals_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<double>("reward");
    QTest::addColumn<double>("grand");
    // 10% of 22.60 is 2.26, leaving 20.34; 5 off leaves 17.60; 25 off is capped at 22.60, so the
    // grand total is 0 and does not go below it.
    QTest::newRow("10 %") << "%" << "10" << 2.26 << 20.34;
    QTest::newRow("$5") << "$" << "5" << 5.0 << 17.6;
    QTest::newRow("$25, not below zero") << "$" << "25" << 22.6 << 0.0;
  }
  void rewardInTheTotals() {
    QFETCH(QString, type);
    QFETCH(QString, amount);
    QFETCH(double, reward);
    QFETCH(double, grand);
    QCOMPARE(c(doc().grand_total.value()), c(22.6));
    // The amount is passed as text, the way the catalogue can send it, and readReward turns it
    // into the discount.
    sale().applyReward(customer_records::readReward(Json{{"id", "RW-X"}, {"discount_type", type.toStdString()},
                                                         {"discount_amount", amount.toStdString()}, {"item_value", 1}}));
    settle();
    QCOMPARE(c(sale().rewardDiscount.value()), c(reward));
    QCOMPARE(c(doc().grand_total.value()), c(grand));
    // Removal must clear the reward, its value, its discount and its type, and bring the total
    // back to 22.60.
    sale().removeReward();
    settle();
    QVERIFY(!sale().appliedReward.value());
    QCOMPARE(sale().rewardValue.value(), 0.0);
    QCOMPARE(sale().rewardDiscount.value(), 0.0);
    QCOMPARE(sale().rewardType.value(), QString());
    QCOMPARE(c(doc().grand_total.value()), c(22.6));
  }

  // A reward above the sale's total takes the total after discounts and the panel says so, with the amount it
  // takes; a reward within the total says nothing.
  void rewardAboveTheTotalShowsItsCap() {
    pickOlivia();
    openPanel();
    // Finds the cap notice, a QLabel named rewardCapped, but only while it is visible within the
    // panel.
    auto shownCap = [this]() -> QLabel * {
      for (QLabel *l : m_panel->findChildren<QLabel *>(QStringLiteral("rewardCapped")))
        if (l->isVisibleTo(m_panel)) return l;
      return nullptr;
    };
    auto apply = [this](const char *amount) {
      sale().applyReward(customer_records::readReward(
          Json{{"id", "RW-X"}, {"discount_type", "$"}, {"discount_amount", amount}, {"item_value", 1}}));
      settle();
    };
    // 5 off is within the 22.60 total, so no cap notice is shown.
    apply("5");
    QTRY_VERIFY(m_panel->appliedItem());
    QCOMPARE(c(doc().grand_total.value()), c(17.6));
    QVERIFY(!shownCap());
    sale().removeReward();
    settle();
    QTRY_VERIFY(!m_panel->appliedItem());

    // $25 off a sale of $22.60: it takes $22.60 and the sale pays nothing.
    apply("25");
    QTRY_VERIFY(shownCap());
    QCOMPARE(shownCap()->text(), QStringLiteral("Reward capped at $22.60, the total after discounts"));
    QCOMPARE(c(sale().rewardDiscount.value()), c(22.6));
    QCOMPARE(c(doc().grand_total.value()), c(0.0));
    grab("reward-capped", m_window);
    // The cap notice is checked for clipping and contrast along with the rest of the panel.
    QVERIFY2(unreadable(m_panel).isEmpty(), qPrintable(unreadable(m_panel).join('\n')));
    sale().removeReward();
    settle();
    QTRY_VERIFY(!m_panel->appliedItem());
    QVERIFY(!shownCap());
  }

  // The panel's refresh of the balance gets no answer by its deadline: the panel shows the points read with the
  // customer, and no notice says the points may have changed (the refresh changes none).
  void unansweredRefreshShowsThePointsRead() {
    using namespace std::chrono_literals;
    sale().selectCustomer(GetCustomerData::fromJson(Json{{"id", "CUST-2024-00001"}, {"first_name", "Olivia"},
                                                         {"last_name", "Martin"}, {"loyaltyPoints", 125}}));
    settle();
    // Record calls get a 300 ms deadline for this test only; the scope guard puts the default back
    // even when a check fails.
    NetworkHttp::setDeadlineInstead(call_deadlines::record, 300ms);
    auto back = qScopeGuard([] { NetworkHttp::setDeadlineInstead(call_deadlines::record, std::nullopt); });
    // The next balance refresh is held without an answer, so it runs past the deadline.
    m_office.setOverride("CUSTOMER", "POST", "customers/*/update-spring-big-points", RouteOverride{.times = 1, .hold = true});
    m_toasts.clear();
    openPanel();
    // The points read with the customer, 125, stay on screen, and the missed refresh raises no
    // toast.
    QTRY_COMPARE(m_panel->balance(), QStringLiteral("125"));
    QTRY_COMPARE(m_panel->balanceLabel()->text(), QStringLiteral("125"));
    QVERIFY2(m_toasts.toasts.isEmpty(), qPrintable(m_toasts.messages().join(" | ")));
    // The held call is released so that it does not linger into the next test.
    m_office.releaseHeld();
  }

  void noCustomerNoPanel() {
    openPanel();
    // Without a customer there is no card, yet the catalogue still loads its 7 rewards and no
    // customer call is made.
    QVERIFY(!m_panel->card());
    // The catalogue loads all the same.
    QTRY_COMPARE(m_panel->rewardController()->rewardsAvailable.value(), 7);
    QVERIFY(m_office.journal("CUSTOMER").empty());
  }

  void applyRefuseAndRemove() {
    pickOlivia();
    openPanel();
    QTRY_COMPARE(m_panel->balance(), QStringLiteral("340"));
    QTRY_COMPARE(m_panel->rewardsAvailableLabel()->text(), QStringLiteral("7"));
    QCOMPARE(m_panel->balanceLabel()->text(), QStringLiteral("340"));
    grab("reward-panel", m_window);

    RedeemRewardDialog *d = openDialog();
    QVERIFY(d);
    QTRY_COMPARE(d->items().size(), 5);
    QCOMPARE(d->pageButtons().size(), 2);
    QCOMPARE(tile(d, "10% off your order")->discountText(), QStringLiteral("10%"));
    QCOMPARE(tile(d, "$5 off")->discountText(), QStringLiteral("$5"));
    QVERIFY(!tile(d, "10% off your order")->isGreyed());
    QVERIFY(tile(d, "20% off your order")->isGreyed()); // 500 > 340
    grab("reward-dialog", m_window);
    {
      // The same dialog tall enough for every tile to be on screen at once (in a 720 high window the list
      // scrolls), to read them all.
      RedeemRewardDialog tall(m_panel->balance(), m_panel->rewardController());
      tall.resize(900, 1000);
      tall.show();
      QVERIFY(QTest::qWaitForWindowExposed(&tall));
      QCOMPARE(tall.items().size(), 5);
      const QStringList faults = unreadable(&tall);
      QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // Not enough points: refused, the dialog closes.
    click(tile(d, "20% off your order")->button());
    QVERIFY(m_toasts.has("You don't have enough points (500 required) to apply this reward!", "Not Enough Points", "error"));
    QTRY_VERIFY(!hasOpenDialog());
    QVERIFY(!sale().appliedReward.value());

    // Enough points: applied, the totals follow.
    d = openDialog();
    QTRY_COMPARE(d->items().size(), 5);
    click(tile(d, "10% off your order")->button());
    QVERIFY(m_toasts.has("Points have been used to apply the reward!", "Reward Applied!", "success"));
    QTRY_VERIFY(!hasOpenDialog());
    // The applied reward is RW-002, a 10% reward; 10% of 22.60 takes 2.26 and leaves 20.34.
    QCOMPARE(customer_records::rewardDocument(*sale().appliedReward.value())["id"], Json("RW-002"));
    QCOMPARE(sale().rewardType.value(), QStringLiteral("%"));
    QCOMPARE(sale().rewardValue.value(), 10.0);
    settle();
    QCOMPARE(c(sale().rewardDiscount.value()), c(2.26));
    QCOMPARE(c(doc().grand_total.value()), c(20.34));
    QTRY_VERIFY(m_panel->appliedItem());
    grab("reward-applied", m_window);
    QVERIFY2(unreadable(m_panel).isEmpty(), qPrintable(unreadable(m_panel).join('\n')));

    // A second one while one is applied: every tile greyed, "Reward Exists".
    d = openDialog();
    QTRY_COMPARE(d->items().size(), 5);
    QVERIFY(tile(d, "$5 off")->isGreyed());
    click(tile(d, "$5 off")->button());
    QVERIFY(m_toasts.has("Please remove the applied reward to add new!", "Reward Exists", "error"));
    QCOMPARE(customer_records::rewardDocument(*sale().appliedReward.value())["id"], Json("RW-002"));

    // Removal from the panel.
    click(m_panel->appliedItem()->button());
    QTRY_VERIFY(!m_panel->appliedItem());
    QVERIFY(!sale().appliedReward.value());
    settle();
    QCOMPARE(c(doc().grand_total.value()), c(22.6));
  }

  void unusableDiscountIsRefused_data() {
    // Text that is no number, a zero and a missing amount are each refused in the same way.
    QTest::addColumn<Json>("amount");
    QTest::newRow("words") << Json("ten");
    QTest::newRow("zero") << Json("0");
    QTest::newRow("missing") << Json();
  }
  void unusableDiscountIsRefused() {
    QFETCH(Json, amount);
    Json bad = Json{{"id", "RW-BAD"}, {"name", "Broken"}, {"discount_type", "$"}, {"item_value", 10}};
    // In the missing case the key is left out entirely rather than set to null.
    if (!amount.is_null()) bad["discount_amount"] = amount;
    // The catalogue is replaced by this single reward for the test.
    m_office.setOverride("SETTING", "GET", "springbig-rewards",
                         reply(Json{{"statusCode", 200}, {"result", Json::array({bad})}, {"total_pages", 1},
                                    {"total_results_with_discount_type", 1}}));
    pickOlivia();
    openPanel();
    QTRY_COMPARE(m_panel->balance(), QStringLiteral("340"));
    RedeemRewardDialog *d = openDialog();
    QTRY_COMPARE(d->items().size(), 1);
    click(d->items()[0]->button());
    QVERIFY(m_toasts.has("This reward has no usable discount.", "Reward Unavailable", "error"));
    QVERIFY(!sale().appliedReward.value());
  }

  void aStalePageWritesNothing() {
    pickOlivia();
    openPanel();
    RedeemRewardDialog *d = openDialog();
    QTRY_COMPARE(d->pageButtons().size(), 2);
    // Page 2 answers late; page 1 is asked for meanwhile.
    m_office.setOverride("SETTING", "GET", "springbig-rewards",
                         reply(Json{{"statusCode", 200},
                                    {"result", Json::array({Json{{"id", "LATE"}, {"name", "Late page"}, {"discount_type", "$"},
                                                                 {"discount_amount", "1"}, {"item_value", 1}}})},
                                    {"total_pages", 2}, {"total_results_with_discount_type", 7}},
                               600, 1));
    m_office.clearJournal();
    m_toasts.clear();
    // Page 2 is asked for first and answers late; while it is pending, the dialog shows no tiles
    // and shows its empty label.
    click(d->pageButtons()[1]);
    QTRY_COMPARE(m_office.journal("SETTING").size(), size_t(1));
    QCOMPARE(d->items().size(), 0);
    QVERIFY(d->emptyLabel()->isVisible());
    // Page 1 answers at once with its 5 tiles.
    click(d->pageButtons()[0]);
    QTRY_COMPARE(d->items().size(), 5);
    // Both pages answered (each shows and hides the busy overlay), the late one too.
    QTRY_VERIFY(m_toasts.shown == 2 && m_toasts.hidden >= 2);
    // After the late page 2 answer has arrived, the tiles, the first reward's name and the current
    // page are still page 1's, so the stale answer changed nothing.
    QCOMPARE(d->items().size(), 5);
    QCOMPARE(d->items()[0]->reward().name, QStringLiteral("$5 off"));
    QCOMPARE(m_panel->rewardController()->currentPage.value(), 1);
  }
  // The reward catalogue is one registered controller: each tender screen's panel starts it again at page 1.
  void aNewPanelStartsAtPageOne() {
    pickOlivia();
    openPanel();
    RedeemRewardDialog *d = openDialog();
    QTRY_COMPARE(d->pageButtons().size(), 2);
    m_office.clearJournal();
    m_toasts.clear();
    click(d->pageButtons()[1]);
    QTRY_COMPARE(m_office.journal("SETTING").size(), size_t(1));
    QTRY_VERIFY(m_toasts.hidden >= 1);
    // The registered controller stays on page 2 until a new panel is made.
    QCOMPARE(m_panel->rewardController()->currentPage.value(), 2);
    closeAllDialogs();
    delete m_panel;
    settle();
    openPanel();
    // A new panel puts the shared controller back on page 1, and its dialog shows page 1's
    // rewards.
    QCOMPARE(m_panel->rewardController()->currentPage.value(), 1);
    d = openDialog();
    QTRY_COMPARE(d->items().size(), 5);
    QCOMPARE(d->items()[0]->reward().name, QStringLiteral("$5 off"));
  }
};

QTEST_MAIN(TestCustomerRewards)
#include "test_customer_rewards.moc"
