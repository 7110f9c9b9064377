// The discount dialog's operations: its opening (values, the clear), the input, the type buttons, the
// presets, the refusals and the submission. The arithmetic itself lives in core/sale/cart/discount_math.
#include "app/controller/sales_controller/sales_controller.h"
#include "core/json.h"

#include "core/money.h"
#include "core/sale/cart/cart_totals.h"
#include "core/sale/cart/discount_dialog.h"
#include "core/sale/cart/discount_math.h"

#include <QDebug>
#include <cmath>

using sale::Cents;

namespace {

// The input's number: an empty text or one that does not read is 0; a number too large to hold stays
// infinite so that the refusal sees it.
double inputNumber(const QString &text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  if (ok || std::isinf(v)) return v; // an overflow gives an infinity
  return 0.0;
}

sale::DiscountKind kindOf(int typeIndex) {
  return typeIndex == 0 ? sale::DiscountKind::Amount : sale::DiscountKind::Percent;
}

// A dialog value as an exact decimal; not a number (or too large) gives std::nullopt.
std::optional<money::Decimal> exact(double v) {
  try {
    return money::decimalOf(v);
  } catch (const money::OutOfRange &) {
    return std::nullopt;
  }
}

// The line as the sale core sees it (list price, quantity, discounts); std::nullopt when a value is not a number.
std::optional<sale::CartLine> exactLine(const ProductItem &l) {
  const auto qty = exact(l.qty), list = exact(l.base_price_list_rate.value_or(0.0)),
             unit = exact(l.discount_amount.value_or(0.0));
  if (!qty || !list || !unit) return std::nullopt;
  sale::CartLine c;
  c.qty = *qty;
  c.listRate = *list;
  c.unitDiscount = *unit;
  return c;
}

} // namespace

void SalesController::initProductDiscountValues(const ProductItem &line) {
  const double pct = line.discount_percentage.value_or(0.0);
  if (pct > 0) {
    discountInputController = money::round2DisplayFixed(pct);
    dialogDiscountValue = pct;
    isDiscountPercent = true;
    discountTypeIndex = 1;
  } else {
    // The line's amount discount, to the cent, as the totals charge it.
    Cents all = 0;
    if (const auto c = exactLine(line)) {
      try {
        all = sale::lineAmountDiscount(*c);
      } catch (const sale::LineError &) {
      }
    }
    discountInputController = money::centsText(all);
    dialogDiscountValue = money::fromCents(all);
    isDiscountPercent = false;
    discountTypeIndex = 0;
  }
}

void SalesController::initCartDiscountValues() {
  dialogTotalAmount = 0.0;
  dialogDiscountValue = 0.0;
  const TotalCartData *doc = storedCartData.value().data.get();
  const double amt = doc ? doc->discount_amount.value_or(0.0) : 0.0;
  const double pct = doc ? doc->additional_discount_percentage.value_or(0.0) : 0.0;
  discountInputController = amt > 0 ? money::round2DisplayFixed(amt) : QString();
  dialogDiscountValue = pct > 0 ? pct : (amt > 0 ? amt : 0.0);
  isDiscountPercent = false;
  discountTypeIndex = 0;
}

void SalesController::initDiscounts() {
  if (const auto &line = dialogProduct.value()) initProductDiscountValues(*line);
  else initCartDiscountValues();
  calcDialogTotalAmount();
}

void SalesController::clearDiscounts() {
  if (TotalCartData *stored = storedCartData.value().data.get()) {
    stored->discount_amount = 0.0;
    stored->additional_discount_percentage = 0.0;
  }
  if (TotalCartData *doc = document()) {
    doc->discount_amount = 0.0;
    doc->additional_discount_percentage = 0.0;
  }
  QList<ProductItem> lines = activeCartItems.value();
  for (auto &l : lines) {
    l.discount_percentage = 0.0;
    l.discount_amount = 0.0;
    Cents list = 0;
    if (const auto c = exactLine(l)) {
      try {
        list = sale::listAmount(*c);
      } catch (const sale::LineError &) {
      }
    }
    l.amount = money::fromCents(list);
  }
  setLines(lines);
  calcDialogTotalAmount();
  refreshallAmounts(QStringLiteral("Clear Discounts"));
  discountInputController = QString();
  activeCartItems.refresh();
}

QCoro::Task<bool> SalesController::prepareDiscountDialog(std::optional<ProductItem> line) {
  dialogProduct.set(line);
  initDiscounts();
  clearDiscounts();
  // The manual page opens in "%".
  discountTypeIndex = 1;
  co_await waitForTotals();
  if (line) {
    std::optional<ProductItem> cleared;
    for (const auto &l : activeCartItems.value())
      if (l.sameLine(*line)) cleared = l;
    if (!cleared) co_return false;
    dialogProduct.set(cleared);
  } else if (!document()) {
    co_return false;
  }
  discountInputController = QStringLiteral("0");
  handleInputChange(QStringLiteral("0"));
  co_return true;
}

void SalesController::handleInputChange(const QString &text) {
  dialogDiscountValue = text.isEmpty() ? 0.0 : inputNumber(text);
  calcDialogTotalAmount(true);
}

void SalesController::selectDiscountType(int index) {
  const sale::DiscountKind from = kindOf(discountTypeIndex.value());
  const sale::DiscountKind to = kindOf(index);
  if (from == to) return;
  money::Decimal x;
  if (const auto typed = exact(inputNumber(discountInputController.value()))) {
    try {
      x = sale::convertDiscountValue(*typed, from, to, money::toCents(dialogBase()));
    } catch (const sale::LineError &) {
    }
  }
  discountTypeIndex = index;
  const double shown = money::toDouble(x);
  discountInputController = x.isZero() ? QString() : money::round2DisplayFixed(shown);
  dialogDiscountValue = shown;
  calcDialogTotalAmount(true);
}

