// The refund's arithmetic in whole cents: the allocation of the invoice's parts over its lines, lines refunded
// at once or piece by piece, and the payment rows, as tables; and seeded random invoices refunded unit by
// unit in random order, which must pay back exactly their grand totals.
#include <QRandomGenerator>
#include <algorithm>
#include <numeric>
#include <QtTest>

#include "core/sale/refund/refund_math.h"

using namespace sale;

Q_DECLARE_METATYPE(sale::RefundLine)

using Steps = QList<qint64>;
using Amounts = QList<qint64>;

namespace {

RefundInvoice invoiceOf(const QList<RefundLine> &lines, const QList<Cents> &taxes = {}, Cents deposits = 0,
                        std::optional<Cents> grand = std::nullopt, Cents cartDiscount = 0) {
  RefundInvoice inv;
  inv.lines = lines;
  inv.taxes = taxes;
  inv.deposits = deposits;
  inv.grandTotal = grand;
  inv.cartDiscount = cartDiscount;
  return inv;
}

// What each step refunds of one line of `amount` for `qty` units, the steps' units taken one after another.
Amounts refundedInSteps(qint64 amount, qint64 qty, const Steps &steps) {
  qint64 refunded = 0;
  Amounts got;
  for (qint64 units : steps) {
    got.append(refundFigures(invoiceOf({RefundLine{amount, qty, refunded, units}})).total);
    refunded += units;
  }
  return got;
}

} // namespace

class TestRefundCore : public QObject {
  Q_OBJECT
private Q_SLOTS:
  // Largest remainder: the parts add up, a weight of 0 gets 0, each part is within a cent of its proportion.
  void allocationByLargestRemainder_data() {
    QTest::addColumn<qint64>("total");
    QTest::addColumn<Amounts>("weights");
    QTest::addColumn<Amounts>("parts");
    QTest::newRow("even") << qint64(1000) << Amounts{5000, 5000} << Amounts{500, 500};
    QTest::newRow("a free last line gets nothing") << qint64(25) << Amounts{125, 125, 0} << Amounts{13, 12, 0};
    QTest::newRow("ten 4.99 and a 1.00 at 50 %")
        << qint64(2545) << Amounts{499, 499, 499, 499, 499, 499, 499, 499, 499, 499, 100}
        << Amounts{250, 250, 250, 250, 250, 249, 249, 249, 249, 249, 50};
    QTest::newRow("the largest remainder wins") << qint64(100) << Amounts{1, 1, 1} << Amounts{34, 33, 33};
    QTest::newRow("negative total") << qint64(-100) << Amounts{1, 2} << Amounts{-33, -67};
    QTest::newRow("negative weights count 0") << qint64(100) << Amounts{-5, 5} << Amounts{0, 100};
    QTest::newRow("all weights 0") << qint64(100) << Amounts{0, 0} << Amounts{0, 0};
    QTest::newRow("no parts") << qint64(100) << Amounts{} << Amounts{};
    QTest::newRow("wide products") << qint64(900000000000000) << Amounts{900000000000000, 1}
                                   << Amounts{900000000000000 - 1, 1};
  }
  void allocationByLargestRemainder() {
    QFETCH(qint64, total);
    QFETCH(Amounts, weights);
    QFETCH(Amounts, parts);
    QCOMPARE(allocateCents(total, weights), parts);
  }

  // One line refunded in steps: each step's units return what the line has not returned yet, and all the
  // steps together return exactly the line's amount.
  void lineRefundedInSteps_data() {
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<qint64>("qty");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<Amounts>("expected");
    QTest::newRow("3 for 10.00 at once") << qint64(1000) << qint64(3) << Steps{3} << Amounts{1000};
    QTest::newRow("3 for 10.00, 1 then 2") << qint64(1000) << qint64(3) << Steps{1, 2} << Amounts{333, 667};
    QTest::newRow("3 for 10.00 one by one") << qint64(1000) << qint64(3) << Steps{1, 1, 1} << Amounts{333, 334, 333};
    QTest::newRow("3 for 10.01 one by one") << qint64(1001) << qint64(3) << Steps{1, 1, 1} << Amounts{334, 333, 334};
    QTest::newRow("3 for 10.01, 2 then 1") << qint64(1001) << qint64(3) << Steps{2, 1} << Amounts{667, 334};
    QTest::newRow("2 for 0.01 one by one") << qint64(1) << qint64(2) << Steps{1, 1} << Amounts{1, 0};
    QTest::newRow("7 for 1.00 one by one")
        << qint64(100) << qint64(7) << Steps{1, 1, 1, 1, 1, 1, 1} << Amounts{14, 15, 14, 14, 14, 15, 14};
    QTest::newRow("one unit") << qint64(4250) << qint64(1) << Steps{1} << Amounts{4250};
    QTest::newRow("nothing chosen") << qint64(1000) << qint64(3) << Steps{0} << Amounts{0};
    QTest::newRow("more units than are left") << qint64(1000) << qint64(3) << Steps{2, 5} << Amounts{667, 333};
  }
  void lineRefundedInSteps() {
    QFETCH(qint64, amount);
    QFETCH(qint64, qty);
    QFETCH(Steps, steps);
    QFETCH(Amounts, expected);
    const Amounts got = refundedInSteps(amount, qty, steps);
    QCOMPARE(got, expected);
  }

