// The cart panel as a cashier uses it, against the local back office: customer chips, clear cart, the cart
// buttons, the lines with their quantity buttons and slide actions, the discount dialog typed and tapped, the
// totals with their tax breakdown, and Checkout through the drawer, age and customer gates to "/checkout"; and a
// cart kept with a card the fake card terminal approved, whose every change is refused.
#include <QtTest>
#include "core/json.h"

#include "app/components/modal_dialog.h"
#include "app/components/overlay_layer.h"
#include "app/components/buttons/app_theme_btn.h"
#include "app/components/confirmation_dialog.h"
#include "app/components/custom_dropdown.h"
#include "app/components/elided_label.h"
#include "app/controller/controllers.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/sales_controller/cart_panel_controller.h"
#include "app/controller/order_controller/checkout_state.h"
#include "app/controller/order_controller/sale_words.h"
#include "app/controller/sales_controller/payment_modes_controller.h"
#include "app/controller/sales_controller/discount_dialog_state.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/cart_model/cart_lines.h"
#include "app/controller/sales_controller/sales_dialogs.h"
#include "app/controller/switch_controller/switch_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/model/route_args.h"
#include "app/pages/customer_screen/customer_list_dialog.h"
#include "app/pages/sales_screen/cart/cart_item.h"
#include "app/pages/sales_screen/cart/cart_widget.h"
#include "app/pages/sales_screen/cart/discount_dialog.h"
#include "app/pages/sales_screen/cart/saved_cart_details.h"
#include "app/pages/sales_screen/components/product_item_wrapper.h"
#include "app/widget/common_button.h"
#include "app/widget/rewards/customer_reward_point.h"
#include "core/clock.h"
#include "core/money.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "support/sale_services.h"
#include "support/scoped_clock.h"
#include "support/back_office_services.h"
#include "support/local_back_office.h"
#include "support/network_probe.h"
#include "support/recording_navigator.h"
#include "support/recording_notifier.h"
#include "support/sale_builders.h"
#include "support/screen_checks.h"
#include "support/screenshots.h"
#include "utils/local_storage/record_store.h"
#include "utils/local_storage/sale_record.h"
#include "support/temp_stores.h"
#include "support/ui_actions.h"
#include "support/frame_wait.h"
#include "support/process_guard.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_preferences/preferences.h"
#include "utils/network_http/network_http.h"
#include "utils/repository/payment_terminal_exchange.h"

#include "fake_terminal.h"

#include <QComboBox>
#include <QCoroTask>
#include <QVBoxLayout>

namespace {

// Stands in for the sale's dialogs so that an overweight refusal opens nothing on screen; the
// count of calls is what the weight cases assert, and init puts it back to zero before each case.
class Dialogs : public SalesDialogs {
public:
  int overweight = 0;
  void showoverWeightCartDialog() override { ++overweight; }
};

// Records, with each push, the sale's grand total at that moment.
class Navigator2 : public RecordingNavigator {
public:
  // One entry per push, in the order of the pushes. Each entry is -1 when no SalesController is
  // registered, the active cart holds no document, or the document has no grand total, so a push
  // made before the totals exist stays visible.
  QList<double> grandTotals;
  // Reads the total before handing the push on to RecordingNavigator, so the recorded value is the
  // one the checkout route was opened with and not one computed later.
  void push(const QString &route, const QVariant &a) override {
    const auto *sale = Get::tryFind<SalesController>();
    const TotalCartData *doc = sale ? sale->activeCartData.value().data.get() : nullptr;
    grandTotals << (doc ? doc->grand_total.value_or(-1) : -1);
    RecordingNavigator::push(route, a);
  }
};

// Dereferences the parse result without a check, so it expects well-formed JSON; every literal in
// this suite is written that way.
Json parse(const char *text) { return *json::parse(std::string(text)); }

using office::reply;

// Money is compared in whole cents through money::toCents, so binary fractions such as 17.65 never
// make a QCOMPARE of doubles fail.
qint64 c(double v) { return money::toCents(v); }

// Two lines and a cart discount of $2.00. A is 3 units at $4.00 ($12.00 regular) with a deposit of
// 0.10 a unit, so $0.30 of deposits. B is 1 unit at $12.00. The weights of 1.5 and 7.0 stay well
// under the limit.
const char *kT2 = R"({"discount_amount":2.0,"items":[
  {"item_code":"A","item_name":"Item A","qty":3.0,"base_price_list_rate":4.0,"base_amount":4.0,"deposit":0.1,"total_weight":1.5},
  {"item_code":"B","item_name":"Item B","qty":1.0,"base_price_list_rate":12.0,"base_amount":12.0,"total_weight":7.0}]})";
// One line, L, 2 units at $10.00 with an amount of $20.00. The discount-dialog and checkout-gate
// cases work out their expected prices from it.
const char *kLineL = R"({"items":[{"item_code":"L","item_name":"Item L","qty":2.0,"base_price_list_rate":10.0,
  "base_amount":10.0,"amount":20.0,"conversion_factor":1}]})";
// Two lines, $25.00: Item L twice at $10.00 and Item M at $5.00.
const char *kTwoLines = R"({"items":[
  {"item_code":"L","item_name":"Item L","qty":2.0,"base_price_list_rate":10.0,"base_amount":10.0,"amount":20.0},
  {"item_code":"M","item_name":"Item M","qty":1.0,"base_price_list_rate":5.0,"base_amount":5.0,"amount":5.0}]})";
// Weights chosen around the cart limit. A at 15 plus B at 7.5 is 22.5. Raising B once reaches 30,
// which the plus case treats as exactly the limit. A third unit of B would make 37.5.
const char *kWeights = R"({"items":[
  {"item_code":"A","item_name":"Heavy","qty":1.0,"base_price_list_rate":5.0,"base_amount":5.0,"total_weight":15.0},
  {"item_code":"B","item_name":"Light","qty":1.0,"base_price_list_rate":3.0,"base_amount":3.0,"total_weight":7.5}]})";

// Builds a customer without the back office. With no birth date the date_of_birth field is left
// unset, which is the "no birth date on file" path of the age gate. An empty tier is the "no tier
// of its own" path of the chips.
GetCustomerData customer(std::optional<QDate> born, const QString &tier = QStringLiteral("Gold")) {
  GetCustomerData c;
  c.id = QStringLiteral("CUST-1");
  c.name = QStringLiteral("Jane Doe");
  // The tier is stored as a JSON string even when it is empty, so an empty tier is a present but
  // blank value rather than a missing one.
  c.loyalty_program_tier = KeptValue(Json(json::toStd(tier)));
  // Midnight of the birth day, so the age rule compares whole days only.
  if (born) c.date_of_birth = QDateTime(*born, QTime(0, 0));
  return c;
}

} // namespace

