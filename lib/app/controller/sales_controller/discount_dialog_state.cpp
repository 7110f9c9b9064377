// The discount dialog's visit: its opening (values, the clear), the input, the type buttons, the price fields,
// the presets and the refusals. The arithmetic itself lives in core/sale/cart/discount_math.
#include "app/controller/sales_controller/discount_dialog_state.h"

#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/cart_model/cart_lines.h"
#include "core/money.h"
#include "core/sale/cents.h"
#include "core/sale/cart/cart_totals.h"
#include "core/sale/cart/discount_dialog.h"
#include "core/sale/cart/discount_math.h"
#include "utils/repository/customer_repository.h"

#include "core/log.h"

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

// A price field's number: 0 when it does not read as a finite number.
double fieldNumber(const QString &text, bool *ok = nullptr) {
  bool good = false;
  const double v = text.trimmed().toDouble(&good);
  // Unlike `inputNumber`, NaN and infinities are dropped here, so price fields never carry them
  // into cents.
  const bool usable = good && std::isfinite(v);
  if (ok) *ok = usable;
  return usable ? v : 0.0;
}

sale::DiscountKind kindOf(int typeIndex) {
  // Index 0 is the amount button; every other index counts as percent.
  return typeIndex == 0 ? sale::DiscountKind::Amount : sale::DiscountKind::Percent;
}

// A dialog value as an exact decimal; not a number (or too large) gives std::nullopt.
std::optional<money::Decimal> exact(double v) {
  try {
    return money::decimalOf(v);
  } catch (const money::OutOfRange &) {
    // Callers mostly turn this into a zero `Decimal` with `value_or`.
    return std::nullopt;
  }
}

} // namespace

// The list always starts with a "No Discount" entry of value 0.0; `loadPresets` appends after it.
DiscountDialogState::DiscountDialogState(SalesController *sale, QObject *parent)
    : QObject(parent), presets(QList<DiscountPreset>{DiscountPreset{QString(), QStringLiteral("No Discount"), 0.0}}),
      m_sale(sale) {}

QCoro::Task<bool> DiscountDialogState::loadPresets() {
  QPointer<DiscountDialogState> self(this);
  Reply<QList<DiscountPreset>> read = BackOfficeFailure{};
  try {
    // A thrown error returns false; a failed reply still returns true and leaves the list as it
    // is.
    read = co_await CustomerRepository::discountPresets(this);
  } catch (const std::exception &e) {
    qCWarning(lcSale).noquote() << "Customer groups not loaded:" << e.what();
    co_return false;
  }
  if (!self) co_return false;
  // Each successful load appends after whatever is already listed.
  if (read) presets.update([&](QList<DiscountPreset> &list) { list.append(*read); });
  co_return true;
}

std::optional<DiscountPreset> DiscountDialogState::presetById(const QString &id) const {
  // The first preset with the id wins; an unknown id gives `std::nullopt`.
  for (const DiscountPreset &p : presets.value())
    if (p.id == id) return p;
  return std::nullopt;
}

void DiscountDialogState::initProductDiscountValues(const ProductItem &line) {
  const double pct = line.discount_percentage.value_or(0.0);
  // A positive percentage takes precedence and opens the dialog in %. Otherwise the line's amount
  // discount, in cents, is shown.
  if (pct > 0) {
    discountInputController = money::round2DisplayFixed(pct);
    dialogDiscountValue = pct;
    m_sale->isDiscountPercent = true;
    discountTypeIndex = 1;
  } else {
    // The line's amount discount, to the cent, as the totals charge it.
    Cents all = 0;
    // A line that has no exact form, or whose discount throws `LineError`, opens with 0.
    if (const auto c = cart_lines::exactLine(line)) {
      try {
        all = sale::lineAmountDiscount(*c);
      } catch (const sale::LineError &) {
      }
    }
    discountInputController = money::centsText(all);
    dialogDiscountValue = money::fromCents(all);
    m_sale->isDiscountPercent = false;
    discountTypeIndex = 0;
  }
}

