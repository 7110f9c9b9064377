// Refunds against the exact model: each seeded random cart is worked out by the sale core, written into its cart
// document as the sale controller writes it, made into its invoice by the checkout's invoice map, completed as
// the back office keeps it (the deposits, the tax rows' amounts, the quantities refunded so far) and refunded
// line by line through the refund controller, in random order and in random numbers of pieces (whole units,
// and a fractional line's rest as its last piece). Some lines are price-label rows of an item an earlier line
// also sold (the same item code and name); some invoices come with each line's deposit as the catalogue tells
// it; some invoices have a tax row per level, each applying to the lines taxed at that level (a line without
// taxes pays back none). Each refund must pay back what the model says (to the cent, line by line); no line
// ever pays back more than was paid for it; and the refunds of a whole invoice add up to its grand total. The
// local back office's side too: the refund request as the terminal writes it (each line's quantity, a fraction
// as a decimal, and the invoice row it names) is booked by the back office's own rule on the invoice as it keeps
// it, with what its tables tell about the lines, and books what the model says, line by line. A difference
// prints the seed and the case.
#include <QLoggingCategory>
#include <QtTest>

#include "app/model/order_model/invoice_map.h"
#include "app/model/order_model/refund_documents.h"
#include "app/controller/refund_controller/refund_controller.h"
#include "utils/repository/card_flow_replies.h"
#include "app/model/cart_model/cart_document.h"
#include "app/model/cart_model/total_cart_data.h"
#include "core/json.h"
#include "core/money.h"
#include "core/sale/cart/cart_totals.h"
#include "core/sale/cart/tax_levels.h"
#include "sale_model.h"
#include "support/process_guard.h"
#include "support/recording_notifier.h"

#include "return_books.h"

#include <algorithm>
#include <random>

using namespace oracle;

namespace model {

// `total` over `weights` by largest remainder: the floor of each exact proportion, then one cent more to the
// largest remainders, the earlier part first among equals. Weights below 0 count 0; all weights 0: nothing to
// anyone. A negative total is the mirror of its magnitude.
QList<Z> largestRemainder(const Z &total, const QList<Z> &weights) {
  QList<Z> out(weights.size(), Z(0));
  Z sum = 0;
  for (const Z &w : weights) sum += w > 0 ? w : Z(0);
  if (sum == 0 || total == 0) return out;
  const Z whole = total < 0 ? Z(-total) : total;
  QList<Q> rest;
  Z given = 0;
  for (int i = 0; i < weights.size(); ++i) {
    const Q exactShare = weights[i] > 0 ? Q(whole * weights[i], sum) : Q(0);
    out[i] = floorOf(exactShare);
    rest.append(exactShare - Q(out[i]));
    given += out[i];
  }
  for (; given < whole; ++given) {
    int best = -1;
    for (int i = 0; i < rest.size(); ++i)
      if (rest[i] >= 0 && (best < 0 || rest[i] > rest[best])) best = i;
    out[best] += 1;
    rest[best] = -1; // one cent each
  }
  if (total < 0)
    for (Z &p : out) p = -p;
  return out;
}

// A part of the invoice over its lines by `weights`; when no weight is above 0 (every line free of charge), by
// the lines' whole units, and failing those, evenly: the part is paid back with the lines, never lost.
// Only the lines of `in` take part (every line when `in` names none).
QList<Z> shareOver(const Z &total, const QList<Z> &weights, const QList<Z> &units, const QList<bool> &in = {}) {
  auto placeable = [](const QList<Z> &w) {
    for (const Z &x : w)
      if (x > 0) return true;
    return false;
  };
  const bool some = in.contains(true);
  QList<Z> w, u, even;
  for (int i = 0; i < weights.size(); ++i) {
    const bool takes = !some || in.value(i);
    w.append(takes ? weights[i] : Z(0));
    u.append(takes ? units[i] : Z(0));
    even.append(takes ? Z(1) : Z(0));
  }
  if (placeable(w)) return largestRemainder(total, w);
  if (placeable(u)) return largestRemainder(total, u);
  return largestRemainder(total, even);
}

// What one line of an invoice was paid: its amount after the cart discount, its shares of the tax rows and of
// the deposits, less its share of what the grand total is lower by (the reward).
struct PaidLine {
  Q qty; // the quantity a refund can take back
  Z paid;
};

// A line's quantity in millionths: the weight of a share that goes by quantity.
Z millionths(const Q &qty) { return roundHalfAway(qty * 1000000); }

// The invoice of a cart as the model sees it: the lines after their shares of the cart discount, the tax total
// split over the rows by their rates, the deposits (by what each line carried when `knownDeposits`, else by
// amount) and the grand total. Each tax row goes over the lines `applies` names for it (all when none).
QList<PaidLine> paidLines(const Cart &cart, const Result &r, const QList<Z> &taxRows, bool knownDeposits,
                          const QList<QList<bool>> &applies = {}) {
  const int n = cart.lines.size();
  QList<Z> net, before, units, carried;
  bool anyCarried = false;
  for (int i = 0; i < n; ++i) {
    net.append(r.amounts[i] - r.shares[i]);
    units.append(millionths(cart.lines[i].qty));
    carried.append(cents(cart.lines[i].deposit * cart.lines[i].qty));
    anyCarried = anyCarried || carried.back() > 0;
  }
  QList<QList<Z>> rowShares;
  for (int k = 0; k < taxRows.size(); ++k) rowShares.append(shareOver(taxRows[k], net, units, applies.value(k)));
  const QList<Z> deposits =
      knownDeposits && anyCarried ? largestRemainder(r.deposit, carried) : shareOver(r.deposit, net, units);
  Z sumBefore = 0;
  for (int i = 0; i < n; ++i) {
    Z b = net[i] + deposits[i];
    for (const QList<Z> &s : rowShares) b += s[i];
    before.append(b);
    sumBefore += b > 0 ? b : Z(0);
  }
  const QList<Z> reward = shareOver(sumBefore - (r.grand > 0 ? r.grand : Z(0)), before, units);
  QList<PaidLine> out;
  for (int i = 0; i < n; ++i) out.append(PaidLine{cart.lines[i].qty, before[i] - reward[i]});
  return out;
}

// What a line paid `paid` for its quantity has paid back once `done` of it came back: in proportion, rounded
// half away from zero; all of it with the last piece.
Z backAfter(const PaidLine &l, const Q &done) {
  if (done <= 0 || l.qty <= 0) return 0;
  if (done >= l.qty) return l.paid;
  return roundHalfAway(Q(l.paid) * done / l.qty);
}

// The pieces left of a line: its whole units, and one more for a fraction.
Z piecesLeft(const PaidLine &l, const Q &done) {
  const Q left = l.qty - done;
  return left > 0 ? Z(-floorOf(-left)) : Z(0);
}

} // namespace model

