// The sale's money and limits in whole cents: cart totals, the weight limit, the discount dialog and the
// offline tax levels, as tables.
#include <QtTest>

#include "core/sale/cart/cart_totals.h"
#include "core/sale/cart/cart_weight.h"
#include "core/sale/cart/discount_dialog.h"
#include "core/sale/cart/discount_math.h"
#include "core/sale/cart/tax_levels.h"
#include "core/sale/tender/tender_math.h"

using namespace sale;

// Registers the types used as QTest columns so QFETCH can read them back.
Q_DECLARE_METATYPE(sale::CartTotalsInput)
Q_DECLARE_METATYPE(sale::CartTotals)
Q_DECLARE_METATYPE(QList<sale::TaxRate>)

namespace {

// The decimal a document's number stands for.
Decimal d(double v) { return decimalOrZero(v); }

// Quantity and list price go through decimal() with a field name, and non-finite values throw
// LineError (checked further down). The other figures use decimalOrZero, as the tests rely on for
// non-numbers.
CartLine line(double qty, double list, double unitDiscount = 0.0, std::optional<double> promo = std::nullopt,
              double weight = 0.0, double deposit = 0.0, double percent = 0.0) {
  CartLine l;
  l.qty = decimal(qty, "qty");
  l.listRate = decimal(list, "list");
  l.unitDiscount = d(unitDiscount);
  l.discountPercent = d(percent);
  // Sets a promotion only when one is passed. The promotional price of 0 row still sets 0.0 here,
  // and the totals are expected to ignore it.
  if (promo) l.promotionRate = d(*promo);
  l.weightPerUnit = d(weight);
  l.depositPerUnit = d(deposit);
  return l;
}

// A line discounted by a percentage, as the dialog writes it (the per-unit figure list x percentage / 100).
CartLine percentLine(double qty, double list, double percent) {
  CartLine l = line(qty, list, 0.0, std::nullopt, 0.0, 0.0, percent);
  // Replaces the zero unit discount that line() set and keeps the percentage. For 50 % of 5.85
  // this stores 2.925 a unit, unrounded.
  l.unitDiscount = money::mul(l.listRate, money::percent(l.discountPercent));
  return l;
}

// The cart discount: an amount, a percentage, and which of the two applies.
struct Discount {
  double amount = 0.0, percent = 0.0;
  bool percentMode = false;
};
// A reward, either a percentage or a fixed amount.
struct RewardIn {
  bool percent = false;
  double value = 0.0;
};

CartTotalsInput input(QList<CartLine> lines, Discount discount = {}, double tax = 0.0, RewardIn reward = {}) {
  CartTotalsInput in;
  in.lines = std::move(lines);
  in.discount = CartDiscount{d(discount.amount), d(discount.percent), discount.percentMode};
  // A tax of 0 adds no tax row at all, rather than a row of zero.
  if (tax != 0.0) in.taxes = {d(tax)};
  in.reward = Reward{reward.percent, d(reward.value)};
  return in;
}

// The same input with the tax rows a back office answered, each as it wrote it (fractions of a cent too).
CartTotalsInput taxRows(CartTotalsInput in, const QList<double> &rows) {
  // Drops the single tax row input() may have added, so only the rows given here count.
  in.taxes.clear();
  for (double r : rows) in.taxes.append(d(r));
  return in;
}

// Expected totals: per line {amount, share, line discount}, then the cart's figures.
CartTotals expect(QList<QList<Cents>> lines, Cents discount, Cents tax, Cents deposit, Centigrams weight,
                  Cents reward, Cents grand, Cents baseTotal) {
  CartTotals t;
  for (const auto &l : lines) {
    LineTotals lt;
    // QList::value gives 0 for a missing entry, so rows can be written as {amount, share} and
    // leave out the line discount.
    lt.amount = l.value(0);
    lt.share = l.value(1);
    lt.lineDiscount = l.value(2);
    // The line's amount after its share of the cart discount.
    lt.withShare = lt.amount - lt.share;
    t.lines.append(lt);
    t.subtotal += lt.amount;
  }
  t.discount = discount;
  t.tax = tax;
  t.deposit = deposit;
  t.weight = weight;
  t.reward = reward;
  t.grand = grand;
  t.baseTotal = baseTotal;
  // For T1: 1800 + 0 - 180 + 243 = 1863, the 18.63 its comment names.
  t.base = t.subtotal + deposit - discount + tax;
  return t;
}

// Builds a tax rate at a level. By default it is a percentage, and with percent false it is a
// fixed amount.
TaxRate rate(qint64 level, qint64 value, bool percent = true) { return TaxRate{level, percent, value}; }

} // namespace

