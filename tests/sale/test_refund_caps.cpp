// What each payment mode may take back in a refund: the rows start within what the mode paid less what was
// refunded to it before (and a card mode within what its charges took less what went back to each), a sale paid
// by one mode keeps the whole refund in its first row, a row above its mode's limit is refused with words that
// say the limit, what nobody says limits nothing, and a card row is shared over its mode's charges.
#include <QtTest>

#include "core/sale/refund/refund_caps.h"

using namespace sale;

namespace {

// "4000/500": took 40.00, 5.00 refunded before; "?/0": what it took not known.
RefundCharge chargeOf(const QString &spec, int n) {
  // The spec splits at its first '/': what comes before is what the charge took in cents and what
  // comes after is what went back before. A "?" in front leaves took as the struct starts it,
  // which the rows below read as not known.
  RefundCharge c;
  // Keys come from the caller's 1-based position, so the charges of "4000/0|3000/0" are keyed
  // charge-1 and charge-2.
  c.key = QStringLiteral("charge-%1").arg(n);
  const QString took = spec.section(QLatin1Char('/'), 0, 0);
  // toLongLong gives 0 for text that is not a number, so only the literal "?" marks a take as not
  // known.
  if (took != QLatin1String("?")) c.took = took.toLongLong();
  // section(…, 1) returns everything after the first '/': "4000/500" gives 500. A spec with no '/'
  // gives an empty string and so 0.
  c.refundedBefore = spec.section(QLatin1Char('/'), 1).toLongLong();
  return c;
}

// Keeps the order of the specs, which is the order a card row is shared in. An empty list gives no
// charges, as the no-charge rows need.
QList<RefundCharge> chargesOf(const QStringList &specs) {
  QList<RefundCharge> out;
  // The position is read before the append, so the first charge gets 1.
  for (const QString &spec : specs) out.append(chargeOf(spec, int(out.size()) + 1));
  return out;
}

// "MOP-DEBIT=441/0" (paid 4.41, nothing refunded before), "MOP-DEBIT=?" (paid not known), a leading "~" for money
// that goes back in cash, and the card charges after "|" ("MOP-Debit=?|4000/0|3000/500"). The mode's name is
// its id without "MOP-", in capitals as written.
QList<RefundModeMoney> modesOf(const QStringList &specs) {
  // The spec is taken by value because a leading '~' is removed from it in place.
  QList<RefundModeMoney> out;
  for (QString spec : specs) {
    RefundModeMoney m;
    // The '~' has to be stripped before splitting, or it would end up in the mode id.
    m.inCash = spec.startsWith(QLatin1Char('~'));
    if (m.inCash) spec.remove(0, 1);
    // parts[0] is the mode and its money; each later part is one card charge.
    const QStringList parts = spec.split(QLatin1Char('|'));
    m.modeId = parts[0].section(QLatin1Char('='), 0, 0);
    // Drops the first four characters, so "MOP-Debit" is named "Debit", the word the refusal texts
    // begin with.
    m.name = m.modeId.mid(4);
    const QString money = parts[0].section(QLatin1Char('='), 1);
    // For "441/0" paid is 441. For "?" paid is left as the struct starts it.
    if (money != QLatin1String("?")) m.paid = money.section(QLatin1Char('/'), 0, 0).toLongLong();
    // With no '/', as in "MOP-Debit=?" or "MOP-Debit=7000", this reads an empty string and gives
    // 0.
    m.refundedBefore = money.section(QLatin1Char('/'), 1).toLongLong();
    m.charges = chargesOf(parts.mid(1));
    out.append(m);
  }
  return out;
}

// A refused split prints "refused" and an empty split prints "", so a row with no charges and
// nothing to give back compares equal to "".
QString centsList(const std::optional<QList<Cents>> &shares) {
  if (!shares) return QStringLiteral("refused");
  QStringList out;
  for (Cents c : *shares) out << QString::number(c);
  return out.join(QLatin1Char(','));
}

} // namespace

