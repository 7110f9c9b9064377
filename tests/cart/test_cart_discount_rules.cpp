// The discount dialog's operations and the checkout's age rule without a screen: the type buttons'
// conversion, the refusals and the values a submission stores (the dialog's visit state over the sale
// controller against the local back office), and the age limit on the store's calendar.
#include <QtTest>
#include "core/json.h"

#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/sales_controller/discount_dialog_state.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/controller/sales_controller/sales_dialogs.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/money.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/clock.h"
#include "core/sale/cart/age_gate.h"
#include "core/sale/cart/discount_math.h"
#include "support/back_office_services.h"
#include "support/local_back_office.h"
#include "support/network_probe.h"
#include "support/recording_notifier.h"
#include "support/sale_services.h"
#include "support/temp_stores.h"
#include "support/process_guard.h"
#include "support/terminal_controllers.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/network_http/network_http.h"

#include <QCoroTask>

namespace {

// Dereferences the parse result with no check, so every fixture text and reply body given here has
// to be valid JSON.
Json parse(const char *text) { return *json::parse(std::string(text)); }

using office::reply;

// Money values are compared after money::toCents rather than as raw doubles, so a result such as
// 15.999999 and an expected 16.0 are checked on the same terms.
qint64 c(double v) { return money::toCents(v); }

// Two units at 10.00 for a line amount of 20.00. The leftover discount_amount 0.5 lets the dialog
// test check that opening the dialog clears it to 0.
const char *kLineL = R"({"items":[{"item_code":"L","item_name":"Item L","qty":2.0,"base_price_list_rate":10.0,
  "base_amount":10.0,"amount":20.0,"discount_amount":0.5,"conversion_factor":1}]})";
// Quantity 2.5 checks a preset on a fractional line. At 15 % the per-unit discount is 10 × 0.15 =
// 1.5, and the amount is 2.5 × (10 − 1.5) = 21.25.
const char *kLineHalves = R"({"items":[{"item_code":"L","qty":2.5,"base_price_list_rate":10.0,"base_amount":10.0,
  "amount":25.0,"conversion_factor":1}]})";
// A 7.00 line where a $3 discount is 42.857 %. This shows the switch to "%" rounding to 43 and the
// shown price becoming 7 × 0.57 = 3.99.
const char *kLineSmall = R"({"items":[{"item_code":"L","qty":2.0,"base_price_list_rate":3.5,"base_amount":3.5,
  "amount":7.0,"conversion_factor":1}]})";
// Three units at 0.70 for a total of 2.10. A $2.10 discount brings the line to exactly 0.00, which
// is allowed, and stores 0.70 per unit.
const char *kLineCheap = R"({"items":[{"item_code":"L","qty":3.0,"base_price_list_rate":0.7,"base_amount":0.7,
  "amount":2.1,"conversion_factor":1}]})";
// Two lines worth 60 and 40, for a cart total of 100. The cart and line A both carry old discounts
// that the opening must clear. A cart discount splits 60:40, so $5 gives shares 3 and 2.
const char *kTwoLines = R"({"discount_amount":3.0,"items":[
  {"item_code":"A","qty":1.0,"base_price_list_rate":60.0,"base_amount":60.0,"amount":60.0,"discount_amount":1.0},
  {"item_code":"B","qty":2.0,"base_price_list_rate":20.0,"base_amount":20.0,"amount":40.0}]})";

} // namespace

