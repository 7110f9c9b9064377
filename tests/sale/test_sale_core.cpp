// The sale's money and limits in whole cents: cart totals, the weight limit, the discount dialog and the
// offline tax levels, as tables.
#include <QtTest>

#include "core/sale/cart/cart_totals.h"
#include "core/sale/cart/cart_weight.h"
#include "core/sale/cart/discount_dialog.h"
#include "core/sale/cart/tax_levels.h"

using namespace sale;

Q_DECLARE_METATYPE(sale::CartTotalsInput)
Q_DECLARE_METATYPE(sale::CartTotals)
Q_DECLARE_METATYPE(QList<sale::TaxRate>)

namespace {

CartLine line(double qty, double list, double unitDiscount = 0.0, std::optional<double> promo = std::nullopt,
              double weight = 0.0, double deposit = 0.0) {
  CartLine l;
  l.qty = qty;
  l.listRate = list;
  l.unitDiscount = unitDiscount;
  l.promotionRate = promo;
  l.weightPerUnit = weight;
  l.depositPerUnit = deposit;
  return l;
}

CartTotalsInput input(QList<CartLine> lines, CartDiscount discount = {}, double tax = 0.0, Reward reward = {}) {
  return CartTotalsInput{std::move(lines), discount, tax, reward};
}

// Expected totals: per line {amount, share, line discount}, then the cart's figures.
CartTotals expect(QList<QList<Cents>> lines, Cents discount, Cents tax, Cents deposit, Centigrams weight,
                  Cents reward, Cents grand, Cents baseTotal) {
  CartTotals t;
  for (const auto &l : lines) {
    LineTotals lt;
    lt.amount = l.value(0);
    lt.share = l.value(1);
    lt.lineDiscount = l.value(2);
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
  t.base = t.subtotal + deposit - discount + tax;
  return t;
}

TaxRate rate(qint64 level, qint64 value, bool percent = true) { return TaxRate{level, percent, value}; }

} // namespace

class TestSaleCore : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void percentOfRoundsTheDecimalOnce_data() {
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<double>("percent");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("10 % of 2.05 is 0.205, rounds up") << qint64(205) << 10.0 << qint64(21);
    QTest::newRow("5 % of 1.50 is 0.075, rounds up") << qint64(150) << 5.0 << qint64(8);
    QTest::newRow("negative rounds away from zero") << qint64(-205) << 10.0 << qint64(-21);
    QTest::newRow("fraction of a percent") << qint64(10000) << 12.5 << qint64(1250);
    QTest::newRow("nothing of nothing") << qint64(0) << 13.0 << qint64(0);
  }
  void percentOfRoundsTheDecimalOnce() {
    QFETCH(qint64, amount);
    QFETCH(double, percent);
    QFETCH(qint64, expected);
    QCOMPARE(percentOf(amount, percent), expected);
  }

