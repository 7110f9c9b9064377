// The sale core against an exact model: a small reference of the sale's rules written with rational numbers
// (no cents, no scaled integers, nothing shared with the core), fed thousands of seeded random carts with
// fractional quantities, promotions with three decimals, percent and amount line discounts, percent and amount
// cart discounts, tax rows, deposits, weights, rewards and payments. Every figure must match to the cent.
// A difference prints the seed, the case and the cart, so it can be replayed alone.
#include <QtTest>

#include "core/money.h"
#include "core/sale/cart/cart_totals.h"
#include "core/sale/cart/cart_weight.h"
#include "core/sale/cart/discount_dialog.h"
#include "core/sale/cart/discount_math.h"
#include "core/sale/cart/shown_figures.h"
#include "core/sale/cart/tax_levels.h"
#include "core/sale/tender/tender_math.h"
#include "sale_model.h"

#include <charconv>
#include <random>
#include <sstream>

using namespace oracle;

class TestSaleOracle : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void randomCartsMatchTheExactModel() {
    const quint64 firstSeed = qEnvironmentVariableIsSet("SALE_ORACLE_SEED")
                                  ? qEnvironmentVariable("SALE_ORACLE_SEED").toULongLong()
                                  : 20261215;
    const int cases = qEnvironmentVariableIsSet("SALE_ORACLE_CASES") ? qEnvironmentVariableIntValue("SALE_ORACLE_CASES") : 6000;
    int compared = 0;
    for (int n = 0; n < cases; ++n) {
      const quint64 seed = firstSeed + quint64(n);
      std::mt19937_64 rng(seed);
      const Case k = randomCase(rng);
      const model::Result want = model::run(k.cart);
      QString where = QStringLiteral("seed %1 (SALE_ORACLE_SEED=%1 SALE_ORACLE_CASES=1):\n  %2\n")
                          .arg(seed)
                          .arg(k.described.join(QStringLiteral("\n  ")));
      QString failure;
      auto differs = [&](const char *figure, qint64 got, const Z &expected) {
        if (got == z(expected)) return false;
        failure = where + QStringLiteral("%1: core %2, exact %3").arg(QLatin1String(figure)).arg(got).arg(z(expected));
        return true;
      };

      // The core's own path: totals without tax, each line taxed on its amount after its share, the tax rows
      // merged, then the totals with tax.
      const sale::CartTotals untaxed = sale::cartTotals(k.in);
      sale::CartTotalsInput taxed = k.in;
      for (int i = 0; i < k.in.lines.size(); ++i) {
        const sale::LineTax lt = sale::applyTaxLevels(untaxed.lines[i].withShare, k.rates[i]);
        for (sale::Cents a : lt.amounts) taxed.taxes.append(money::Decimal::cents(a));
        if (differs("line tax", lt.total, want.taxes[i])) QFAIL(qPrintable(failure));
      }
      const sale::CartTotals t = sale::cartTotals(taxed);
      for (int i = 0; i < t.lines.size(); ++i) {
        if (differs("line amount", t.lines[i].amount, want.amounts[i])) QFAIL(qPrintable(failure));
        if (differs("line share", t.lines[i].share, want.shares[i])) QFAIL(qPrintable(failure));
        if (differs("line tax base", t.lines[i].withShare, want.amounts[i] - want.shares[i])) QFAIL(qPrintable(failure));
        // The dialog shows what the line is charged.
        const model::Line &m = k.cart.lines[i];
        const sale::CartLine &l = k.in.lines[i];
        if (m.kind == model::Line::Percent) {
          if (differs("dialog after %", sale::linePriceAfterDiscount(l.listRate, l.qty, true, l.discountPercent), want.amounts[i]))
            QFAIL(qPrintable(failure));
        } else if (m.kind == model::Line::Amount) {
          const qint64 off = z(model::cents(m.amountOff));
          if (differs("dialog after $", sale::linePriceAfterDiscount(l.listRate, l.qty, false, money::Decimal::cents(off)),
                      want.amounts[i]))
            QFAIL(qPrintable(failure));
          // "$" -> "%": the whole percent of the exact ratio, rounded once.
          const qint64 listCents = sale::listAmount(l);
          if (listCents > 0) {
            const money::Decimal pct = sale::convertDiscountValue(money::Decimal::cents(off), sale::DiscountKind::Amount,
                                                                  sale::DiscountKind::Percent, listCents);
            if (differs("$ to %", money::roundToWhole(pct), model::roundHalfAway(Q(off * 100, listCents))))
              QFAIL(qPrintable(failure));
          }
        }
      }
      if (differs("subtotal", t.subtotal, want.subtotal)) QFAIL(qPrintable(failure));
      if (differs("discount", t.discount, want.discount)) QFAIL(qPrintable(failure));
      if (differs("tax", t.tax, want.tax)) QFAIL(qPrintable(failure));
      if (differs("deposit", t.deposit, want.deposit)) QFAIL(qPrintable(failure));
      if (differs("weight", t.weight, want.weight)) QFAIL(qPrintable(failure));
      if (differs("weight of the lines", sale::cartWeight(k.in.lines), want.weight)) QFAIL(qPrintable(failure));
      if (differs("base", t.base, want.base)) QFAIL(qPrintable(failure));
      if (differs("reward", t.reward, want.reward)) QFAIL(qPrintable(failure));
      if (differs("grand", t.grand, want.grand)) QFAIL(qPrintable(failure));
      if (differs("base total", t.baseTotal, want.subtotal - want.discount)) QFAIL(qPrintable(failure));

      // The tax rows as a back office answers them, with fractions of a cent: the cart's tax is their exact sum
      // rounded once, and the rows the sale posts (and the cart panel shows) add up to it.
      std::mt19937_64 billing(seed ^ 0x3c3c3c3c);
      QList<Q> billed;
      QList<sale::TaxRowInput> rows;
      sale::CartTotalsInput billedIn = k.in;
      for (int r = int(billing() % 5); r > 0; --r) {
        const std::string amount = decimalText(billing, 0, 400000, int(billing() % 4)); // up to 400.000
        billed.append(model::exact(amount));
        billedIn.taxes.append(dec(asDouble(amount)));
        rows.append(sale::TaxRowInput{QStringLiteral("Tax %1").arg(r), QString(), std::nullopt, dec(asDouble(amount))});
      }
      const model::Result wantBilled = model::run(k.cart, &billed);
      const sale::CartTotals tb = sale::cartTotals(billedIn);
      if (differs("billed tax", tb.tax, wantBilled.tax)) QFAIL(qPrintable(failure + "\n  billed rows " + QString::number(billed.size())));
      if (differs("billed reward", tb.reward, wantBilled.reward)) QFAIL(qPrintable(failure));
      if (differs("billed grand", tb.grand, wantBilled.grand)) QFAIL(qPrintable(failure));
      const QList<sale::TaxRowFigures> posted = sale::taxRowFigures(rows, tb.tax);
      Z postedSum = 0;
      for (int r = 0; r < posted.size(); ++r) {
        postedSum += posted[r].amount;
        const Q off = Q(posted[r].amount) - billed[r] * 100;
        // Within a cent of its share of the rounded total, which is within half a cent of the exact sum.
        QVERIFY2(off * 2 < 3 && off * 2 > -3, qPrintable(where + QStringLiteral("posted tax row %1 is %2 cents for $%3")
                                                                 .arg(r).arg(posted[r].amount).arg(QString::fromStdString(billed[r].str()))));
      }
      if (!rows.isEmpty() && differs("posted tax rows", qint64(z(postedSum)), wantBilled.tax)) QFAIL(qPrintable(failure));

      // Tender: a card line and a cash line; change only from cash, and only above the total.
      std::mt19937_64 pay(seed ^ 0x5a5a5a5a);
      const qint64 grand = z(want.grand);
      const qint64 card = std::uniform_int_distribution<qint64>(0, grand)(pay);
      const qint64 cash = std::uniform_int_distribution<qint64>(0, grand - card + 5000)(pay);
      const QList<sale::TenderLine> paid{sale::TenderLine{card, false}, sale::TenderLine{cash, true}};
      const qint64 got = card + cash;
      const qint64 wantChange = cash > 0 && got > grand ? got - grand : 0;
      if (differs("change", sale::change(paid, grand), Z(wantChange))) QFAIL(qPrintable(failure));
      if (differs("left to pay", sale::leftToPay(paid, grand), Z(grand - got))) QFAIL(qPrintable(failure));
      QCOMPARE(sale::tenderPasses(paid, grand), got - wantChange >= grand);
      ++compared;
    }
    qInfo("%d random carts compared with the exact model, 0 differences", compared);
  }
};

QTEST_GUILESS_MAIN(TestSaleOracle)
#include "test_sale_oracle.moc"
