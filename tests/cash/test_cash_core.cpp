// Cash arithmetic in whole cents: denomination totals, the count field rule, amount texts, the difference and
// the ten-dollar check of a count-out, and the last cash-out slip's text.
#include <QtTest>

#include "core/sale/cash/cash_count.h"
#include "core/sale/cash/cash_out_slip.h"

using sale::Cents;
using sale::DenominationCounts;

// Registers DenominationCounts with Qt's meta-type system, so QTest::addColumn and QFETCH can
// carry it as a column of data-driven rows.
Q_DECLARE_METATYPE(sale::DenominationCounts)

namespace {
// Counts from (label, count) pairs.
DenominationCounts counts(const QList<QPair<QString, qint64>> &pairs) {
  // Value-initialized, so every denomination the pairs do not name stays at a count of 0.
  DenominationCounts c{};
  // Each pair scans the whole denomination table. A label that matches nothing is skipped
  // silently, and a label given twice keeps the count of its later pair.
  for (const auto &[label, n] : pairs) {
    for (size_t i = 0; i < sale::denominations().size(); ++i)
      if (QLatin1String(sale::denominations()[i].label) == label) c[i] = n;
  }
  return c;
}
// Builds the exact runs of padding that the slip tests expect between a left text and its amount.
QString blanks(int n) { return QString(n, QLatin1Char(' ')); }
} // namespace

class TestCashCore : public QObject {
  Q_OBJECT
private Q_SLOTS:
  // Rows list only the non-zero row amounts, in display order. For D1: 3 × $20 = 6000, 7 × $1 =
  // 700, 13 × 25c = 325 and 2 × 5c = 10, which sum to 7035 cents, shown as "70.35".
  void denominationTotals_data() {
    QTest::addColumn<DenominationCounts>("counts");
    QTest::addColumn<QList<Cents>>("rows");
    QTest::addColumn<QString>("total");
    QTest::newRow("D1") << counts({{"$20", 3}, {"$1", 7}, {"25c", 13}, {"5c", 2}})
                        << QList<Cents>{6000, 700, 325, 10} << "70.35";
    QTest::newRow("D2") << counts({{"$20", 3}, {"$5", 1}, {"25c", 7}}) << QList<Cents>{6000, 500, 175} << "66.75";
    QTest::newRow("D3") << counts({{"$20", 2}, {"$1", 3}}) << QList<Cents>{4000, 300} << "43.00";
    QTest::newRow("every denomination once")
        << counts({{"$100", 1}, {"$50", 1}, {"$20", 1}, {"$10", 1}, {"$5", 1}, {"$2", 1}, {"$1", 1}, {"25c", 1},
                   {"10c", 1}, {"5c", 1}, {"1c", 1}})
        << QList<Cents>{10000, 5000, 2000, 1000, 500, 200, 100, 25, 10, 5, 1} << "188.41";
    // Every row is zero and is filtered out, so the expected list is empty and the total formats
    // as "0.00".
    QTest::newRow("nothing counted") << DenominationCounts{} << QList<Cents>{} << "0.00";
  }
  void denominationTotals() {
    QFETCH(DenominationCounts, counts);
    QFETCH(QList<Cents>, rows);
    QFETCH(QString, total);
    QList<Cents> nonZero;
    // Indexes the counts and denominations() with the same i, so both must keep the same order and
    // length.
    for (size_t i = 0; i < counts.size(); ++i) {
      const Cents row = sale::rowAmount(sale::denominations()[i].face, counts[i]);
      // Zero rows are dropped, so a data row only has to name the denominations it counts.
      if (row) nonZero << row;
    }
    QCOMPARE(nonZero, rows);
    // Goes through countTotal and then formatAmount, so one comparison checks both the summing and
    // the two-decimal text.
    QCOMPARE(sale::formatAmount(sale::countTotal(counts)), total);
  }

  // Display order runs from the largest face to the smallest. Only the first and last keys are
  // checked, which pins both ends of the key naming.
  void denominationsInDisplayOrder() {
    QStringList labels, keys;
    for (const auto &d : sale::denominations()) {
      labels << d.label;
      keys << d.key;
    }
    QCOMPARE(labels, (QStringList{"$100", "$50", "$20", "$10", "$5", "$2", "$1", "25c", "10c", "5c", "1c"}));
    QCOMPARE(keys.first(), "cash_100_bill_count");
    QCOMPARE(keys.last(), "cash_1_cent_count");
  }

