// The refund's arithmetic in whole cents: lines refunded at once or piece by piece, the shares of taxes and
// deposits, and the payment rows, as tables.
#include <QtTest>

#include "core/sale/refund/refund_math.h"

using namespace sale;

// Lets RefundLine travel through QTest data columns and QFETCH, including the QList<RefundLine>
// columns the invoice tables use.
Q_DECLARE_METATYPE(sale::RefundLine)

using Steps = QList<qint64>;
using Amounts = QList<qint64>;

// Each slot ending in _data fills a table, and QTest runs the slot of the same name without _data
// once per row, reading that row's columns with QFETCH or QTEST.
class TestRefundCore : public QObject {
  Q_OBJECT
private Q_SLOTS:
  // One line refunded in steps: each step's units return what the line has not returned yet, and all the
  // steps together return exactly the line's amount.
  void lineRefundedInSteps_data() {
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<qint64>("qty");
    QTest::addColumn<Steps>("steps");
    // Holds one refunded amount per entry of steps, in the same order.
    QTest::addColumn<Amounts>("expected");
    QTest::newRow("3 for 10.00 at once") << qint64(1000) << qint64(3) << Steps{3} << Amounts{1000};
    // The first unit returns 333, the unit amount of 1000 over 3. The two units that finish the
    // line return the rest, 1000 - 333 = 667, not 2 x 333.
    QTest::newRow("3 for 10.00, 1 then 2") << qint64(1000) << qint64(3) << Steps{1, 2} << Amounts{333, 667};
    // Each unit before the last returns 333, and the unit that reaches the full quantity returns
    // 1000 - 666 = 334, so the three add up to 1000.
    QTest::newRow("3 for 10.00 one by one") << qint64(1000) << qint64(3) << Steps{1, 1, 1} << Amounts{333, 333, 334};
    // Here the unit amount rounds up (1001 / 3 = 333.67, so 334), so the last unit returns less:
    // 1001 - 668 = 333.
    QTest::newRow("3 for 10.01 one by one") << qint64(1001) << qint64(3) << Steps{1, 1, 1} << Amounts{334, 334, 333};
    QTest::newRow("3 for 10.01, 2 then 1") << qint64(1001) << qint64(3) << Steps{2, 1} << Amounts{668, 333};
    // Half a cent a unit rounds up to 1, so the first unit takes the whole cent and the second
    // returns 1 - 1 = 0.
    QTest::newRow("2 for 0.01 one by one") << qint64(1) << qint64(2) << Steps{1, 1} << Amounts{1, 0};
    // 100 / 7 = 14.29 rounds to 14; six units return 84, and the last returns 100 - 84 = 16.
    QTest::newRow("7 for 1.00 one by one")
        << qint64(100) << qint64(7) << Steps{1, 1, 1, 1, 1, 1, 1} << Amounts{14, 14, 14, 14, 14, 14, 16};
    QTest::newRow("one unit") << qint64(4250) << qint64(1) << Steps{1} << Amounts{4250};
    // Choosing zero units returns nothing, even though the line still has units left.
    QTest::newRow("nothing chosen") << qint64(1000) << qint64(3) << Steps{0} << Amounts{0};
  }
  void lineRefundedInSteps() {
    QFETCH(qint64, amount);
    QFETCH(qint64, qty);
    QFETCH(Steps, steps);
    QFETCH(Amounts, expected);
    // Counts the units returned by earlier steps, which is the state each RefundLine carries
    // between refunds.
    qint64 refunded = 0;
    Amounts got;
    for (qint64 units : steps) {
      got.append(lineRefund(RefundLine{amount, qty, refunded, units}));
      // Runs after the call, so a step's own units count as already returned only for the steps
      // that follow it.
      refunded += units;
    }
    QCOMPARE(got, expected);
  }

  void unitAmountIsRoundedToTheCent_data() {
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<qint64>("qty");
    QTest::addColumn<qint64>("unit");
    QTest::newRow("10.00 / 3") << qint64(1000) << qint64(3) << qint64(333);
    QTest::newRow("10.01 / 3") << qint64(1001) << qint64(3) << qint64(334);
    // 5 / 2 = 2.5 cents, a tie, rounds up to 3.
    QTest::newRow("0.05 / 2 rounds half up") << qint64(5) << qint64(2) << qint64(3);
    // Rounding is symmetric: -2.5 cents goes to -3, away from zero, not up to -2.
    QTest::newRow("-0.05 / 2 rounds half away") << qint64(-5) << qint64(2) << qint64(-3);
    // A zero quantity yields 0 instead of dividing by zero.
    QTest::newRow("no quantity") << qint64(1000) << qint64(0) << qint64(0);
  }
  void unitAmountIsRoundedToTheCent() {
    QFETCH(qint64, amount);
    QFETCH(qint64, qty);
    QFETCH(qint64, unit);
    QCOMPARE(unitAmount(amount, qty), unit);
  }

