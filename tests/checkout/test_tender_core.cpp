// The tender arithmetic and the numpad entry, in whole cents, by tables.
#include "core/sale/tender/numpad_model.h"
#include "core/sale/tender/tender_math.h"

#include <QtTest>

using sale::NumpadModel;
using Key = NumpadModel::Key;
using Mode = NumpadModel::Mode;
// Registers the mode enum with Qt's meta-type system so the data tables can hold it in a column
// and QFETCH can read it back; without it the `addColumn<NumpadModel::Mode>` and
// `QFETCH(NumpadModel::Mode, ...)` lines do not compile.
Q_DECLARE_METATYPE(NumpadModel::Mode)

namespace {
// "c5" cash 5.00, "o0.10" other mode 0.10
QList<sale::TenderLine> lines(const QStringList &specs) {
  QList<sale::TenderLine> out;
  // The first character marks the line as cash ('c') or another mode; the rest is parsed to cents,
  // so "o0.10" becomes 10 cents of a non-cash line and "c50" becomes 5000 cents of cash.
  for (const QString &s : specs) out.append({sale::centsOfText(s.mid(1)).value(), s.startsWith('c')});
  return out;
}

// Keys: digits, "." , "<" (backspace), "q0".."q2" quick amounts. Returns the last refusal's title.
QString type(NumpadModel &m, const QStringList &keys) {
  // Holds only the latest refusal, so an earlier refusal is overwritten by a later one; it stays
  // empty when every key was accepted.
  QString refused;
  for (const QString &k : keys) {
    NumpadModel::Refusal r;
    if (k == ".") r = m.press(Key::Dot);
    else if (k == "<") r = m.press(Key::Back);
    else if (k.startsWith('q')) r = m.press(Key::Quick, 0, k.mid(1).toInt());
    else r = m.press(Key::Digit, k.toInt());
    // Joined as "title: message" so a row's refusal column can hold the whole text, e.g. "Amount
    // Exceeded!: Amount cannot be greater than $ 23.4".
    if (!r.isEmpty()) refused = r.title + ": " + r.message;
  }
  return refused;
}
} // namespace