class TestSaleCore : public QObject {
  Q_OBJECT
private Q_SLOTS:
  // The percentage is taken of the exact decimal, and only the result is rounded to cents.
  void percentOfRoundsTheDecimalOnce_data() {
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<double>("percent");
    QTest::addColumn<qint64>("expected");
    // 205 x 10 % = 20.5 cents rounds half up to 21.
    QTest::newRow("10 % of 2.05 is 0.205, rounds up") << qint64(205) << 10.0 << qint64(21);
    QTest::newRow("5 % of 1.50 is 0.075, rounds up") << qint64(150) << 5.0 << qint64(8);
    QTest::newRow("negative rounds away from zero") << qint64(-205) << 10.0 << qint64(-21);
    // 12.5 % of 100.00 is exactly 12.50, so a fractional percentage loses nothing.
    QTest::newRow("fraction of a percent") << qint64(10000) << 12.5 << qint64(1250);
    QTest::newRow("nothing of nothing") << qint64(0) << 13.0 << qint64(0);
  }
  void percentOfRoundsTheDecimalOnce() {
    QFETCH(qint64, amount);
    QFETCH(double, percent);
    QFETCH(qint64, expected);
    QCOMPARE(percentOf(amount, d(percent)), expected);
  }

  void notANumberIsNotMoney() {
    bool ok = true;
    // NaN converts to 0 cents and clears the ok flag, so a caller can tell it apart from a real
    // zero.
    QCOMPARE(toCents(std::nan(""), &ok), Cents(0));
    QVERIFY(!ok);
    QVERIFY_THROWS_EXCEPTION(LineError, decimal(std::numeric_limits<double>::infinity()));
    QVERIFY_THROWS_EXCEPTION(LineError, line(1.0, std::nan("")));
  }

  // A price, a quantity or a sum beyond what cents can hold is refused with an error, never wrapped.
  void sumsCannotOverflow() {
    QVERIFY_THROWS_EXCEPTION(LineError, line(1.0, 1e308));
    // 1e9 units at 1e12 each is far beyond what 64-bit cents hold, so the product throws instead
    // of wrapping.
    QVERIFY_THROWS_EXCEPTION(LineError, lineAmount(line(1e9, 1e12)));
    // Each line of 9e16 fits in 64-bit cents on its own. Only the sum of the lines overflows, so
    // the cart total must check its additions.
    QVERIFY_THROWS_EXCEPTION(LineError, cartTotals(input({line(1, 9e16), line(1, 9e16), line(1, 9e16)})));
    QVERIFY_THROWS_EXCEPTION(LineError, addCents(std::numeric_limits<Cents>::max(), 1));
    // The result would be the lowest int64, yet this is refused too: the range ends one above it.
    QVERIFY_THROWS_EXCEPTION(LineError, subCents(std::numeric_limits<Cents>::min() + 1, 1));
    // Summing the tendered lines overflows on the second line, so received() throws as well.
    QVERIFY_THROWS_EXCEPTION(LineError, received({TenderLine{std::numeric_limits<Cents>::max(), true}, TenderLine{1, false}}));
  }

  // A total below zero or beyond the range a sale can hold is refused: no payment covers it.
  void badTotalsCannotBeTendered_data() {
    QTest::addColumn<qint64>("grand");
    QTest::addColumn<bool>("refused");
    QTest::newRow("a negative total") << qint64(-599) << true;
    // A value far below zero, as an overflowed sum would leave.
    QTest::newRow("a wrapped total") << qint64(-7194230188746718400) << true;
    QTest::newRow("above ten million dollars") << qint64(kMaxSaleTotal + 1) << true;
    // The limit itself is still accepted, so the bound is inclusive.
    QTest::newRow("exactly ten million dollars") << qint64(kMaxSaleTotal) << false;
    QTest::newRow("nothing to pay") << qint64(0) << false;
    QTest::newRow("an ordinary sale") << qint64(4757) << false;
  }
  void badTotalsCannotBeTendered() {
    QFETCH(qint64, grand);
    QFETCH(bool, refused);
    const std::optional<QString> why = totalRefusal(grand);
    QCOMPARE(why.has_value(), refused);
    // A refused total also carries a message that starts with this fixed text.
    if (why) QVERIFY2(why->startsWith(QStringLiteral("This sale's total cannot be right: ")), qPrintable(*why));
    // One dollar of cash against the total: a refused total never passes, whatever was received.
    const QList<TenderLine> paid{TenderLine{std::max<Cents>(grand, 0) + 100, true}};
    QCOMPARE(tenderPasses(paid, grand), !refused);
  }

  // ------------------------------------------------------------------ cart totals