namespace {

// Tax rows without amounts (as an older cart kept them): the back office shares the tax total by their rates.
const Json kTaxRows = *json::parse(std::string(R"([{"account_head":"CANADA HST  5% - Q","rate":5.0,"charge_type":"On Net Total",)"
                                  R"("description":"CANADA HST  5%"},{"account_head":"ONTRIO TAX RATE 8% - Q","rate":8.0,)"
                                  R"("charge_type":"On Net Total","description":"ONTRIO TAX RATE 8%"}])"));

// The cart document after a totals run, as the sale controller writes the core's figures into it. Line i sells
// item `items[i]` (a price-label row of an item an earlier line sold carries that line's item code and name).
Json cartDocument(const Case &k, const sale::CartTotals &t, const QList<QString> &qtyTexts, const QList<int> &items) {
  TotalCartData doc;
  for (int i = 0; i < k.in.lines.size(); ++i) {
    const sale::CartLine &c = k.in.lines[i];
    ProductItem p;
    p.item_code = QStringLiteral("IT-%1").arg(items[i] + 1);
    p.name = p.item_name = QStringLiteral("Item %1").arg(items[i] + 1);
    p.qty = qtyTexts[i].toDouble();
    p.base_price_list_rate = p.price_list_rate = money::toDouble(c.listRate);
    p.base_amount = money::toDouble(c.listRate);
    p.amount = money::fromCents(t.lines[i].amount);
    p.product_discount_amount = money::fromCents(t.lines[i].lineDiscount);
    p.invoice_discount_amount = money::fromCents(t.lines[i].share);
    p.amount_with_invoice_discount = money::fromCents(t.lines[i].withShare);
    doc.items.append(p);
  }
  doc.discount_amount = money::fromCents(t.discount);
  doc.total_taxes_and_charges = money::fromCents(t.tax);
  doc.grand_total = money::fromCents(t.grand);
  doc.deposit = money::fromCents(t.deposit);
  doc.base_total = money::fromCents(t.baseTotal);
  doc.taxes = KeptValue(kTaxRows);
  return doc.toJson();
}

// The invoice as the back office gives it back for a refund: its deposits, the units refunded so far and, when
// `rowAmounts` is given, each tax row with its amount (as a back office that keeps them); else the rows as posted.
// `rowHeads` names the rows (kTaxRows' heads when empty).
InvoiceDetails backOfficeInvoice(Json invoice, qint64 deposits, const QList<double> &refunded, const QList<qint64> *rowAmounts,
                                 const QStringList &rowHeads = {}) {
  invoice["name"] = "ACC-PSINV-2026-00001";
  fbo::books::nameRows(invoice["items"]);
  invoice["all_deposits"] = money::fromCents(deposits);
  for (size_t i = 0; i < invoice["items"].size(); ++i) invoice["items"][i]["refunded_item_qty"] = refunded[int(i)];
  if (rowAmounts) {
    Json rows = Json::array();
    for (int k = 0; k < rowAmounts->size(); ++k) {
      if (!rowHeads.isEmpty()) {
        rows.push_back(Json{{"accountHead", json::toStd(rowHeads[k])}, {"taxAmount", money::fromCents((*rowAmounts)[k])}});
        continue;
      }
      rows.push_back(Json{{"accountHead", kTaxRows[size_t(k)]["account_head"]}, {"rate", kTaxRows[size_t(k)]["rate"]},
                          {"taxAmount", money::fromCents((*rowAmounts)[k])}});
    }
    invoice["taxes"] = rows;
  }
  return InvoiceDetails{invoice, Json()};
}

} // namespace

