/*
 * Builds one cart line view and its quantity control on top of the sales controller, which may be
 * passed in or found in the registry and may be absent. Both views read the controller's
 * observables and refresh on its three change signals. A tap starts a coroutine through startTask
 * that hands the change to the controller while a busy flag shows a clock; a scope guard clears
 * the flag however the coroutine ends. CartItem re-reads its line from activeCartItems on each
 * refresh and passes that copy to its CartQtyBtn through setLine.
 */
#include "app/pages/sales_screen/cart/cart_item.h"

#include "core/shown_text.h"
#include "app/components/app_style.h"
#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/elided_label.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/pages/sales_screen/cart/cart_style.h"
#include "app/pages/sales_screen/cart/discount_dialog.h"
#include "app/pages/sales_screen/components/product_item_wrapper.h"
#include "core/money.h"
#include "core/registry.h"
#include "core/task.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QVBoxLayout>
#include <cmath>

// Category under which failed quantity changes are logged.
Q_LOGGING_CATEGORY(lcCartLine, "pos.cart.line")

namespace {

// A 28 px square tool button with a 12 px icon that never takes the keyboard focus.
QToolButton *qtyBox(const char *name, QWidget *parent) {
  auto *b = new QToolButton(parent);
  b->setObjectName(QLatin1String(name));
  b->setFixedSize(28, 28);
  b->setFocusPolicy(Qt::NoFocus);
  b->setCursor(Qt::PointingHandCursor);
  b->setIconSize(QSize(12, 12));
  b->setStyleSheet(style::sheet(QStringLiteral("QToolButton { background: @panelFill; border: none; border-radius: 10px; }")));
  return b;
}

// Keeps a value set while a scope runs and restores it however the scope ends.
struct BusyFlag {
  QPointer<CartQtyBtn> owner;
  bool *flag;
  std::function<void()> redraw;
  // The owner pointer is checked first: if the control was destroyed during the await, the flag
  // and the redraw both point into a dead widget and are left alone.
  ~BusyFlag() {
    if (owner) {
      *flag = false;
      redraw();
    }
  }
};

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Quantity control

CartQtyBtn::CartQtyBtn(const ProductItem &line, SalesController *sale, QWidget *parent)
    : QWidget(parent), m_sale(sale ? sale : Get::tryFind<SalesController>()), m_line(line) {
  setObjectName(QStringLiteral("CartQtyBtn"));
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(5);
  m_minus = qtyBox("minusButton", this);
  m_count = cart_style::label(QString(), 12, 700, cart_style::kTextGrey, this, "quantityLabel");
  m_count->setMinimumWidth(16);
  m_count->setAlignment(Qt::AlignCenter);
  m_plus = qtyBox("plusButton", this);
  row->addWidget(m_minus);
  row->addWidget(m_count);
  row->addWidget(m_plus);
  row->addStretch(1);
  // The taps only start the coroutines; the guard against a second tap is inside plusTap and
  // minusTap.
  connect(m_plus, &QToolButton::clicked, this, [this] { startTask(plusTap(), "cart line plus"); });
  connect(m_minus, &QToolButton::clicked, this, [this] { startTask(minusTap(), "cart line minus"); });
  if (m_sale) {
    // Any of the three signals recounts the quantity and re-checks whether plus is allowed.
    connect(&m_sale->activeCartItems, &ObservableBase::changed, this, &CartQtyBtn::refresh);
    connect(&m_sale->storedCartData, &ObservableBase::changed, this, &CartQtyBtn::refresh);
    connect(m_sale, &SalesController::changed, this, &CartQtyBtn::refresh);
  }
  // Icons are drawn before the first refresh so both buttons show their normal glyphs from the
  // start.
  drawButtons();
  refresh();
}

void CartQtyBtn::setLine(const ProductItem &line) {
  m_line = line;
  refresh();
}

std::optional<int> CartQtyBtn::storedQuantity(const SalesController &sale, const QString &lineKey) {
  // Without stored cart data the result is 0, not nullopt.
  const TotalCartData *stored = sale.storedCartData.value().data.get();
  if (!stored) return 0;
  for (const auto &l : stored->items) {
    // Only the first stored line with this key is used.
    if (l.lineKey() != lineKey) continue;
    if (!std::isfinite(l.qty)) return 0;
    // std::round rounds halves away from zero: 2.4 shows 2, 2.5 and 2.6 show 3. A NaN or infinite
    // quantity counts as 0.
    return int(std::round(l.qty));
  }
  return std::nullopt;
}

void CartQtyBtn::refresh() {
  if (!m_sale) return;
  // A line not yet in the stored cart (nullopt) shows 1; a missing cart shows 0.
  m_count->setText(QString::number(storedQuantity(*m_sale, m_line.lineKey()).value_or(1)));
  // A price label's line is one package: the next package comes with its own label.
  m_plus->setEnabled(!m_line.isPriceLabel());
}

// While its change runs, a button shows the clock icon and the tooltip "busy"; otherwise its minus
// or plus glyph and no tooltip.
void CartQtyBtn::drawButtons() {
  const QColor grey = QColor::fromRgba(cart_style::kTextGrey);
  const qreal dpr = devicePixelRatioF();
  m_minus->setIcon(cart_style::tintedIcon(m_decrementing ? QStringLiteral("assets/icons/svg/clock.svg")
                                                         : QStringLiteral("assets/icons/svg/minus.svg"),
                                          12, grey, dpr));
  m_plus->setIcon(cart_style::tintedIcon(m_incrementing ? QStringLiteral("assets/icons/svg/clock.svg")
                                                        : QStringLiteral("assets/icons/svg/plus.svg"),
                                         12, grey, dpr));
  m_minus->setToolTip(m_decrementing ? QStringLiteral("busy") : QString());
  m_plus->setToolTip(m_incrementing ? QStringLiteral("busy") : QString());
}

QCoro::Task<void> CartQtyBtn::plusTap() {
  // A second tap during a running change, or a control without a controller, returns at once with
  // no change.
  if (m_incrementing || !m_sale) co_return;
  m_incrementing = true;
  drawButtons();
  QPointer<CartQtyBtn> self(this);
  // The guard is made only after the flag is set and the clock drawn, so it is cleared on normal
  // return, on a caught exception and when the coroutine frame is destroyed.
  BusyFlag busy{self, &m_incrementing, [this] { drawButtons(); }};
  QPointer<SalesController> sale = m_sale;
  // The key is taken before the await, so the change applies to the line that was tapped even if
  // setLine replaces m_line meanwhile.
  const QString code = m_line.lineKey();
  try {
    co_await sale->increaseLineQuantity(window(), code);
  } catch (const std::exception &e) {
    qCWarning(lcCartLine).noquote() << "error in incrementing cart item";
    qCWarning(lcCartLine).noquote() << e.what();
  }
}

QCoro::Task<void> CartQtyBtn::minusTap() {
  if (m_decrementing || !m_sale) co_return;
  m_decrementing = true;
  drawButtons();
  QPointer<CartQtyBtn> self(this);
  BusyFlag busy{self, &m_decrementing, [this] { drawButtons(); }};
  QPointer<SalesController> sale = m_sale;
  const QString code = m_line.lineKey();
  try {
    co_await sale->decreaseLineQuantity(window(), code);
  } catch (const std::exception &e) {
    qCWarning(lcCartLine).noquote() << "error in decrementing cart item";
    qCWarning(lcCartLine).noquote() << e.what();
  }
}

// ---------------------------------------------------------------------------------------------------------
// Line

CartItem::CartItem(const ProductItem &line, int index, SalesController *sale, QWidget *parent)
    : QWidget(parent), m_sale(sale ? sale : Get::tryFind<SalesController>()), m_line(line) {
  // The position in the cart is not used by this view.
  Q_UNUSED(index);
  setObjectName(QStringLiteral("CartItem"));
  auto *content = new QWidget;
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(0, 6, 0, 0);
  column->setSpacing(6);
  auto *row = new QHBoxLayout;
  row->setSpacing(8);
  auto *left = new QVBoxLayout;
  left->setSpacing(2);
  m_name = new ElidedLabel(QString(), 2, content);
  m_name->setObjectName(QStringLiteral("lineName"));
  m_name->setFont(appFont(13, 600));
  m_deposit = cart_style::label(QString(), 11, 400, cart_style::kTextGrey, content, "lineDeposit");
  left->addWidget(m_name);
  left->addWidget(m_deposit);
  row->addLayout(left, 1);
  auto *right = new QHBoxLayout;
  right->setSpacing(6);
  m_regular = cart_style::label(QString(), 13, 400, cart_style::kTextGrey, content, "lineRegularPrice");
  // The regular price is drawn struck through, shown next to the current price only when something
  // lowered it.
  QFont struck = m_regular->font();
  struck.setStrikeOut(true);
  m_regular->setFont(struck);
  m_price = cart_style::label(QString(), 16, 700, pureBlack().rgba(), content, "linePrice");
  right->addWidget(m_regular, 0, Qt::AlignBottom);
  right->addWidget(m_price, 0, Qt::AlignBottom);
  row->addLayout(right);
  column->addLayout(row);
  m_qty = new CartQtyBtn(line, m_sale, content);
  column->addWidget(m_qty);

  // The wrapper's callbacks hold only a guarded pointer, so a tap after this line is destroyed
  // starts nothing.
  QPointer<CartItem> self(this);
  // The wrapper shows the content and takes the delete callback first and the discount callback
  // second.
  m_wrapper = new ProductItemWrapper(
      MainItemData(), content, true, true,
      [self] {
        if (self) startTask(self->deleteAction(), "cart line delete");
      },
      [self] {
        if (self) startTask(self->discountAction(), "cart line discount");
      },
      false, this);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(m_wrapper);

  if (m_sale) {
    connect(&m_sale->activeCartItems, &ObservableBase::changed, this, &CartItem::refresh);
    connect(&m_sale->storedCartData, &ObservableBase::changed, this, &CartItem::refresh);
    connect(m_sale, &SalesController::changed, this, &CartItem::refresh);
  }
  refresh();
}

void CartItem::refresh() {
  if (!m_sale) return;
  // The line as the controller holds it now (it changes it by copy).
  for (const auto &l : m_sale->activeCartItems.value())
    if (l.sameLine(m_line)) m_line = l;
  // The figures are whole cents, written by cart_style::cents.
  const sale::LineFigures figures = m_sale->lineFigures(m_line);
  m_name->setText(shown_text::neutralised(m_line.item_name.value_or(QString())));
  m_deposit->setText(QStringLiteral("Deposit +$ ") + cart_style::cents(figures.deposit));
  // The struck regular price is visible only when the figures say the price was reduced.
  m_regular->setVisible(figures.reduced());
  m_regular->setText(QStringLiteral("$") + cart_style::cents(figures.list));
  m_price->setText(QStringLiteral("$") + cart_style::cents(figures.shown));
  // The quantity control gets the refreshed copy so its key and price-label state match the
  // controller's line.
  m_qty->setLine(m_line);
}

QCoro::Task<void> CartItem::discountAction() {
  // The dialog holds the keyboard while it is open and hands it back to the scanner when it closes.
  QPointer<CartItem> self(this);
  co_await showProductDiscountDialog(window(), m_line);
  // The dialog can outlive this line, so refresh runs only if the view still exists.
  if (self) refresh();
}

QCoro::Task<void> CartItem::deleteAction() {
  // After the await no member of this view is touched: the removal can destroy this line's widget,
  // so the key is read before and only the guarded controller is used after.
  QPointer<SalesController> sale = m_sale;
  if (!sale) co_return;
  co_await sale->removeLine(window(), m_line.lineKey());
  if (!sale) co_return;
  // The visible list is refreshed before the cart list is saved.
  sale->activeCartItems.refresh();
  sale->saveCartInList();
}