void SalesController::applyPresetDiscount(double percent) {
  isDiscountPercent = true;
  const money::Decimal pct = exact(percent).value_or(money::Decimal{});
  Cents after = 0;
  try {
    if (const auto &line = dialogProduct.value()) {
      // The real quantity: the price shown is the price a submission applies.
      dialogDiscountValue = 0.0;
      if (const auto c = exactLine(*line)) after = sale::linePriceAfterDiscount(c->listRate, c->qty, true, pct);
    } else if (const TotalCartData *doc = storedCartData.value().data.get()) {
      after = sale::priceAfterDiscount(money::toCents(doc->base_total.value_or(0.0)), pct, sale::DiscountKind::Percent);
    }
  } catch (const sale::LineError &) {
  }
  dialogTotalAmount = money::fromCents(after);
  dialogDiscountValue = percent;
  Q_EMIT changed();
}

double SalesController::dialogBase() const {
  if (const auto &line = dialogProduct.value()) {
    const auto c = exactLine(*line);
    try {
      return c ? money::fromCents(sale::listAmount(*c)) : 0.0;
    } catch (const sale::LineError &) {
      return 0.0;
    }
  }
  if (const TotalCartData *doc = document()) return money::round2(doc->base_total.value_or(0.0));
  return 0.0;
}

bool SalesController::dialogLinePromoted() const {
  const auto &line = dialogProduct.value();
  if (!line) return false;
  try {
    return promotionalPrice(*line).has_value();
  } catch (const sale::LineError &) {
    return true; // a price too large to work out: the dialog changes nothing of it
  }
}

QString SalesController::discountRefusal() const {
  if (dialogLinePromoted()) return QStringLiteral("A promotion sets this item's price.");
  const double total = dialogTotalAmount.value();
  const std::optional<money::Decimal> value = std::isfinite(total) ? exact(dialogDiscountValue.value()) : std::nullopt;
  const Cents after = std::isfinite(total) ? money::toCents(total) : 0;
  switch (sale::refuseDiscount(value, after, money::toCents(dialogBase()))) {
  case sale::DiscountRefusal::InvalidValue:
    return QStringLiteral("Please enter a valid discount");
  case sale::DiscountRefusal::UnderPrice:
    return QStringLiteral("Please select discount under price of product");
  case sale::DiscountRefusal::None:
    break;
  }
  return QString();
}

QCoro::Task<bool> SalesController::submitDiscount(bool manualTab) {
  if (!discountRefusal().isEmpty()) co_return false;
  const bool asAmount = discountTypeIndex.value() == 0 && manualTab && !discountInputController.value().isEmpty();
  const sale::DiscountKind kind = asAmount ? sale::DiscountKind::Amount : sale::DiscountKind::Percent;
  const double typed = dialogDiscountValue.value();
  const money::Decimal value = exact(typed).value_or(money::Decimal{});
  isDiscountPercent = !asAmount;

  if (const auto dialogLine = dialogProduct.value()) {
    QList<ProductItem> lines = activeCartItems.value();
    int index = -1;
    for (int i = 0; i < lines.size(); ++i)
      if (lines[i].sameLine(*dialogLine)) index = i;
    if (index < 0 || !document()) co_return false;
    ProductItem &line = lines[index];
    const auto c = exactLine(line);
    if (!c) co_return false;
    sale::LineDiscount d;
    try {
      d = sale::lineDiscount(kind, value, c->qty, c->listRate);
    } catch (const sale::LineError &) {
      co_return false;
    }
    line.discount_percentage = money::toDouble(d.discountPercentage);
    // The document keeps a per-unit discount; for an amount it is the line's whole discount over its quantity
    // (the totals take it back to the cent).
    if (d.unitDiscount) line.discount_amount = money::toDouble(*d.unitDiscount);
    else line.discount_amount = line.qty != 0.0 ? money::fromCents(d.amountDiscount) / line.qty : 0.0;
    line.amount = money::fromCents(d.amountCents);
    const ProductItem written = line;
    setLines(lines);
    activeCartItems.refresh();
    // The line update: the lines are stored and a totals run starts. (Arguments built before the await:
    // temporaries of a conditional inside a co_await expression are not safe with this compiler.)
    const Json description = written.description ? Json(json::toStd(*written.description)) : Json();
    const Json rate = written.base_rate ? Json(*written.base_rate) : Json();
    const Json name = written.item_name ? Json(json::toStd(*written.item_name)) : Json();
    const Json uom = written.uom ? Json(json::toStd(*written.uom)) : Json();
    co_await updateCart(nullptr, written.conversion_factor, description, true, written.itemCode(), rate, name, uom);
    co_return true;
  }

  TotalCartData *doc = storedCartData.value().data.get();
  if (!doc) co_return false;
  // An amount is money: the cents the totals charge.
  if (asAmount) doc->discount_amount = money::fromCents(sale::cents(value));
  else doc->additional_discount_percentage = money::toDouble(value);
  if (TotalCartData *active = document(); active && active != doc) {
    active->discount_amount = doc->discount_amount;
    active->additional_discount_percentage = doc->additional_discount_percentage;
  }
  activeCartItems.refresh();
  refreshallAmounts();
  co_return true;
}