  // Refunds of an invoice one after the other (each row: the units chosen per line now), with the invoice's
  // taxes and deposits shared by amount refunded.
  void invoiceRefundsShareTaxesAndDeposits_data() {
    // The four fields of a RefundLine, in brace order: line amount, quantity sold, units refunded
    // by earlier refunds, units chosen in this refund.
    QTest::addColumn<QList<RefundLine>>("lines"); // amount, qty, refunded before, chosen now
    QTest::addColumn<QList<qint64>>("taxes");
    QTest::addColumn<qint64>("deposits");
    QTest::addColumn<qint64>("grandTotal");
    QTest::addColumn<QList<qint64>>("figures"); // subTotal, taxes, deposits, total
    // One tax line of 3.25 on an invoice whose lines total 25.00 (2000 + 500).
    const QList<qint64> t{325};
    // The grand total 28.45 is exactly 2500 lines + 325 tax + 20 deposits, so these rows carry no
    // discount.
    const qint64 dep = 20, grand = 2845;
    // Refunding 1000 of the 2500 in lines takes 1000/2500 of each figure: tax 325 x 0.4 = 130,
    // deposits 20 x 0.4 = 8, total 1000 + 130 + 8 = 1138.
    QTest::newRow("1 of A") << QList<RefundLine>{{2000, 2, 0, 1}, {500, 1, 0, 0}} << t << dep << grand
                            << QList<qint64>{1000, 130, 8, 1138};
    // A second refund of the remaining 1500: tax 195 and deposits 12. Together with the first
    // refund, 1138 + 1707 = 2845, the grand total.
    QTest::newRow("then A and B") << QList<RefundLine>{{2000, 2, 1, 1}, {500, 1, 0, 1}} << t << dep << grand
                                  << QList<qint64>{1500, 195, 12, 1707};
    QTest::newRow("all at once") << QList<RefundLine>{{2000, 2, 0, 2}, {500, 1, 0, 1}} << t << dep << grand
                                 << QList<qint64>{2500, 325, 20, 2845};
    QTest::newRow("nothing chosen") << QList<RefundLine>{{2000, 2, 0, 0}, {500, 1, 0, 0}} << t << dep << grand
                                    << QList<qint64>{0, 0, 0, 0};
    QTest::newRow("no lines") << QList<RefundLine>{} << t << dep << grand << QList<qint64>{0, 0, 0, 0};
    // A line with a zero amount takes no share of taxes or deposits, although units were chosen.
    QTest::newRow("lines of no amount: no share")
        << QList<RefundLine>{{0, 1, 0, 1}} << t << dep << grand << QList<qint64>{0, 0, 0, 0};
    // A discount makes the grand total less than lines + taxes + deposits: the last refund stops at it.
    QTest::newRow("two tax lines, each shared on its own")
        << QList<RefundLine>{{2000, 2, 0, 1}, {500, 1, 0, 0}} << QList<qint64>{163, 162} << dep << grand
        << QList<qint64>{1000, 130, 8, 1138};
    // With a grand total of 26.45 the first refund already returned 1138. This refund is capped at
    // 2645 - 1138 = 1507, although its subtotal, tax and deposits stay 1500, 195 and 12.
    QTest::newRow("capped by the grand total after earlier refunds")
        << QList<RefundLine>{{2000, 2, 1, 1}, {500, 1, 0, 1}} << t << dep << qint64(2645)
        << QList<qint64>{1500, 195, 12, 1507};
  }
  void invoiceRefundsShareTaxesAndDeposits() {
    QFETCH(QList<RefundLine>, lines);
    QFETCH(QList<qint64>, taxes);
    QFETCH(qint64, deposits);
    QFETCH(qint64, grandTotal);
    QFETCH(QList<qint64>, figures);
    const RefundFigures f = refundFigures(lines, taxes, deposits, grandTotal);
    // Compares all four figures at once, so a failure prints the whole row of numbers.
    QCOMPARE((QList<qint64>{f.subTotal, f.taxes, f.deposits, f.total}), figures);
  }

  // Refunding an invoice line by line, in any order of units, adds up to its grand total and never more.
  void refundsAddUpToTheGrandTotal_data() {
    QTest::addColumn<QList<Steps>>("steps"); // per refund: units of each of the three lines
    QTest::newRow("line by line") << QList<Steps>{{3, 0, 0}, {0, 7, 0}, {0, 0, 1}};
    // The columns add up to 3, 7 and 1, the full quantities sold, spread over seven refunds.
    QTest::newRow("unit by unit") << QList<Steps>{{1, 1, 1}, {1, 1, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 0},
                                                  {0, 1, 0}, {0, 1, 0}};
    QTest::newRow("at once") << QList<Steps>{{3, 7, 1}};
  }
  void refundsAddUpToTheGrandTotal() {
    QFETCH(QList<Steps>, steps);
    // Amounts that do not divide evenly by their quantities (1001 / 3, 100 / 7), so rounding
    // happens on each partial refund.
    const QList<RefundLine> sold{{1001, 3, 0, 0}, {100, 7, 0, 0}, {333, 1, 0, 0}};
    const QList<qint64> taxes{101, 86};
    // With no discount the grand total is the sum of lines, taxes and deposits, 1656. The refunds
    // have to return exactly this, with no cent lost or added by rounding.
    const qint64 deposits = 35, grand = 1001 + 100 + 333 + 101 + 86 + deposits;
    QList<RefundLine> lines = sold;
    qint64 sum = 0;
    for (const Steps &s : steps) {
      // QList::value returns 0 past the end of a step, so lines a step does not mention are not
      // chosen.
      for (int i = 0; i < lines.size(); ++i) lines[i].chosen = s.value(i);
      sum += refundFigures(lines, taxes, deposits, grand).total;
      // After each refund its chosen units become refunded units, which is how the next
      // refundFigures call learns what earlier refunds returned.
      for (RefundLine &l : lines) l.refunded += l.chosen;
    }
    QCOMPARE(sum, grand);
  }