// Mostly table-driven: each `_data` slot adds named columns and rows, and the slot of the same
// name without `_data` runs once per row, reading those columns with QFETCH.
class TestTenderCore : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void tender_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("passes");
    // Change is what cash gives back: 50.00 cash against 42.50 returns 7.50, while a line that is
    // short by one cent fails and returns nothing.
    QTest::newRow("W1 cash 50 against 42.50") << QStringList{"c50.00"} << "42.50" << "7.50" << true;
    QTest::newRow("W1 exact cash") << QStringList{"c42.50"} << "42.50" << "0" << true;
    QTest::newRow("W2 one cent short") << QStringList{"c42.49"} << "42.50" << "0" << false;
    QTest::newRow("W2 cash and gift card") << QStringList{"c0.70", "o0.10"} << "0.80" << "0" << true;
    QTest::newRow("W2 change 2.35") << QStringList{"c20"} << "17.65" << "2.35" << true;
    QTest::newRow("W3 card then cash") << QStringList{"c22.50", "o20.00"} << "42.50" << "0" << true;
    // Over-tendering with other modes gives no change, and a 0 cash line counts as no cash; with
    // 10.00 cash and 40.00 card against 42.50, the 7.50 over comes back from the cash.
    QTest::newRow("overpaid by card: no change") << QStringList{"o30", "o20"} << "42.50" << "0" << true;
    QTest::newRow("a 0 cash line is not cash") << QStringList{"c0", "o50"} << "42.50" << "0" << true;
    QTest::newRow("cash and card over") << QStringList{"c10", "o40"} << "42.50" << "7.50" << true;
  }
  void tender() {
    QFETCH(QStringList, lines);
    QFETCH(QString, total);
    QFETCH(QString, change);
    QFETCH(bool, passes);
    const qint64 t = sale::centsOfText(total).value();
    // The helper is qualified with `::` because the fetched local `lines` hides the function of
    // the same name.
    QCOMPARE(sale::change(::lines(lines), t), sale::centsOfText(change).value());
    QCOMPARE(sale::tenderPasses(::lines(lines), t), passes);
  }

  // What each line paid, as the invoice's payment rows carry it: the change comes off the cash lines only.
  void paidPerLine_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QList<qint64>>("paid");
    QTest::newRow("cash 50 against 42.50") << QStringList{"c50.00"} << "42.50" << QList<qint64>{4250};
    QTest::newRow("card 20 then cash 30 against 47.57") << QStringList{"o20", "c30"} << "47.57" << QList<qint64>{2000, 2757};
    QTest::newRow("cash first, card after") << QStringList{"c30", "o20"} << "47.57" << QList<qint64>{2757, 2000};
    QTest::newRow("points, cash over") << QStringList{"o5", "c40"} << "42.50" << QList<qint64>{500, 3750};
    QTest::newRow("exact, nothing back") << QStringList{"c22.50", "o20"} << "42.50" << QList<qint64>{2250, 2000};
    // Lines of 0 keep a 0 in their place, so the result lines up index by index with the tender
    // lines.
    QTest::newRow("empty lines stay 0") << QStringList{"o0", "c50", "o0"} << "49.99" << QList<qint64>{0, 4999, 0};
    // 15.00 received against 12.00 gives 3.00 change, taken from the first cash line (500 down to
    // 200) before the second is touched.
    QTest::newRow("two cash lines: the first gives back first") << QStringList{"c5", "c10"} << "12.00"
                                                                << QList<qint64>{200, 1000};
    QTest::newRow("overpaid by card: no change") << QStringList{"o30", "o20"} << "42.50" << QList<qint64>{3000, 2000};
  }
  void paidPerLine() {
    QFETCH(QStringList, lines);
    QFETCH(QString, total);
    QFETCH(QList<qint64>, paid);
    const qint64 t = sale::centsOfText(total).value();
    const QList<sale::TenderLine> tender = ::lines(lines);
    const QList<qint64> got = sale::paidPerLine(tender, sale::change(tender, t));
    QCOMPARE(got, paid);
    qint64 sum = 0;
    for (qint64 c : got) sum += c;
    // Checks the rule that the per-line amounts always add up to what was received minus the
    // change; for o20 and c30 against 47.57 that is 5000 − 243 = 4757.
    QCOMPARE(sum, sale::received(tender) - sale::change(tender, t));
  }

  void leftToPay() {
    // 20.00 paid by card and an empty cash line leave 42.50 − 20.00 = 22.50; the empty line does
    // not count as a paid line.
    QCOMPARE(sale::leftToPay(lines({"o20.00", "c0"}), 4250), 2250);
    QCOMPARE(sale::leftToPay(lines({"o40.00"}), 4250), 250);
    QCOMPARE(sale::paidLineCount(lines({"o40.00", "c0"})), 1);
  }

  void quickAmounts_data() {
    QTest::addColumn<QString>("due");
    QTest::addColumn<QList<qint64>>("expected");
    // The three quick amounts per row, e.g. 23.40 due offers 23, 25 and 30 dollars, and a due of 0
    // offers 0, 0 and 5.
    QTest::newRow("23.40") << "23.40" << QList<qint64>{2300, 2500, 3000};
    QTest::newRow("42.50") << "42.50" << QList<qint64>{4200, 4500, 5000};
    QTest::newRow("25") << "25" << QList<qint64>{2500, 2500, 3000};
    QTest::newRow("0") << "0" << QList<qint64>{0, 0, 500};
    QTest::newRow("0.01") << "0.01" << QList<qint64>{0, 500, 1000};
  }
  void quickAmounts() {
    QFETCH(QString, due);
    QFETCH(QList<qint64>, expected);
    const auto q = sale::quickAmounts(sale::centsOfText(due).value());
    // Only the first three entries are compared.
    QCOMPARE((QList<qint64>{q[0], q[1], q[2]}), expected);
  }

  void numpad_data() {
    QTest::addColumn<NumpadModel::Mode>("mode");
    QTest::addColumn<QString>("due");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal");
    // The quick key fills in 25 and the next digit starts over from there, giving "7" rather than
    // "257".
    QTest::newRow("W6 cash $25 then 7") << Mode::Cash << "23.40" << QStringList{"q1", "7"} << "7" << "";
    QTest::newRow("a quick amount replaces what was typed") << Mode::Cash << "42.50" << QStringList{"4", ".", "5", "q2"} << "50" << "";
    QTest::newRow("W6 cash $25 then point") << Mode::Cash << "23.40" << QStringList{"q1", "."} << "25." << "";
    // Other modes may not go above the amount due: typing 4 after 2 would make 24 against 23.40,
    // so it is refused and the text stays "2".
    QTest::newRow("W6 card 2, 4 refused") << Mode::Other << "23.40" << QStringList{"2", "4"} << "2"
                                          << "Amount Exceeded!: Amount cannot be greater than $ 23.4";
    QTest::newRow("W6 card 2, 3, ., 4") << Mode::Other << "23.40" << QStringList{"2", "3", ".", "4"} << "23.4" << "";
    QTest::newRow("W7 backspace on 12.5") << Mode::Other << "50" << QStringList{"1", "2", ".", "5", "<"} << "12" << "";
    QTest::newRow("W7 backspace on 7") << Mode::Other << "50" << QStringList{"7", "<"} << "0" << "";
    QTest::newRow("W7 two decimals at most") << Mode::Other << "50" << QStringList{"1", "2", ".", "3", "4", "5"} << "12.34" << "";
    QTest::newRow("seven whole digits at most") << Mode::Cash << "50"
                                                << QStringList{"1", "2", "3", "4", "5", "6", "7", "8"} << "1234567" << "";
    QTest::newRow("typed digits equal to a quick amount go on") << Mode::Cash << "23.40" << QStringList{"2", "3", "4"}
                                                                << "234" << "";
    QTest::newRow("first backspace edits the prefilled amount") << Mode::Cash << "23.40" << QStringList{"<"} << "23" << "";
    QTest::newRow("cash has no upper limit") << Mode::Cash << "20" << QStringList{"5", "0"} << "50" << "";
    QTest::newRow("nothing left to pay: quick keys do nothing") << Mode::Cash << "0" << QStringList{"q0", "q2", "1"} << "1" << "";
    // Redeem is capped by the 30 points passed to the model in `numpad()`, so 40 is refused and
    // the text stays "4".
    QTest::newRow("W7 redeem 4, 0 over the points") << Mode::Redeem << "100" << QStringList{"4", "0"} << "4"
                                                    << "Points Limit Exceeded!: Points cannot exceed 30 points.";
    QTest::newRow("redeem ignores the point") << Mode::Redeem << "100" << QStringList{"2", ".", "5"} << "25" << "";
    QTest::newRow("redeem over the amount due") << Mode::Redeem << "20" << QStringList{"2", "5"} << "2"
                                                << "Amount Limit Exceeded!: Amount cannot be greater than $ 20.0";
  }
  void numpad() {
    QFETCH(NumpadModel::Mode, mode);
    QFETCH(QString, due);
    QFETCH(QStringList, keys);
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    // The last two arguments give the 30-point limit and its text, which the redeem rows' refusal
    // quotes.
    NumpadModel m(mode, sale::centsOfText(due).value(), 30, QStringLiteral("30"));
    QCOMPARE(type(m, keys), refusal);
    QCOMPARE(m.text(), text);
  }

  // Quick amounts are offered for cash only, and only while something is left to pay.
  void quickAmountsOffered() {
    QVERIFY(NumpadModel(Mode::Cash, 2340).hasQuick());
    QVERIFY(!NumpadModel(Mode::Cash, 0).hasQuick());
    QVERIFY(!NumpadModel(Mode::Other, 2340).hasQuick());
  }

  void prefilledAmount() {
    // The prefilled text keeps at least one decimal and drops trailing zeros: 2500 cents show as
    // "25.0" and 2340 as "23.4".
    QCOMPARE(NumpadModel(Mode::Cash, 2500).text(), QStringLiteral("25.0"));
    QCOMPARE(NumpadModel(Mode::Cash, 2340).text(), QStringLiteral("23.4"));
  }

  void allowTender_data() {
    QTest::addColumn<NumpadModel::Mode>("mode");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<int>("paid");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("cash 50 against 20") << Mode::Cash << QStringList{"5", "0"} << 0 << true;
    QTest::newRow("cash 19 against 20") << Mode::Cash << QStringList{"1", "9"} << 0 << false;
    QTest::newRow("card exactly 20") << Mode::Other << QStringList{"2", "0"} << 0 << true;
    // `paid` is the count of lines already paid; in these rows one earlier paid line is enough to
    // refuse a card amount that a row with no paid line accepts.
    QTest::newRow("card 20 with a paid line") << Mode::Other << QStringList{"2", "0"} << 1 << false;
    QTest::newRow("prefilled amount") << Mode::Other << QStringList{} << 0 << true;
  }
  void allowTender() {
    QFETCH(NumpadModel::Mode, mode);
    QFETCH(QStringList, keys);
    QFETCH(int, paid);
    QFETCH(bool, allowed);
    NumpadModel m(mode, 2000);
    type(m, keys);
    QCOMPARE(m.allowTender(paid), allowed);
  }

  void confirmRefusesNothingAndTooMuch() {
    NumpadModel card(Mode::Other, 2000);
    // Clearing the card amount leaves nothing entered, which cannot be confirmed; cash of 99
    // against 20 can, since cash has no upper limit.
    card.clear();
    QVERIFY(!card.confirmable());
    NumpadModel cash(Mode::Cash, 2000);
    type(cash, {"9", "9"});
    QVERIFY(cash.confirmable());
  }

  void shortestDouble() {
    QCOMPARE(sale::shortestDouble(23.4), QStringLiteral("23.4"));
    QCOMPARE(sale::shortestDouble(25), QStringLiteral("25.0"));
    // A double that is not exactly 0.8 is printed with all the digits that tell it apart, not
    // rounded to "0.8".
    QCOMPARE(sale::shortestDouble(0.7999999999999999), QStringLiteral("0.7999999999999999"));
  }
};

// Runs without an application object, so nothing tested here may need widgets or an event loop.
QTEST_APPLESS_MAIN(TestTenderCore)
#include "test_tender_core.moc"
