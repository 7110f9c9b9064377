// The discount dialog's operations: its opening (values, the clear), the input, the type buttons, the
// presets, the refusals and the submission. The arithmetic itself lives in core/sale/cart/discount_math.
#include "app/controller/sales_controller/sales_controller.h"
#include "core/json.h"

#include "core/money.h"
#include "core/sale/cart/discount_math.h"

#include <QDebug>
#include <cmath>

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

std::optional<double> discountNumberOf(const Json &v) {
  if (v.is_number()) return v.get<double>();
  return std::nullopt;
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
    const double all = line.discount_amount.value_or(0.0) * line.qty;
    discountInputController = money::round2DisplayFixed(all);
    dialogDiscountValue = all;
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
    l.amount = money::round2(l.base_price_list_rate.value_or(0.0) * l.qty);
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
      if (l.item_code == line->item_code) cleared = l;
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
  const double x = sale::convertDiscountValue(inputNumber(discountInputController.value()), from, to,
                                              money::toCents(dialogBase()));
  discountTypeIndex = index;
  discountInputController = x == 0.0 ? QString() : money::round2DisplayFixed(x);
  dialogDiscountValue = x;
  calcDialogTotalAmount(true);
}

void SalesController::applyPresetDiscount(double percent) {
  isDiscountPercent = true;
  double base = 0.0;
  if (const auto &line = dialogProduct.value()) {
    // The real quantity: the price shown is the price a submission applies.
    base = line->base_price_list_rate.value_or(0.0) * line->qty;
    dialogDiscountValue = 0.0;
  } else if (const TotalCartData *doc = storedCartData.value().data.get()) {
    base = doc->base_total.value_or(0.0);
  }
  dialogTotalAmount = money::fromCents(sale::priceAfterDiscount(money::toCents(base), percent, sale::DiscountKind::Percent));
  dialogDiscountValue = percent;
  Q_EMIT changed();
}

double SalesController::dialogBase() const {
  if (const auto &line = dialogProduct.value()) return line->base_amount * line->qty;
  if (const TotalCartData *doc = document()) return money::round2(doc->base_total.value_or(0.0));
  return 0.0;
}

bool SalesController::dialogLinePromoted() const {
  const auto &line = dialogProduct.value();
  if (!line) return false;
  const auto promo = discountNumberOf(line->discountedSellingPrice);
  return promo && *promo != 0.0;
}

QString SalesController::discountRefusal() const {
  if (dialogLinePromoted()) return QStringLiteral("A promotion sets this item's price.");
  const double total = dialogTotalAmount.value();
  const double value = dialogDiscountValue.value();
  const bool finite = std::isfinite(value) && std::isfinite(total);
  const qint64 after = std::isfinite(total) ? money::toCents(total) : 0;
  switch (sale::refuseDiscount(value, finite, after, money::toCents(dialogBase()))) {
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
  const double value = dialogDiscountValue.value();
  isDiscountPercent = !asAmount;

  if (const auto dialogLine = dialogProduct.value()) {
    QList<ProductItem> lines = activeCartItems.value();
    int index = -1;
    for (int i = 0; i < lines.size(); ++i)
      if (lines[i].item_code == dialogLine->item_code) index = i;
    if (index < 0 || !document()) co_return false;
    ProductItem &line = lines[index];
    const sale::LineDiscount d = sale::lineDiscount(kind, value, line.qty, line.base_price_list_rate.value_or(0.0));
    line.discount_percentage = d.discountPercentage;
    line.discount_amount = d.discountAmount;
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
  if (asAmount) doc->discount_amount = value;
  else doc->additional_discount_percentage = value;
  if (TotalCartData *active = document(); active && active != doc) {
    active->discount_amount = doc->discount_amount;
    active->additional_discount_percentage = doc->additional_discount_percentage;
  }
  activeCartItems.refresh();
  refreshallAmounts();
  co_return true;
}
