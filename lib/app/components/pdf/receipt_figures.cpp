#include "app/components/pdf/receipt_figures.h"

#include "app/components/pdf/pdf_utils_invoice.h"
#include "app/model/payment_model/kept_card_reply.h"
#include "core/money.h"
#include "core/sale/tender/tender_math.h"
#include "core/sale/cart/cart_totals.h"

#include <cmath>

namespace receipt {

namespace {
// A figure of the document as the decimal it was written as (the shortest digits that give its double back);
// none when it is no number. Figures are summed as decimals and rounded to the cent once.
std::optional<money::Decimal> figureDecimal(const std::optional<double> &value) {
  return value ? money::decimalOf(*value) : std::nullopt;
}
// Whole cents of exact figures added up, rounded once, half away from zero. A figure that is no number counts
// nothing; a sum beyond what a sale can hold prints as nothing rather than as a clamped amount.
sale::Cents figureCents(std::initializer_list<std::optional<double>> values) {
  try {
    money::Decimal sum;
    for (const std::optional<double> &v : values)
      if (const std::optional<money::Decimal> d = figureDecimal(v)) sum = money::add(sum, *d);
    return money::roundToCents(sum);
  } catch (const money::OutOfRange &) {
    return 0;
  }
}
sale::Cents figureCents(const std::optional<double> &value) { return figureCents({value}); }

// Whole cents of a decimal text ("2.00", " 1.5 "); none when it is no number or beyond what a sale can hold.
std::optional<sale::Cents> textCents(const std::optional<QString> &text) {
  if (!text) return std::nullopt;
  const std::optional<money::Decimal> d = money::decimalOfText(text->trimmed());
  if (!d) return std::nullopt;
  try {
    return money::roundToCents(*d);
  } catch (const money::OutOfRange &) {
    return std::nullopt;
  }
}
sale::Cents keptCents(const KeptNumber &v) {
  if (const std::optional<double> n = v.number()) return figureCents(*n);
  return textCents(v.text()).value_or(0);
}

// The tip a kept card reply carries (data.merchant_data.host.tipAmount), written as a number or as a number
// text; 0 when none or not readable.
sale::Cents storedTip(const QString &stored) { return keptCents(KeptCardReply::fromText(stored).host.tipAmount); }

const payment_model::Host *liveHost(const std::optional<PaymentTerminal> &reply) {
  if (!reply || !reply->data || !reply->data->merchantData || !reply->data->merchantData->host) return nullptr;
  return &*reply->data->merchantData->host;
}
bool liveApproved(const std::optional<PaymentTerminal> &reply) {
  return reply && reply->data && reply->data->cmdResult &&
         reply->data->cmdResult->result.value_or(QString()) == QLatin1String("Success");
}
bool liveSale(const std::optional<PaymentTerminal> &reply) {
  return reply && reply->data && reply->data->response.value_or(QString()) == QLatin1String("Sale");
}
QString modeKey(const QString &mode) {
  QString k = mode.toLower();
  k.remove(QLatin1Char(' '));
  return k;
}
bool storedCard(const PaymentRow &r) { return !r.transactionId.isEmpty() && !r.stored.isEmpty(); }

// The row the approved live reply paid: a card row without a stored reply, the one whose mode names the reply's
// card type first. -1 when none (or when the row was made from the reply itself).
int liveRowIndex(const QList<PaymentRow> &rows, const std::optional<PaymentTerminal> &reply) {
  if (!liveApproved(reply)) return -1;
  const auto &m = reply->data->merchantData;
  const QString type = modeKey(m && m->payment ? m->payment->cardType.value_or(QString()) : QString());
  int first = -1;
  for (int i = 0; i < rows.size(); ++i) {
    const PaymentRow &r = rows[i];
    if (r.fromLive || !isCardPayment(r.mode) || !r.stored.isEmpty()) continue;
    if (!type.isEmpty() && modeKey(r.mode) == type) return i;
    if (first < 0) first = i;
  }
  return first;
}

// The list price of one unit: the base list rate, else the list rate, else the line's base amount.
double figureListUnit(const ProductItem &line) {
  for (const std::optional<double> &rate : {line.base_price_list_rate, line.price_list_rate})
    if (rate && std::isfinite(*rate) && *rate > 0) return *rate;
  return line.base_amount;
}
} // namespace

bool isReturnDocument(const TotalCartData &cart) { return cart.status.value_or(QString()) == QLatin1String("Return"); }

Figures figuresOf(const TotalCartData &cart) {
  Figures f;
  f.isReturn = isReturnDocument(cart);
  for (const ProductItem &line : cart.items) {
    LineFigures l;
    sale::CartLine core;
    const double listUnit = figureListUnit(line);
    core.qty = money::decimalOf(line.qty).value_or(money::Decimal{});
    core.listRate = money::decimalOf(listUnit).value_or(money::Decimal{});
    l.unitPrice = figureCents(listUnit);
    try {
      l.listTotal = sale::listAmount(core);
    } catch (const std::exception &) {
      l.listTotal = 0;
    }
    // An invoice line's amount is after its share of the cart discount (amount_with_invoice_discount in cart
    // form): the share is added back, as the cart discount is printed once, in its row.
    l.charged = line.amount_with_invoice_discount ? figureCents({line.amount_with_invoice_discount, line.invoice_discount_amount})
                                                  : figureCents(line.amount);
    // A line is priced by a promotion or by a line discount, never both (the discount dialog refuses a line a
    // promotion prices): what it was charged below its list amount is the one or the other. The stored line
    // discount is per unit; its total is the line's own difference, in exact cents.
    const bool lineDiscounted = figureCents(line.product_discount_amount) > 0 ||
                                (!line.product_discount_amount && !line.invoice_discount_amount && figureCents(line.discount) > 0);
    const sale::Cents below = l.listTotal - l.charged;
    if (!f.isReturn && below > 0) {
      if (lineDiscounted) l.lineDiscount = below;
      else l.promotion = below;
    }
    f.promotionsApplied = f.promotionsApplied || l.promotion > 0;
    f.lines << l;
  }
  f.subTotal = figureCents(cart.base_total);
  f.discount = figureCents(cart.discount_amount);
  f.deposit = figureCents(cart.deposit);
  f.tax = figureCents(cart.total_taxes_and_charges);
  f.grand = figureCents(cart.grand_total);
  // The reward is what the total is below its parts; on a return invoice (every figure paid back, negative)
  // its share paid back is what the total is above them, so the rows still add up to it.
  try {
    const sale::Cents below = sale::subCents(sale::addCents(sale::addCents(f.subTotal, f.tax), f.deposit), f.grand);
    f.reward = f.isReturn ? std::min<sale::Cents>(0, below) : std::max<sale::Cents>(0, below);
  } catch (const sale::LineError &) {
    f.reward = 0;
  }
  return f;
}

Payments paymentsOf(const TotalCartData *cart, const Figures &figures, const std::optional<PaymentTerminal> &reply) {
  Payments out;
  QList<PaymentRow> &rows = out.rows;
  if (cart)
    for (const PaymentSchedule &p : cart->payment_schedule) {
      PaymentRow r;
      r.mode = p.mode_of_payment.text();
      r.amount = figureCents(p.payment_amount);
      r.transactionId = p.payment_transaction_id.value_or(QString());
      r.stored = p.payment_transaction_result.value_or(QString());
      r.timeText = p.modifiedText;
      rows << r;
    }
  if (rows.isEmpty() && cart && !reply && !figures.isReturn && figures.grand == 0 && figures.reward > 0) {
    // A sale a reward covers whole is tendered with no payment line: it is paid, not declined.
    out.anyPaid = true;
  } else if (rows.isEmpty()) {
    // The live reply's own row: its total already holds its tip.
    PaymentRow r;
    r.fromLive = true;
    if (reply && reply->data && reply->data->merchantData) {
      const auto &m = *reply->data->merchantData;
      if (m.payment) r.mode = m.payment->cardType.value_or(QString());
      if (m.host) {
        r.timeText = m.host->respDateTime.value_or(QString());
        r.amount = textCents(m.host->totalAmount).value_or(0);
      }
    }
    rows << r;
  }

  const sale::Cents liveTip = liveHost(reply) ? textCents(liveHost(reply)->tipAmount).value_or(0) : 0;
  const int liveRow = liveRowIndex(rows, reply);
  for (int i = 0; i < rows.size(); ++i) {
    PaymentRow &r = rows[i];
    r.card = r.fromLive || isCardPayment(r.mode);
    if (r.mode.isEmpty() && !r.fromLive) r.paid = false;
    else if (!r.card) r.paid = true; // cash, gift card, redeemed points
    else r.paid = !r.stored.isEmpty() || liveApproved(reply);
    out.anyPaid = out.anyPaid || r.paid;
    if (figures.isReturn) {
      // Money paid back: the row's amount as a refund, whatever sign the back office wrote.
      r.amount = r.amount < 0 ? -r.amount : r.amount;
      continue;
    }
    if (storedCard(r)) r.tip = storedTip(r.stored);
    else if ((i == liveRow || (r.fromLive && liveApproved(reply))) && liveSale(reply)) r.tip = liveTip;
    try {
      if (!r.fromLive) r.amount = sale::addCents(r.amount, r.tip);
      if (r.paid) out.tip = sale::addCents(out.tip, r.tip);
    } catch (const sale::LineError &) {
      r.tip = 0;
    }
  }
  const bool declined = !figures.isReturn && !out.anyPaid;
  if (declined) out.tip = 0;
  try {
    out.total = figures.isReturn ? figures.grand : sale::totalWithTip(figures.grand, out.tip);
    if (figures.isReturn && !rows.isEmpty() && !rows.first().fromLive) {
      // What moved is what the rows paid back; the return invoice's own total is named beside it when it differs.
      sale::Cents back = 0;
      for (const PaymentRow &r : rows) back = sale::addCents(back, r.amount);
      out.total = -back;
      if (figures.grand != out.total) out.booked = figures.grand;
    }
  } catch (const sale::LineError &) {
    out.total = figures.grand;
    out.booked.reset();
  }
  if (cart) out.redeemed = keptCents(cart->reward_redeem_amount);
  return out;
}

QString dollars(sale::Cents cents, const QString &prefix) {
  const bool negative = cents < 0;
  const quint64 magnitude = negative ? quint64(-(cents + 1)) + 1 : quint64(cents);
  const QString digits = QString::number(magnitude / 100) + QLatin1Char('.') +
                         QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
  return (negative ? QStringLiteral("-") : QString()) + prefix + QLatin1Char('$') + digits;
}

} // namespace receipt