// Runs the discount rules against a local back office and temporary stores. Each case gets a fresh
// sale controller from restartTerminalControllers and a new dialog state built over it.
class TestCartDiscountRules : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends
  // Temporary key-value and record stores that startBackOfficeServices uses for the whole suite.
  TempStores m_stores{TempStores::KeyValue | TempStores::Records};
  // In-process back office whose routes the cases replace with setOverride. init clears those
  // overrides before each case.
  LocalBackOffice m_office;
  // Collects the notifications raised during a case and is emptied in init.
  RecordingNotifier m_toasts;
  // Not owned here: it is looked up after the controllers restart in init and only set back to
  // null in cleanup.
  SalesController *m_sale = nullptr;
  // Owned: created in init over m_sale and deleted in cleanup.
  DiscountDialogState *m_dialog = nullptr; // one visit of the discount dialog per case

  // Both accessors dereference without a check, so they are valid only between init and cleanup.
  SalesController &sale() { return *m_sale; }
  DiscountDialogState &visit() { return *m_dialog; }
  // Blocks until the controller's pending totals run ends, so the assertions and the teardown see
  // settled prices.
  void settle() { QCoro::waitFor(sale().waitForTotals()); }
  // Writes the document as the stored cart, has the controller read it back, then waits for the
  // totals that loading starts.
  void loadCart(const char *doc) {
    saveCartToMemory(parse(doc));
    QCoro::waitFor(sale().getCartData());
    settle();
  }
  // Searches the active lines by item code. When no line matches, it returns a reference to one
  // shared default ProductItem instead of failing.
  const ProductItem &line(const QString &code) {
    for (const auto &l : sale().activeCartItems.value())
      if (l.itemCode() == code) return l;
    static ProductItem none;
    return none;
  }
  // Sets the field text and then calls the change handler, in the same order as a keystroke in the
  // input.
  void type(const QString &text) {
    visit().discountInputController = text;
    visit().handleInputChange(text);
  }
  // One step of the cashier in the dialog: "$", "%", "in:<text>", "unit:<text>", "total:<text>", "preset:<pct>".
  void step(const QString &s) {
    // Index 0 is the dollar type and 1 is the percent type, the same numbering the conversion rows
    // pass as DiscountKind.
    if (s == "$") visit().selectDiscountType(0);
    else if (s == "%") visit().selectDiscountType(1);
    else if (s.startsWith("in:")) type(s.mid(3));
    else if (s.startsWith("unit:")) {
      // The field is filled before its handler runs, because the handler is given the same text
      // the field now holds.
      visit().unitPriceController = s.mid(5);
      visit().productDiscount_handleUnitPriceChange(s.mid(5));
    } else if (s.startsWith("total:")) {
      visit().totalPriceController = s.mid(6);
      visit().productDiscount_handleTotalPriceChange(s.mid(6));
    } else if (s.startsWith("preset:")) visit().applyPresetDiscount(s.mid(7).toDouble());
    else QFAIL(qPrintable("unknown step " + s));
  }