  void totals_data() {
    QTest::addColumn<CartTotalsInput>("in");
    QTest::addColumn<CartTotals>("expected");
    // qty 2 x 10.00 less 1.00 per unit, a 10 % cart discount, tax 2.43, a reward of 5 %:
    // base 18.00 - 1.80 + 2.43 = 18.63, reward 0.9315 -> 0.93, grand 17.70.
    QTest::newRow("T1") << input({line(2, 10.0, 1.0)}, {0.0, 10.0, true}, 2.43, {true, 5})
                        << expect({{1800, 180, 100}}, 180, 243, 0, 0, 93, 1770, 1620);
    QTest::newRow("T2") << input({line(3, 4.0, 0.0, 3.5, 1.5, 0.1), line(1, 12.0, 0.0, std::nullopt, 7.0)},
                                 {2.0, 0.0, false}, 1.30 + 0.55, {false, 5})
                        << expect({{1050, 93}, {1200, 107}}, 200, 185, 30, 1150, 500, 1765, 2050);
    // 100 cents over three equal lines is 33.33 each, and the cent left over goes to the first
    // line.
    QTest::newRow("T3 shares add up to the discount, the odd cent to the first")
        << input({line(1, 1.0), line(1, 1.0), line(1, 1.0)}, {1.0, 0.0, false})
        << expect({{100, 34}, {100, 33}, {100, 33}}, 100, 0, 0, 0, 0, 200, 200);
    // 10 % of 2.50 is 25, split 13 / 12 between the priced lines. The free line's weight is 0, so
    // its share is 0.
    QTest::newRow("a free last line gets no share")
        << input({line(1, 1.25), line(1, 1.25), line(1, 0.0)}, {0.0, 10.0, true})
        << expect({{125, 13}, {125, 12}, {0, 0}}, 25, 0, 0, 0, 0, 225, 225);
    // The per-unit line discount is what list price less the charged unit leaves: list - discount = charged.
    QTest::newRow("50 % of 5.85 is 2.925: the line is 2.93, its discount 2.92")
        << input({percentLine(1, 5.85, 50)}) << expect({{293, 0, 292}}, 0, 0, 0, 0, 0, 293, 293);
    QTest::newRow("50 % of 0.35 is 0.175: 0.18, its discount 0.17")
        << input({percentLine(1, 0.35, 50)}) << expect({{18, 0, 17}}, 0, 0, 0, 0, 0, 18, 18);
    QTest::newRow("30 % of 2.05 leaves 1.435: 1.44, its discount 0.61")
        << input({percentLine(1, 2.05, 30)}) << expect({{144, 0, 61}}, 0, 0, 0, 0, 0, 144, 144);
    // Two units charge exactly 5.85, and the discount per unit, 2.925, rounds to 2.93.
    QTest::newRow("50 % of two at 5.85: 5.85 charged, 2.925 off each unit rounds to 2.93")
        << input({percentLine(2, 5.85, 50)}) << expect({{585, 0, 293}}, 0, 0, 0, 0, 0, 585, 585);
    QTest::newRow("50 % of three at 5.85: 8.78 charged (2.9267 a unit), 2.92 off each unit")
        << input({percentLine(3, 5.85, 50)}) << expect({{878, 0, 292}}, 0, 0, 0, 0, 0, 878, 878);
    QTest::newRow("a promotion keeps its stated per-unit discount")
        << input({line(1, 5.85, 0.0, 3.0)}) << expect({{300, 0, 0}}, 0, 0, 0, 0, 0, 300, 300);
    // 2.5 x 1.01 = 2.525. Its 10 % leaves 2.5 x 0.909 = 2.2725, charged 2.27, and the unit
    // discount 0.101 shows as 0.10.
    QTest::newRow("a percentage of a fractional quantity, rounded once")
        << input({percentLine(2.5, 1.01, 10)}) << expect({{227, 0, 10}}, 0, 0, 0, 0, 0, 227, 227);
    // The exact 10.005 rounds once, up to 10.01. Rounding 3.335 to 3.34 first would charge 10.02.
    QTest::newRow("promotion 3.335 x 3 is 10.005: 10.01")
        << input({line(3, 4.0, 0.0, 3.335)}) << expect({{1001, 0}}, 0, 0, 0, 0, 0, 1001, 1001);
    // 10 % of 2.05 is 20.5 cents, so the reward is 21 and the grand total 184.
    QTest::newRow("T4 reward percent on cents") << input({line(1, 2.05)}, {}, 0.0, {true, 10})
                                                << expect({{205, 0}}, 0, 0, 0, 0, 21, 184, 205);
    // 3 x 9.666... is 29.0000, so rounding the product once charges 29.00. The unit discount of
    // 0.333 shows as 0.33.
    QTest::newRow("T6 per-unit discount times qty, rounded once")
        << input({line(3, 10.0, 0.3333333333333333)}) << expect({{2900, 0, 33}}, 0, 0, 0, 0, 0, 2900, 2900);
    // A document's per-unit discount on a fractional line: 2.525 - 0.0025 = 2.5225 rounded once is 2.52 (the
    // discount to the cent first, 0.00, would charge 2.53).
    QTest::newRow("2.5 at 1.01 less 0.001 a unit: 2.52")
        << input({line(2.5, 1.01, 0.001)}) << expect({{252, 0, 0}}, 0, 0, 0, 0, 0, 252, 252);
    // The charged 2.4705 rounds to 2.47, while the unit discount 0.006 rounds up to 0.01.
    QTest::newRow("0.75 at 3.30 less 0.006 a unit: 2.4705, 2.47")
        << input({line(0.75, 3.30, 0.006)}) << expect({{247, 0, 1}}, 0, 0, 0, 0, 0, 247, 247);
    // Tax rows as the back office answers them: their exact sum rounded once (3.015 is 3.02; each row to the
    // cent first would charge 3.03).
    QTest::newRow("three tax rows of 1.005: 3.02")
        << taxRows(input({line(1, 10.0)}), {1.005, 1.005, 1.005}) << expect({{1000, 0}}, 0, 302, 0, 0, 0, 1302, 1000);
    QTest::newRow("tax rows of 0.004 and 0.004: 0.01")
        << taxRows(input({line(1, 10.0)}), {0.004, 0.004}) << expect({{1000, 0}}, 0, 1, 0, 0, 0, 1001, 1000);
    // A fixed reward of 5.00 on a 3.00 sale is cut to 3.00, so the reward shows 300 and the grand
    // total stays at 0.
    QTest::newRow("T7 reward never below zero") << input({line(1, 3.0)}, {}, 0.0, {false, 5})
                                                << expect({{300, 0}}, 0, 0, 0, 0, 300, 0, 300);
    // 5 % of 1.50 is 7.5 cents, which rounds to 8 and leaves 142.
    QTest::newRow("T8 percent discount half away from zero")
        << input({line(1, 1.5)}, {0.0, 5.0, true}) << expect({{150, 8}}, 8, 0, 0, 0, 0, 142, 142);
    QTest::newRow("percentage ignored unless percent mode")
        << input({line(1, 10.0)}, {1.0, 50.0, false}) << expect({{1000, 100}}, 100, 0, 0, 0, 0, 900, 900);
    // The discount is capped at the 20.00 subtotal, but the 1.00 tax is still added, so 1.00 is
    // charged and baseTotal is 0.
    QTest::newRow("cart discount larger than the subtotal")
        << input({line(1, 20.0)}, {50.0, 0.0, false}, 1.0) << expect({{2000, 2000}}, 2000, 100, 0, 0, 0, 100, 0);
    QTest::newRow("negative discount is none") << input({line(1, 20.0)}, {-5.0, 0.0, false})
                                               << expect({{2000, 0}}, 0, 0, 0, 0, 0, 2000, 2000);
    // The promotional 0.0 is ignored, so the list price less 0.50 a unit applies: 2 x 4.50 = 9.00.
    QTest::newRow("promotional price 0 is no promotion")
        << input({line(2, 5.0, 0.5, 0.0)}) << expect({{900, 0, 50}}, 0, 0, 0, 0, 0, 900, 900);
    // An empty cart charges nothing, even with a tax row given.
    QTest::newRow("empty cart: no tax") << input({}, {}, 3.0) << expect({}, 0, 0, 0, 0, 0, 0, 0);
    // Deposits: 2 x 0.25 + 3 x 0.10 = 0.80. Weight: 2 x 3.5 + 3 x 0.333 = 7.999, stored as 800.
    QTest::newRow("deposits and weight per unit times qty")
        << input({line(2, 1.0, 0.0, std::nullopt, 3.5, 0.25), line(3, 1.0, 0.0, std::nullopt, 0.333, 0.1)})
        << expect({{200, 0}, {300, 0}}, 0, 0, 80, 800, 0, 580, 500);
    QTest::newRow("reward not a number is none") << input({line(1, 4.0)}, {}, 0.0, {false, std::nan("")})
                                                 << expect({{400, 0}}, 0, 0, 0, 0, 0, 400, 400);

  }
  void totals() {
    QFETCH(CartTotalsInput, in);
    QFETCH(CartTotals, expected);
    const CartTotals t = cartTotals(in);
    QCOMPARE(t.lines.size(), expected.lines.size());
    Cents shareSum = 0;
    for (int i = 0; i < t.lines.size(); ++i) {
      QCOMPARE(t.lines[i].amount, expected.lines[i].amount);
      QCOMPARE(t.lines[i].share, expected.lines[i].share);
      QCOMPARE(t.lines[i].withShare, expected.lines[i].withShare);
      QCOMPARE(t.lines[i].lineDiscount, expected.lines[i].lineDiscount);
      shareSum += t.lines[i].share;
    }
    QCOMPARE(t.subtotal, expected.subtotal);
    QCOMPARE(t.discount, expected.discount);
    // The line shares must add up to the cart discount whenever there are amounts to share it
    // over. For the empty cart the check is skipped.
    if (t.subtotal != 0) QCOMPARE(shareSum, t.discount);
    QCOMPARE(t.tax, expected.tax);
    QCOMPARE(t.deposit, expected.deposit);
    QCOMPARE(t.weight, expected.weight);
    QCOMPARE(t.base, expected.base);
    QCOMPARE(t.reward, expected.reward);
    QCOMPARE(t.grand, expected.grand);
    QCOMPARE(t.baseTotal, expected.baseTotal);
  }