  // One refund of an invoice: its sub total, cart discount, taxes, deposits and reward, each the chosen
  // units' share, adding up to the total.
  void invoiceRefundFigures_data() {
    QTest::addColumn<QList<RefundLine>>("lines"); // amount, qty, refunded before, chosen now
    QTest::addColumn<Amounts>("taxes");
    QTest::addColumn<qint64>("deposits");
    QTest::addColumn<qint64>("grandTotal");
    QTest::addColumn<qint64>("cartDiscount");
    QTest::addColumn<Amounts>("figures"); // subTotal, discount, taxes, deposits, reward, total
    // A: 2 for 20.00, B: 1 for 5.00, tax 3.25, deposits 0.20: grand total 28.45.
    QTest::newRow("1 of A") << QList<RefundLine>{{2000, 2, 0, 1}, {500, 1, 0, 0}} << Amounts{325} << qint64(20)
                            << qint64(2845) << qint64(0) << Amounts{1000, 0, 130, 8, 0, 1138};
    QTest::newRow("then A and B") << QList<RefundLine>{{2000, 2, 1, 1}, {500, 1, 0, 1}} << Amounts{325} << qint64(20)
                                  << qint64(2845) << qint64(0) << Amounts{1500, 0, 195, 12, 0, 1707};
    QTest::newRow("all at once") << QList<RefundLine>{{2000, 2, 0, 2}, {500, 1, 0, 1}} << Amounts{325} << qint64(20)
                                 << qint64(2845) << qint64(0) << Amounts{2500, 0, 325, 20, 0, 2845};
    QTest::newRow("two tax rows, each shared on its own")
        << QList<RefundLine>{{2000, 2, 0, 1}, {500, 1, 0, 0}} << Amounts{163, 162} << qint64(20) << qint64(2845)
        << qint64(0) << Amounts{1000, 0, 130, 8, 0, 1138};
    QTest::newRow("one of two 50.00 items with a 10.00 reward refunds 45.00")
        << QList<RefundLine>{{5000, 1, 0, 1}, {5000, 1, 0, 0}} << Amounts{} << qint64(0) << qint64(9000) << qint64(0)
        << Amounts{5000, 0, 0, 0, 500, 4500};
    QTest::newRow("the other one later refunds 45.00 too")
        << QList<RefundLine>{{5000, 1, 1, 0}, {5000, 1, 0, 1}} << Amounts{} << qint64(0) << qint64(9000) << qint64(0)
        << Amounts{5000, 0, 0, 0, 500, 4500};
    // 60.00 + 40.00 with 10.00 off not yet in the lines, 13 % on 90.00.
    QTest::newRow("a cart discount the lines still hold")
        << QList<RefundLine>{{6000, 1, 0, 1}, {4000, 1, 0, 0}} << Amounts{1170} << qint64(0) << qint64(10170)
        << qint64(1000) << Amounts{6000, 600, 702, 0, 0, 6102};
    // Two 10.00 lines, 0.05 off the cart (0.03 and 0.02), a tax row of 2.59: the row goes over what the lines
    // cost after the discount (9.97 and 9.98: 1.29 and 1.30), never over their amounts before it (1.30 and 1.29).
    QTest::newRow("a tax row over the amounts after the cart discount, the first line")
        << QList<RefundLine>{{1000, 1, 0, 1}, {1000, 1, 0, 0}} << Amounts{259} << qint64(0) << qint64(2254) << qint64(5)
        << Amounts{1000, 3, 129, 0, 0, 1126};
    QTest::newRow("a tax row over the amounts after the cart discount, the second line")
        << QList<RefundLine>{{1000, 1, 1, 0}, {1000, 1, 0, 1}} << Amounts{259} << qint64(0) << qint64(2254) << qint64(5)
        << Amounts{1000, 2, 130, 0, 0, 1128};
    QTest::newRow("a grand total above the parts is paid back too")
        << QList<RefundLine>{{3000, 1, 0, 1}, {1000, 1, 0, 0}} << Amounts{} << qint64(0) << qint64(4040) << qint64(0)
        << Amounts{3000, 0, 0, 0, -30, 3030};
    QTest::newRow("nothing chosen") << QList<RefundLine>{{2000, 2, 0, 0}, {500, 1, 0, 0}} << Amounts{325} << qint64(20)
                                    << qint64(2845) << qint64(0) << Amounts{0, 0, 0, 0, 0, 0};
    QTest::newRow("no lines") << QList<RefundLine>{} << Amounts{325} << qint64(20) << qint64(2845) << qint64(0)
                              << Amounts{0, 0, 0, 0, 0, 0};
    QTest::newRow("a line of no amount gets no share")
        << QList<RefundLine>{{0, 1, 0, 1}, {500, 1, 0, 0}} << Amounts{65} << qint64(10) << qint64(575) << qint64(0)
        << Amounts{0, 0, 0, 0, 0, 0};
    // Lines all free of charge: what was paid for them (a deposit, a fixed tax) goes with their units.
    QTest::newRow("free lines pay back their deposit by units")
        << QList<RefundLine>{{0, 2, 0, 2}, {0, 1, 0, 0}} << Amounts{} << qint64(30) << qint64(30) << qint64(0)
        << Amounts{0, 0, 0, 20, 0, 20};
    QTest::newRow("free lines pay back a fixed tax by units")
        << QList<RefundLine>{{0, 1, 0, 0}, {0, 1, 0, 1}} << Amounts{100} << qint64(0) << qint64(100) << qint64(0)
        << Amounts{0, 0, 50, 0, 0, 50};
  }
  void invoiceRefundFigures() {
    QFETCH(QList<RefundLine>, lines);
    QFETCH(Amounts, taxes);
    QFETCH(qint64, deposits);
    QFETCH(qint64, grandTotal);
    QFETCH(qint64, cartDiscount);
    QFETCH(Amounts, figures);
    const RefundFigures f = refundFigures(invoiceOf(lines, taxes, deposits, grandTotal, cartDiscount));
    QCOMPARE((Amounts{f.subTotal, f.discount, f.taxTotal, f.deposits, f.reward, f.total}), figures);
    QCOMPARE(f.subTotal - f.discount + f.taxTotal + f.deposits - f.reward, f.total);
  }