class TestSaleRefundOracle : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends
  RecordingNotifier m_toasts;

private Q_SLOTS:
  void initTestCase() {
    Notifier::setInstance(&m_toasts);
    // One load per refund: the refund's own log lines would bury the summary.
    QLoggingCategory::setFilterRules(QStringLiteral("pos.refund.info=false"));
  }

  void invoicesRefundedLineByLineMatchTheExactModel() {
    const quint64 firstSeed = qEnvironmentVariableIsSet("SALE_ORACLE_SEED")
                                  ? qEnvironmentVariable("SALE_ORACLE_SEED").toULongLong()
                                  : 20261216;
    const int cases = qEnvironmentVariableIsSet("SALE_ORACLE_CASES") ? qEnvironmentVariableIntValue("SALE_ORACLE_CASES") : 3000;
    const Json warehouse{{"id", "WH-001"}, {"name", "Downtown Store"}};
    RefundController refund;
    int refunds = 0, wholeInvoices = 0;
    for (int n = 0; n < cases; ++n) {
      const quint64 seed = firstSeed + quint64(n);
      std::mt19937_64 rng(seed);
      const Case k = randomCase(rng);
      const model::Result want = model::run(k.cart);
      QString where = QStringLiteral("seed %1 (SALE_ORACLE_SEED=%1 SALE_ORACLE_CASES=1):\n  %2\n")
                          .arg(seed)
                          .arg(k.described.join(QStringLiteral("\n  ")));

      // The sale as the core works it out.
      const sale::CartTotals untaxed = sale::cartTotals(k.in);
      sale::CartTotalsInput taxed = k.in;
      for (int i = 0; i < k.in.lines.size(); ++i)
        for (sale::Cents a : sale::applyTaxLevels(untaxed.lines[i].withShare, k.rates[i]).amounts)
          taxed.taxes.append(money::Decimal::cents(a));
      const sale::CartTotals t = sale::cartTotals(taxed);
      QCOMPARE(t.grand, z(want.grand));

      // Its invoice, as the checkout builds it and the back office keeps it.
      QList<QString> qtyTexts;
      for (const sale::CartLine &c : k.in.lines) qtyTexts.append(money::text(c.qty));
      // One line in four is a price-label row of an item an earlier line sold.
      std::mt19937_64 shape(seed ^ 0x5bd1e995);
      QList<int> items;
      for (int i = 0; i < k.in.lines.size(); ++i)
        items.append(i > 0 && shape() % 4 == 0 ? items[int(shape() % quint64(i))] : i);
      // Half the invoices come with each line's deposit as the catalogue tells it.
      const bool knownDeposits = shape() % 2 == 0;
      QList<std::optional<sale::Cents>> carried;
      for (const model::Line &l : k.cart.lines)
        carried.append(knownDeposits ? std::optional<sale::Cents>(z(model::cents(l.deposit * l.qty))) : std::nullopt);
      InvoiceMapSources src;
      src.cart = KeptValue(cartDocument(k, t, qtyTexts, items));
      src.warehouse = KeptValue(warehouse);
      src.now = QDateTime(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC);
      const Json invoice = buildInvoiceMap(src);
      QList<Z> rates;
      for (const Json &row : kTaxRows) rates.append(Z(qint64(row["rate"].get<double>() * 1000000)));
      const QList<Z> taxRows = model::largestRemainder(want.tax, rates);
      QList<qint64> rowAmounts;
      for (const Z &r : taxRows) rowAmounts.append(z(r));
      const bool rowsWithAmounts = seed % 2 == 0;
      // Half the invoices whose rows carry amounts have a row per tax level, each the sum of that level's tax
      // over the lines, and the tax tables tell which lines each row applies to: the lines taxed at its level
      // (a line without taxes is in none), and every line the tables do not know (one in five).
      const bool rowsByLine = rowsWithAmounts && shape() % 2 == 0;
      QList<Z> shared = taxRows;
      QStringList heads;
      QList<QList<bool>> applies;
      if (rowsByLine) {
        QList<bool> unknown;
        for (int i = 0; i < k.in.lines.size(); ++i) unknown.append(shape() % 5 == 0);
        shared.clear();
        rowAmounts.clear();
        for (int level = 1; level <= 3; ++level) {
          QList<bool> in;
          qint64 amount = 0;
          bool any = false;
          for (int i = 0; i < k.in.lines.size(); ++i) {
            bool atLevel = false;
            for (const sale::TaxRate &r : k.rates[i]) atLevel = atLevel || r.level == level;
            any = any || atLevel;
            in.append(atLevel || unknown[i]);
            amount += sale::applyTaxLevels(untaxed.lines[i].withShare, k.rates[i]).perLevel[level - 1];
          }
          if (!any) continue;
          heads << QStringLiteral("Level %1 tax").arg(level);
          rowAmounts.append(amount);
          shared.append(Z(amount));
          applies.append(in);
        }
        where += QStringLiteral("  tax rows by level over their lines\n");
      }
      RefundLineFacts facts{carried, applies};
      // The same facts as the back office's tables tell them.
      fbo::books::LineFacts officeFacts;
      for (const std::optional<sale::Cents> &c : carried) officeFacts.deposits.push_back(c);
      for (const QList<bool> &row : applies) officeFacts.taxApplies.emplace_back(row.cbegin(), row.cend());

      // The model's lines.
      const QList<model::PaidLine> paid = model::paidLines(k.cart, want, shared, knownDeposits, applies);
      const int lines = paid.size();
      QList<Q> done(lines, Q(0));
      QList<qint64> back(lines, 0);
      Z unrefundable = 0;
      for (const model::PaidLine &l : paid)
        if (l.qty <= 0) unrefundable += l.paid;
      // The quantity refunded so far, as the back office writes it.
      auto refundedText = [&](int i) {
        return done[i] >= paid[i].qty ? money::toDouble(k.in.lines[i].qty) : double(z(model::floorOf(done[i])));
      };

      // Refunds of one or two lines at a time, in random order, each of a random number of the units left.
      std::mt19937_64 pick(seed ^ 0xa5a5a5a5);
      auto left = [&](int i) { return z(model::piecesLeft(paid[i], done[i])); };
      for (;;) {
        QList<int> open;
        for (int i = 0; i < lines; ++i)
          if (left(i) > 0) open.append(i);
        if (open.isEmpty()) break;
        std::shuffle(open.begin(), open.end(), pick);
        const int chosen = open.size() > 1 && pick() % 3 == 0 ? 2 : 1;
        QMap<int, qint64> take;
        for (int c = 0; c < chosen; ++c)
          take[open[c]] = std::uniform_int_distribution<qint64>(1, left(open[c]))(pick);

        QList<double> refunded;
        for (int i = 0; i < lines; ++i) refunded.append(refundedText(i));
        const InvoiceDetails details =
            backOfficeInvoice(invoice, z(want.deposit), refunded, rowsWithAmounts ? &rowAmounts : nullptr, heads);
        refund.applyInvoice(RefundInvoice::fromJson(details.invoice, details.customer), facts);
        for (auto it = take.cbegin(); it != take.cend(); ++it)
          refund.updateRefundDetails(refund.refundItemAt(it.key())->key, it.value(), true);
        const sale::RefundFigures &got = refund.figures();
        QString step = where;
        for (auto it = take.cbegin(); it != take.cend(); ++it)
          step += QStringLiteral("  refund %1 pieces of line %2 (%3 back before)\n").arg(it.value()).arg(it.key() + 1).arg(refundedText(it.key()));
        Z wantTotal = 0;
        for (auto it = take.cbegin(); it != take.cend(); ++it) {
          const int i = it.key();
          const Q piece = it.value() >= left(i) ? Q(paid[i].qty - done[i]) : Q(it.value());
          const Z now = model::backAfter(paid[i], done[i] + piece) - model::backAfter(paid[i], done[i]);
          wantTotal += now;
          QVERIFY2(got.lines.value(i) == z(now),
                   qPrintable(step + QStringLiteral("line %1 pays back %2, exact %3").arg(i + 1).arg(got.lines.value(i)).arg(z(now))));
          back[i] += got.lines.value(i);
          done[i] += piece;
          QVERIFY2(back[i] <= z(paid[i].paid),
                   qPrintable(step + QStringLiteral("line %1 paid back %2 of %3").arg(i + 1).arg(back[i]).arg(z(paid[i].paid))));
        }
        QVERIFY2(money::toCents(refund.refundTotal.value()) == z(wantTotal),
                 qPrintable(step + QStringLiteral("refund total %1, exact %2").arg(refund.refundTotal.value()).arg(z(wantTotal))));
        QCOMPARE(got.subTotal - got.discount + got.taxTotal + got.deposits - got.reward, got.total);
        QCOMPARE(refund.selectedItems().size(), take.size());

        // The back office books the request the terminal sends, line by line, as the model says.
        QList<RefundRequestLine> request;
        for (const RefundItem &item : refund.selectedItems()) request.append({item.itemCode, item.quantity(), item.row});
        const fbo::books::Taking taking = fbo::books::takeRows(details.invoice, refund_documents::requestLines(request));
        QVERIFY2(taking.error.empty(), qPrintable(step + QStringLiteral("the back office refuses: ") +
                                                  QString::fromStdString(taking.error)));
        const fbo::books::Booking booked =
            fbo::books::book(fbo::books::paidLines(details.invoice, officeFacts), taking.taken);
        QCOMPARE(booked.lines.size(), size_t(take.size()));
        for (const fbo::books::ReturnedLine &l : booked.lines)
          QVERIFY2(take.contains(int(l.row)) && l.back == got.lines.value(int(l.row)),
                   qPrintable(step + QStringLiteral("the back office books %1 for line %2, the terminal pays back %3")
                                         .arg(l.back)
                                         .arg(l.row + 1)
                                         .arg(got.lines.value(int(l.row)))));
        QVERIFY2(booked.total == z(wantTotal),
                 qPrintable(step + QStringLiteral("the back office books %1, exact %2").arg(booked.total).arg(z(wantTotal))));
        QCOMPARE(booked.amount - booked.discount + booked.taxTotal + booked.deposits - booked.reward, booked.total);
        ++refunds;
      }
      // Every line that a refund can take back has paid back what it was paid; with them all, the grand total.
      qint64 all = 0;
      for (int i = 0; i < lines; ++i) {
        all += back[i];
        if (paid[i].qty > 0)
          QVERIFY2(back[i] == z(paid[i].paid),
                   qPrintable(where + QStringLiteral("line %1 paid back %2 of %3").arg(i + 1).arg(back[i]).arg(z(paid[i].paid))));
      }
      QVERIFY2(all == z(want.grand - unrefundable),
               qPrintable(where + QStringLiteral("refunds add up to %1 of %2").arg(all).arg(z(want.grand))));
      if (unrefundable == 0) ++wholeInvoices;
    }
    qInfo("%d invoices refunded in %d refunds, %d of them whole, 0 differences", cases, refunds, wholeInvoices);
  }
};

QTEST_GUILESS_MAIN(TestSaleRefundOracle)
#include "test_sale_refund_oracle.moc"