  void sharesAddUpWhateverTheWeights_data() {
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QList<Cents>>("weights");
    QTest::addColumn<QList<Cents>>("expected");
    QTest::newRow("thirds") << qint64(100) << QList<Cents>{1, 1, 1} << QList<Cents>{34, 33, 33};
    // 200 x 1050 / 2250 = 93.3 and 200 x 1200 / 2250 = 106.7 round to 93 and 107, which add up to
    // 200.
    QTest::newRow("proportional") << qint64(200) << QList<Cents>{1050, 1200} << QList<Cents>{93, 107};
    QTest::newRow("all weights zero") << qint64(100) << QList<Cents>{0, 0} << QList<Cents>{0, 0};
    QTest::newRow("one part") << qint64(7) << QList<Cents>{5} << QList<Cents>{7};
    QTest::newRow("no parts") << qint64(7) << QList<Cents>{} << QList<Cents>{};
    QTest::newRow("a part of 0 gets 0") << qint64(25) << QList<Cents>{125, 125, 0} << QList<Cents>{13, 12, 0};
    // 2545 is half of 5090. Each 4.99 line is owed 249.5, and the five odd cents go to the first
    // five of them.
    QTest::newRow("ten 4.99 and a 1.00 at 50 %")
        << qint64(2545) << QList<Cents>{499, 499, 499, 499, 499, 499, 499, 499, 499, 499, 100}
        << QList<Cents>{250, 250, 250, 250, 250, 249, 249, 249, 249, 249, 50};
    // A negative weight gets nothing, and the whole total goes to the positive weight.
    QTest::newRow("a negative weight gets 0") << qint64(10) << QList<Cents>{-5, 20} << QList<Cents>{0, 10};
    // A negative total is split like its positive mirror, with the extra cent on the first part.
    QTest::newRow("a negative total, mirrored") << qint64(-100) << QList<Cents>{1, 1, 1} << QList<Cents>{-34, -33, -33};
  }
  void sharesAddUpWhateverTheWeights() {
    QFETCH(qint64, total);
    QFETCH(QList<Cents>, weights);
    QFETCH(QList<Cents>, expected);
    QCOMPARE(money::allocate(total, weights), expected);
  }