// Drives the real CartWidget on a real window against the local back office and the fake card
// terminal. The members stand in for the services the sale screen needs, and each case builds its
// own window with openPanel.
class TestCartPanel : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends
  TempStores m_stores{TempStores::KeyValue | TempStores::Records};
  LocalBackOffice m_office;
  // Listens on a local port that initTestCase writes into the preferences, so every card exchange
  // of a checkout reaches this fake terminal and is kept in its journal.
  FakeTerminal m_terminal;
  RecordingNotifier m_toasts;
  Navigator2 m_nav;
  Dialogs m_dialogs;
  // The registry owns the controllers, so these two pointers are only borrowed from Get::find in
  // initTestCase.
  SalesController *m_sale = nullptr;
  CartPanelController *m_cartPanel = nullptr;
  // Owned here and deleted in cleanup. m_panel is its child, so both pointers are reset together.
  QWidget *m_window = nullptr;
  CartWidget *m_panel = nullptr;

  SalesController &sale() { return *m_sale; }
  CartPanelController &cartPanel() { return *m_cartPanel; }
  // Blocks until the sale's pending totals run has finished, so the assertions that follow see the
  // figures from the back office and not the ones shown before the run.
  void settle() { QCoro::waitFor(sale().waitForTotals()); }
  SavedCartDetails *summary() { return m_panel->summary(); }
  // Dereferences the active cart's document without a check. Use it only while a cart with lines
  // is loaded; after the only line is deleted, that data is null.
  const TotalCartData &doc() { return *sale().activeCartData.value().data; }

  // Replaces every override with quiet promotion and tax replies. A non-zero promotionDelay slows
  // the promotion reply so that a totals run is still pending while the case taps.
  void quietBackOffice(int promotionDelay = 0) {
    m_office.clearOverrides();
    quietPromotionsAndTaxes(m_office, promotionDelay);
  }
  // Writes the cart as stored data and lets the sale read it back the way it does at start, then
  // waits for totals. The lines therefore come through the same path as a cart restored after a
  // restart.
  void loadCart(const char *text) {
    saveCartToMemory(parse(text));
    QCoro::waitFor(sale().getCartData());
    settle();
  }
  // 1280 by 720 is the smallest screen the readability checks are made for. The window becomes the
  // overlay host, so dialogs open inside it and findChild on the window finds them.
  void openPanel() {
    m_window = new QWidget;
    m_window->resize(1280, 720);
    overlay::setDefaultHost(m_window);
    auto *l = new QVBoxLayout(m_window);
    l->setContentsMargins(860, 0, 0, 0); // the panel takes the right third, as beside the product list
    m_panel = new CartWidget(m_window);
    l->addWidget(m_panel);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // The summary reveals its content asynchronously, even with the reveal delay set to zero in
    // initTestCase, so a case must not look at its rows before this.
    QTRY_VERIFY(summary()->isLoaded());
  }
  // Walks every open DialogBarrier and keeps the last content of type T, so with nested dialogs
  // the newest one wins. Returns nullptr when none is open, which the QTRY_VERIFY calls rely on to
  // wait.
  template <class T> T *openDialog() {
    T *found = nullptr;
    for (DialogBarrier *b : DialogBarrier::openDialogs())
      if (auto *t = qobject_cast<T *>(b->content())) found = t;
    return found;
  }
  CartItem *lineOf(const QString &code) { return summary()->lineOf(code); }
  // Reads the label the cashier sees, not the model, so it also shows whether the widget followed
  // a change. It assumes the line exists, and crashes through a null line otherwise.
  QString qty(const QString &code) { return lineOf(code)->quantityControl()->quantityLabel()->text(); }
  // The three flags that decide whether Checkout is enabled. Online only the drawer counts and
  // offline only the offline drawer counts, as the drawerGate rows show.
  void setDrawer(bool offline, bool drawer, bool offlineDrawer) {
    Get::find<OfflineController>()->isOfflineMode = offline;
    Get::find<CashController>()->isDrawerOpened = drawer;
    Get::find<OfflineController>()->offlineDrawerStatus = offlineDrawer;
  }
  // What a cashier cannot read in `root`: clipped text, low contrast, views outside the window.
  QStringList unreadable(const QString &where, QWidget *root) {
    // A widget that never painted cannot be judged, so that is reported as the only fault and the
    // other checks are skipped.
    if (!waitForFrame(root)) return {where + ": no frame painted"};
    QStringList faults;
    for (const QString &f : screen_checks::clippedTexts(root)) faults << where + ": clipped: " + f;
    for (const QString &f : screen_checks::lowContrastTexts(root)) faults << where + ": contrast: " + f;
    for (const QString &f : screen_checks::lowContrastControls(root)) faults << where + ": contrast: " + f;
    // Checked over the whole window rather than over root, since a dialog or a slide pane can
    // stick out of the window while staying inside its own widget.
    for (const QString &f : screen_checks::outside(m_window, m_window->rect())) faults << where + ": outside: " + f;
    return faults;
  }

  // Olivia Martin (340 points on the local back office).
  static GetCustomerData olivia() {
    // The customer the local back office keeps a points balance for. Built from JSON the same way
    // as a selection from the customer list, so the id matches the back office's records.
    return GetCustomerData::fromJson(Json{{"id", "CUST-2024-00001"}, {"first_name", "Olivia"}, {"last_name", "Martin"},
                                          {"loyalty_program_tier", "Gold"}});
  }
  // Olivia Martin's cart of two lines ($25.00), $10.00 of it paid by a Debit card the card terminal approved,
  // the checkout left with "Keep the cart": the cart is that sale's.
  void keepAPaidCart() {
    // Cleared first so that the single journal entry asserted afterwards is this case's card
    // payment.
    m_terminal.clearJournal();
    loadCart(kTwoLines);
    QVERIFY(sale().selectCustomer(olivia()));
    settle();
    CheckoutState checkout(true);
    QCoro::waitFor(checkout.open());
    const int debit = sale_builders::paymentIndex(checkout, "Debit");
    QVERIFY(debit >= 0);
    checkout.select(debit);
    // Pays $10.00 of the $25.00 cart, so $15.00 is still left when the cart is kept.
    QCoro::waitFor(checkout.confirm(10.0));
    // Waits for the fake terminal's approval, which locks the Debit payment row. Keeping the cart
    // before that would leave nothing approved to bind it to.
    QTRY_VERIFY_WITH_TIMEOUT(checkout.isLocked(debit), 10000);
    QVERIFY(QCoro::waitFor(checkout.leave(CheckoutState::LeaveChoice::KeepCart)));
    // Keeping the cart binds it to the checkout's client reference. From then on the cart is that
    // sale and the paid-cart refusal applies.
    QCOMPARE(SaleRecord::cartReference(), checkout.clientReference);
    QVERIFY(sale_words::paidCartRefusal().has_value());
    settle();
  }
  // What a change of the cart would alter: its lines as held and as stored, the customer, the discounts, the
  // reward, the total and the sale it is.
  QStringList cartAsItStands() {
    // A text snapshot of everything a refused change might touch. Comparing the list from before
    // with the list from after shows any drift, down to the stored lines and the sale reference.
    QStringList out;
    for (const ProductItem &l : sale().activeCartItems.value())
      out << QStringLiteral("line %1 x %2").arg(l.itemCode(), QString::number(l.qty));
    out << QStringLiteral("stored lines ") + QString::fromStdString(getCartFromMemory().value("items", Json::array()).dump());
    const std::optional<GetCustomerData> &customer = sale().selectedCustomer.value();
    out << QStringLiteral("customer ") + (customer ? customer->id : QStringLiteral("none")) + QStringLiteral(" shown ") +
               m_panel->customerChip()->name();
    // The cart discount from the active document and the additional percentage from the stored
    // document. The percentage reads as 0 when no stored document exists.
    out << QStringLiteral("discount %1, %2%").arg(doc().discount_amount.value_or(0)).arg(
               sale().storedCartData.value().data ? sale().storedCartData.value().data->additional_discount_percentage.value_or(0) : 0);
    out << QStringLiteral("reward ") + (sale().appliedReward.value() ? sale().appliedReward.value()->name : QStringLiteral("none"));
    // In cents, and -1 when the document has no grand total yet.
    out << QStringLiteral("total %1").arg(c(doc().grand_total.value_or(-1)));
    out << QStringLiteral("sale ") + SaleRecord::cartReference();
    return out;
  }