// A data-driven QtTest: each *_data slot adds columns and rows, and the slot of the same name
// without _data runs once per row, fetching those columns by name and type.
class TestRefundCaps : public QObject {
  Q_OBJECT
private Q_SLOTS:
  // The rows as the cashier adds them, mode by mode: what each starts with.
  void rowsStartWithinWhatEachModePaid_data() {
    // QFETCH in the test slot must use these exact names and types, or the fetch fails at run
    // time.
    QTest::addColumn<QStringList>("modes");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QStringList>("added");  // the modes, in the order the cashier adds them
    QTest::addColumn<QList<qint64>>("rows"); // what each row starts with
    QTest::newRow("one mode: the whole refund in its row")
        << QStringList{"MOP-Debit=741/0"} << qint64(741) << QStringList{"MOP-Debit"} << QList<qint64>{741};
    QTest::newRow("one mode, refunded before: the rest of the sale in its row")
        << QStringList{"MOP-Debit=741/500"} << qint64(241) << QStringList{"MOP-Debit"} << QList<qint64>{241};
    QTest::newRow("one mode, an invoice out of step: the whole refund still in its row (refused when sent)")
        << QStringList{"MOP-Debit=741/500"} << qint64(300) << QStringList{"MOP-Debit"} << QList<qint64>{300};
    // Gift is not among the modes, so its row starts at 0 and Debit still gets the whole 741.
    QTest::newRow("one mode, its row added again after another: what the rows do not hold")
        << QStringList{"MOP-Debit=741/0"} << qint64(741) << QStringList{"MOP-Gift", "MOP-Debit"} << QList<qint64>{0, 741};
    QTest::newRow("one mode and a mode that paid nothing: that one starts at 0, the paying one takes all")
        << QStringList{"MOP-Cash=2845/0", "MOP-Gift=0/0"} << qint64(1138) << QStringList{"MOP-Gift", "MOP-Cash"}
        << QList<qint64>{0, 1138};
    // Debit starts at its 441 and Cash gets the 300 that remains of 741.
    QTest::newRow("split: card first up to what the card paid, the rest to cash")
        << QStringList{"MOP-Debit=441/0", "MOP-Cash=300/0"} << qint64(741) << QStringList{"MOP-Debit", "MOP-Cash"}
        << QList<qint64>{441, 300};
    QTest::newRow("split: cash first up to what cash paid, the rest to the card")
        << QStringList{"MOP-Debit=441/0", "MOP-Cash=300/0"} << qint64(741) << QStringList{"MOP-Cash", "MOP-Debit"}
        << QList<qint64>{300, 441};
    QTest::newRow("split, part of the sale: the card takes it all when it paid that much")
        << QStringList{"MOP-Debit=441/0", "MOP-Cash=300/0"} << qint64(200) << QStringList{"MOP-Debit", "MOP-Cash"}
        << QList<qint64>{200, 0};
    // Debit has 441 − 400 = 41 left and Cash takes its full 300, which makes the total 341.
    QTest::newRow("split, the card refunded before: what is left of it, the rest to cash")
        << QStringList{"MOP-Debit=441/400", "MOP-Cash=300/0"} << qint64(341) << QStringList{"MOP-Debit", "MOP-Cash"}
        << QList<qint64>{41, 300};
    QTest::newRow("split, the card refunded whole before: nothing to it")
        << QStringList{"MOP-Debit=441/441", "MOP-Cash=300/100"} << qint64(200) << QStringList{"MOP-Debit", "MOP-Cash"}
        << QList<qint64>{0, 200};
    // 441 − 500 is below zero, so the row starts at 0, not at a negative amount.
    QTest::newRow("split, refunded beyond what it paid (a back office out of step): nothing to it")
        << QStringList{"MOP-Debit=441/500", "MOP-Cash=300/0"} << qint64(300) << QStringList{"MOP-Debit", "MOP-Cash"}
        << QList<qint64>{0, 300};
    QTest::newRow("three modes: each within its own")
        << QStringList{"MOP-Credit=1000/0", "MOP-Debit=500/0", "MOP-Cash=345/0"} << qint64(1845)
        << QStringList{"MOP-Debit", "MOP-Credit", "MOP-Cash"} << QList<qint64>{500, 1000, 345};
    QTest::newRow("split, what one mode paid not known: its row takes the rest, as a row always did")
        << QStringList{"MOP-Debit=?", "MOP-Cash=300/0"} << qint64(741) << QStringList{"MOP-Debit", "MOP-Cash"}
        << QList<qint64>{741, 0};
    QTest::newRow("split, the card's payment not given but its charge says what it took")
        << QStringList{"MOP-Debit=?|441/0", "MOP-Cash=?"} << qint64(741) << QStringList{"MOP-Debit", "MOP-Cash"}
        << QList<qint64>{441, 300};
    // Debit's charge has 4000 − 4000 = 0 left, Credit's has 3000 − 757 = 2243, and Cash covers the
    // other 2514 of 4757.
    QTest::newRow("two cards and cash, the second step: each card what its charge has left")
        << QStringList{"MOP-Debit=4000/4000|4000/4000", "MOP-Credit=3000/757|3000/757", "MOP-Cash=2514/0"} << qint64(4757)
        << QStringList{"MOP-Debit", "MOP-Credit", "MOP-Cash"} << QList<qint64>{0, 2243, 2514};
    // The payment would allow 4000, but the charge has only 4000 − 3000 = 1000 left, so the
    // smaller figure wins.
    QTest::newRow("the card's charges have less left than its payment says (this terminal's own refunds)")
        << QStringList{"MOP-Debit=4000/0|4000/3000", "MOP-Cash=2000/0"} << qint64(3000)
        << QStringList{"MOP-Debit", "MOP-Cash"} << QList<qint64>{1000, 2000};
    QTest::newRow("a card's money that goes back in cash: the cash row takes it")
        << QStringList{"~MOP-Cash=2845/0", "MOP-Debit=2845/0"} << qint64(569) << QStringList{"MOP-Cash"}
        << QList<qint64>{569};
    QTest::newRow("a mode the invoice does not name starts at 0")
        << QStringList{"MOP-Debit=441/0", "MOP-Cash=300/0"} << qint64(741) << QStringList{"MOP-Gift", "MOP-Debit"}
        << QList<qint64>{0, 441};
  }
  void rowsStartWithinWhatEachModePaid() {
    QFETCH(QStringList, modes);
    QFETCH(qint64, total);
    QFETCH(QStringList, added);
    QFETCH(QList<qint64>, rows);
    const QList<RefundModeMoney> money = modesOf(modes);
    QList<Cents> table;
    // Each start is computed against the rows already in the table, so the order of `added`
    // changes the result.
    for (const QString &mode : added) table.append(refundRowStart(money, mode, total, table));
    QCOMPARE(table, rows);
  }