  // 60-line carts: every share within one cent of its exact proportion, never below 0, adding up.
  void sharesStayWithinACent() {
    // A fixed seed makes every run draw the same carts, so a failing run number can be reproduced.
    QRandomGenerator rng(20261215);
    for (int run = 0; run < 2000; ++run) {
      QList<Cents> weights;
      qint64 sum = 0;
      for (int i = 0; i < 60; ++i) {
        // About a third of the weights are zero, to check that zero weights always get 0.
        weights.append(rng.bounded(3) == 0 ? 0 : rng.bounded(1, 20000));
        sum += weights.last();
      }
      // The total stays between 0 and the sum of the weights, so no part has to exceed its own
      // weight.
      const Cents total = sum == 0 ? 0 : rng.bounded(qint64(0), sum + 1);
      const QList<Cents> parts = money::allocate(total, weights);
      Cents given = 0;
      for (int i = 0; i < parts.size(); ++i) {
        given += parts[i];
        // With the total at most the sum of the weights, each part lies between 0 and its weight.
        QVERIFY(parts[i] >= 0 && parts[i] <= weights[i]);
        // |part - total * w / sum| < 1, in whole numbers.
        if (sum != 0) QVERIFY2(std::abs(parts[i] * sum - total * weights[i]) < sum, qPrintable(QString::number(run)));
        if (weights[i] == 0) QCOMPARE(parts[i], Cents(0));
      }
      // The sum is checked only when there was some weight to share over.
      if (sum != 0) QCOMPARE(given, total);
    }
  }