private Q_SLOTS:
  // startBackOfficeServices returns an empty string on success, or the reason it failed, which is
  // shown as the failure message.
  void initTestCase() {
    const QString why = startBackOfficeServices(m_stores, m_office, m_toasts);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-1"), QStringLiteral("Main")});
  }
  // Overrides are cleared before quietPromotionsAndTaxes installs its own, so no route replaced by
  // the previous case leaks into this one.
  void init() {
    m_office.clearOverrides();
    quietPromotionsAndTaxes(m_office);
    dataStorages().remove(QStringLiteral("cart"));
    m_toasts.clear();
    // Each test starts with its own sale controller.
    restartTerminalControllers();
    m_sale = Get::find<SalesController>();
    m_dialog = new DiscountDialogState(m_sale);
  }
  // Waits for totals first, so no run is still pending when the dialog state over the controller
  // is deleted. The controller itself is not deleted here.
  void cleanup() {
    settle();
    delete m_dialog;
    m_dialog = nullptr;
    m_sale = nullptr;
  }
  // Puts back the guarded process settings first, then stops the back office.
  void cleanupTestCase() {
    m_guard.reset();
    m_office.stop();
  }

  // ------------------------------------------------------------------ pure arithmetic

  void conversion_data() {
    // value is converted from type "from" to type "to" against the base price. Type 0 is dollars
    // and 1 is percent.
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<double>("base");
    QTest::addColumn<double>("expected");
    QTest::newRow("$4 of 20 is 20 %") << 4.0 << 0 << 1 << 20.0 << 20.0;
    QTest::newRow("20 % of 20 is $4") << 20.0 << 1 << 0 << 20.0 << 4.0;
    // 3 / 7 = 42.857 %, which rounds to 43.
    QTest::newRow("$3 of 7 rounds to 43 %") << 3.0 << 0 << 1 << 7.0 << 43.0;
    // 0.5 of 4 is exactly 12.5 %. Rounding away from zero gives 13, not 12.
    QTest::newRow("a half rounds away from zero") << 0.5 << 0 << 1 << 4.0 << 13.0;
    // 15 % of 0.35 is 0.0525, which comes out as 0.05 to the cent.
    QTest::newRow("15 % of 0.35 to the cent") << 15.0 << 1 << 0 << 0.35 << 0.05;
    QTest::newRow("same type changes nothing") << 20.0 << 1 << 1 << 20.0 << 20.0;
    // A zero base gives 0 in both directions instead of dividing by zero.
    QTest::newRow("base 0 gives 0") << 4.0 << 0 << 1 << 0.0 << 0.0;
    QTest::newRow("base 0 gives 0 the other way") << 4.0 << 1 << 0 << 0.0 << 0.0;
    // The exact ratio is rounded once to a whole percent.
    QTest::newRow("$2.99 of $200.00 is 1.495 %: 1 %") << 2.99 << 0 << 1 << 200.0 << 1.0;
    // 0.495 rounds down to 0, because only the exact ratio is rounded, once.
    QTest::newRow("$0.99 of $200.00 is 0.495 %: 0 %") << 0.99 << 0 << 1 << 200.0 << 0.0;
    QTest::newRow("$30.99 of $200.00 is 15.495 %: 15 %") << 30.99 << 0 << 1 << 200.0 << 15.0;
    // Exactly one half again goes away from zero, to 1.
    QTest::newRow("$1.00 of $200.00 is 0.5 %: 1 %") << 1.0 << 0 << 1 << 200.0 << 1.0;
  }
  // The value goes in through money::decimalOf and the base in cents. The result is read back as a
  // double and compared in cents.
  void conversion() {
    QFETCH(double, value);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(double, base);
    QFETCH(double, expected);
    const double got = money::toDouble(
        sale::convertDiscountValue(*money::decimalOf(value), sale::DiscountKind(from), sale::DiscountKind(to), c(base)));
    QCOMPARE(c(got), c(expected));
    // A result of zero must not carry a negative sign. The sign is only checked when the value is
    // 0.
    QVERIFY(!std::signbit(got) || got != 0.0);
  }

  // after is the price once the discount is applied, and base is the regular price.
  void refusals_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("after");
    QTest::addColumn<double>("base");
    QTest::addColumn<int>("refusal");
    QTest::newRow("a fair discount") << 4.0 << 16.0 << 20.0 << int(sale::DiscountRefusal::None);
    // Landing exactly on 0.00 is accepted. Only going below it is refused.
    QTest::newRow("exactly 0.00 after the discount") << 2.1 << 0.0 << 2.1 << int(sale::DiscountRefusal::None);
    // One cent below zero already counts as under the price.
    QTest::newRow("one cent below 0") << 2.11 << -0.01 << 2.1 << int(sale::DiscountRefusal::UnderPrice);
    QTest::newRow("negative") << -3.0 << 23.0 << 20.0 << int(sale::DiscountRefusal::InvalidValue);
    // A zero discount that leaves the price above its regular price is refused as invalid, not
    // accepted.
    QTest::newRow("a price above the regular price") << 0.0 << 22.0 << 20.0 << int(sale::DiscountRefusal::InvalidValue);
    // Non-finite inputs are refused as invalid.
    QTest::newRow("infinite") << qInf() << 0.0 << 20.0 << int(sale::DiscountRefusal::InvalidValue);
    QTest::newRow("not a number") << qQNaN() << 0.0 << 20.0 << int(sale::DiscountRefusal::InvalidValue);
  }
  void refusals() {
    QFETCH(double, value);
    QFETCH(double, after);
    QFETCH(double, base);
    QFETCH(int, refusal);
    QCOMPARE(int(sale::refuseDiscount(money::decimalOf(value), c(after), c(base))), refusal);
  }

  // Presets must lie between 0 and 100 inclusive, and an absent value is refused.
  void presetPercentages_data() {
    QTest::addColumn<double>("percent");
    QTest::addColumn<bool>("usable");
    QTest::newRow("0") << 0.0 << true;
    QTest::newRow("12.5") << 12.5 << true;
    QTest::newRow("100") << 100.0 << true;
    QTest::newRow("above 100") << 100.5 << false;
    QTest::newRow("negative") << -1.0 << false;
    QTest::newRow("not a number") << qQNaN() << false;
  }
  void presetPercentages() {
    QFETCH(double, percent);
    QFETCH(bool, usable);
    QCOMPARE(sale::validPresetPercent(money::decimalOf(percent)), usable);
    QVERIFY(!sale::validPresetPercent(std::nullopt));
  }

  // ------------------------------------------------------------------ presets from the back office

  void presetsFromTheBackOffice_data() {
    // When overridden is false, the local back office's own customer groups answer the call.
    QTest::addColumn<bool>("overridden");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("expected"); // "name percent" after the load
    // "No Discount 0" comes first, followed by the store's groups in reply order.
    QTest::newRow("the store's groups") << false << QByteArray() << 0
                                        << QStringList{"No Discount 0", "Senior 10", "Veteran 15", "Staff 20", "Medical 12.5"};
    // The 150 % group is dropped, and the blank percentage is loaded as 0.
    QTest::newRow("a percentage out of range is left out")
        << true
        << QByteArray(R"({"statusCode":200,"result_discount":[{"id":"a","name":"Half","discountPercent":50},)"
                      R"({"id":"b","name":"Too much","discountPercent":150},{"id":"c","name":"Blank","discountPercent":""}]})")
        << 0 << QStringList{"No Discount 0", "Half 50", "Blank 0"};
    // A reply whose result_discount is not a list leaves only "No Discount".
    QTest::newRow("a reply without the list keeps No Discount")
        << true << QByteArray(R"({"statusCode":200,"result_discount":"none"})") << 0 << QStringList{"No Discount 0"};
    // A 500 status leaves only "No Discount".
    QTest::newRow("a refused call keeps No Discount")
        << true << QByteArray(R"({"message":"Down for maintenance"})") << 500 << QStringList{"No Discount 0"};
    // Sentinel row: the route is set to drop the connection instead of answering.
    QTest::newRow("a dropped connection raises and keeps No Discount")
        << true << QByteArray("drop") << 0 << QStringList{"No Discount 0"};
  }
  void presetsFromTheBackOffice() {
    QFETCH(bool, overridden);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QStringList, expected);
    // "drop" is a sentinel, not a JSON body, so it is checked before the body is parsed.
    if (body == "drop") {
      RouteOverride dropped;
      dropped.drop = true;
      m_office.setOverride("CUSTOMER", "GET", "customer-groups/groups-for-mobile", dropped);
    } else if (overridden) {
      m_office.setOverride("CUSTOMER", "GET", "customer-groups/groups-for-mobile", reply(parse(body.constData()), 0, -1, status));
    }
    // The presets are fetched through the dialog state and awaited before they are read.
    QCoro::waitFor(visit().loadPresets());
    QStringList got;
    for (const DiscountPreset &p : visit().presets.value()) got << p.name + ' ' + QString::number(p.percent);
    QCOMPARE(got, expected);
    // presetById finds the last loaded preset by its id, and an unknown id yields nothing.
    QCOMPARE(visit().presetById(visit().presets.value().last().id)->name, visit().presets.value().last().name);
    QVERIFY(!visit().presetById(QStringLiteral("no such group")));
  }

  // ------------------------------------------------------------------ age limit

  void ageLimit_data() {
    // shown is the age-limit date as displayed for the store date of now. result is the check on
    // born.
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDate>("born");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("result");
    // Times default to 17:00 UTC, which keeps the store date on the same calendar day in most
    // rows.
    const auto utc = [](int y, int m, int d, int h = 17, int min = 0) {
      return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone::utc());
    };
    const int pass = int(sale::AgeCheck::Passes), under = int(sale::AgeCheck::Under);
    // Each of these rows has a limit date exactly 19 years before the store date. Someone born on
    // that date passes.
    QTest::newRow("birthday today") << utc(2026, 12, 13) << QDate(2007, 12, 13) << "December 13th, 2007" << pass;
    QTest::newRow("a day short") << utc(2026, 12, 13) << QDate(2007, 12, 14) << "December 13th, 2007" << under;
    QTest::newRow("five days short") << utc(2026, 12, 13) << QDate(2007, 12, 18) << "December 13th, 2007" << under;
    // At 03:30 UTC on the 13th the store date is still the 12th, so the limit moves back a day and
    // a birthday on the 13th is under.
    QTest::newRow("still the 12th in New York") << utc(2026, 12, 13, 3, 30) << QDate(2007, 12, 13) << "December 12th, 2007"
                                                << under;
    // On 28 Feb 2027 the limit is 28 Feb 2008, so a 29 Feb 2008 birth is a day short.
    QTest::newRow("29 Feb, on 28 Feb") << utc(2027, 2, 28) << QDate(2008, 2, 29) << "February 28th, 2008" << under;
    // The day suffix keeps the zero-padded day, giving "01st".
    QTest::newRow("29 Feb, on 1 March") << utc(2027, 3, 1) << QDate(2008, 2, 29) << "March 01st, 2008" << pass;
    QTest::newRow("28 Feb, on 28 Feb") << utc(2027, 2, 28) << QDate(2008, 2, 28) << "February 28th, 2008" << pass;
    // In 2009 there is no 29 Feb, so on a leap day the limit falls back to 28 Feb 2009.
    QTest::newRow("leap today, born 28 Feb") << utc(2028, 2, 29) << QDate(2009, 2, 28) << "February 28th, 2009" << pass;
    QTest::newRow("leap today, born 1 March") << utc(2028, 2, 29) << QDate(2009, 3, 1) << "February 28th, 2009" << under;
  }
  // The store date is derived from the UTC instant, then the same date feeds both the display and
  // the check.
  void ageLimit() {
    QFETCH(QDateTime, now);
    QFETCH(QDate, born);
    QFETCH(QString, shown);
    QFETCH(int, result);
    const QDate today = storeDate(now);
    QCOMPARE(sale::formatDateWithSuffix(sale::ageLimitDate(today)), shown);
    QCOMPARE(int(sale::checkBirthDate(born, today)), result);
    // An absent birth date and an invalid QDate both report NoBirthDate instead of a pass or an
    // under.
    QCOMPARE(int(sale::checkBirthDate(std::nullopt, today)), int(sale::AgeCheck::NoBirthDate));
    QCOMPARE(int(sale::checkBirthDate(QDate(), today)), int(sale::AgeCheck::NoBirthDate));
  }

  // Days are zero-padded. 11, 12 and 13 take "th", while 21, 22, 23 and 31 take st, nd, rd and st.
  void daySuffix_data() {
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("text");
    for (auto [d, t] : std::initializer_list<std::pair<int, const char *>>{
             {1, "01st"}, {2, "02nd"}, {3, "03rd"}, {4, "04th"}, {11, "11th"}, {12, "12th"}, {13, "13th"},
             {21, "21st"}, {22, "22nd"}, {23, "23rd"}, {31, "31st"}})
      QTest::newRow(t) << d << QString::fromLatin1(t);
  }
  void daySuffix() {
    QFETCH(int, day);
    QFETCH(QString, text);
    // March 2007 has all 31 days, so every row forms a real date.
    QCOMPARE(sale::formatDateWithSuffix(QDate(2007, 3, day)), QStringLiteral("March ") + text + QStringLiteral(", 2007"));
  }

  // ------------------------------------------------------------------ the dialog's operations

  void dialog_data() {
    // The cart document is loaded before the dialog opens.
    QTest::addColumn<QByteArray>("cart");
    QTest::addColumn<QString>("lineCode");   // empty: the whole cart
    QTest::addColumn<QStringList>("steps");  // the cashier's steps after the opening
    QTest::addColumn<QString>("input");      // the input then
    QTest::addColumn<double>("shown");       // the after-discount price then
    QTest::addColumn<QString>("refusal");    // the red line then
    QTest::addColumn<QByteArray>("stored");  // what Submit stores (null: refused; "skip": not submitted)
    QTest::addColumn<bool>("manualTab");

    // "null" parses to JSON null, meaning the submission must be refused.
    const QByteArray nothing = "null";
    // "skip" is not JSON; it ends the case before any submission.
    const QByteArray skip = "skip";
    // Right after opening, the type is "%", the input is "0" and the shown price is the full
    // 20.00.
    QTest::newRow("open") << QByteArray(kLineL) << "L" << QStringList{} << "0" << 20.0 << "" << skip << true;
    // A $4 discount on two units is stored as 2 per unit, leaving 16 with a percentage of 0.
    QTest::newRow("$ 4") << QByteArray(kLineL) << "L" << QStringList{"$", "in:4"} << "4" << 16.0 << ""
                         << QByteArray(R"({"discount_amount":2,"discount_percentage":0,"amount":16})") << true;
    // 10 % of 20 is 2, stored as 1 per unit, leaving 18.
    QTest::newRow("% 10") << QByteArray(kLineL) << "L" << QStringList{"in:10"} << "10" << 18.0 << ""
                          << QByteArray(R"({"discount_amount":1,"discount_percentage":10,"amount":18})") << true;
    // Switching to "%" rewrites the input as 4 / 20 = "20.00", and the stored percentage becomes
    // 20.
    QTest::newRow("$ 4 then %") << QByteArray(kLineL) << "L" << QStringList{"$", "in:4", "%"} << "20.00" << 16.0 << ""
                                << QByteArray(R"({"discount_amount":2,"discount_percentage":20,"amount":16})") << true;
    QTest::newRow("% tapped twice changes nothing") << QByteArray(kLineL) << "L" << QStringList{"$", "in:4", "%", "%"}
                                                    << "20.00" << 16.0 << "" << skip << true;
    QTest::newRow("and back to $") << QByteArray(kLineL) << "L" << QStringList{"$", "in:4", "%", "%", "$"} << "4.00"
                                   << 16.0 << "" << skip << true;
    // The shown price follows the rounded 43 %, so 7 × 0.57 = 3.99, not the exact 4.00.
    QTest::newRow("rounded to a whole percentage") << QByteArray(kLineSmall) << "L" << QStringList{"$", "in:3", "%"}
                                                   << "43.00" << 3.99 << "" << skip << true;
    // A total of 15 takes 5 off 20, which is 25 % and 2.5 per unit.
    QTest::newRow("total price field") << QByteArray(kLineL) << "L" << QStringList{"total:15"} << "25.00" << 15.0 << ""
                                       << QByteArray(R"({"discount_amount":2.5,"discount_percentage":25,"amount":15})")
                                       << true;
    // A unit price of 7 in dollar mode takes 3 per unit, so the input becomes 6.00 over two units
    // and the total 14.
    QTest::newRow("unit price field, $") << QByteArray(kLineL) << "L" << QStringList{"$", "unit:7"} << "6.00" << 14.0 << ""
                                         << QByteArray(R"({"discount_amount":3,"discount_percentage":0,"amount":14})")
                                         << true;
    // $25 on a 20.00 line would leave −5, so the discount is refused as under the price.
    QTest::newRow("under the price") << QByteArray(kLineL) << "L" << QStringList{"$", "in:25"} << "25" << -5.0
                                     << "Please select discount under price of product" << nothing << true;
    QTest::newRow("negative") << QByteArray(kLineL) << "L" << QStringList{"$", "in:-3"} << "-3" << 23.0
                              << "Please enter a valid discount" << nothing << true;
    // A total of 22 converts to −10 %, which is refused as invalid.
    QTest::newRow("total above the regular price") << QByteArray(kLineL) << "L" << QStringList{"total:22"} << "-10.00"
                                                   << 22.0 << "Please enter a valid discount" << nothing << true;
    QTest::newRow("down to 0.00") << QByteArray(kLineCheap) << "L" << QStringList{"$", "in:2.10"} << "2.10" << 0.0 << ""
                                  << QByteArray(R"({"discount_amount":0.7,"discount_percentage":0,"amount":0})") << true;
    // A preset leaves the input at "0" and is submitted with the manual tab off.
    QTest::newRow("preset") << QByteArray(kLineL) << "L" << QStringList{"preset:15"} << "0" << 17.0 << ""
                            << QByteArray(R"({"discount_amount":1.5,"discount_percentage":15,"amount":17})") << false;
    QTest::newRow("preset on 2.5 units") << QByteArray(kLineHalves) << "L" << QStringList{"preset:15"} << "0" << 21.25 << ""
                                         << QByteArray(R"({"discount_amount":1.5,"discount_percentage":15,"amount":21.25})")
                                         << false;
    // $5 on a cart of 100 is split 60:40, giving shares 3 and 2.
    QTest::newRow("cart $ 5") << QByteArray(kTwoLines) << "" << QStringList{"$", "in:5"} << "5" << 95.0 << ""
                              << QByteArray(R"({"discount":5,"shares":[3,2]})") << true;
    QTest::newRow("cart % 10") << QByteArray(kTwoLines) << "" << QStringList{"in:10"} << "10" << 90.0 << ""
                               << QByteArray(R"({"discount":10,"shares":[6,4]})") << true;
    // 12.5 % of 100 is 12.5, split into 7.5 and 5.
    QTest::newRow("cart preset 12.5") << QByteArray(kTwoLines) << "" << QStringList{"preset:12.5"} << "0" << 87.5 << ""
                                      << QByteArray(R"({"discount":12.5,"shares":[7.5,5]})") << false;
    // One cent over the cart total of 100 is refused.
    QTest::newRow("cart under its total") << QByteArray(kTwoLines) << "" << QStringList{"$", "in:100.01"} << "100.01"
                                          << -0.01 << "Please select discount under price of product" << nothing << true;
  }
  // Loads the cart, opens the dialog on one line or on the whole cart, plays the steps, then
  // checks the fields, the shown price and the refusal. Unless told to skip, it submits and checks
  // what was stored.
  void dialog() {
    QFETCH(QByteArray, cart);
    QFETCH(QString, lineCode);
    QFETCH(QStringList, steps);
    QFETCH(QString, input);
    QFETCH(double, shown);
    QFETCH(QString, refusal);
    QFETCH(QByteArray, stored);
    QFETCH(bool, manualTab);
    loadCart(cart.constData());
    std::optional<ProductItem> target;
    if (!lineCode.isEmpty()) target = line(lineCode);
    // Opening has to succeed before the steps run.
    QVERIFY(QCoro::waitFor(visit().prepareDiscountDialog(target)));
    // The opening cleared every discount and leaves "%" with the input "0" on the undiscounted price.
    QCOMPARE(visit().discountTypeIndex.value(), 1);
    for (const auto &l : sale().activeCartItems.value()) QCOMPARE(l.discount_amount.value_or(0.0), 0.0);
    QCOMPARE(sale().activeCartData.value().data->discount_amount.value_or(0.0), 0.0);
    if (target) {
      // Both price fields open on the undiscounted values, formatted by money::round2DisplayFixed.
      QCOMPARE(visit().unitPriceController.value(), money::round2DisplayFixed(target->base_price_list_rate.value()));
      QCOMPARE(visit().totalPriceController.value(), money::round2DisplayFixed(visit().dialogBase()));
    }
    for (const QString &s : steps) step(s);
    QCOMPARE(visit().discountInputController.value(), input);
    QCOMPARE(c(visit().dialogTotalAmount.value()), c(shown));
    QCOMPARE(visit().discountRefusal(), refusal);

    if (stored == "skip") return;
    // The submission's success has to match whether a stored result is expected.
    const bool submitted = QCoro::waitFor(visit().submitDiscount(manualTab));
    const Json e = *json::parse(stored);
    QCOMPARE(submitted, !e.is_null());
    // The stored values are read only after the totals run the submission started has ended.
    settle();
    if (e.is_null()) {
      for (const auto &l : sale().activeCartItems.value()) QCOMPARE(l.discount_amount.value_or(0.0), 0.0);
      return;
    }
    if (target) {
      const ProductItem &l = line(lineCode);
      QCOMPARE(c(l.discount_amount.value()), c(e["discount_amount"].get<double>()));
      QCOMPARE(l.discount_percentage.value(), e["discount_percentage"].get<double>());
      QCOMPARE(c(l.amount), c(e["amount"].get<double>()));
      // Stored as the line update stores it.
      const Json storedLine = getCartFromMemory()["items"][0];
      QCOMPARE(c(storedLine["amount"].get<double>()), c(e["amount"].get<double>()));
      // The line is flagged as a percentage discount only when a percentage above 0 was stored.
      QCOMPARE(sale().isDiscountPercent.value(), e["discount_percentage"].get<double>() > 0);
    } else {
      const TotalCartData &doc = *sale().activeCartData.value().data;
      QCOMPARE(c(doc.discount_amount.value()), c(e["discount"].get<double>()));
      const auto &lines = sale().activeCartItems.value();
      // Shares are matched to the lines by position, in the order the cart holds them.
      for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(c(lines[i].invoice_discount_amount.value()), c(e["shares"][i].get<double>()));
    }
  }

  void promotionalLineKeepsItsPrice() {
    // Drops the quiet setup from init, so promotions can reply with a discounted price for line L.
    m_office.clearOverrides();
    m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate", reply(parse(R"({"result":[]})")));
    m_office.setOverride("PROMOTIONS", "POST", "promotions/apply",
                         reply(parse(R"({"appliedPromotions":[{"name":"Spring"}],"discountedItems":[{"itemCode":"L","discountedSellingPrice":8.0}]})")));
    loadCart(kLineL);
    QVERIFY(QCoro::waitFor(visit().prepareDiscountDialog(line("L"))));
    type("10");
    // A line priced by a promotion refuses any discount, and submitting leaves its percentage at
    // 0.
    QCOMPARE(visit().discountRefusal(), QStringLiteral("A promotion sets this item's price."));
    QVERIFY(!QCoro::waitFor(visit().submitDiscount(true)));
    QCOMPARE(line("L").discount_percentage.value_or(0.0), 0.0);
  }

  void openingWaitsForTheClearsTotals() {
    loadCart(kLineL);
    m_office.clearOverrides();
    // Reinstalled with an extra argument, which keeps the clear's totals run pending while the
    // opening is inspected.
    quietPromotionsAndTaxes(m_office, 600);
    auto opening = visit().prepareDiscountDialog(line("L"));
    // Until the clear's totals run has ended the input is not yet set to "0".
    QVERIFY(sale().totalsPending());
    QCOMPARE(visit().discountInputController.value(), QString());
    QVERIFY(QCoro::waitFor(std::move(opening)));
    QVERIFY(!sale().totalsPending());
    QCOMPARE(visit().discountInputController.value(), QStringLiteral("0"));
  }

  void openingOnALineThatLeftTheCart() {
    loadCart(kLineL);
    // A copy of the line with a changed code is no longer in the cart, so opening the dialog on it
    // fails.
    ProductItem gone = line("L");
    gone.item_code = QStringLiteral("X");
    QVERIFY(!QCoro::waitFor(visit().prepareDiscountDialog(gone)));
  }
};

// QTEST_MAIN supplies the main function that runs the suite.
QTEST_MAIN(TestCartDiscountRules)
#include "test_cart_discount_rules.moc"