  // A row within its mode's limit goes; one above is refused with words that say the limit.
  void aRowAboveWhatItsModePaidIsRefused_data() {
    QTest::addColumn<QStringList>("modes");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<qint64>("cents");
    // value_or(QString()) in the test slot turns "no refusal" into an empty string, so an empty
    // string here means the row goes.
    QTest::addColumn<QString>("refusal"); // empty: it goes
    QTest::newRow("the whole sale to the card that paid part of it")
        << QStringList{"MOP-Debit=441/0", "MOP-Cash=300/0"} << "MOP-Debit" << qint64(741)
        << "Debit paid $4.41 on this invoice ($0.00 refunded before): at most $4.41 can go back to it.";
    QTest::newRow("what the card paid") << QStringList{"MOP-Debit=441/0", "MOP-Cash=300/0"} << "MOP-Debit" << qint64(441)
                                        << QString();
    // Cash has 300 − 120 = 180 left, so 181 is one cent over the limit.
    QTest::newRow("a cent above what is left after an earlier refund")
        << QStringList{"MOP-Debit=441/0", "MOP-Cash=300/120"} << "MOP-Cash" << qint64(181)
        << "Cash paid $3.00 on this invoice ($1.20 refunded before): at most $1.80 can go back to it.";
    QTest::newRow("what is left after an earlier refund")
        << QStringList{"MOP-Debit=441/0", "MOP-Cash=300/120"} << "MOP-Cash" << qint64(180) << QString();
    QTest::newRow("one mode, more than it paid (an invoice posted part-paid)")
        << QStringList{"MOP-Debit=400/0"} << "MOP-Debit" << qint64(741)
        << "Debit paid $4.00 on this invoice ($0.00 refunded before): at most $4.00 can go back to it.";
    // 441 − 500 is below zero, and the limit is worded as $0.00.
    QTest::newRow("refunded beyond what it paid: nothing left")
        << QStringList{"MOP-Debit=441/500"} << "MOP-Debit" << qint64(1)
        << "Debit paid $4.41 on this invoice ($5.00 refunded before): at most $0.00 can go back to it.";
    QTest::newRow("a card's money in cash")
        << QStringList{"~MOP-Cash=2845/100", "MOP-Debit=2845/100"} << "MOP-Cash" << qint64(2800)
        << "Cash paid $28.45 on this invoice ($1.00 refunded before): at most $27.45 can go back in cash.";
    QTest::newRow("what a mode paid not known, and nothing else says: no limit")
        << QStringList{"MOP-Debit=?", "MOP-Cash=300/0"} << "MOP-Debit" << qint64(741) << QString();
    QTest::newRow("what a card paid not known: its charge says what it took")
        << QStringList{"MOP-Debit=?|4000/1000", "MOP-Cash=300/0"} << "MOP-Debit" << qint64(3001)
        << "Debit took $40.00 on the card terminal for this invoice ($10.00 refunded before): at most $30.00 can go "
           "back to it.";
    QTest::newRow("within what its charge has left") << QStringList{"MOP-Debit=?|4000/1000"} << "MOP-Debit" << qint64(3000)
                                                     << QString();
    // The charges are 4000 + 3000 = 7000 taken and 0 + 3000 = 3000 refunded, so at most 4000 is
    // left and 4001 is refused, with wording about the card terminal.
    QTest::newRow("two charges of one mode, the second refunded by this terminal before")
        << QStringList{"MOP-Debit=7000/0|4000/0|3000/3000"} << "MOP-Debit" << qint64(4001)
        << "Debit took $70.00 on the card terminal for this invoice ($30.00 refunded before): at most $40.00 can go "
           "back to it.";
    // The payment's 3000 is below the charge's 4000, so the lower limit and its wording apply.
    QTest::newRow("the payment says less than the charges: the payment's words")
        << QStringList{"MOP-Debit=3000/0|4000/0"} << "MOP-Debit" << qint64(3001)
        << "Debit paid $30.00 on this invoice ($0.00 refunded before): at most $30.00 can go back to it.";
    // Because one charge's take is not known, the charges give no total, and only the payment's
    // 3000 limits the row.
    QTest::newRow("a charge whose take is not known leaves the payment's limit")
        << QStringList{"MOP-Debit=3000/0|4000/0|?/0"} << "MOP-Debit" << qint64(3001)
        << "Debit paid $30.00 on this invoice ($0.00 refunded before): at most $30.00 can go back to it.";
    QTest::newRow("nothing known of a card's payment nor of its charge") << QStringList{"MOP-Debit=?|?/0"} << "MOP-Debit"
                                                                         << qint64(99999) << QString();
    QTest::newRow("0 to a mode whose payment is not known") << QStringList{"MOP-Debit=?"} << "MOP-Debit" << qint64(0)
                                                            << QString();
    QTest::newRow("a mode the invoice does not name")
        << QStringList{"MOP-Cash=300/0"} << "MOP-Gift" << qint64(1)
        << "This payment method paid nothing on this invoice: nothing can go back to it.";
    QTest::newRow("0 to a mode that paid nothing") << QStringList{"MOP-Gift=0/0"} << "MOP-Gift" << qint64(0) << QString();
  }
  void aRowAboveWhatItsModePaidIsRefused() {
    QFETCH(QStringList, modes);
    QFETCH(QString, mode);
    QFETCH(qint64, cents);
    QFETCH(QString, refusal);
    // Builds the modes from their specs for each row. A nullopt result compares as the empty
    // string.
    QCOMPARE(refundRowOverLimit(modesOf(modes), mode, cents).value_or(QString()), refusal);
  }