  // ------------------------------------------------------------------ weight limit

  void weightLimit_data() {
    QTest::addColumn<QList<CartLine>>("cart");
    QTest::addColumn<double>("adding");
    QTest::addColumn<bool>("fits");
    // Builds a single-unit line at price 1.00 whose only figure of interest is its per-unit
    // weight.
    const auto weighs = [](double grams, double qty = 1.0) { return line(qty, 1.0, 0.0, std::nullopt, grams); };
    QTest::newRow("28.50 + 1.50 passes") << QList<CartLine>{weighs(28.50)} << 1.50 << true;
    QTest::newRow("28.51 + 1.50 refused") << QList<CartLine>{weighs(28.51)} << 1.50 << false;
    QTest::newRow("30 alone passes") << QList<CartLine>{} << 30.0 << true;
    QTest::newRow("30.01 alone refused") << QList<CartLine>{} << 30.01 << false;
    // 30.004 would show as 30.00 at two decimals, yet it is refused, so the limit compares the
    // exact value.
    QTest::newRow("30.004 alone refused") << QList<CartLine>{} << 30.004 << false;
    QTest::newRow("29.996 + 0.004 passes") << QList<CartLine>{weighs(29.996)} << 0.004 << true;
    QTest::newRow("29.996 + 0.0041 refused") << QList<CartLine>{weighs(29.996)} << 0.0041 << false;
    // 2 x 7.5 + 3 x 0.1 + 3 x 0.2 = 15.9 exactly, and 15.9 + 14.1 = 30.0 lands right on the limit.
    QTest::newRow("weight x qty summed before rounding")
        << QList<CartLine>{weighs(7.5, 2), weighs(0.1, 3), weighs(0.2, 3)} << 14.1 << true;
    QTest::newRow("one hundredth over") << QList<CartLine>{weighs(7.5, 2), weighs(0.1, 3), weighs(0.2, 3)} << 14.11
                                        << false;
    // A NaN addition counts as zero, so a cart already at the limit still fits.
    QTest::newRow("no weight given adds nothing") << QList<CartLine>{weighs(30.0)} << std::nan("") << true;
  }
  void weightLimit() {
    QFETCH(QList<CartLine>, cart);
    QFETCH(double, adding);
    QFETCH(bool, fits);
    // The cart weight is summed exactly and passed to the limit check together with the addition.
    QCOMPARE(fitsWeightLimit(exactCartWeight(cart), d(adding)), fits);
  }

  // ------------------------------------------------------------------ discount dialog

  void dialogTotal_data() {
    QTest::addColumn<double>("base");
    QTest::addColumn<bool>("percent");
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("total");
    // A cart whose base total is 30.00 or 16.20; the cart discount is the percentage of it, rounded once.
    QTest::newRow("cart, amount") << 30.0 << false << 2.0 << qint64(2800);
    // 10 % of 30.00 is 3.00, leaving 27.00.
    QTest::newRow("cart, percent") << 30.0 << true << 10.0 << qint64(2700);
    QTest::newRow("cart, no discount") << 30.0 << false << 0.0 << qint64(3000);
    QTest::newRow("cart, amount of 1.20") << 16.20 << false << 1.2 << qint64(1500);
    // 10 % of 16.20 is 1.62, leaving 14.58.
    QTest::newRow("cart, 10 %") << 16.20 << true << 10.0 << qint64(1458);
    QTest::newRow("cart, half") << 16.20 << true << 50.0 << qint64(810);
    QTest::newRow("an amount is money: 1.235 is 1.24") << 30.0 << false << 1.235 << qint64(2876);
    // For the cart the discount itself is rounded: 2.925 becomes 2.93 and leaves 2.92. The same 50
    // % on a line rounds the charged price to 2.93 instead.
    QTest::newRow("cart, 50 % of 5.85: the discount 2.925 is 2.93") << 5.85 << true << 50.0 << qint64(292);
  }
  void dialogTotal() {
    QFETCH(double, base);
    QFETCH(bool, percent);
    QFETCH(double, value);
    QFETCH(qint64, total);
    // The base total enters as cents and the discount value as an exact decimal.
    QCOMPARE(cartPriceAfterDiscount(toCents(base), percent, d(value)), total);
  }