private Q_SLOTS:
  // startBackOfficeServices must run first. The terminal address, the navigator, the dialogs and
  // the warehouse are set before the controllers are registered, so those controllers pick them
  // up.
  void initTestCase() {
    const QString why = startBackOfficeServices(m_stores, m_office, m_toasts);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // The fake card terminal is the payment terminal.
    QVERIFY(m_terminal.listen());
    // The host and the port together send every card exchange to the fake terminal started just
    // above.
    Preferences::setTerminalHost(QStringLiteral("127.0.0.1"));
    Preferences::setPortNo(QString::number(m_terminal.port()));
    Navigator::setInstance(&m_nav);
    SalesDialogs::setInstance(&m_dialogs);
    saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-1"), QStringLiteral("Main")});
    // With no reveal delay the summary loads as soon as the panel shows, so openPanel does not
    // wait through the delay in every case.
    SavedCartDetails::setRevealDelay(std::chrono::milliseconds(0));
    // The controllers the terminal registers by the time the sale screen shows.
    controllers::registerEntry();
    controllers::registerRoot();
    controllers::registerSplash();
    controllers::registerEntryLate();
    m_sale = Get::find<SalesController>();
    m_cartPanel = Get::find<CartPanelController>();
  }
  // Puts each shared piece back to a known start: quiet back office, no cart stored or held, no
  // customer and no reward, panel open, online with the drawer open, and empty recorders.
  void init() {
    quietBackOffice();
    // The stored cart is removed before deleteCArt, so the next loadCart never merges with what
    // the previous case left stored.
    dataStorages().remove(QStringLiteral("cart"));
    QCoro::waitFor(sale().deleteCArt());
    sale().clearSelectedCustomer();
    sale().rewardType = QString();
    sale().rewardValue = 0.0;
    // The cart buttons case relies on this: while the panel is open only the details panel's
    // button is drawn.
    cartPanel().isCartPanelOpen = true;
    settle();
    // Online with the drawer open, so Checkout is enabled unless a case changes it.
    setDrawer(false, true, false);
    m_toasts.clear();
    m_nav.clear();
    m_nav.grandTotals.clear();
    m_dialogs.overweight = 0;
  }
  // Runs even after a failed case, so nothing is left open, running or stored for the next case.
  void cleanup() {
    closeAllDialogs();
    settle();
    // A card exchange that is still running could answer into the next case, so the cleanup waits
    // until none runs.
    QTRY_VERIFY(!PaymentTerminalExchange::isRunning());
    // No sale of a case waits into the next one.
    QCoro::waitFor(sale().deleteCArt());
    // A kept or waiting sale would make the next cart show the paid or waiting note, so the sale
    // and card request records are emptied.
    RecordStore::box("sales").clear();
    RecordStore::box("cardRequests").clear();
    // Deleting the window takes the panel and any dialog hosted in it. The default overlay host is
    // reset so it does not point at a deleted widget.
    delete m_window;
    m_window = nullptr;
    m_panel = nullptr;
    overlay::setDefaultHost(nullptr);
  }
  void cleanupTestCase() {
    m_guard.reset();
    m_office.stop();
  }

  // ------------------------------------------------------------------ panel

  void chipsClearCartAndCartButtons() {
    loadCart(kT2);
    // The stored tier the customer chip falls back to. It has no effect while no customer is
    // chosen.
    dataStorages().write(QStringLiteral("loyaltyTier"), Json("Silver"));
    openPanel();
    // No customer: the compact grey chip, the guest chip highlighted.
    QVERIFY(!m_panel->customerChip()->isHighlighted());
    QVERIFY(m_panel->guestChip()->isHighlighted());
    QCOMPARE(m_panel->guestChip()->name(), QStringLiteral("Guest"));
    QCOMPARE(m_panel->countLabel()->text(), QStringLiteral("2 ITEMS"));
    QCOMPARE(m_panel->priceLabel()->text(), QStringLiteral("PRICE"));
    QVERIFY(m_panel->countHeader()->isVisible());

    // A chosen customer with no tier of its own shows the stored one.
    sale().selectCustomer(customer(QDate(1990, 1, 1), QString()));
    // Written again after the selection and right before refresh, so the stored tier is Silver
    // when the chip reads it.
    dataStorages().write(QStringLiteral("loyaltyTier"), Json("Silver"));
    m_panel->refresh();
    QVERIFY(m_panel->customerChip()->isHighlighted());
    QCOMPARE(m_panel->customerChip()->name(), QStringLiteral("Jane Doe"));
    QCOMPARE(m_panel->customerChip()->tier(), QStringLiteral("Silver"));
    QVERIFY(!m_panel->guestChip()->isHighlighted());
    // QTRY because the chip widths change only after the layout has been redone for the customer's
    // name.
    QTRY_VERIFY(m_panel->customerChip()->width() > m_panel->guestChip()->width());

    // Clear cart: "No" keeps everything; "Yes" empties the cart and keeps the customer.
    click(m_panel->clearCartButton());
    QTRY_VERIFY(openDialog<ConfirmationDialogComponent>());
    auto *confirm = openDialog<ConfirmationDialogComponent>();
    QCOMPARE(confirm->titleLabel()->text(), QStringLiteral("Clear Cart?"));
    QCOMPARE(confirm->descriptionLabel()->text(), QStringLiteral("Are you sure you want to clear the cart?"));
    click(confirm->cancelButton());
    QTRY_VERIFY(!hasOpenDialog());
    QCOMPARE(sale().activeCartItems.value().size(), 2);
    click(m_panel->clearCartButton());
    QTRY_VERIFY(openDialog<ConfirmationDialogComponent>());
    click(openDialog<ConfirmationDialogComponent>()->confirmButton());
    QTRY_VERIFY(!hasOpenDialog());
    QCOMPARE(sale().activeCartItems.value().size(), 0);
    QVERIFY(getCartFromMemory().value("items", Json::array()).empty());
    QCOMPARE(sale().selectedCustomerName.value(), QStringLiteral("Jane Doe"));
    QCOMPARE(json::text(dataStorages().read(QStringLiteral("customer_name"))), QStringLiteral("Jane Doe"));
    QVERIFY(m_panel->customerChip()->isHighlighted());
    QVERIFY(!m_panel->countHeader()->isVisible());
    QVERIFY(summary()->emptyLabel()->isVisible());
    QCOMPARE(summary()->emptyLabel()->text(), QStringLiteral("Cart is empty,\nplease add Items into cart"));
    QVERIFY(!summary()->totalsTile()->isVisible());
    QVERIFY(!summary()->checkoutBar()->isVisible());

    // The guest chip makes the sale a guest sale at once.
    click(m_panel->guestChip());
    QVERIFY(sale().isGuestCustomer.value());
    QVERIFY(m_panel->guestChip()->isHighlighted());
    QVERIFY(!m_panel->customerChip()->isHighlighted());
  }

  void customerChipOpensThePickDialog() {
    loadCart(kT2);
    openPanel();
    click(m_panel->customerChip());
    QTRY_VERIFY(m_window->findChild<CustomerListDialogWidget *>());
    closeAllDialogs();
    QTRY_VERIFY(!m_window->findChild<CustomerListDialogWidget *>());
  }

  void cartButtons() {
    loadCart(kT2);
    openPanel();
    // The same widget in two roles. The details variant is given a callback that counts taps. Only
    // countText and visibility are asserted about the constructor flags.
    auto *scanBar = new CartLimitToggleWidget(false, true, false, {}, m_window);
    int afterTaps = 0;
    auto *details = new CartLimitToggleWidget(true, false, true, [&afterTaps] { ++afterTaps; }, m_window);
    QCOMPARE(scanBar->countText(), QStringLiteral("2 Items"));
    QCOMPARE(details->countText(), QStringLiteral("2 Items"));
    // While the panel is open only the details panel's button is drawn.
    QVERIFY(!scanBar->isVisible());
    QVERIFY(details->isVisible());
    click(m_panel->closeButton());
    QVERIFY(!cartPanel().isCartPanelOpen.value());
    QVERIFY(scanBar->isVisible());
    click(scanBar);
    QVERIFY(cartPanel().isCartPanelOpen.value());
    // Closed again from the controller. The next tap on the details button must open the panel and
    // send the home screen back from page 3 to page 0.
    cartPanel().isCartPanelOpen = false;
    Get::find<HomeScreenController>()->pageIndex = 3;
    click(details);
    QVERIFY(cartPanel().isCartPanelOpen.value());
    QCOMPARE(Get::find<HomeScreenController>()->pageIndex.value(), 0);
    // The callback runs once, for the single tap on the details button.
    QCOMPARE(afterTaps, 1);
    // Lines, not units, are counted.
    QCoro::waitFor(sale().removeLine(nullptr, QStringLiteral("B")));
    QCOMPARE(details->countText(), QStringLiteral("1 Items"));
  }

  // A cart paid in part by a card the terminal approved and kept with "Keep the cart" is that sale: every change
  // a cashier can make to what it sells, at what price or to whom is refused with the notice that says why, and
  // the cart stays as it was (no word of a change made either).
  void paidCartRefusesEveryChange_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("discount on the cart") << "cart discount";
    QTest::newRow("discount on a line") << "line discount";
    QTest::newRow("another customer picked") << "customer";
    QTest::newRow("guest instead of the customer") << "guest";
    QTest::newRow("reward") << "reward";
    QTest::newRow("line removal") << "delete";
    QTest::newRow("quantity up") << "plus";
    QTest::newRow("quantity down") << "minus";
  }
  void paidCartRefusesEveryChange() {
    QFETCH(QString, change);
    keepAPaidCart();
    // A failed QVERIFY inside keepAPaidCart returns only from that helper, so the case has to stop
    // here itself.
    if (QTest::currentTestFailed()) return;
    QCOMPARE(m_terminal.journal().size(), 1); // the one card payment
    openPanel();
    // The reward panel of the checkout page, with Olivia's points read.
    QPointer<CustomerRewardPoint> rewards;
    if (change == QLatin1String("reward")) {
      rewards = new CustomerRewardPoint(m_window);
      rewards->setGeometry(20, 20, 480, 300);
      rewards->show();
      // The refusal of a reward can only be tried once the balance has loaded and the redeem
      // dialog has something to offer.
      QTRY_COMPARE(rewards->balance(), QStringLiteral("340"));
    }
    const QStringList before = cartAsItStands();
    const QString refusal = *sale_words::paidCartRefusal();
    // The refusal names the payment already taken, which keepAPaidCart made as Debit for $10.00.
    QVERIFY2(refusal.contains(QLatin1String("Debit $10.00")), qPrintable(refusal));
    // Cleared so that only the notices caused by the change below are looked at.
    m_toasts.clear();

    // L is the first line of the kept two-line cart.
    CartItem *line = lineOf("L");
    QVERIFY(line);
    if (change == QLatin1String("cart discount")) {
      click(summary()->discountButton());
    } else if (change == QLatin1String("line discount")) {
      line->wrapper()->openSlide();
      click(line->wrapper()->discountAction());
    } else if (change == QLatin1String("customer")) {
      click(m_panel->customerChip());
      QTRY_VERIFY(m_window->findChild<CustomerListDialogWidget *>());
      auto *picker = m_window->findChild<CustomerListDialogWidget *>();
      QTRY_VERIFY(picker->cards().size() > 1);
      CustomerCard *other = nullptr;
      // Takes the first card that is not the customer the cart belongs to, so the pick really is a
      // change of customer.
      for (CustomerCard *card : picker->cards())
        if (!other && card->accessibleName() != QLatin1String("Olivia Martin")) other = card;
      QVERIFY(other);
      click(other);
    } else if (change == QLatin1String("guest")) {
      click(m_panel->guestChip());
    } else if (change == QLatin1String("reward")) {
      rewards->openRewards();
      QTRY_VERIFY(openDialog<RedeemRewardDialog>());
      RedeemRewardDialog *dialog = openDialog<RedeemRewardDialog>();
      QTRY_VERIFY(!dialog->items().isEmpty());
      CustomerRewardRedeemItem *tile = nullptr;
      for (CustomerRewardRedeemItem *i : dialog->items())
        if (i->reward().name == QLatin1String("10% off your order")) tile = i;
      QVERIFY(tile);
      click(tile->button());
    } else if (change == QLatin1String("delete")) {
      line->wrapper()->openSlide();
      click(line->wrapper()->deleteAction());
    } else if (change == QLatin1String("plus")) {
      click(line->quantityControl()->plusButton());
    } else if (change == QLatin1String("minus")) {
      click(line->quantityControl()->minusButton());
    }
    // The notice must carry the refusal text, the "Cart Is Paid" title and the error level. On
    // failure every shown message is printed.
    QTRY_VERIFY2(m_toasts.has(refusal, QStringLiteral("Cart Is Paid"), QStringLiteral("error")),
                 qPrintable(m_toasts.messages().join(" | ")));
    QTRY_VERIFY(!hasOpenDialog()); // a dialog the change opened closes without a change
    settle();
    // Nothing moved: lines as held and as stored, the customer and its chip, the discounts, the
    // reward, the total and the sale reference.
    QCOMPARE(cartAsItStands(), before);
    QVERIFY(!m_toasts.hasTitle(QStringLiteral("Reward Applied!")));
    QVERIFY(!m_toasts.has(QStringLiteral("Customer Selected successfully!")));
    // Still one exchange, so a refused change never reaches the card terminal.
    QCOMPARE(m_terminal.journal().size(), 1);
    // The screenshot and the readability check are taken once, in the plus row, since the panel
    // looks the same after every refusal.
    if (change == QLatin1String("plus")) {
      QVERIFY(saveScreenshot(m_window, QStringLiteral("cart_paid_change_refused")));
      QVERIFY2(unreadable("paid cart", m_panel).isEmpty(), qPrintable(unreadable("paid cart", m_panel).join('\n')));
    }
    delete rewards;
  }

  // ------------------------------------------------------------------ summary

  void summaryOfTheSale() {
    m_office.clearOverrides();
    // A is promoted to $3.50 a unit, so 3 units make $10.50. The taxes come to $1.30 plus $0.55,
    // which is $1.85.
    m_office.setOverride("PROMOTIONS", "POST", "promotions/apply",
                         reply(parse(R"({"appliedPromotions":[],"discountedItems":[{"itemCode":"A","discountedSellingPrice":3.5}]})")));
    m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate",
                         reply(parse(R"({"result":[{"display_name":"HST","value":13,"isPercentType":true,"taxAmount":1.3},
                                                   {"value":0.55,"isPercentType":false,"taxAmount":0.55}]})")));
    // The reward as a plain value on the sale. It shows as its own row and is taken off the final
    // total.
    sale().rewardValue = 5.0;
    loadCart(kT2);
    openPanel();
    CartItem *a = lineOf("A");
    CartItem *b = lineOf("B");
    QVERIFY(a && b);
    QCOMPARE(summary()->lines().size(), 2);
    QCOMPARE(a->nameLabel()->text(), QStringLiteral("Item A"));
    // 0.10 a unit times 3 units.
    QCOMPARE(a->depositLabel()->text(), QStringLiteral("Deposit +$ 0.30"));
    QVERIFY(!a->regularPriceLabel()->isHidden());
    QCOMPARE(a->regularPriceLabel()->text(), QStringLiteral("$12.00"));
    QVERIFY(a->regularPriceLabel()->font().strikeOut());
    // The $2.00 cart discount is shared out in proportion to the lines: A gets 2 × 10.50 / 22.50 =
    // 0.93, so 10.50 − 0.93 = 9.57. B gets 1.07, so 12.00 − 1.07 = 10.93. Together the lines make
    // the Sub Total of 20.50.
    QCOMPARE(a->priceLabel()->text(), QStringLiteral("$9.57"));
    QCOMPARE(b->depositLabel()->text(), QStringLiteral("Deposit +$ 0.00"));
    QCOMPARE(b->regularPriceLabel()->text(), QStringLiteral("$12.00"));
    QCOMPARE(b->priceLabel()->text(), QStringLiteral("$10.93"));
    QCOMPARE(a->quantityControl()->quantityLabel()->text(), QStringLiteral("3"));

    QCOMPARE(summary()->headerTitle()->text(), QStringLiteral("Final Total"));
    // 20.50 + 1.85 tax + 0.30 deposits − 5.00 reward = 17.65.
    QCOMPARE(summary()->headerValue()->text(), QStringLiteral("$17.65"));
    QVERIFY(!summary()->row("Tax")->isVisible());
    click(summary()->expandButton());
    QVERIFY(summary()->isExpanded());
    // Sub Total is base_total (the lines as shown, after the cart discount), the discount included in it.
    QCOMPARE(summary()->headerTitle()->text(), QStringLiteral("Sub Total"));
    QCOMPARE(summary()->headerValue()->text(), QStringLiteral("$ 20.50"));
    QCOMPARE(summary()->row("Tax")->valueLabel()->text(), QStringLiteral("+$ 1.85"));
    QCOMPARE(summary()->row("Discount (Included)")->valueLabel()->text(), QStringLiteral("-$ 2.00"));
    QCOMPARE(summary()->row("All Deposits")->valueLabel()->text(), QStringLiteral("+$ 0.30"));
    QVERIFY(summary()->row("Reward Discount")->isVisible());
    QCOMPARE(summary()->row("Reward Discount")->valueLabel()->text(), QStringLiteral("-$ 5.00"));
    QCOMPARE(summary()->row("Final Total")->valueLabel()->text(), QStringLiteral("$17.65"));
    m_panel->grab().save(QDir::temp().filePath("cart-panel-summary.png"));

    // The tax breakdown, recomputed before it shows.
    m_office.clearJournal();
    click(summary()->row("Tax")->infoButton());
    QTRY_VERIFY(m_window->findChild<QWidget *>("TaxesDialog"));
    QVERIFY(LocalBackOffice::countRequests(m_office.journal("INVOICE"), "POST", "/api/invoices/taxes/calculate") >= 1);
    QWidget *taxes = m_window->findChild<QWidget *>("TaxesDialog");
    // Each row with its own rate; a row of a fixed amount and no name is "Tax".
    QCOMPARE(taxes->findChild<QLabel *>("taxName0")->text(), QStringLiteral("HST 13%"));
    QCOMPARE(taxes->findChild<QLabel *>("taxAmount0")->text(), QStringLiteral("+$1.30"));
    QCOMPARE(taxes->findChild<QLabel *>("taxName1")->text(), QStringLiteral("Tax"));
    QCOMPARE(taxes->findChild<QLabel *>("taxAmount1")->text(), QStringLiteral("+$0.55"));
    click(taxes->findChild<QPushButton *>("closeTaxes"));
    QTRY_VERIFY(!hasOpenDialog());

    // No reward: no row; a cent of reward shows.
    sale().rewardValue = 0.0;
    // A new reward value takes effect only through a totals run. refreshallAmounts starts one and
    // settle waits for it.
    sale().refreshallAmounts();
    settle();
    QVERIFY(!summary()->row("Reward Discount")->isVisible());
    // The smallest amount in cents is enough to show the row.
    sale().rewardValue = 0.01;
    sale().refreshallAmounts();
    settle();
    QVERIFY(summary()->row("Reward Discount")->isVisible());
    QCOMPARE(summary()->row("Reward Discount")->valueLabel()->text(), QStringLiteral("-$ 0.01"));
  }

  // Before a totals run priced a line, it shows its amount by the totals' rule; the promotional price is read
  // by one rule, a number or a text that is a number, exactly as written.
  void priceBeforeTheTotalsRun_data() {
    QTest::addColumn<QString>("promotion"); // JSON of discountedSellingPrice
    QTest::addColumn<QString>("price");
    QTest::addColumn<bool>("struck");
    QTest::newRow("number") << "3.5" << "$10.50" << true;
    QTest::newRow("text") << "\"3.5\"" << "$10.50" << true;
    QTest::newRow("text, half a cent rounds up") << "\"3.335\"" << "$10.01" << true;
    QTest::newRow("number, half a cent rounds up") << "3.335" << "$10.01" << true;
    QTest::newRow("none") << "null" << "$12.00" << false;
    QTest::newRow("zero") << "0" << "$12.00" << false;
    QTest::newRow("text that is no number") << "\"n/a\"" << "$12.00" << false;
  }
  void priceBeforeTheTotalsRun() {
    QFETCH(QString, promotion);
    QFETCH(QString, price);
    QFETCH(bool, struck);
    ProductItem l;
    l.item_code = QStringLiteral("P");
    l.item_name = QStringLiteral("Item P");
    l.qty = 3;
    l.base_price_list_rate = 4.0;
    // The column is parsed as JSON, so the value arrives as a number, a text, null or zero,
    // exactly as the back office might send it.
    l.discountedSellingPrice = *json::parse(promotion.toStdString());
    // The line helper and the sale's own figures agree before any totals run, so the amount shown
    // does not jump once the run ends.
    QCOMPARE(cart_lines::lineAmountCents(l), sale().lineFigures(l).shown);
    // Built on its own without a parent, so visibility is asked with isVisibleTo(&line) and not
    // isVisible.
    CartItem line(l, 0, m_sale);
    QCOMPARE(line.priceLabel()->text(), price);
    // 3 × 3.335 = 10.005, which rounds up to $10.01. Zero, null and a text that is no number leave
    // no promotion, so $12.00 shows and the regular price is not struck.
    QCOMPARE(line.regularPriceLabel()->isVisibleTo(&line), struck);
    QCOMPARE(line.regularPriceLabel()->text(), QStringLiteral("$12.00"));
  }

  void readableAt1280x720() {
    m_office.clearOverrides();
    m_office.setOverride("PROMOTIONS", "POST", "promotions/apply",
                         reply(parse(R"({"appliedPromotions":[],"discountedItems":[{"itemCode":"A","discountedSellingPrice":3.5}]})")));
    m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate",
                         reply(parse(R"({"result":[{"display_name":"HST","value":13,"isPercentType":true,"taxAmount":1.3}]})")));
    sale().rewardValue = 5.0;
    loadCart(kT2);
    // A customer under 19, so Checkout meets the refused age dialog, the look the readability
    // check needs.
    sale().selectCustomer(customer(QDate(2010, 1, 1)));
    settle();
    openPanel();
    summary()->setExpanded(true);
    QStringList faults = unreadable("panel", m_panel);
    lineOf("A")->wrapper()->openSlide();
    faults << unreadable("slide actions", m_panel);
    lineOf("A")->wrapper()->closeSlide();
    setDrawer(false, false, false);
    faults << unreadable("disabled checkout", m_panel);
    setDrawer(false, true, false);

    startTaskForTest(showProductDiscountDialog(m_window, sale().activeCartItems.value()[0]));
    QTRY_VERIFY(openDialog<DiscountDialog>() && openDialog<DiscountDialog>()->isReady());
    // The state is given 150, past the line's price, so the dialog is checked in its refused state
    // with the warning shown.
    openDialog<DiscountDialog>()->discountInput()->setText("1");
    openDialog<DiscountDialog>()->state()->discountInputController = "150";
    openDialog<DiscountDialog>()->state()->handleInputChange("150");
    faults << unreadable("line discount dialog", openDialog<DiscountDialog>());
    // Page 0 is the preset page. The manual page is the one the dialog opens on.
    openDialog<DiscountDialog>()->tabs()->setCurrentIndex(0);
    faults << unreadable("preset page", openDialog<DiscountDialog>());
    closeAllDialogs();
    QTRY_VERIFY(!hasOpenDialog());

    click(summary()->checkoutButton());
    QTRY_VERIFY(openDialog<AgeVerificationDialog>());
    faults << unreadable("age dialog, under 19", openDialog<AgeVerificationDialog>());
    // Closing the refused dialog must end the checkout sequence before the guest attempt starts.
    click(openDialog<AgeVerificationDialog>()->closeButton());
    QTRY_VERIFY(!summary()->isCheckingOut());
    // A guest has no birth date, so the second attempt shows the age dialog with its ID buttons.
    click(m_panel->guestChip());
    click(summary()->checkoutButton());
    QTRY_VERIFY(openDialog<AgeVerificationDialog>());
    faults << unreadable("age dialog, guest", openDialog<AgeVerificationDialog>());
    closeAllDialogs();
    QTRY_VERIFY(!summary()->isCheckingOut());

    click(summary()->row("Tax")->infoButton());
    QTRY_VERIFY(m_window->findChild<QWidget *>("TaxesDialog"));
    faults << unreadable("taxes dialog", m_window->findChild<QWidget *>("TaxesDialog"));
    closeAllDialogs();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
  }

  // ------------------------------------------------------------------ lines

  // A cart kept with its sale's approved card says what is paid and what is left, in the panel a cashier reads,
  // and refuses a change of its lines with the reason; cleared, it is an ordinary cart again.
  void paidCartSaysWhatIsPaid() {
    RecordStore::box("sales").clear();
    loadCart(kLineL);
    // A sale of $20.00 with a Debit card asked for 1250 cents and then approved. Binding the cart
    // to the sale's reference makes the cart that sale, without a checkout run.
    SaleRecord paid(QStringLiteral("kept-sale"));
    const Json body{{"grand_total", 20.0},
                    {"items", Json::array({Json{{"item_code", "L"}, {"qty", 2.0}}})},
                    {"payments", Json::array({Json{{"mode_of_payment", "Debit"}, {"mode_of_payment_id", "MOP-DEBIT"},
                                                   {"amount", 12.5}}})}};
    const std::optional<QString> key = paid.askCard("MOP-DEBIT", "Debit", 1250, KeptValue(body));
    QVERIFY(key);
    CardApprovalNote note;
    note.modeOfPaymentId = QStringLiteral("MOP-DEBIT");
    note.modeName = QStringLiteral("Debit");
    note.amountCents = 1250;
    note.cardSuffix = QStringLiteral("4321");
    note.approvedAt = QStringLiteral("2026-12-16T10:00:00.000Z");
    QVERIFY(paid.approveCard(*key, note, KeptValue(body)));
    SaleRecord::bindCart(paid.clientReference());
    openPanel();
    auto *note1 = summary()->findChild<ElidedLabel *>(QStringLiteral("paidNote"));
    QVERIFY(note1);
    QTRY_VERIFY(note1->isVisible());
    // Left to pay is 20.00 − 12.50 = 7.50.
    QCOMPARE(note1->text(), QStringLiteral("Paid: Debit $12.50 (card ending 4321). Left to pay: $7.50. Finish this sale at"
                                           " Checkout."));
    click(lineOf("L")->quantityControl()->plusButton());
    QTRY_VERIFY(m_toasts.hasTitle(QStringLiteral("Cart Is Paid")));
    settle();
    // The tap was refused, so the label still shows the quantity from the loaded cart.
    QCOMPARE(qty("L"), QStringLiteral("2"));
    const QStringList faults = unreadable("cart kept with its card", m_window);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    saveScreenshot(m_window, QStringLiteral("cart_kept_with_its_card"));
    // Cleared: the sale waits on the Invoice page; the next cart is not it, and names the sale that waits with
    // its money before the same items are charged again.
    QCoro::waitFor(sale().deleteCArt());
    QVERIFY(!SaleRecord::ofCart());
    QCOMPARE(SaleRecord::waitingCount(), 1);
    // The same line as the waiting sale, loaded as a new cart. The note now warns before the same
    // items are charged a second time.
    loadCart(kLineL);
    // Part-paid, it cannot be posted: the Invoice page only hands its card back.
    QTRY_COMPARE(note1->text(), QStringLiteral("A sale is unfinished with money taken: the sale of $20.00 (Debit $12.50), for"
                                               " which the Invoice page offers only handing its money back (\"Refund Debit"
                                               " $12.50\"). Settle it there before charging the same items again."));
    QVERIFY(note1->isVisible());
    const QStringList waitingFaults = unreadable("cart with a sale waiting", m_window);
    QVERIFY2(waitingFaults.isEmpty(), qPrintable(waitingFaults.join('\n')));
    saveScreenshot(m_window, QStringLiteral("cart_with_a_sale_waiting"));
    // The note only follows the sale records after a change signal, so that signal is emitted by
    // hand once the records have been emptied.
    RecordStore::box("sales").clear();
    Q_EMIT SaleRecordSignals::instance()->changed();
    QTRY_VERIFY(!note1->isVisible());
  }

  void plusToTheLimitAndPast() {
    loadCart(kWeights);
    openPanel();
    // 15 + 7.5 + 7.5 is exactly the limit.
    click(lineOf("B")->quantityControl()->plusButton());
    // B is the second stored line, items[1].
    QTRY_COMPARE(qty("B"), QStringLiteral("2"));
    settle();
    QCOMPARE(getCartFromMemory()["items"][1]["qty"], Json(2.0));
    click(lineOf("B")->quantityControl()->plusButton());
    // The third unit would make 37.5, over the limit. The sale opens the overweight dialog once
    // instead of raising the line.
    QTRY_COMPARE(m_dialogs.overweight, 1);
    QVERIFY(!lineOf("B")->quantityControl()->isIncrementing());
    settle();
    QCOMPARE(qty("B"), QStringLiteral("2"));
    // The model keeps 2 as well as the label, so the refused unit never reached the line.
    QCOMPARE(sale().activeCartItems.value()[1].qty, 2.0);
  }

  void quickPlusTapsEachRaiseOnce() {
    loadCart(kLineL);
    openPanel();
    // Slowed replies, so the totals run of the taps is still going when they are checked.
    quietBackOffice(600);
    // The line's change is stored before the next tap is read: each tap raises by one, none is lost or doubled,
    // and the totals follow.
    CartQtyBtn *control = lineOf("L")->quantityControl();
    click(control->plusButton());
    click(control->plusButton());
    QVERIFY(!control->isIncrementing());
    // 2 + 2 taps, and the stored cart agrees right away, before the totals run ends.
    QCOMPARE(qty("L"), QStringLiteral("4"));
    QCOMPARE(getCartFromMemory()["items"][0]["qty"], Json(4.0));
    QVERIFY(sale().totalsPending());
    settle();
    // 4 units at $10.00 once the run is over.
    QCOMPARE(c(doc().grand_total.value()), c(40.0));
  }

  void minusToRemovalAndDeleteTheOnlyLine() {
    loadCart(kWeights);
    sale().selectCustomer(customer(QDate(1990, 1, 1)));
    // B is raised to 2 through the controller before the panel opens, so the panel starts from
    // that quantity.
    QCoro::waitFor(sale().increaseLineQuantity(nullptr, QStringLiteral("B")));
    settle();
    openPanel();
    QCOMPARE(qty("B"), QStringLiteral("2"));
    click(lineOf("B")->quantityControl()->minusButton());
    QTRY_COMPARE(qty("B"), QStringLiteral("1"));
    settle();
    click(lineOf("B")->quantityControl()->minusButton());
    // Taking B from 1 down removes the line rather than leaving a zero quantity.
    QTRY_VERIFY(!lineOf("B"));
    settle();
    QCOMPARE(summary()->lines().size(), 1);
    QCOMPARE(getCartFromMemory()["items"].size(), size_t(1));

    // Delete of the only line, through its slide action: the cart goes, the customer stays.
    CartItem *a = lineOf("A");
    a->wrapper()->openSlide();
    QVERIFY(a->wrapper()->isSlideOpen());
    QVERIFY(a->wrapper()->deleteAction()->isVisible());
    click(a->wrapper()->deleteAction());
    QTRY_VERIFY(summary()->lines().isEmpty());
    QVERIFY(summary()->emptyLabel()->isVisible());
    // With the only line deleted the cart has no document, but the selected customer is kept.
    QVERIFY(!sale().activeCartData.value().data);
    QCOMPARE(sale().selectedCustomerName.value(), QStringLiteral("Jane Doe"));
  }

  void swipeUncoversTheActions() {
    loadCart(kT2);
    openPanel();
    ProductItemWrapper *w = lineOf("A")->wrapper();
    QWidget *row = w->slideRow();
    // The press starts 20 pixels from the right edge. The moves go left in steps of 20 until half
    // the row, and the release lands there, so the pane stops at half the width.
    const QPoint start(row->width() - 20, row->height() / 2);
    QTest::mousePress(row, Qt::LeftButton, {}, start);
    for (int dx = 20; dx <= row->width() / 2; dx += 20) QTest::mouseMove(row, start - QPoint(dx, 0));
    QTest::mouseRelease(row, Qt::LeftButton, {}, start - QPoint(row->width() / 2, 0));
    QVERIFY(w->isSlideOpen());
    QCOMPARE(w->slideOffset(), row->width() / 2);
    QCOMPARE(w->discountAction()->text(), QStringLiteral("Discount"));
    QCOMPARE(w->deleteAction()->text(), QStringLiteral("Delete"));
    m_panel->grab().save(QDir::temp().filePath("cart-panel-swiped.png"));
    // A tap on the body closes the pane and changes nothing.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, row->height() / 2));
    QVERIFY(!w->isSlideOpen());
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, row->height() / 2));
    QCOMPARE(sale().activeCartItems.value().size(), 2);
    // The Discount action opens the line's dialog.
    w->openSlide();
    click(w->discountAction());
    QTRY_VERIFY(openDialog<DiscountDialog>());
    // Opening the dialog closes the slide first.
    QVERIFY(!w->isSlideOpen());
    QCOMPARE(openDialog<DiscountDialog>()->titleLabel()->text(), QStringLiteral("Product Discount"));
  }

  // ------------------------------------------------------------------ discount dialog

  void lineDialogTypedAndTapped() {
    loadCart(kLineL);
    openPanel();
    startTaskForTest(showProductDiscountDialog(m_window, sale().activeCartItems.value()[0]));
    QTRY_VERIFY(openDialog<DiscountDialog>() && openDialog<DiscountDialog>()->isReady());
    DiscountDialog *d = openDialog<DiscountDialog>();
    // The line dialog opens on page 1, the manual entry, with a percentage of 0.
    QCOMPARE(d->tabs()->currentIndex(), 1);
    QCOMPARE(d->discountInput()->text(), QStringLiteral("0"));
    QCOMPARE(d->inputSuffix()->text(), QStringLiteral("%"));
    QCOMPARE(d->manualAfterPrice()->text(), QStringLiteral("$20.00"));
    QCOMPARE(d->unitPriceField()->text(), QStringLiteral("10.00"));
    QCOMPARE(d->unitRegularLabel()->text(), QStringLiteral("(Reg. 10.0)"));
    QCOMPARE(d->totalPriceField()->text(), QStringLiteral("20.00"));
    QCOMPARE(d->totalRegularLabel()->text(), QStringLiteral("(Reg. 20.0)"));
    d->grab().save(QDir::temp().filePath("cart-discount-dialog.png"));

    click(d->amountTypeButton());
    d->discountInput()->selectAll();
    QTest::keyClicks(d->discountInput(), "4");
    // $4.00 off the $20.00 line, so $2.00 a unit and $8.00 as the unit price.
    QCOMPARE(d->manualAfterPrice()->text(), QStringLiteral("$16.00"));
    QCOMPARE(d->unitPriceField()->text(), QStringLiteral("8.00"));
    click(d->percentTypeButton());
    // A switch of type turns the entered value into its equivalent: $4.00 of $20.00 is 20 %. A
    // second tap on the type already chosen leaves the value as it is.
    QCOMPARE(d->discountInput()->text(), QStringLiteral("20.00"));
    QCOMPARE(d->manualAfterPrice()->text(), QStringLiteral("$16.00"));
    click(d->percentTypeButton());
    QCOMPARE(d->discountInput()->text(), QStringLiteral("20.00"));
    click(d->amountTypeButton());
    QCOMPARE(d->discountInput()->text(), QStringLiteral("4.00"));
    QCOMPARE(d->manualAfterPrice()->text(), QStringLiteral("$16.00"));

    // Refused: the red line, and Submit does nothing.
    d->discountInput()->selectAll();
    QTest::keyClicks(d->discountInput(), "25");
    // $25.00 off a $20.00 line would leave −$5.00, which is refused with the warning.
    QCOMPARE(d->manualAfterPrice()->text(), QStringLiteral("$-5.00"));
    QCOMPARE(d->manualWarning()->text(), QStringLiteral("Please select discount under price of product"));
    QVERIFY(d->manualWarning()->isVisible());
    click(d->submitButton());
    ::settle(); // the refusal is decided in the tap; what it queued is delivered before the dialog is looked at
    QVERIFY(openDialog<DiscountDialog>());

    d->discountInput()->selectAll();
    QTest::keyClicks(d->discountInput(), "4");
    QVERIFY(!d->manualWarning()->isVisible());
    click(d->submitButton());
    QTRY_VERIFY(!hasOpenDialog());
    settle();
    const ProductItem &l = sale().activeCartItems.value()[0];
    // The amount is kept per unit: $2.00 × 2 units = $4.00 off, with no percentage.
    QCOMPARE(c(l.discount_amount.value()), c(2.0));
    QCOMPARE(l.discount_percentage.value(), 0.0);
    QCOMPARE(c(l.amount), c(16.0));
    QCOMPARE(lineOf("L")->priceLabel()->text(), QStringLiteral("$16.00"));
    QCOMPARE(lineOf("L")->regularPriceLabel()->text(), QStringLiteral("$20.00"));
    QVERIFY(!lineOf("L")->regularPriceLabel()->isHidden());
  }

  void presetsOnTheLineAndTheCart() {
    loadCart(kLineL);
    openPanel();
    startTaskForTest(showProductDiscountDialog(m_window, sale().activeCartItems.value()[0]));
    QTRY_VERIFY(openDialog<DiscountDialog>() && openDialog<DiscountDialog>()->isReady());
    DiscountDialog *d = openDialog<DiscountDialog>();
    // The presets come from the back office, so the dialog is read only once all five are there.
    QTRY_COMPARE(d->presets().size(), 5);
    d->tabs()->setCurrentIndex(0);
    QStringList labels;
    for (const DropdownEntry &e : d->presetDropdown()->entries()) labels << e.label;
    QCOMPARE(labels, (QStringList{"No Discount (0%)", "Senior (10%)", "Veteran (15%)", "Staff (20%)", "Medical (12.5%)"}));
    // Entry 2 is the 15 % preset: $20.00 × 0.85 = $17.00.
    d->presetDropdown()->choose(2);
    QCOMPARE(d->presetAfterPrice()->text(), QStringLiteral("$17.00"));
    click(d->submitButton());
    QTRY_VERIFY(!hasOpenDialog());
    settle();
    QCOMPARE(c(sale().activeCartItems.value()[0].amount), c(17.0));
    QCOMPARE(sale().activeCartItems.value()[0].discount_percentage.value(), 15.0);

    // The whole cart from the "%" button.
    click(summary()->discountButton());
    QTRY_VERIFY(openDialog<DiscountDialog>() && openDialog<DiscountDialog>()->isReady());
    d = openDialog<DiscountDialog>();
    QCOMPARE(d->titleLabel()->text(), QStringLiteral("Overall Discount"));
    QVERIFY(!d->priceFields()->isVisible());
    // Opening removed the line's discount.
    QCOMPARE(d->manualAfterPrice()->text(), QStringLiteral("$20.00"));
    d->discountInput()->selectAll();
    QTest::keyClicks(d->discountInput(), "10");
    // 10 % of $20.00 leaves $18.00, and the document's cart discount becomes $2.00.
    QCOMPARE(d->manualAfterPrice()->text(), QStringLiteral("$18.00"));
    click(d->submitButton());
    QTRY_VERIFY(!hasOpenDialog());
    settle();
    QCOMPARE(c(doc().discount_amount.value()), c(2.0));
    QCOMPARE(c(doc().grand_total.value()), c(18.0));
    QCOMPARE(sale().activeCartItems.value()[0].discount_percentage.value_or(0.0), 0.0);
  }

  void submitWaitsForTheOpeningClear() {
    loadCart(kLineL);
    openPanel();
    // The opening clear of discounts starts a totals run. The slowed reply keeps the dialog not
    // ready long enough to tap Submit into it.
    quietBackOffice(800);
    startTaskForTest(showProductDiscountDialog(m_window, sale().activeCartItems.value()[0]));
    QTRY_VERIFY(openDialog<DiscountDialog>());
    DiscountDialog *d = openDialog<DiscountDialog>();
    QVERIFY(!d->isReady());
    QVERIFY(!d->submitButton()->isEnabled());
    QVERIFY(!d->discountInput()->isEnabled());
    QVERIFY(sale().totalsPending());
    click(d->submitButton());
    // A Submit while not ready is ignored and the dialog stays open.
    QVERIFY(openDialog<DiscountDialog>());
    QTRY_VERIFY(d->isReady());
    QVERIFY(!sale().totalsPending());
    QVERIFY(d->submitButton()->isEnabled());
    QCOMPARE(d->discountInput()->text(), QStringLiteral("0"));
    d->discountInput()->selectAll();
    QTest::keyClicks(d->discountInput(), "10");
    click(d->submitButton());
    QTRY_VERIFY(!hasOpenDialog());
    settle();
    // 10 % off $20.00, since the dialog's input defaults to a percentage.
    QCOMPARE(c(sale().activeCartItems.value()[0].amount), c(18.0));
  }

  void closingAfterOpeningLeavesNoDiscount() {
    // A cart discount of $3.00 and a line discount of $1.00. Merely opening and closing the cart
    // dialog must clear both.
    loadCart(R"({"discount_amount":3.0,"items":[{"item_code":"L","item_name":"Item L","qty":2.0,
      "base_price_list_rate":10.0,"base_amount":10.0,"discount_amount":1.0}]})");
    openPanel();
    QCOMPARE(c(doc().discount_amount.value()), c(3.0));
    click(summary()->discountButton());
    QTRY_VERIFY(openDialog<DiscountDialog>() && openDialog<DiscountDialog>()->isReady());
    click(openDialog<DiscountDialog>()->closeButton());
    QTRY_VERIFY(!hasOpenDialog());
    settle();
    QCOMPARE(c(doc().discount_amount.value_or(0.0)), 0);
    QCOMPARE(c(sale().activeCartItems.value()[0].discount_amount.value_or(0.0)), 0);
    // Both discounts are gone, so 2 × $10.00.
    QCOMPARE(c(doc().grand_total.value()), c(20.0));
  }

  // ------------------------------------------------------------------ checkout gates

  void drawerGate_data() {
    QTest::addColumn<bool>("offline");
    QTest::addColumn<bool>("drawer");
    QTest::addColumn<bool>("offlineDrawer");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("online, drawer open") << false << true << false << true;
    QTest::newRow("online, drawer open, offline drawer too") << false << true << true << true;
    // Online the offline drawer is no substitute for the drawer, and offline the online drawer is
    // no substitute for the offline one.
    QTest::newRow("online, no drawer") << false << false << true << false;
    QTest::newRow("offline, offline drawer open") << true << false << true << true;
    QTest::newRow("offline, only the online drawer") << true << true << false << false;
  }
  void drawerGate() {
    QFETCH(bool, offline);
    QFETCH(bool, drawer);
    QFETCH(bool, offlineDrawer);
    QFETCH(bool, enabled);
    loadCart(kLineL);
    openPanel();
    setDrawer(offline, drawer, offlineDrawer);
    QCOMPARE(summary()->checkoutEnabled(), enabled);
    QCOMPARE(summary()->checkoutButton()->isVisible(), enabled);
    QCOMPARE(summary()->disabledCheckoutButton()->isVisible(), !enabled);
    if (enabled) return;
    // The disabled button keeps a fixed size, so swapping it for the enabled one does not move the
    // bar.
    QCOMPARE(summary()->disabledCheckoutButton()->size(), QSize(130, 45));
    QCOMPARE(summary()->disabledCheckoutButton()->text(), QStringLiteral("Checkout"));
    click(summary()->disabledCheckoutButton());
    // The tap on the disabled button only shows this notice and starts no checkout sequence.
    QVERIFY(m_toasts.has("Please open a drawer to checkout", "No drawer open!", "error"));
    ::settle(); // the age question of a checkout opens from the tap itself
    QVERIFY(!hasOpenDialog());
  }

  void checkoutWidth_data() {
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("word");
    // The button is half the window width, capped at 200. The word "Checkout" shows from 136
    // pixels up, so 135 shows no word and 136 does.
    QTest::newRow("half 130") << 260 << 130 << false;
    QTest::newRow("half 135") << 270 << 135 << false;
    QTest::newRow("half 136") << 272 << 136 << true;
    QTest::newRow("capped at 200") << 1280 << 200 << true;
  }
  void checkoutWidth() {
    QFETCH(int, window);
    QFETCH(int, width);
    QFETCH(bool, word);
    loadCart(kLineL);
    openPanel();
    // The window width is applied directly, so the rows do not have to resize the real window.
    summary()->applyWindowWidth(window);
    QCOMPARE(summary()->checkoutButton()->width(), width);
    QCOMPARE(summary()->checkoutButton()->showsWord(), word);
  }

  void ageGate_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("who"); // "guest", "none", "customer", "named"
    QTest::addColumn<QDate>("born");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("reason"); // empty: the ID buttons
    QTest::addColumn<QString>("toast");  // after ID CHECKED
    QTest::addColumn<bool>("pushed");
    // An evening in UTC, when the local day and the UTC day are the same.
    const QDateTime dec13(QDate(2026, 12, 13), QTime(17, 0), QTimeZone::utc());
    // Early morning in UTC, when a zone behind UTC is still on the previous day. The limit date
    // then moves back one day as well.
    const QDateTime lateNight(QDate(2026, 12, 13), QTime(3, 30), QTimeZone::utc());
    const QString under = "This customer is under 19. Checkout is not allowed.";
    const QString noDate = "No birth date on file: check the customer's ID.";
    // A guest has no birth date to check, so the dialog offers the two ID buttons and either
    // answer goes on.
    QTest::newRow("guest") << dec13 << "guest" << QDate() << "December 13th, 2007" << "" << "" << true;
    QTest::newRow("birthday today") << dec13 << "customer" << QDate(2007, 12, 13) << "December 13th, 2007" << "" << ""
                                    << true;
    QTest::newRow("under 19") << dec13 << "customer" << QDate(2007, 12, 18) << "December 13th, 2007" << under << ""
                              << false;
    QTest::newRow("New York is still on the 12th") << lateNight << "customer" << QDate(2007, 12, 13)
                                                   << "December 12th, 2007" << under << "" << false;
    // Without a birth date the cashier checks the document: ID CHECKED goes on.
    QTest::newRow("no birth date") << dec13 << "customer" << QDate() << "December 13th, 2007" << noDate << "" << true;
    QTest::newRow("named, no record") << dec13 << "named" << QDate() << "December 13th, 2007" << noDate << "" << true;
    // Neither a guest nor a name on the cart: the age dialog opens, but the checkout stops with a
    // notice and no push.
    QTest::newRow("no customer, not a guest") << dec13 << "none" << QDate() << "December 13th, 2007" << ""
                                              << "Customer Not Selected" << false;
  }
  void ageGate() {
    QFETCH(QDateTime, now);
    QFETCH(QString, who);
    QFETCH(QDate, born);
    QFETCH(QString, limit);
    QFETCH(QString, reason);
    QFETCH(QString, toast);
    QFETCH(bool, pushed);
    // Fixes the sale clock at the row's moment for the whole case, so the limit date and the age
    // follow the row.
    ScopedClock clock(now);
    loadCart(kLineL);
    if (who == "customer") sale().selectCustomer(customer(born.isValid() ? std::optional<QDate>(born) : std::nullopt));
    // The cart's customer name is changed directly on the held document. "named" carries a name
    // with no customer record, and "none" carries none.
    if (who == "named" || who == "none") {
      sale().isGuestCustomer = false;
      sale().activeCartData.value().data->customer_name.clear();
      if (who == "named") sale().activeCartData.value().data->customer_name = QStringLiteral("Someone Else");
    }
    openPanel();
    click(summary()->checkoutButton());
    QTRY_VERIFY(openDialog<AgeVerificationDialog>());
    auto *age = openDialog<AgeVerificationDialog>();
    QCOMPARE(age->limitLabel()->text(), limit);
    QVERIFY(summary()->isCheckingOut());
    // A second tap while the sequence runs does nothing.
    click(summary()->checkoutButton());
    ::settle(); // a second sequence would open its age question from the tap itself
    QCOMPARE(DialogBarrier::openDialogs().size(), 1);
    // A reason with a push means only ID CHECKED can go on. A reason without a push leaves no ID
    // buttons at all. No reason gives both ID buttons.
    if (!reason.isEmpty() && pushed) {
      QCOMPARE(age->reasonLabel()->text(), reason);
      QVERIFY(!age->skippedButton() && age->checkedButton() && age->closeButton());
      click(age->checkedButton());
    } else if (!reason.isEmpty()) {
      QCOMPARE(age->reasonLabel()->text(), reason);
      QVERIFY(!age->skippedButton() && !age->checkedButton());
      age->grab().save(QDir::temp().filePath("cart-age-refused.png"));
      click(age->closeButton());
    } else {
      QVERIFY(age->skippedButton() && age->checkedButton());
      QCOMPARE(age->skippedButton()->label(), QStringLiteral("ID SKIPPED"));
      QCOMPARE(age->checkedButton()->label(), QStringLiteral("ID CHECKED"));
      age->grab().save(QDir::temp().filePath("cart-age-dialog.png"));
      click(age->checkedButton());
    }
    QTRY_VERIFY(!summary()->isCheckingOut());
    QVERIFY(!hasOpenDialog());
    // The route is pushed only in the rows that go on, and always with CheckoutArgs{true}.
    QCOMPARE(m_nav.calls.contains("push /checkout"), pushed);
    if (!toast.isEmpty()) QVERIFY(m_toasts.has("Please select customer or guest to continue!", toast, "error"));
    if (pushed) QCOMPARE(m_nav.lastArgs<CheckoutArgs>(), std::optional(CheckoutArgs{true}));
  }

  void skippedIdGoesOnToo() {
    loadCart(kLineL);
    openPanel();
    click(summary()->checkoutButton());
    QTRY_VERIFY(openDialog<AgeVerificationDialog>());
    click(openDialog<AgeVerificationDialog>()->skippedButton());
    // ID SKIPPED also goes on, to exactly one push of the checkout route.
    QTRY_COMPARE(m_nav.calls, QStringList{"push /checkout"});
  }

  void checkoutWaitsForTheFinalTotals() {
    loadCart(kLineL);
    openPanel();
    quietBackOffice(800);
    // A change whose totals run is still on its way when the cashier taps Checkout.
    QCoro::waitFor(sale().increaseLineQuantity(nullptr, QStringLiteral("L")));
    QVERIFY(sale().totalsPending());
    m_toasts.clear();
    click(summary()->checkoutButton());
    QTRY_VERIFY(openDialog<AgeVerificationDialog>());
    click(openDialog<AgeVerificationDialog>()->checkedButton());
    // One busy overlay shown while the sequence waits for the run, with no push yet, and hidden
    // once the push has been made.
    QTRY_COMPARE(m_toasts.shown, 1); // the busy overlay while the run ends
    QVERIFY(m_nav.calls.isEmpty());
    QTRY_COMPARE(m_nav.calls, QStringList{"push /checkout"});
    QCOMPARE(m_toasts.hidden, 1);
    QVERIFY(!sale().totalsPending());
    // The push happens with the finished total, 3 × $10.00, not the total from before the raise.
    QCOMPARE(c(m_nav.grandTotals.last()), c(30.0));
  }

  void cartEmptiedWhileWaitingStops() {
    loadCart(kLineL);
    openPanel();
    quietBackOffice(800);
    // Starts a slowed run, so Checkout waits behind the busy overlay.
    sale().refreshallAmounts();
    click(summary()->checkoutButton());
    QTRY_VERIFY(openDialog<AgeVerificationDialog>());
    click(openDialog<AgeVerificationDialog>()->checkedButton());
    QTRY_COMPARE(m_toasts.shown, 1);
    // The cart goes while the sequence waits. The sequence has to end on its own, without pushing
    // the checkout route.
    QCoro::waitFor(sale().deleteCArt());
    QTRY_VERIFY(!summary()->isCheckingOut());
    QVERIFY(m_nav.calls.isEmpty());
  }

private:
  // Keeps every started dialog task alive past the call that started it, so the dialog stays open
  // for the case to drive. The tasks live as long as the test object.
  std::vector<std::unique_ptr<QCoro::Task<void>>> m_tasks;
  void startTaskForTest(QCoro::Task<void> &&t) { m_tasks.push_back(std::make_unique<QCoro::Task<void>>(std::move(t))); }
};

QTEST_MAIN(TestCartPanel)
#include "test_cart_panel.moc"