  void notANumberIsNotMoney() {
    bool ok = true;
    QCOMPARE(toCents(std::nan(""), &ok), Cents(0));
    QVERIFY(!ok);
    QCOMPARE(percentOf(100, std::numeric_limits<double>::infinity(), &ok), Cents(0));
    QVERIFY(!ok);
    QVERIFY_THROWS_EXCEPTION(LineError, lineAmount(line(1.0, std::nan(""))));
    QVERIFY_THROWS_EXCEPTION(LineError, cartTotals(input({line(1.0, 1.0), line(std::nan(""), 2.0)})));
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
    QTest::newRow("T3 shares add up to the discount")
        << input({line(1, 1.0), line(1, 1.0), line(1, 1.0)}, {1.0, 0.0, false})
        << expect({{100, 33}, {100, 33}, {100, 34}}, 100, 0, 0, 0, 0, 200, 200);
    QTest::newRow("T4 reward percent on cents") << input({line(1, 2.05)}, {}, 0.0, {true, 10})
                                                << expect({{205, 0}}, 0, 0, 0, 0, 21, 184, 205);
    QTest::newRow("T6 per-unit discount times qty, rounded once")
        << input({line(3, 10.0, 0.3333333333333333)}) << expect({{2900, 0, 33}}, 0, 0, 0, 0, 0, 2900, 2900);
    QTest::newRow("T7 reward never below zero") << input({line(1, 3.0)}, {}, 0.0, {false, 5})
                                                << expect({{300, 0}}, 0, 0, 0, 0, 300, 0, 300);
    QTest::newRow("T8 percent discount half away from zero")
        << input({line(1, 1.5)}, {0.0, 5.0, true}) << expect({{150, 8}}, 8, 0, 0, 0, 0, 142, 142);
    QTest::newRow("percentage ignored unless percent mode")
        << input({line(1, 10.0)}, {1.0, 50.0, false}) << expect({{1000, 100}}, 100, 0, 0, 0, 0, 900, 900);
    QTest::newRow("cart discount larger than the subtotal")
        << input({line(1, 20.0)}, {50.0, 0.0, false}, 1.0) << expect({{2000, 2000}}, 2000, 100, 0, 0, 0, 100, 0);
    QTest::newRow("negative discount is none") << input({line(1, 20.0)}, {-5.0, 0.0, false})
                                               << expect({{2000, 0}}, 0, 0, 0, 0, 0, 2000, 2000);
    QTest::newRow("promotional price 0 is no promotion")
        << input({line(2, 5.0, 0.5, 0.0)}) << expect({{900, 0, 50}}, 0, 0, 0, 0, 0, 900, 900);
    QTest::newRow("empty cart: no tax") << input({}, {}, 3.0) << expect({}, 0, 0, 0, 0, 0, 0, 0);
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
    QTest::newRow("thirds") << qint64(100) << QList<Cents>{1, 1, 1} << QList<Cents>{33, 33, 34};
    QTest::newRow("proportional") << qint64(200) << QList<Cents>{1050, 1200} << QList<Cents>{93, 107};
    QTest::newRow("all weights zero") << qint64(100) << QList<Cents>{0, 0} << QList<Cents>{0, 100};
    QTest::newRow("one part") << qint64(7) << QList<Cents>{5} << QList<Cents>{7};
    QTest::newRow("no parts") << qint64(7) << QList<Cents>{} << QList<Cents>{};
  }
  void sharesAddUpWhateverTheWeights() {
    QFETCH(qint64, total);
    QFETCH(QList<Cents>, weights);
    QFETCH(QList<Cents>, expected);
    QCOMPARE(shares(total, weights), expected);
  }

  // ------------------------------------------------------------------ weight limit

  void weightLimit_data() {
    QTest::addColumn<QList<CartLine>>("cart");
    QTest::addColumn<double>("adding");
    QTest::addColumn<bool>("fits");
    const auto weighs = [](double grams, double qty = 1.0) { return line(qty, 1.0, 0.0, std::nullopt, grams); };
    QTest::newRow("28.50 + 1.50 passes") << QList<CartLine>{weighs(28.50)} << 1.50 << true;
    QTest::newRow("28.51 + 1.50 refused") << QList<CartLine>{weighs(28.51)} << 1.50 << false;
    QTest::newRow("30 alone passes") << QList<CartLine>{} << 30.0 << true;
    QTest::newRow("30.01 alone refused") << QList<CartLine>{} << 30.01 << false;
    QTest::newRow("weight x qty summed before rounding")
        << QList<CartLine>{weighs(7.5, 2), weighs(0.1, 3), weighs(0.2, 3)} << 14.1 << true;
    QTest::newRow("one hundredth over") << QList<CartLine>{weighs(7.5, 2), weighs(0.1, 3), weighs(0.2, 3)} << 14.11
                                        << false;
    QTest::newRow("no weight given adds nothing") << QList<CartLine>{weighs(30.0)} << std::nan("") << true;
  }
  void weightLimit() {
    QFETCH(QList<CartLine>, cart);
    QFETCH(double, adding);
    QFETCH(bool, fits);
    QCOMPARE(fitsWeightLimit(cartWeight(cart), adding), fits);
  }

  // ------------------------------------------------------------------ discount dialog

  void dialogTotal_data() {
    QTest::addColumn<double>("base");
    QTest::addColumn<bool>("percent");
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("total");
    // A line of 3 x 10.00; a cart whose base total 16.204 is taken to the cent (16.20).
    QTest::newRow("line, amount") << 30.0 << false << 2.0 << qint64(2800);
    QTest::newRow("line, percent") << 30.0 << true << 10.0 << qint64(2700);
    QTest::newRow("line, no discount") << 30.0 << false << 0.0 << qint64(3000);
    QTest::newRow("cart, amount") << 16.20 << false << 1.2 << qint64(1500);
    QTest::newRow("cart, percent") << 16.20 << true << 10.0 << qint64(1458);
    QTest::newRow("cart, half") << 16.20 << true << 50.0 << qint64(810);
    QTest::newRow("rounded once, half away from zero") << 30.0 << false << 1.235 << qint64(2877);
  }
  void dialogTotal() {
    QFETCH(double, base);
    QFETCH(bool, percent);
    QFETCH(double, value);
    QFETCH(qint64, total);
    QCOMPARE(discountedTotal(base, percent, value), total);
  }