  // A card row shared over its mode's charges, in their order: each takes what it has left, one whose take is not
  // known the rest; more than they can take is refused.
  void aCardRowIsSharedOverItsCharges_data() {
    QTest::addColumn<QStringList>("charges");
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("shares");
    QTest::newRow("one charge, part of it") << QStringList{"4000/0"} << qint64(2500) << "2500";
    QTest::newRow("one charge, all of it") << QStringList{"4000/0"} << qint64(4000) << "4000";
    QTest::newRow("one charge, a cent above") << QStringList{"4000/0"} << qint64(4001) << "refused";
    QTest::newRow("two charges: the first up to what it took, the second the rest")
        << QStringList{"4000/0", "3000/0"} << qint64(5000) << "4000,1000";
    // The first charge has 4000 − 3000 = 1000 left, so it takes 1000 and the second takes the
    // other 1500.
    QTest::newRow("two charges, the first refunded in part before") << QStringList{"4000/3000", "3000/0"} << qint64(2500)
                                                                     << "1000,1500";
    QTest::newRow("two charges, the first refunded whole before: nothing asked of it")
        << QStringList{"4000/4000", "3000/0"} << qint64(1000) << "0,1000";
    QTest::newRow("two charges, more than both took") << QStringList{"4000/0", "3000/0"} << qint64(7001) << "refused";
    // 4000 − 5000 is taken as nothing left, not as a negative share.
    QTest::newRow("a charge refunded beyond what it took takes nothing") << QStringList{"4000/5000", "3000/0"}
                                                                          << qint64(3000) << "0,3000";
    // A charge whose take is not known has no cap, so it absorbs whatever the earlier charges
    // cannot: 9000 − 4000 = 5000.
    QTest::newRow("the second charge's take not known: it takes the rest") << QStringList{"4000/0", "?/0"}
                                                                            << qint64(9000) << "4000,5000";
    QTest::newRow("the first charge's take not known: it takes it all") << QStringList{"?/0", "3000/0"} << qint64(9000)
                                                                         << "9000,0";
    QTest::newRow("nothing to give back") << QStringList{"4000/0"} << qint64(0) << "0";
    QTest::newRow("no charge, nothing to give back") << QStringList{} << qint64(0) << "";
    // With no charge to take it, even one cent has nowhere to go and is refused.
    QTest::newRow("no charge, a cent to give back") << QStringList{} << qint64(1) << "refused";
  }
  void aCardRowIsSharedOverItsCharges() {
    QFETCH(QStringList, charges);
    QFETCH(qint64, cents);
    QFETCH(QString, shares);
    // centsList turns the optional list into one comparable string.
    QCOMPARE(centsList(splitOverCharges(chargesOf(charges), cents)), shares);
  }