  // The line dialog shows the price the totals charge, for percentages, amounts and presets alike.
  void lineDialogShowsWhatIsCharged_data() {
    QTest::addColumn<double>("qty");
    QTest::addColumn<double>("list");
    QTest::addColumn<bool>("percent");
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("after");
    QTest::newRow("50 % of 5.85: 2.93") << 1.0 << 5.85 << true << 50.0 << qint64(293);
    QTest::newRow("50 % of 0.35: 0.18") << 1.0 << 0.35 << true << 50.0 << qint64(18);
    QTest::newRow("30 % of 2.05: 1.44") << 1.0 << 2.05 << true << 30.0 << qint64(144);
    QTest::newRow("10 % of 2 x 10.00: 18.00") << 2.0 << 10.0 << true << 10.0 << qint64(1800);
    QTest::newRow("$4 off 2 x 10.00: 16.00") << 2.0 << 10.0 << false << 4.0 << qint64(1600);
    // 3 x 1.01 = 3.03, less 1.00.
    QTest::newRow("$1 off 3 x 1.01: 2.03") << 3.0 << 1.01 << false << 1.0 << qint64(203);
    // 1.515 - 1.00 = 0.515 rounds half up to 0.52.
    QTest::newRow("$1 off 1.5 x 1.01 (1.515): 0.52") << 1.5 << 1.01 << false << 1.0 << qint64(52);
    // 2.5 x 10.00 x 0.85 = 21.25.
    QTest::newRow("preset 15 % of 2.5 x 10.00: 21.25") << 2.5 << 10.0 << true << 15.0 << qint64(2125);
  }
  void lineDialogShowsWhatIsCharged() {
    QFETCH(double, qty);
    QFETCH(double, list);
    QFETCH(bool, percent);
    QFETCH(double, value);
    QFETCH(qint64, after);
    QCOMPARE(linePriceAfterDiscount(d(list), d(qty), percent, d(value)), after);
    // The submission stores what the dialog showed, and the totals charge it from the stored figures.
    const LineDiscount ld = lineDiscount(percent ? DiscountKind::Percent : DiscountKind::Amount, d(value), d(qty), d(list));
    QCOMPARE(ld.amountCents, after);
    // Takes the per-unit discount when the dialog stored one. Otherwise the whole-line amount is
    // spread evenly over the quantity.
    const double perUnit = ld.unitDiscount ? money::toDouble(*ld.unitDiscount) : money::fromCents(ld.amountDiscount) / qty;
    // Rebuilds the line from the stored figures, with the percentage only in percent mode, as the
    // cart would hold it.
    CartLine stored = line(qty, list, perUnit, std::nullopt, 0.0, 0.0, percent ? value : 0.0);
    QCOMPARE(lineAmount(stored), after);
    // The charge must match both for the line alone and as the grand total of a cart holding only
    // that line.
    QCOMPARE(cartTotals(input({stored})).grand, after);
  }

  void dialogPriceFields_data() {
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("qty");
    QTest::addColumn<qint64>("unit");
    QTest::newRow("27.00 over 3") << qint64(2700) << 3.0 << qint64(900);
    QTest::newRow("10.00 over 3, to the cent") << qint64(1000) << 3.0 << qint64(333);
    QTest::newRow("20.00 over 3, to the cent") << qint64(2000) << 3.0 << qint64(667);
    // 2.25 / 2 = 1.125 rounds half up to 1.13.
    QTest::newRow("2.25 over 2 is 1.125: 1.13") << qint64(225) << 2.0 << qint64(113);
    // A zero quantity yields 0 instead of dividing by zero.
    QTest::newRow("no units") << qint64(1000) << 0.0 << qint64(0);
  }
  void dialogPriceFields() {
    QFETCH(qint64, total);
    QFETCH(double, qty);
    QFETCH(qint64, unit);
    QCOMPARE(unitPriceOf(total, d(qty)), unit);
    // The reverse conversion multiplies the unit price by the quantity and rounds once, or gives 0
    // for no units.
    QCOMPARE(totalPriceOf(Decimal::cents(unit), d(qty)), qty == 0.0 ? Cents(0) : money::roundToCents(money::mul(Decimal::cents(unit), d(qty))));
  }

  void dialogDiscountForTarget_data() {
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<qint64>("target");
    QTest::addColumn<bool>("percent");
    QTest::addColumn<double>("discount");
    QTest::newRow("amount") << qint64(3000) << qint64(2700) << false << 3.0;
    QTest::newRow("percent") << qint64(3000) << qint64(2700) << true << 10.0;
    // A percentage of a zero amount is 0.
    QTest::newRow("percent of nothing") << qint64(0) << qint64(500) << true << 0.0;
    // A target above the amount is not clamped: the discount comes out negative.
    QTest::newRow("a higher target is a negative discount") << qint64(1000) << qint64(1200) << false << -2.0;
  }
  void dialogDiscountForTarget() {
    QFETCH(qint64, amount);
    QFETCH(qint64, target);
    QFETCH(bool, percent);
    QFETCH(double, discount);
    // Both sides pass through toCents, so the comparison is in whole cents rather than raw
    // doubles.
    QCOMPARE(toCents(discountForTarget(amount, target, percent)), toCents(discount));
  }