  void dialogPriceFields_data() {
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("qty");
    QTest::addColumn<qint64>("unit");
    QTest::newRow("27.00 over 3") << 27.0 << 3.0 << qint64(900);
    QTest::newRow("10.00 over 3, to the cent") << 10.0 << 3.0 << qint64(333);
    QTest::newRow("no units") << 10.0 << 0.0 << qint64(0);
  }
  void dialogPriceFields() {
    QFETCH(double, total);
    QFETCH(double, qty);
    QFETCH(qint64, unit);
    QCOMPARE(unitPriceOf(total, qty), unit);
    QCOMPARE(totalPriceOf(double(unit) / 100, qty), qty == 0.0 ? Cents(0) : toCents(double(unit) / 100 * qty));
  }

  void dialogDiscountForTarget_data() {
    QTest::addColumn<double>("amount");
    QTest::addColumn<double>("target");
    QTest::addColumn<bool>("percent");
    QTest::addColumn<double>("discount");
    QTest::newRow("amount") << 30.0 << 27.0 << false << 3.0;
    QTest::newRow("percent") << 30.0 << 27.0 << true << 10.0;
    QTest::newRow("percent of nothing") << 0.0 << 5.0 << true << 0.0;
    QTest::newRow("a higher target is a negative discount") << 10.0 << 12.0 << false << -2.0;
  }
  void dialogDiscountForTarget() {
    QFETCH(double, amount);
    QFETCH(double, target);
    QFETCH(bool, percent);
    QFETCH(double, discount);
    QCOMPARE(toCents(discountForTarget(amount, target, percent)), toCents(discount));
  }

  // ------------------------------------------------------------------ offline tax levels

  void taxLevels_data() {
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<QList<TaxRate>>("rates");
    QTest::addColumn<QList<Cents>>("taxes"); // in applied order
    QTest::addColumn<qint64>("total");
    QTest::newRow("X1 1 % of 2.50 rounds half away from zero") << qint64(250) << QList<TaxRate>{rate(1, 1)}
                                                               << QList<Cents>{3} << qint64(3);
    QTest::newRow("X1 13 % of 12.50") << qint64(1250) << QList<TaxRate>{rate(1, 13)} << QList<Cents>{163} << qint64(163);
    QTest::newRow("X1 5 % of 20.50") << qint64(2050) << QList<TaxRate>{rate(1, 5)} << QList<Cents>{103} << qint64(103);
    QTest::newRow("X2 levels compound, listed in any order")
        << qint64(10000) << QList<TaxRate>{rate(3, 1), rate(1, 10), rate(2, 5)} << QList<Cents>{1000, 550, 116}
        << qint64(1666);
    QTest::newRow("same level does not compound") << qint64(1000) << QList<TaxRate>{rate(1, 5), rate(1, 5)}
                                                  << QList<Cents>{50, 50} << qint64(100);
    QTest::newRow("fixed amount whatever the base") << qint64(3700) << QList<TaxRate>{rate(1, 2, false)}
                                                    << QList<Cents>{200} << qint64(200);
    QTest::newRow("level 4 never applied") << qint64(1000) << QList<TaxRate>{rate(4, 10), rate(1, 10)}
                                           << QList<Cents>{100} << qint64(100);
    QTest::newRow("no rates") << qint64(1235) << QList<TaxRate>{} << QList<Cents>{} << qint64(0);
  }
  void taxLevels() {
    QFETCH(qint64, amount);
    QFETCH(QList<TaxRate>, rates);
    QFETCH(QList<Cents>, taxes);
    QFETCH(qint64, total);
    const LineTax t = applyTaxLevels(amount, rates);
    QCOMPARE(t.amounts, taxes);
    QCOMPARE(t.applied.size(), taxes.size());
    QCOMPARE(t.total, total);
    QCOMPARE(t.withTax, amount + total);
    QCOMPARE(t.perLevel[0] + t.perLevel[1] + t.perLevel[2], qint64(taxes.size()));
  }
};

QTEST_GUILESS_MAIN(TestSaleCore)
#include "test_sale_core.moc"