void DiscountDialogState::initCartDiscountValues() {
  dialogTotalAmount = 0.0;
  dialogDiscountValue = 0.0;
  const TotalCartData *doc = m_sale->storedCartData.value().data.get();
  const double amt = doc ? doc->discount_amount.value_or(0.0) : 0.0;
  const double pct = doc ? doc->additional_discount_percentage.value_or(0.0) : 0.0;
  // When both are set, the input shows the amount while the value becomes the percentage.
  discountInputController = amt > 0 ? money::round2DisplayFixed(amt) : QString();
  dialogDiscountValue = pct > 0 ? pct : (amt > 0 ? amt : 0.0);
  m_sale->isDiscountPercent = false;
  discountTypeIndex = 0;
}

// Order matters. Values are read before `clearDiscounts` wipes them, and totals are worked out
// around the clear. Then it waits for the totals run and looks the line up again with its cleared
// figures. It returns false for a paid sale, a destroyed object, a vanished line or a missing
// active cart.
QCoro::Task<bool> DiscountDialogState::prepareDiscountDialog(std::optional<ProductItem> line) {
  // A paid sale's lines are its own: no discount changes them (the notice says why).
  if (!m_sale || m_sale->refusePaidCartChange()) co_return false;
  QPointer<DiscountDialogState> self(this);
  dialogProduct.set(line);
  if (line) initProductDiscountValues(*line);
  else initCartDiscountValues();
  calcDialogTotalAmount();
  clearDiscounts();
  calcDialogTotalAmount();
  discountInputController = QString();
  // The manual page opens in "%".
  discountTypeIndex = 1;
  co_await m_sale->waitForTotals();
  if (!self || !m_sale) co_return false;
  if (line) {
    std::optional<ProductItem> cleared;
    // The last matching line wins.
    for (const auto &l : m_sale->activeCartItems.value())
      if (l.sameLine(*line)) cleared = l;
    if (!cleared) co_return false;
    dialogProduct.set(cleared);
  } else if (!m_sale->activeCartData.value().data) {
    co_return false;
  }
  discountInputController = QStringLiteral("0");
  // The input is reset to "0" and run through the input handler, so the shown total is the
  // undiscounted price.
  handleInputChange(QStringLiteral("0"));
  co_return true;
}

// Line mode prices from the line's list rate and quantity; cart mode prices from the active cart's
// `base_total`. A `LineError` makes the total NaN, which skips the price-field refresh.
double DiscountDialogState::calcDialogTotalAmount(bool refreshPriceFields) {
  const bool percent = discountTypeIndex.value() != 0;
  const money::Decimal value = exact(dialogDiscountValue.value()).value_or(money::Decimal{});
  try {
    if (const auto &line = dialogProduct.value()) {
      const sale::CartLine c = cart_lines::coreLine(*line);
      dialogTotalAmount = money::fromCents(sale::linePriceAfterDiscount(c.listRate, c.qty, percent, value));
    } else {
      const TotalCartData *doc = m_sale ? m_sale->activeCartData.value().data.get() : nullptr;
      const Cents base = doc ? sale::toCents(doc->base_total.value_or(0.0)) : 0;
      dialogTotalAmount = money::fromCents(sale::cartPriceAfterDiscount(base, percent, value));
    }
  } catch (const sale::LineError &) {
    dialogTotalAmount = std::nan("");
  }
  if (refreshPriceFields && dialogProduct.value() && std::isfinite(dialogTotalAmount.value()))
    productDiscount_handleTotalPriceChange(money::round2DisplayFixed(dialogTotalAmount.value()), false);
  Q_EMIT changed();
  return dialogTotalAmount.value();
}

void DiscountDialogState::productDiscount_handleTotalPriceChange(const QString &text, bool fromField) {
  const double v = fieldNumber(text);
  if (!fromField) totalPriceController = money::round2DisplayFixed(v);
  Cents unit = 0;
  try {
    const money::Decimal qty = dialogProduct.value() ? sale::decimal(dialogProduct.value()->qty) : money::Decimal{};
    // With no dialog line the quantity is a zero `Decimal`; a `LineError` leaves the unit price 0.
    unit = sale::unitPriceOf(money::toCents(v), qty);
  } catch (const sale::LineError &) {
  }
  unitPriceController = money::centsText(unit);
  // Only an edit in the field itself becomes a discount, so a refresh from `calcDialogTotalAmount`
  // does not rewrite the discount it came from.
  if (fromField) updateTotalPriceAsDiscountPrice();
}