  // What each line carried goes back with it: a deposit known per line stays with that line, a tax row goes
  // over the lines it applies to; by amount only what the terminal cannot tell. Refunded one line at a time
  // in either order, the lines still add up to the grand total.
  void sharesByWhatEachLineCarried_data() {
    QTest::addColumn<QList<RefundLine>>("lines"); // amount, qty, refunded, chosen, known deposit
    QTest::addColumn<Amounts>("taxes");
    QTest::addColumn<QList<QList<bool>>>("applies");
    QTest::addColumn<qint64>("deposits");
    QTest::addColumn<Amounts>("paid"); // what each line pays back in full
    // A Gelato (5.00, no deposit) and a can (2.00, 0.10 deposit): by amount the Gelato would take 0.07.
    QTest::newRow("a can's deposit stays with the can")
        << QList<RefundLine>{{500, 1, 0, 0, Cents(0)}, {200, 1, 0, 0, Cents(10)}} << Amounts{} << QList<QList<bool>>{}
        << qint64(10) << Amounts{500, 210};
    QTest::newRow("deposits not known: by amount")
        << QList<RefundLine>{{500, 1, 0, 0}, {200, 1, 0, 0}} << Amounts{} << QList<QList<bool>>{} << qint64(10)
        << Amounts{507, 203};
    QTest::newRow("known where known, the rest by amount over the others")
        << QList<RefundLine>{{500, 1, 0, 0, Cents(10)}, {300, 1, 0, 0}, {100, 1, 0, 0}} << Amounts{}
        << QList<QList<bool>>{} << qint64(30) << Amounts{510, 315, 105};
    QTest::newRow("known deposits above the invoice's: shared by them")
        << QList<RefundLine>{{500, 1, 0, 0, Cents(30)}, {300, 1, 0, 0, Cents(10)}} << Amounts{}
        << QList<QList<bool>>{} << qint64(20) << Amounts{515, 305};
    // A tax-free accessory (12.50) beside a taxed 20.00 line: the 2.60 of tax is the taxed line's alone.
    QTest::newRow("a tax-free line pays back no tax")
        << QList<RefundLine>{{2000, 1, 0, 0}, {1250, 1, 0, 0}} << Amounts{260}
        << QList<QList<bool>>{{true, false}} << qint64(0) << Amounts{2260, 1250};
    QTest::newRow("two rows, each over its own lines")
        << QList<RefundLine>{{2000, 1, 0, 0}, {1000, 1, 0, 0}, {500, 1, 0, 0}} << Amounts{300, 100}
        << QList<QList<bool>>{{true, true, false}, {false, false, true}} << qint64(0) << Amounts{2200, 1100, 600};
    QTest::newRow("a row that names no line: by amount")
        << QList<RefundLine>{{2000, 1, 0, 0}, {1000, 1, 0, 0}} << Amounts{300} << QList<QList<bool>>{{false, false}}
        << qint64(0) << Amounts{2200, 1100};
    QTest::newRow("a fixed tax on free lines goes by their units")
        << QList<RefundLine>{{0, 3, 0, 0}, {0, 1, 0, 0}, {500, 1, 0, 0}} << Amounts{100}
        << QList<QList<bool>>{{true, true, false}} << qint64(0) << Amounts{75, 25, 500};
  }
  void sharesByWhatEachLineCarried() {
    QFETCH(QList<RefundLine>, lines);
    QFETCH(Amounts, taxes);
    QFETCH(QList<QList<bool>>, applies);
    QFETCH(qint64, deposits);
    QFETCH(Amounts, paid);
    RefundInvoice inv = invoiceOf(lines, taxes, deposits);
    inv.taxApplies = applies;
    Cents grand = deposits;
    for (const RefundLine &l : lines) grand += l.amount;
    for (Cents t : taxes) grand += t;
    for (bool forward : {true, false}) {
      Cents back = 0;
      for (int step = 0; step < inv.lines.size(); ++step) {
        const int i = forward ? step : int(inv.lines.size()) - 1 - step;
        RefundInvoice one = inv;
        for (int j = 0; j < one.lines.size(); ++j) one.lines[j].chosen = j == i ? one.lines[j].qty : 0;
        const RefundFigures f = refundFigures(one);
        QCOMPARE(f.total, paid[i]);
        QCOMPARE(f.subTotal - f.discount + f.taxTotal + f.deposits - f.reward, f.total);
        back += f.total;
      }
      QCOMPARE(back, grand);
    }
  }

