// What each payment mode may take back in a refund: the rows start within what the mode paid less what was
// refunded to it before, a sale paid by one mode keeps the whole refund in its first row, and a row above its
// mode's limit is refused with words that say the limit.
#include <QtTest>

#include "core/sale/refund/refund_caps.h"

using namespace sale;

namespace {

// "MOP-DEBIT=441/0" (paid 4.41, nothing refunded before), "MOP-DEBIT=?" (paid not known), a leading "~" for money
// that goes back in cash. The mode's name is its id without "MOP-", in capitals as written.
QList<RefundModeMoney> modesOf(const QStringList &specs) {
  QList<RefundModeMoney> out;
  for (QString spec : specs) {
    RefundModeMoney m;
    m.inCash = spec.startsWith(QLatin1Char('~'));
    if (m.inCash) spec.remove(0, 1);
    m.modeId = spec.section(QLatin1Char('='), 0, 0);
    m.name = m.modeId.mid(4);
    const QString money = spec.section(QLatin1Char('='), 1);
    if (money != QLatin1String("?")) m.paid = money.section(QLatin1Char('/'), 0, 0).toLongLong();
    m.refundedBefore = money.section(QLatin1Char('/'), 1).toLongLong();
    out.append(m);
  }
  return out;
}

} // namespace

class TestRefundCaps : public QObject {
  Q_OBJECT
private Q_SLOTS:
  // The rows as the cashier adds them, mode by mode: what each starts with.
  void rowsStartWithinWhatEachModePaid_data() {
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
    QTest::newRow("one mode, its row added again after another: what the rows do not hold")
        << QStringList{"MOP-Debit=741/0"} << qint64(741) << QStringList{"MOP-Gift", "MOP-Debit"} << QList<qint64>{0, 741};
    QTest::newRow("one mode and a mode that paid nothing: that one starts at 0, the paying one takes all")
        << QStringList{"MOP-Cash=2845/0", "MOP-Gift=0/0"} << qint64(1138) << QStringList{"MOP-Gift", "MOP-Cash"}
        << QList<qint64>{0, 1138};
    QTest::newRow("split: card first up to what the card paid, the rest to cash")
        << QStringList{"MOP-Debit=441/0", "MOP-Cash=300/0"} << qint64(741) << QStringList{"MOP-Debit", "MOP-Cash"}
        << QList<qint64>{441, 300};
    QTest::newRow("split: cash first up to what cash paid, the rest to the card")
        << QStringList{"MOP-Debit=441/0", "MOP-Cash=300/0"} << qint64(741) << QStringList{"MOP-Cash", "MOP-Debit"}
        << QList<qint64>{300, 441};
    QTest::newRow("split, part of the sale: the card takes it all when it paid that much")
        << QStringList{"MOP-Debit=441/0", "MOP-Cash=300/0"} << qint64(200) << QStringList{"MOP-Debit", "MOP-Cash"}
        << QList<qint64>{200, 0};
    QTest::newRow("split, the card refunded before: what is left of it, the rest to cash")
        << QStringList{"MOP-Debit=441/400", "MOP-Cash=300/0"} << qint64(341) << QStringList{"MOP-Debit", "MOP-Cash"}
        << QList<qint64>{41, 300};
    QTest::newRow("split, the card refunded whole before: nothing to it")
        << QStringList{"MOP-Debit=441/441", "MOP-Cash=300/100"} << qint64(200) << QStringList{"MOP-Debit", "MOP-Cash"}
        << QList<qint64>{0, 200};
    QTest::newRow("split, refunded beyond what it paid (a back office out of step): nothing to it")
        << QStringList{"MOP-Debit=441/500", "MOP-Cash=300/0"} << qint64(300) << QStringList{"MOP-Debit", "MOP-Cash"}
        << QList<qint64>{0, 300};
    QTest::newRow("three modes: each within its own")
        << QStringList{"MOP-Credit=1000/0", "MOP-Debit=500/0", "MOP-Cash=345/0"} << qint64(1845)
        << QStringList{"MOP-Debit", "MOP-Credit", "MOP-Cash"} << QList<qint64>{500, 1000, 345};
    QTest::newRow("split, what one mode paid not known: nothing starts in its row")
        << QStringList{"MOP-Debit=?", "MOP-Cash=300/0"} << qint64(741) << QStringList{"MOP-Debit", "MOP-Cash"}
        << QList<qint64>{0, 300};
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
    for (const QString &mode : added) table.append(refundRowStart(money, mode, total, table));
    QCOMPARE(table, rows);
  }

  // A row within its mode's limit goes; one above is refused with words that say the limit.
  void aRowAboveWhatItsModePaidIsRefused_data() {
    QTest::addColumn<QStringList>("modes");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("refusal"); // empty: it goes
    QTest::newRow("the whole sale to the card that paid part of it")
        << QStringList{"MOP-Debit=441/0", "MOP-Cash=300/0"} << "MOP-Debit" << qint64(741)
        << "Debit paid $4.41 on this invoice ($0.00 refunded before): at most $4.41 can go back to it.";
    QTest::newRow("what the card paid") << QStringList{"MOP-Debit=441/0", "MOP-Cash=300/0"} << "MOP-Debit" << qint64(441)
                                        << QString();
    QTest::newRow("a cent above what is left after an earlier refund")
        << QStringList{"MOP-Debit=441/0", "MOP-Cash=300/120"} << "MOP-Cash" << qint64(181)
        << "Cash paid $3.00 on this invoice ($1.20 refunded before): at most $1.80 can go back to it.";
    QTest::newRow("what is left after an earlier refund")
        << QStringList{"MOP-Debit=441/0", "MOP-Cash=300/120"} << "MOP-Cash" << qint64(180) << QString();
    QTest::newRow("one mode, more than it paid (an invoice posted part-paid)")
        << QStringList{"MOP-Debit=400/0"} << "MOP-Debit" << qint64(741)
        << "Debit paid $4.00 on this invoice ($0.00 refunded before): at most $4.00 can go back to it.";
    QTest::newRow("refunded beyond what it paid: nothing left")
        << QStringList{"MOP-Debit=441/500"} << "MOP-Debit" << qint64(1)
        << "Debit paid $4.41 on this invoice ($5.00 refunded before): at most $0.00 can go back to it.";
    QTest::newRow("a card's money in cash")
        << QStringList{"~MOP-Cash=2845/100", "MOP-Debit=2845/100"} << "MOP-Cash" << qint64(2800)
        << "Cash paid $28.45 on this invoice ($1.00 refunded before): at most $27.45 can go back in cash.";
    QTest::newRow("what a mode paid not known") << QStringList{"MOP-Debit=?", "MOP-Cash=300/0"} << "MOP-Debit" << qint64(1)
        << "The back office did not give what Debit paid on this invoice as an amount: nothing can go back to it until"
           " it does.";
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
    QCOMPARE(refundRowOverLimit(modesOf(modes), mode, cents).value_or(QString()), refusal);
  }
};

QTEST_APPLESS_MAIN(TestRefundCaps)
#include "test_refund_caps.moc"