void DiscountDialogState::productDiscount_handleUnitPriceChange(const QString &text) {
  const double v = fieldNumber(text);
  Cents total = 0;
  try {
    const money::Decimal qty = dialogProduct.value() ? sale::decimal(dialogProduct.value()->qty) : money::Decimal{};
    total = sale::totalPriceOf(sale::decimal(v), qty);
  } catch (const sale::LineError &) {
  }
  totalPriceController = money::centsText(total);
  // Each unit-price edit reprices the total and derives the discount from it.
  updateTotalPriceAsDiscountPrice();
}

void DiscountDialogState::updateTotalPriceAsDiscountPrice() {
  bool ok = false;
  const double t = fieldNumber(totalPriceController.value(), &ok);
  // Total text that does not read as a finite number leaves the discount as it was.
  if (!ok) return;
  const Cents target = money::toCents(t);
  dialogTotalAmount = money::fromCents(target);
  const Cents amount = dialogProduct.value() ? sale::toCents(dialogProduct.value()->amount) : 0;
  try {
    // The discount is expressed as an amount or a percent by the current type button; a
    // `LineError` makes it NaN.
    dialogDiscountValue = sale::discountForTarget(amount, target, discountTypeIndex.value() != 0);
  } catch (const sale::LineError &) {
    dialogDiscountValue = std::nan("");
  }
  discountInputController = money::round2DisplayFixed(dialogDiscountValue.value());
  // The sale's flag is set to not-percent whatever the type button shows.
  if (m_sale) m_sale->isDiscountPercent = false;
}

void DiscountDialogState::handleInputChange(const QString &text) {
  // Empty text counts as 0, and the total and price fields are refreshed.
  dialogDiscountValue = text.isEmpty() ? 0.0 : inputNumber(text);
  calcDialogTotalAmount(true);
}

void DiscountDialogState::selectDiscountType(int index) {
  const sale::DiscountKind from = kindOf(discountTypeIndex.value());
  const sale::DiscountKind to = kindOf(index);
  // Pressing the type already shown changes nothing.
  if (from == to) return;
  money::Decimal x;
  // An unreadable or out-of-range input, or a `LineError`, leaves `x` at zero, so the field is
  // emptied and the value becomes 0.
  if (const auto typed = exact(inputNumber(discountInputController.value()))) {
    try {
      x = sale::convertDiscountValue(*typed, from, to, money::toCents(dialogBase()));
    } catch (const sale::LineError &) {
    }
  }
  // The index changes only after `from` was read from the old type.
  discountTypeIndex = index;
  const double shown = money::toDouble(x);
  discountInputController = x.isZero() ? QString() : money::round2DisplayFixed(shown);
  dialogDiscountValue = shown;
  calcDialogTotalAmount(true);
}

void DiscountDialogState::applyPresetDiscount(double percent) {
  // Presets are always percentages. In line mode the value is zeroed before pricing and set to the
  // preset's percent at the end.
  if (m_sale) m_sale->isDiscountPercent = true;
  const money::Decimal pct = exact(percent).value_or(money::Decimal{});
  Cents after = 0;
  try {
    if (const auto &line = dialogProduct.value()) {
      // The real quantity: the price shown is the price a submission applies.
      dialogDiscountValue = 0.0;
      // A line with no exact form leaves the total at 0.
      if (const auto c = cart_lines::exactLine(*line)) after = sale::linePriceAfterDiscount(c->listRate, c->qty, true, pct);
    } else if (const TotalCartData *doc = m_sale ? m_sale->storedCartData.value().data.get() : nullptr) {
      // Cart presets price from the stored cart's `base_total`, while `calcDialogTotalAmount`
      // reads the active cart.
      after = sale::priceAfterDiscount(sale::toCents(doc->base_total.value_or(0.0)), pct, sale::DiscountKind::Percent);
    }
  } catch (const sale::LineError &) {
  }
  dialogTotalAmount = money::fromCents(after);
  dialogDiscountValue = percent;
  Q_EMIT changed();
}