  // A fractional line (quantities in millionths) refunds whole units at their part of the line and what is
  // left under one unit as its last piece; the pieces add up to the line.
  void fractionalLinesRefundInProportion_data() {
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<qint64>("qty");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<Amounts>("expected");
    const qint64 u = kRefundQtyScale;
    QTest::newRow("2.5 for 25.00: 1, 1, then 0.5") << qint64(2500) << 5 * u / 2 << Steps{u, u, u / 2}
                                                   << Amounts{1000, 1000, 500};
    QTest::newRow("2.5 for 25.00: 2 then 0.5") << qint64(2500) << 5 * u / 2 << Steps{2 * u, u / 2} << Amounts{2000, 500};
    QTest::newRow("1.5 for 15.00: 1 then 0.5") << qint64(1500) << 3 * u / 2 << Steps{u, u / 2} << Amounts{1000, 500};
    QTest::newRow("0.5 for 5.00 at once") << qint64(500) << u / 2 << Steps{u / 2} << Amounts{500};
    QTest::newRow("0.35 for 3.33") << qint64(333) << 35 * u / 100 << Steps{35 * u / 100} << Amounts{333};
    QTest::newRow("1.333 for 10.00: 1 then 0.333") << qint64(1000) << 1333 * u / 1000 << Steps{u, 333 * u / 1000}
                                                   << Amounts{750, 250};
  }
  void fractionalLinesRefundInProportion() {
    QFETCH(qint64, amount);
    QFETCH(qint64, qty);
    QFETCH(Steps, steps);
    QFETCH(Amounts, expected);
    const Amounts got = refundedInSteps(amount, qty, steps);
    QCOMPARE(got, expected);
    QCOMPARE(std::accumulate(got.cbegin(), got.cend(), qint64(0)), amount);
    QCOMPARE(unitAmount(amount, qty, kRefundQtyScale), qty > 0 ? (amount * kRefundQtyScale * 2 + qty) / (2 * qty) : 0);
  }