  // A total price typed in "%" mode: the percentage has no finite decimal, the line still charges the price typed.
  void typedTotalIsCharged() {
    // For targets like 19.99 of 30.00 the percentage repeats forever. Each one still has to charge
    // exactly the typed price on 3 x 10.00.
    for (Cents target : {Cents(1999), Cents(2000), Cents(1), Cents(2999)}) {
      const double pct = discountForTarget(3000, target, true);
      QCOMPARE(linePriceAfterDiscount(d(10.0), d(3.0), true, d(pct)), target);
    }
  }

  // ------------------------------------------------------------------ offline tax levels

  void taxLevels_data() {
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<QList<TaxRate>>("rates");
    QTest::addColumn<QList<Cents>>("taxes"); // in applied order
    QTest::addColumn<qint64>("total");
    // 1 % of 2.50 is 2.5 cents, which rounds to 3.
    QTest::newRow("X1 1 % of 2.50 rounds half away from zero") << qint64(250) << QList<TaxRate>{rate(1, 1)}
                                                               << QList<Cents>{3} << qint64(3);
    // 13 % of 12.50 is 1.625, which rounds to 1.63.
    QTest::newRow("X1 13 % of 12.50") << qint64(1250) << QList<TaxRate>{rate(1, 13)} << QList<Cents>{163} << qint64(163);
    QTest::newRow("X1 5 % of 20.50") << qint64(2050) << QList<TaxRate>{rate(1, 5)} << QList<Cents>{103} << qint64(103);
    // Applied by level: 10 % of 100.00 is 10.00, 5 % of 110.00 is 5.50, and 1 % of 115.50 is
    // 1.155, rounded to 1.16. Total 16.66.
    QTest::newRow("X2 levels compound, listed in any order")
        << qint64(10000) << QList<TaxRate>{rate(3, 1), rate(1, 10), rate(2, 5)} << QList<Cents>{1000, 550, 116}
        << qint64(1666);
    // Two rates at the same level each apply to the same base, 50 + 50, and do not compound on
    // each other.
    QTest::newRow("same level does not compound") << qint64(1000) << QList<TaxRate>{rate(1, 5), rate(1, 5)}
                                                  << QList<Cents>{50, 50} << qint64(100);
    // A non-percent rate of 2 adds 200 cents, whatever the amount.
    QTest::newRow("fixed amount whatever the base") << qint64(3700) << QList<TaxRate>{rate(1, 2, false)}
                                                    << QList<Cents>{200} << qint64(200);
    // Only levels 1 to 3 apply: the level-4 rate adds no tax and no entry.
    QTest::newRow("level 4 never applied") << qint64(1000) << QList<TaxRate>{rate(4, 10), rate(1, 10)}
                                           << QList<Cents>{100} << qint64(100);
    QTest::newRow("no rates") << qint64(1235) << QList<TaxRate>{} << QList<Cents>{} << qint64(0);
  }
  // $100.00 with 10 % off at 13 %: the line is taxed on 90.00, its amount after its share of the discount.
  void taxIsOnTheDiscountedAmount() {
    const CartTotals t = cartTotals(input({line(1, 100.0)}, {0.0, 10.0, true}));
    QCOMPARE(t.lines[0].withShare, Cents(9000));
    // 13 % of 90.00 is 11.70, not the 13.00 the list price would give.
    QCOMPARE(applyTaxLevels(t.lines[0].withShare, {rate(1, 13)}).total, Cents(1170));
    const CartTotals taxed = cartTotals(input({line(1, 100.0)}, {0.0, 10.0, true}, 11.70));
    // 90.00 + 11.70 = 101.70.
    QCOMPARE(taxed.grand, Cents(10170));
  }

  void taxLevels() {
    QFETCH(qint64, amount);
    QFETCH(QList<TaxRate>, rates);
    QFETCH(QList<Cents>, taxes);
    QFETCH(qint64, total);
    const LineTax t = applyTaxLevels(amount, rates);
    QCOMPARE(t.amounts, taxes);
    // Each tax amount has a matching applied rate.
    QCOMPARE(t.applied.size(), taxes.size());
    QCOMPARE(t.total, total);
    // withTax is the amount plus every tax applied.
    QCOMPARE(t.withTax, amount + total);
    // The three perLevel entries add up to the number of taxes applied, so a skipped level-4 rate
    // is not counted.
    QCOMPARE(t.perLevel[0] + t.perLevel[1] + t.perLevel[2], qint64(taxes.size()));
  }
};

// Runs the tests with a core application and no GUI.
QTEST_GUILESS_MAIN(TestSaleCore)
#include "test_sale_core.moc"