double DiscountDialogState::dialogBase() const {
  if (const auto &line = dialogProduct.value()) {
    const auto c = cart_lines::exactLine(*line);
    try {
      // The base is the line's list amount; a line with no exact form, or one that throws, gives
      // 0.
      return c ? money::fromCents(sale::listAmount(*c)) : 0.0;
    } catch (const sale::LineError &) {
      return 0.0;
    }
  }
  if (const TotalCartData *doc = m_sale ? m_sale->activeCartData.value().data.get() : nullptr)
    return money::round2(doc->base_total.value_or(0.0));
  return 0.0;
}

bool DiscountDialogState::dialogLinePromoted() const {
  const auto &line = dialogProduct.value();
  if (!line) return false;
  try {
    return cart_lines::promotionalPrice(*line).has_value();
  } catch (const sale::LineError &) {
    return true; // a price too large to work out: the dialog changes nothing of it
  }
}

QString DiscountDialogState::discountRefusal() const {
  // A promoted line is refused before any value check.
  if (dialogLinePromoted()) return QStringLiteral("A promotion sets this item's price.");
  const double total = dialogTotalAmount.value();
  // A non-finite total passes no value and 0 cents to `refuseDiscount`.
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

QCoro::Task<bool> DiscountDialogState::submitDiscount(bool manualTab) {
  if (!m_sale || !discountRefusal().isEmpty() || m_sale->refusePaidCartChange()) co_return false;
  // Only a non-empty amount on the manual tab is sent as an amount; presets and percent entries go
  // as percent.
  const bool asAmount = discountTypeIndex.value() == 0 && manualTab && !discountInputController.value().isEmpty();
  const money::Decimal value = exact(dialogDiscountValue.value()).value_or(money::Decimal{});
  m_sale->isDiscountPercent = !asAmount;
  const auto kind = asAmount ? sale::DiscountKind::Amount : sale::DiscountKind::Percent;
  // A line discount awaits the cart update; a cart discount is written at once.
  if (const auto line = dialogProduct.value()) co_return co_await discountLine(*line, kind, value);
  co_return discountCart(kind, value);
}

void DiscountDialogState::clearDiscounts() {
  // Both documents are cleared, even when they are the same object. Then every line loses its
  // discount and the totals are refreshed.
  for (TotalCartData *doc : {m_sale->storedCartData.value().data.get(), m_sale->activeCartData.value().data.get()}) {
    if (!doc) continue;
    doc->discount_amount = 0.0;
    doc->additional_discount_percentage = 0.0;
  }
  QList<ProductItem> lines = m_sale->activeCartItems.value();
  for (auto &l : lines) l = cart_lines::withoutDiscount(l);
  m_sale->setLines(lines);
  m_sale->refreshallAmounts(QStringLiteral("Clear Discounts"));
  m_sale->activeCartItems.refresh();
}

QCoro::Task<bool> DiscountDialogState::discountLine(ProductItem dialogLine, sale::DiscountKind kind, money::Decimal value) {
  QList<ProductItem> lines = m_sale->activeCartItems.value();
  int index = -1;
  for (int i = 0; i < lines.size(); ++i)
    if (lines[i].sameLine(dialogLine)) index = i;
  if (index < 0 || !m_sale->activeCartData.value().data) co_return false;
  const std::optional<ProductItem> discounted = cart_lines::withDiscount(lines[index], kind, value);
  if (!discounted) co_return false;
  lines[index] = *discounted;
  m_sale->setLines(lines);
  m_sale->activeCartItems.refresh();
  // The line update: the lines are stored and a totals run starts.
  co_await m_sale->updateCart(nullptr);
  co_return true;
}

bool DiscountDialogState::discountCart(sale::DiscountKind kind, const money::Decimal &value) {
  TotalCartData *doc = m_sale->storedCartData.value().data.get();
  if (!doc) return false;
  // An amount is money: the cents the totals charge.
  if (kind == sale::DiscountKind::Amount) doc->discount_amount = money::fromCents(sale::cents(value));
  else doc->additional_discount_percentage = money::toDouble(value);
  // The discount is copied to the active cart only when that is a different document, so both
  // carry it before the totals refresh.
  if (TotalCartData *active = m_sale->activeCartData.value().data.get(); active && active != doc) {
    active->discount_amount = doc->discount_amount;
    active->additional_discount_percentage = doc->additional_discount_percentage;
  }
  m_sale->activeCartItems.refresh();
  m_sale->refreshallAmounts();
  return true;
}