  // Seeded random invoices (cart discounts in or out of the lines, tax rows over all or some of the lines,
  // deposits, rewards, free lines)
  // refunded in random pieces in random order: every refund's parts add up to its total, no refund is below
  // 0, no line ever returns more than its share, each line returns exactly its share once all its units are
  // back, and the invoice exactly its grand total. Each share is checked against exact proportions.
  void randomInvoicesPayBackTheirGrandTotal_data() {
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {1u, 7u, 2024u, 31337u, 99991u}) QTest::newRow(qPrintable(QString::number(seed))) << seed;
  }
  void randomInvoicesPayBackTheirGrandTotal() {
    QFETCH(quint32, seed);
    QRandomGenerator rng(seed);
    for (int c = 0; c < 2000; ++c) {
      const QString where = QStringLiteral("seed %1 case %2").arg(seed).arg(c);
      RefundInvoice inv;
      const int n = 1 + int(rng.bounded(8));
      Cents sum = 0;
      for (int i = 0; i < n; ++i) {
        const qint64 qty = 1 + rng.bounded(6);
        const Cents amount = rng.bounded(10) == 0 ? 0 : Cents(rng.bounded(50000));
        inv.lines.append(RefundLine{amount, qty, 0, 0});
        sum += amount;
      }
      inv.cartDiscount = rng.bounded(3) == 0 ? Cents(rng.bounded(quint32(sum / 2 + 1))) : 0;
      const Cents net = sum - inv.cartDiscount;
      const int rows = int(rng.bounded(4));
      Cents taxes = 0;
      for (int k = 0; k < rows; ++k) {
        inv.taxes.append(Cents(rng.bounded(quint32(net / 5 + 1))));
        taxes += inv.taxes.back();
        // Half the rows apply to some lines only (by the tax tables); a line may be in none (tax-free).
        QList<bool> applies;
        if (rng.bounded(2))
          for (int i = 0; i < n; ++i) applies.append(rng.bounded(3) != 0);
        inv.taxApplies.append(applies);
      }
      inv.deposits = rng.bounded(2) ? Cents(rng.bounded(500)) : 0;
      const Cents parts = net + taxes + inv.deposits;
      const Cents reward = rng.bounded(3) == 0 ? Cents(rng.bounded(quint32(parts / 4 + 1))) : 0;
      const Cents grand = sum == 0 ? 0 : parts - reward;
      inv.grandTotal = grand;

      const QList<LineShare> shares = lineShares(inv);
      Cents paidSum = 0;
      for (int i = 0; i < n; ++i) {
        QVERIFY2(shares[i].paid >= 0, qPrintable(where));
        // A free line pays nothing, unless a row applies to free lines only (then it goes by their units).
        const bool someRows = std::any_of(inv.taxApplies.cbegin(), inv.taxApplies.cend(),
                                          [](const QList<bool> &a) { return a.contains(true); });
        QVERIFY2(someRows || inv.lines[i].amount != 0 || shares[i].paid == 0, qPrintable(where));
        // Within a cent of the exact proportion of the discount over the amounts.
        if (sum > 0) {
          const __int128 exact = __int128(inv.cartDiscount) * inv.lines[i].amount;
          QVERIFY2(__int128(shares[i].discount) * sum >= exact - sum && __int128(shares[i].discount) * sum <= exact + sum,
                   qPrintable(where));
        }
        paidSum += shares[i].paid;
      }
      QCOMPARE(paidSum, sum == 0 ? 0 : grand);

      // Refund in random pieces, in random order.
      QList<qint64> left;
      for (const RefundLine &l : inv.lines) left.append(l.qty);
      QList<Cents> returned(n, 0);
      Cents total = 0;
      while (true) {
        QList<int> open;
        for (int i = 0; i < n; ++i)
          if (left[i] > 0) open.append(i);
        if (open.isEmpty()) break;
        for (RefundLine &l : inv.lines) l.chosen = 0;
        // One to three lines per refund, each some of its units left.
        const int picks = 1 + int(rng.bounded(3));
        for (int p = 0; p < picks; ++p) {
          const int i = open[int(rng.bounded(open.size()))];
          if (inv.lines[i].chosen == 0) inv.lines[i].chosen = 1 + rng.bounded(left[i]);
        }
        const RefundFigures f = refundFigures(inv);
        QVERIFY2(f.total >= 0, qPrintable(where));
        QCOMPARE(f.subTotal - f.discount + f.taxTotal + f.deposits - f.reward, f.total);
        total += f.total;
        for (int i = 0; i < n; ++i) {
          returned[i] += f.lines[i];
          QVERIFY2(returned[i] <= shares[i].paid, qPrintable(where));
          inv.lines[i].refunded += inv.lines[i].chosen;
          left[i] -= inv.lines[i].chosen;
        }
      }
      for (int i = 0; i < n; ++i) QVERIFY2(returned[i] == shares[i].paid, qPrintable(where));
      QVERIFY2(total == paidSum, qPrintable(where + QStringLiteral(": %1 back of %2").arg(total).arg(paidSum)));
    }
  }

  void paymentRowsMustAddUp_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("check");
    const int ok = int(RefundRowsCheck::Ok), none = int(RefundRowsCheck::NoRows), bad = int(RefundRowsCheck::NotAdding);
    QTest::newRow("one row of the total") << QStringList{"25.0"} << qint64(2500) << ok;
    QTest::newRow("two rows adding up") << QStringList{"10", "15.0"} << qint64(2500) << ok;
    QTest::newRow("three rows adding up") << QStringList{"10", "5", "10.00"} << qint64(2500) << ok;
    QTest::newRow("a row of 0 beside the total") << QStringList{"25.0", "0.0"} << qint64(2500) << ok;
    QTest::newRow("no rows") << QStringList{} << qint64(2500) << none;
    QTest::newRow("a cent short") << QStringList{"10", "14.99"} << qint64(2500) << bad;
    QTest::newRow("a cent over") << QStringList{"25.01"} << qint64(2500) << bad;
    QTest::newRow("a negative row") << QStringList{"30", "-5"} << qint64(2500) << bad;
    QTest::newRow("an empty row") << QStringList{"25", ""} << qint64(2500) << bad;
    QTest::newRow("a row that is no number") << QStringList{"abc"} << qint64(2500) << bad;
    QTest::newRow("not finite") << QStringList{"inf"} << qint64(2500) << bad;
    QTest::newRow("beyond cents") << QStringList{"24.999", "0.001"} << qint64(2500) << bad;
  }
  void paymentRowsMustAddUp() {
    QFETCH(QStringList, rows);
    QFETCH(qint64, total);
    QFETCH(int, check);
    QCOMPARE(int(checkRefundRows(rows, total)), check);
  }

  void twoRowsShareTheTotal_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("changes");
    QTest::addColumn<qint64>("edited");
    QTest::addColumn<qint64>("other");
    QTest::addColumn<bool>("capped");
    QTest::newRow("10 of 25") << "10" << qint64(2500) << true << qint64(1000) << qint64(1500) << false;
    QTest::newRow("30 of 25") << "30" << qint64(2500) << true << qint64(2500) << qint64(0) << true;
    QTest::newRow("all of it") << "25" << qint64(2500) << true << qint64(2500) << qint64(0) << false;
    QTest::newRow("a third of a cent rounds") << "10.005" << qint64(2500) << true << qint64(1001) << qint64(1499) << false;
    QTest::newRow("empty changes nothing") << "" << qint64(2500) << false << qint64(0) << qint64(0) << false;
    QTest::newRow("a lone minus changes nothing") << "-" << qint64(2500) << false << qint64(0) << qint64(0) << false;
    QTest::newRow("a negative changes nothing") << "-3" << qint64(2500) << false << qint64(0) << qint64(0) << false;
  }
  void twoRowsShareTheTotal() {
    QFETCH(QString, typed);
    QFETCH(qint64, total);
    QFETCH(bool, changes);
    const std::optional<TwoRowSplit> s = splitTwoRows(typed, total);
    QCOMPARE(s.has_value(), changes);
    if (!s) return;
    QTEST(s->edited, "edited");
    QTEST(s->other, "other");
    QTEST(s->editedCapped, "capped");
  }
};

QTEST_APPLESS_MAIN(TestRefundCore)
#include "test_refund_core.moc"