  // The count limit is on the value, not on the digit count. "0000000012" has ten characters and
  // is accepted, while "10000" is rejected. Only ASCII digits pass, so signs, points, exponents,
  // blanks and other scripts' digits are refused, and empty text means 0.
  void countField_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<qint64>("count");
    QTest::newRow("empty is 0") << "" << true << qint64(0);
    QTest::newRow("digits") << "13" << true << qint64(13);
    QTest::newRow("leading zeros") << "007" << true << qint64(7);
    QTest::newRow("the most a drawer holds") << "9999" << true << qint64(9999);
    QTest::newRow("one more") << "10000" << false << qint64(0);
    QTest::newRow("six digits") << "999999" << false << qint64(0);
    QTest::newRow("many leading zeros") << "0000000012" << true << qint64(12);
    QTest::newRow("twenty digits") << "99999999999999999999" << false << qint64(0);
    QTest::newRow("negative") << "-1" << false << qint64(0);
    QTest::newRow("fraction") << "2.5" << false << qint64(0);
    QTest::newRow("exponent") << "1e2" << false << qint64(0);
    QTest::newRow("letters") << "abc" << false << qint64(0);
    QTest::newRow("plus sign") << "+3" << false << qint64(0);
    QTest::newRow("blank inside") << "1 2" << false << qint64(0);
    QTest::newRow("Arabic-Indic digit") << QString(QChar(0x0663)) << false << qint64(0);
  }
  void countField() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(qint64, count);
    const std::optional<qint64> parsed = sale::parseCount(text);
    QCOMPARE(parsed.has_value(), accepted);
    // The expected count is compared only for accepted text. A rejected parse has no value to
    // read.
    if (accepted) QCOMPARE(*parsed, count);
  }

  // Takes a double, such as a stored count. Zero and 3.0 pass, while fractions, negatives and NaN
  // do not.
  void wholeCounts() {
    QVERIFY(sale::isWholeCount(0));
    QVERIFY(sale::isWholeCount(3.0));
    QVERIFY(!sale::isWholeCount(2.5));
    QVERIFY(!sale::isWholeCount(-1));
    QVERIFY(!sale::isWholeCount(std::numeric_limits<double>::quiet_NaN()));
  }

  // Decimal text becomes cents with half rounded away from zero: "2.005" is 200.5 cents and gives
  // 201, and "-2.005" gives -201. Empty text is 0, and a comma, an exponent or a lone point is
  // rejected.
  void amountText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<Cents>("cents");
    QTest::newRow("two decimals") << "70.35" << true << Cents(7035);
    QTest::newRow("one decimal") << "125.5" << true << Cents(12550);
    QTest::newRow("whole") << "250" << true << Cents(25000);
    QTest::newRow("empty is 0") << "" << true << Cents(0);
    QTest::newRow("negative") << "-2.5" << true << Cents(-250);
    QTest::newRow("half cent rounds away from zero") << "2.005" << true << Cents(201);
    QTest::newRow("negative half cent") << "-2.005" << true << Cents(-201);
    QTest::newRow("leading point") << ".5" << true << Cents(50);
    QTest::newRow("comma") << "12,50" << false << Cents(0);
    QTest::newRow("exponent") << "1e2" << false << Cents(0);
    QTest::newRow("lone point") << "." << false << Cents(0);
    QTest::newRow("letters") << "abc" << false << Cents(0);
  }
  void amountText() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(Cents, cents);
    const std::optional<Cents> parsed = sale::parseAmount(text);
    QCOMPARE(parsed.has_value(), ok);
    if (ok) QCOMPARE(*parsed, cents);
  }

  // Always two decimals, and the sign is kept below a dollar: -50 gives "-0.50", not "0.50".
  void formatsCents() {
    QCOMPARE(sale::formatAmount(12550), "125.50");
    QCOMPARE(sale::formatAmount(5), "0.05");
    QCOMPARE(sale::formatAmount(-50), "-0.50");
    QCOMPARE(sale::formatAmount(0), "0.00");
  }

  // The difference is counted minus expected. Confirmation is asked only when that difference goes
  // beyond 1000 cents either way: ±1000 does not ask, but 8999 - 10000 = -1001 does. An expected
  // amount of 0 follows the same rule.
  void cashOutCheck_data() {
    QTest::addColumn<Cents>("counted");
    QTest::addColumn<Cents>("expected");
    QTest::addColumn<Cents>("difference");
    QTest::addColumn<bool>("asks");
    QTest::newRow("O1 ten under") << Cents(9000) << Cents(10000) << Cents(-1000) << false;
    QTest::newRow("O1 ten over") << Cents(11000) << Cents(10000) << Cents(1000) << false;
    QTest::newRow("O1 a cent more under") << Cents(8999) << Cents(10000) << Cents(-1001) << true;
    QTest::newRow("O1 a cent more over") << Cents(11001) << Cents(10000) << Cents(1001) << true;
    QTest::newRow("O2 no expected row, 10.00") << Cents(1000) << Cents(0) << Cents(1000) << false;
    QTest::newRow("O2 no expected row, 10.01") << Cents(1001) << Cents(0) << Cents(1001) << true;
    QTest::newRow("O3 nothing counted") << Cents(0) << Cents(25000) << Cents(-25000) << true;
    QTest::newRow("O3 125.50 counted") << Cents(12550) << Cents(25000) << Cents(-12450) << true;
  }
  void cashOutCheck() {
    QFETCH(Cents, counted);
    QFETCH(Cents, expected);
    QFETCH(Cents, difference);
    QFETCH(bool, asks);
    QCOMPARE(sale::difference(counted, expected), difference);
    QCOMPARE(sale::needsCashOutConfirmation(counted, expected), asks);
  }

  // S1: four bills, two payment modes, a drawer.
  void slipWithBills() {
    sale::CashOutSlip slip;
    slip.cashedOutDate = "Dec 14, 2026 5:12 PM";
    slip.cashedOutBy = "cashier";
    slip.location = "Downtown Store";
    slip.safeDrawerName = "Till 1";
    // Each bill is the triple (face, quantity, total) as texts, printed after "$" exactly as
    // given, so "0.1" prints as "$0.1" with no reformatting.
    slip.bills = {{"20", "3", "60"}, {"1", "7", "7"}, {"0.25", "13", "3.25"}, {"0.05", "2", "0.1"}};
    // A payment mode is listed even when its amount is zero.
    slip.paymentModes = {{"Cash", "70.35"}, {"Debit", "0.0"}};
    slip.total = "70.35";
    // Matches the 47-character width of the divider line.
    const QString dashes(47, QLatin1Char('-'));
    const QString expected = "\n" + dashes + "\n" + "Cashed Out: Dec 14, 2026 5:12 PM\n" + "Cashed Out By: cashier\n" +
                             "Location: Downtown Store\n" + "Drawer: Till 1\n" +
                             "\n$20 x 3" + blanks(35) + "$60\n" +
                             "$1 x 7" + blanks(38) + "$7\n" +
                             "$0.25 x 13" + blanks(31) + "$3.25\n" +
                             "$0.05 x 2" + blanks(33) + "$0.1\n" +
                             "\n" +
                             "Cash" + blanks(36) + "$70.35\n" +
                             "Debit" + blanks(37) + "$0.0\n" +
                             "\n" + dashes + "\n" +
                             "Drawer Total" + blanks(28) + "$70.35\n";
    // The whole slip is compared exactly: the divider, the header lines, a blank line, the bills,
    // a blank line, the payment modes, the divider and the total line. No Notes section appears
    // when the notes are empty.
    QCOMPARE(sale::formatCashOutSlip(slip), expected);
  }

  // S2: a safe without bills and with empty notes.
  void slipOfASafeWithoutBills() {
    sale::CashOutSlip slip;
    // Switches the header label from "Drawer:" to "Safe:" and the total label to "Safe Total".
    slip.isSafe = true;
    slip.cashedOutDate = "d";
    slip.cashedOutBy = "b";
    slip.location = "l";
    slip.safeDrawerName = "Downtown Safe";
    slip.paymentModes = {{"Cash", "5000.0"}};
    slip.total = "5000.0";
    // Splitting on '\n' leaves an empty last element after the closing newline, which the last
    // check relies on.
    const QStringList lines = sale::formatCashOutSlip(slip).split('\n');
    const int name = int(lines.indexOf("Safe: Downtown Safe"));
    QVERIFY(name > 0);
    // Without bills, both blank lines remain: the one before the bills section and the one before
    // the payment modes.
    QCOMPARE(lines[name + 1], QString());
    QCOMPARE(lines[name + 2], QString());
    QCOMPARE(lines[name + 3], "Cash" + blanks(34) + "$5000.0");
    QVERIFY(lines.contains("Safe Total" + blanks(29) + "$5000.0"));
    QVERIFY(!lines.contains("Notes"));
    QCOMPARE(lines.last(), QString());
  }

  void slipNotes() {
    sale::CashOutSlip slip;
    slip.total = "1";
    slip.notes = "short by a quarter";
    // The notes come after the total line, as a "Notes" heading and then the text, each ending in
    // a newline.
    QVERIFY(sale::formatCashOutSlip(slip).endsWith("$1\nNotes\nshort by a quarter\n"));
  }

  void slipLinesAtTheEdge() {
    // A left text of 47 characters gets no blank; an empty total pads the left text to the width and the next
    // line follows on the same line.
    const QString left47(47, QLatin1Char('x'));
    // A left text of 47 or more characters is kept whole. The 48-character text is not cut, and
    // the amount is joined to it directly.
    QCOMPARE(sale::separateBetweenFormat(left47, "$5\n"), left47 + "$5\n");
    QCOMPARE(sale::separateBetweenFormat(left47 + "y", "$5\n"), left47 + "y$5\n");
    // With an empty right text, the left text is padded out to exactly 47 characters.
    QCOMPARE(sale::separatedAmountForPrint("$5 x 2", ""), "$5 x 2" + blanks(41));
    sale::CashOutSlip slip;
    slip.bills = {{"20", "3", ""}, {"5", "2", "10"}};
    slip.total = "70";
    // The bill with an empty total ends in padding with no newline, so the next bill is printed on
    // the same line.
    QVERIFY(sale::formatCashOutSlip(slip).contains("\n$20 x 3" + blanks(39) + "$5 x 2" + blanks(37) + "$10\n"));
    QCOMPARE(sale::getDividerLine(), "\n" + QString(47, '-') + "\n");
  }
};

// Runs without a GUI application object, which suits tests that never show a widget.
QTEST_GUILESS_MAIN(TestCashCore)
#include "test_cash_core.moc"