  void paymentRowsMustAddUp_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("check");
    // The enum values are stored as int so they fit a plain QTest column and can be compared with
    // QCOMPARE.
    const int ok = int(RefundRowsCheck::Ok), none = int(RefundRowsCheck::NoRows), bad = int(RefundRowsCheck::NotAdding);
    QTest::newRow("one row of the total") << QStringList{"25.0"} << qint64(2500) << ok;
    QTest::newRow("two rows adding up") << QStringList{"10", "15.0"} << qint64(2500) << ok;
    QTest::newRow("three rows adding up") << QStringList{"10", "5", "10.00"} << qint64(2500) << ok;
    // An extra zero row does no harm as long as the rows still add up to the total.
    QTest::newRow("a row of 0 beside the total") << QStringList{"25.0", "0.0"} << qint64(2500) << ok;
    // An empty list is reported as NoRows, a separate result from rows that do not add up.
    QTest::newRow("no rows") << QStringList{} << qint64(2500) << none;
    QTest::newRow("a cent short") << QStringList{"10", "14.99"} << qint64(2500) << bad;
    QTest::newRow("a cent over") << QStringList{"25.01"} << qint64(2500) << bad;
    // 30 - 5 adds up to 25.00, yet a negative row is refused anyway.
    QTest::newRow("a negative row") << QStringList{"30", "-5"} << qint64(2500) << bad;
    QTest::newRow("an empty row") << QStringList{"25", ""} << qint64(2500) << bad;
    QTest::newRow("a row that is no number") << QStringList{"abc"} << qint64(2500) << bad;
    QTest::newRow("not finite") << QStringList{"inf"} << qint64(2500) << bad;
    // 24.999 + 0.001 is exactly 25.00, yet these rows are refused because each has more than two
    // decimals.
    QTest::newRow("beyond cents") << QStringList{"24.999", "0.001"} << qint64(2500) << bad;
  }
  void paymentRowsMustAddUp() {
    QFETCH(QStringList, rows);
    QFETCH(qint64, total);
    QFETCH(int, check);
    QCOMPARE(int(checkRefundRows(rows, total)), check);
  }

  // Typing into one of two payment rows sets that row, and the other row gets what is left of the
  // total.
  void twoRowsShareTheTotal_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("changes");
    QTest::addColumn<qint64>("edited");
    QTest::addColumn<qint64>("other");
    QTest::addColumn<bool>("capped");
    QTest::newRow("10 of 25") << "10" << qint64(2500) << true << qint64(1000) << qint64(1500) << false;
    // Typing more than the total caps the edited row at the total, leaves the other row 0 and sets
    // the capped flag.
    QTest::newRow("30 of 25") << "30" << qint64(2500) << true << qint64(2500) << qint64(0) << true;
    // Typing exactly the total is not a cap.
    QTest::newRow("all of it") << "25" << qint64(2500) << true << qint64(2500) << qint64(0) << false;
    // 10.005 rounds half up to 1001 cents, and the other row gets 2500 - 1001 = 1499.
    QTest::newRow("a third of a cent rounds") << "10.005" << qint64(2500) << true << qint64(1001) << qint64(1499) << false;
    QTest::newRow("empty changes nothing") << "" << qint64(2500) << false << qint64(0) << qint64(0) << false;
    QTest::newRow("a lone minus changes nothing") << "-" << qint64(2500) << false << qint64(0) << qint64(0) << false;
    // Input that is empty, a lone sign or negative produces no split.
    QTest::newRow("a negative changes nothing") << "-3" << qint64(2500) << false << qint64(0) << qint64(0) << false;
  }
  void twoRowsShareTheTotal() {
    QFETCH(QString, typed);
    QFETCH(qint64, total);
    QFETCH(bool, changes);
    const std::optional<TwoRowSplit> s = splitTwoRows(typed, total);
    QCOMPARE(s.has_value(), changes);
    // Rows with no split stop here, after checking only that no split was made.
    if (!s) return;
    // QTEST fetches the named column of the current row and compares it, so it needs no QFETCH.
    QTEST(s->edited, "edited");
    QTEST(s->other, "other");
    QTEST(s->editedCapped, "capped");
  }
};

// Runs the tests without creating any application object.
QTEST_APPLESS_MAIN(TestRefundCore)
#include "test_refund_core.moc"