  // What went back before is the larger of what the back office says and what this terminal's ledger holds; what
  // is left of a mode is the least that anyone says, and nothing when nobody does.
  void whatIsLeftOfAMode_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<qint64>("backOffice"); // "refunded_amount" as given (0 when not given)
    QTest::addColumn<qint64>("ledger");     // this terminal's own refunds of the mode
    QTest::addColumn<QString>("left");      // "-" for no limit
    // The larger of 1200 and 500 counts as refunded, so 3000 − 1200 = 1800 is left.
    QTest::newRow("the back office says more") << "MOP-Cash=3000" << qint64(1200) << qint64(500) << "1800";
    QTest::newRow("the back office gives no refunded amount: the ledger") << "MOP-Cash=3000" << qint64(0) << qint64(2757)
                                                                          << "243";
    QTest::newRow("refunded beyond what it paid: nothing left") << "MOP-Cash=3000" << qint64(3100) << qint64(0) << "0";
    QTest::newRow("what it paid not known, no charge: no limit") << "MOP-Cash=?" << qint64(0) << qint64(900) << "-";
    // The payment has 7000 − 3000 = 4000 left, and the charges have (4000 − 0) + (3000 − 3000) =
    // 4000 left, so the least is 4000.
    QTest::newRow("its charges say less than its payment") << "MOP-Debit=7000|4000/0|3000/3000" << qint64(0) << qint64(3000)
                                                           << "4000";
    // The payment has 5000 − 4757 = 243 left, which is below the charges' 7000.
    QTest::newRow("its payment says less than its charges") << "MOP-Debit=5000|4000/0|3000/0" << qint64(4757) << qint64(0)
                                                            << "243";
    QTest::newRow("a charge's take not known: the payment's limit") << "MOP-Debit=7000|4000/0|?/0" << qint64(0) << qint64(0)
                                                                    << "7000";
    // Only the charges speak: (4000 − 1000) + (3000 − 0) = 6000.
    QTest::newRow("nothing known but the charges") << "MOP-Debit=?|4000/1000|3000/0" << qint64(0) << qint64(0) << "6000";
  }
  void whatIsLeftOfAMode() {
    QFETCH(QString, mode);
    QFETCH(qint64, backOffice);
    QFETCH(qint64, ledger);
    QFETCH(QString, left);
    // These specs carry no refunded amount after the paid figure, so modesOf sets 0, and the line
    // that follows supplies the only refunded figure.
    RefundModeMoney m = modesOf({mode})[0];
    m.refundedBefore = wentBackBefore(backOffice, ledger);
    const std::optional<Cents> got = refundLeft(m);
    // A nullopt result prints as "-", the column's mark for no limit.
    QCOMPARE(got ? QString::number(*got) : QStringLiteral("-"), left);
  }
};

// Runs the tests without creating a Qt application object. The .moc include is needed because a
// Q_OBJECT class is declared in this .cpp file.
QTEST_APPLESS_MAIN(TestRefundCaps)
#include "test_refund_caps.moc"
