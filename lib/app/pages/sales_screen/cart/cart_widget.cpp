/*
 * Implements the cart panel's controls: the cart button that counts lines and opens or toggles the
 * panel, the customer chips, and the panel itself with its clear and close buttons. Every widget
 * looks its controllers up in the registry, may find none, and redraws from their observables. The
 * cart button and the chips paint themselves and size themselves from the same measurements they
 * paint with. The panel lays out the chips, buttons, line header and saved cart summary, and runs
 * customer picking and cart clearing as coroutines through startTask.
 */
#include "app/pages/sales_screen/cart/cart_widget.h"

#include "core/shown_text.h"
#include "app/components/app_color_text.h"
#include "app/components/app_style.h"
#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/confirmation_dialog.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/sales_controller/cart_panel_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/controller/switch_controller/switch_controller.h"
#include "app/pages/customer_screen/customer_list_dialog.h"
#include "app/pages/sales_screen/cart/cart_style.h"
#include "app/pages/sales_screen/cart/saved_cart_details.h"
#include "core/registry.h"
#include "core/task.h"
#include "utils/local_storage/key_value_store.h"


#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A 42 px square tool button with a 20 px icon that never takes the keyboard focus; the close
// button is later shrunk to 32 px.
QToolButton *squareButton(const char *name, QWidget *parent) {
  auto *b = new QToolButton(parent);
  b->setObjectName(QLatin1String(name));
  b->setFixedSize(42, 42);
  b->setFocusPolicy(Qt::NoFocus);
  b->setCursor(Qt::PointingHandCursor);
  b->setIconSize(QSize(20, 20));
  b->setStyleSheet(style::sheet(QStringLiteral("QToolButton { background: @panelFill; color: @mutedText; border: none; border-radius: 10px; }")));
  return b;
}

// The product search field loses the keyboard focus (a customer chip was tapped).
void unfocusSearch(QWidget *from) {
  // The field is looked up by object name in the whole window, and its focus is cleared only when
  // it has it.
  if (auto *search = from->window()->findChild<QLineEdit *>(QStringLiteral("searchField")))
    if (search->hasFocus()) search->clearFocus();
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Cart button

CartLimitToggleWidget::CartLimitToggleWidget(bool showWhenOpen, bool toggleOnTap, bool openOnTap,
                                             std::function<void()> afterTap, QWidget *parent)
    : QAbstractButton(parent), m_showWhenOpen(showWhenOpen), m_toggleOnTap(toggleOnTap), m_openOnTap(openOnTap),
      m_afterTap(std::move(afterTap)), m_sale(Get::tryFind<SalesController>()), m_panel(Get::tryFind<CartPanelController>()),
      m_home(Get::tryFind<HomeScreenController>()) {
  setObjectName(QStringLiteral("CartLimitToggleWidget"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  // Height is fixed here; the width is fixed anew by every refresh.
  setFixedHeight(45);
  connect(this, &QAbstractButton::clicked, this, &CartLimitToggleWidget::onTap);
  if (m_sale) connect(&m_sale->activeCartItems, &ObservableBase::changed, this, &CartLimitToggleWidget::refresh);
  if (m_panel) connect(&m_panel->isCartPanelOpen, &ObservableBase::changed, this, &CartLimitToggleWidget::refresh);
  refresh();
}

void CartLimitToggleWidget::refresh() {
  // The count is of cart lines, not of quantities; without a controller it reads "0 Items".
  const int count = m_sale ? int(m_sale->activeCartItems.value().size()) : 0;
  setText(QString::number(count) + QStringLiteral(" Items"));
  const bool open = m_panel && m_panel->isCartPanelOpen.value();
  // When the panel is open the button hides unless it was made to show while open.
  setVisible(!open || m_showWhenOpen);
  // The width follows the text, so it is fixed again whenever the count changes.
  setFixedWidth(sizeHint().width());
  update();
}

QSize CartLimitToggleWidget::sizeHint() const {
  // The number is read back as the first word of the button text.
  const QString count = text().section(QLatin1Char(' '), 0, 0);
  // Left margin 16, icon 20, gap 15, the number, " Items", right margin 16; a number 7 px wide and
  // a label 40 px wide give 16+20+15+7+40+16 = 114.
  const int w = 16 + 20 + 15 + QFontMetrics(appFont(12, 700)).horizontalAdvance(count) +
                QFontMetrics(appFont(13, 400)).horizontalAdvance(QStringLiteral(" Items")) + 16;
  return {w, 45};
}

void CartLimitToggleWidget::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(appColor());
  p.drawRoundedRect(rect(), 10, 10);
  // The 20 px icon is centred in the 45 px height at y = 12.
  p.drawPixmap(16, (height() - 20) / 2,
               cart_style::tintedIcon(QStringLiteral("assets/icons/svg/cart.svg"), 20, pureWhite(), devicePixelRatioF()));
  const QString count = text().section(QLatin1Char(' '), 0, 0);
  int x = 16 + 20 + 15;
  p.setPen(pureWhite());
  p.setFont(appFont(12, 700));
  p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, count);
  // " Items" starts where the bold number ends, matching the widths summed in sizeHint.
  x += QFontMetrics(appFont(12, 700)).horizontalAdvance(count);
  p.setFont(appFont(13, 400));
  p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral(" Items"));
}

void CartLimitToggleWidget::onTap() {
  if (m_panel) {
    // Opening wins over toggling and also switches the home screen to page 0; without a panel
    // controller neither happens.
    if (m_openOnTap) {
      m_panel->isCartPanelOpen = true;
      if (m_home) m_home->pageIndex = 0;
    } else if (m_toggleOnTap) {
      m_panel->isCartPanelOpen = !m_panel->isCartPanelOpen.value();
    }
  }
  // The extra action runs on every tap, with or without a panel controller.
  if (m_afterTap) m_afterTap();
}

// ---------------------------------------------------------------------------------------------------------
// Customer chips

CustomerChip::CustomerChip(const QString &icon, QWidget *parent) : QAbstractButton(parent), m_icon(icon) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setFixedHeight(42);
}

void CustomerChip::setState(bool highlighted, const QString &name, const QString &tier) {
  m_highlighted = highlighted;
  // A customer's name from the back office is drawn in the order it was written.
  m_name = shown_text::neutralised(name);
  m_tier = tier;
  setText(m_name);
  // The size hint depends on the name and tier, so the layout is asked to measure again.
  updateGeometry();
  update();
}

QSize CustomerChip::sizeHint() const {
  // Without highlight or without a name the chip collapses to a 42 px square holding only the
  // icon.
  if (!m_highlighted || m_name.isEmpty()) return {42, 42};
  // Measured in the font the name is painted in, with the tier beside it.
  const QFont font = property("customerChip").toBool() ? appFont(16, 600) : appFont(14, 400);
  const int text = QFontMetrics(font).horizontalAdvance(m_name);
  const int tier = m_tier.isEmpty() ? 0 : QFontMetrics(appFont(16, 400)).horizontalAdvance(m_tier) + 8;
  // Left margin 12, icon 20, gap 6, the name, the tier plus an 8 px gap when there is one, and a
  // right margin 16.
  return {12 + 20 + 6 + text + tier + 16, 42};
}

void CustomerChip::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(m_highlighted ? appColor() : QColor::fromRgba(cart_style::kLightGrey));
  p.drawRoundedRect(rect(), 10, 10);
  const QColor fg = m_highlighted ? pureWhite() : QColor::fromRgba(cart_style::kTextGrey);
  const QPixmap icon = cart_style::tintedIcon(m_icon, 20, fg, devicePixelRatioF());
  // A collapsed chip centres its icon: (42 - 20) / 2 = 11 on both axes.
  if (!m_highlighted || m_name.isEmpty()) {
    p.drawPixmap((width() - 20) / 2, (height() - 20) / 2, icon);
    return;
  }
  p.drawPixmap(12, (height() - 20) / 2, icon);
  p.setPen(pureWhite());
  const Texts t = texts();
  // The tier is right-aligned in its own rectangle; an empty tier draws nothing.
  if (!t.tier.isEmpty()) {
    p.setFont(appFont(16, 400));
    p.drawText(t.tierRect, Qt::AlignVCenter | Qt::AlignRight, t.tier);
  }
  // The customer's name in semi-bold 16 px, "Guest" of the guest chip in regular 14 px.
  p.setFont(nameFont());
  p.drawText(t.nameRect, Qt::AlignVCenter | Qt::AlignLeft, t.name);
}

QFont CustomerChip::nameFont() const {
  return property("customerChip").toBool() ? appFont(16, 600) : appFont(14, 400);
}

CustomerChip::Texts CustomerChip::texts() const {
  // The name comes first: it tells customers apart. The tier takes what the whole name leaves (elided, or left
  // out below 40 px); only a name longer than the chip itself is elided.
  Texts t;
  const int x = 12 + 20 + 6;
  const int right = width() - 12;
  const QFontMetrics nameMetrics(nameFont());
  const QFontMetrics tierMetrics(appFont(16, 400));
  // Example in a 200 px chip: x = 38, right = 188, a name measuring 100 gives 101, room = 188 - 38
  // - 101 - 8 = 41; a tier measuring 60 is cut to 41 px and elided at x = 147, and the name keeps
  // 38 to 139. With room below 40 the tier is dropped and the name gets 150 px.
  const int nameWidth = nameMetrics.horizontalAdvance(m_name) + 1;
  int tierWidth = 0;
  if (!m_tier.isEmpty()) {
    const int room = right - x - nameWidth - 8;
    tierWidth = std::min(tierMetrics.horizontalAdvance(m_tier) + 1, room);
    if (tierWidth >= 40) {
      t.tier = tierMetrics.elidedText(m_tier, Qt::ElideRight, tierWidth);
      t.tierRect = QRect(right - tierWidth, 0, tierWidth, height());
    } else {
      tierWidth = 0;
    }
  }
  const int nameRight = tierWidth > 0 ? right - tierWidth - 8 : right;
  // The width never goes below zero in a chip narrower than its margins.
  t.nameRect = QRect(x, 0, std::max(0, nameRight - x), height());
  t.name = nameMetrics.elidedText(m_name, Qt::ElideRight, t.nameRect.width());
  return t;
}

// ---------------------------------------------------------------------------------------------------------
// Panel

CartWidget::CartWidget(QWidget *parent)
    : QWidget(parent), m_sale(Get::tryFind<SalesController>()), m_panel(Get::tryFind<CartPanelController>()) {
  setObjectName(QStringLiteral("CartWidget"));
  // The white background is painted only because auto-fill is on.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pureWhite());
  setPalette(pal);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 16, 12);
  column->setSpacing(10);

  auto *row = new QHBoxLayout;
  row->setSpacing(8);
  m_customer = new CustomerChip(QStringLiteral("assets/icons/svg/search.svg"), this);
  m_customer->setObjectName(QStringLiteral("customerChip"));
  // This property makes the chip paint and measure its name in semi-bold 16 px.
  m_customer->setProperty("customerChip", true);
  m_guest = new CustomerChip(QStringLiteral("assets/icons/svg/ic_user.svg"), this);
  m_guest->setObjectName(QStringLiteral("guestChip"));
  m_clear = squareButton("clearCartButton", this);
  m_clear->setIcon(cart_style::tintedIcon(QStringLiteral("assets/icons/svg/trash.svg"), 20,
                                          QColor::fromRgba(cart_style::kTextGrey), devicePixelRatioF()));
  m_close = squareButton("closeCartPanel", this);
  m_close->setFixedSize(32, 32);
  m_close->setText(QStringLiteral("\u2715"));
  // The chosen customer's chip takes all the width the row has left (the spacer gets none of it).
  row->addWidget(m_customer, 1);
  row->addWidget(m_guest);
  row->addStretch(0);
  row->addWidget(m_clear);
  row->addSpacing(4);
  row->addWidget(m_close);
  column->addLayout(row);

  m_header = new QWidget(this);
  auto *header = new QHBoxLayout(m_header);
  header->setContentsMargins(0, 0, 0, 0);
  m_count = new AppColorText(QString(), m_header);
  m_count->setObjectName(QStringLiteral("lineCount"));
  m_price = new AppColorText(QStringLiteral("PRICE"), m_header);
  m_price->setObjectName(QStringLiteral("priceHeader"));
  header->addWidget(m_count);
  header->addStretch(1);
  header->addWidget(m_price);
  column->addWidget(m_header);

  // The saved cart summary takes all remaining height of the panel.
  m_summary = new SavedCartDetails(m_sale, this);
  column->addWidget(m_summary, 1);

  connect(m_customer, &QAbstractButton::clicked, this, [this] { startTask(openCustomerPicker(), "customer pick"); });
  // Tapping the guest chip clears the chosen customer and redraws at once instead of waiting for
  // the signals.
  connect(m_guest, &QAbstractButton::clicked, this, [this] {
    unfocusSearch(this);
    if (m_sale) m_sale->clearSelectedCustomer();
    refresh();
  });
  connect(m_clear, &QToolButton::clicked, this, [this] { startTask(clearCart(), "clear cart"); });
  connect(m_close, &QToolButton::clicked, this, [this] {
    // Closing only sets the panel's open state; the cart button shows itself again on that change.
    if (m_panel) m_panel->isCartPanelOpen = false;
  });
  if (m_sale) {
    // Any change of the customer name, record, tier, guest state or cart lines redraws the panel.
    for (ObservableBase *o : std::initializer_list<ObservableBase *>{
             &m_sale->selectedCustomerName, &m_sale->selectedCustomer, &m_sale->selectedCustomerTier,
             &m_sale->isGuestCustomer, &m_sale->activeCartItems})
      connect(o, &ObservableBase::changed, this, &CartWidget::refresh);
  }
  refresh();
}

void CartWidget::refresh() {
  if (!m_sale) return;
  const QString chosen = m_sale->selectedCustomerName.value();
  // With no customer chosen the chip is a fixed 42 px square with only the search icon.
  if (chosen.isEmpty()) {
    m_customer->setState(false, QString());
    m_customer->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_customer->setFixedWidth(42);
  } else {
    const auto &record = m_sale->selectedCustomer.value();
    QString tier = m_sale->selectedCustomerTier.value();
    // An empty tier from the controller falls back to the "loyaltyTier" value in local storage,
    // and to no tier when that is absent.
    if (tier.isEmpty()) {
      tier = dataStorages().readText(QStringLiteral("loyaltyTier")).value_or(QString());
    }
    // A chosen name with no customer record is drawn as "Guest".
    m_customer->setState(true, record ? record->name : QStringLiteral("Guest"), tier);
    m_customer->setMinimumWidth(42);
    m_customer->setMaximumWidth(QWIDGETSIZE_MAX);
    m_customer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  const bool guest = m_sale->isGuestCustomer.value();
  m_guest->setState(guest, guest ? QStringLiteral("Guest") : QString());
  // The guest chip's width follows its size hint: 42 px when not the guest, wider with "Guest"
  // written in it.
  m_guest->setFixedWidth(m_guest->sizeHint().width());
  const qsizetype lines = m_sale->activeCartItems.value().size();
  m_header->setVisible(lines > 0);
  // The header hides on an empty cart; otherwise "1 ITEM", "2 ITEMS" and so on.
  m_count->setText(QString::number(lines) + (lines == 1 ? QStringLiteral(" ITEM") : QStringLiteral(" ITEMS")));
}

QCoro::Task<void> CartWidget::openCustomerPicker() {
  // With no customer chosen the switch is turned on after the event loop turns; with one chosen
  // the search field only loses focus.
  if (m_sale && m_sale->selectedCustomerName.value().isEmpty()) {
    // The scanner gets the keyboard back after the next frame.
    QTimer::singleShot(0, [] {
      if (SwitchController *s = switchController()) s->turnSwitchOn();
    });
  } else {
    unfocusSearch(this);
  }
  QPointer<CartWidget> self(this);
  QObject *context = window();
  co_await showCustomerListDialog(context);
  // The dialog can outlive the panel, so refresh runs only if it still exists.
  if (self) refresh();
}

QCoro::Task<void> CartWidget::clearCart() {
  QPointer<CartWidget> self(this);
  // Built before the await: non-trivial temporaries inside a co_await expression are not safe with this
  // compiler (they may be destroyed twice).
  std::function<void()> onYes = [self] {
    // Confirming starts the clearing as its own task, and only while the panel exists.
    if (self) startTask(self->confirmClearCart(), "clear cart");
  };
  // A cart that is a sale holding money says what becomes of that sale.
  const QString message =
      m_sale ? m_sale->clearCartQuestion() : QStringLiteral("Are you sure you want to clear the cart?");
  const QString title = QStringLiteral("Clear Cart?");
  QObject *context = window();
  co_await showConfirmationDialog(context, message, std::move(onYes), title);
}

QCoro::Task<void> CartWidget::confirmClearCart() {
  QPointer<SalesController> sale = m_sale;
  // The cart is deleted only with a controller; the confirmation is closed either way.
  if (sale) co_await sale->deleteCArt(window());
  // Closes the confirmation, when the cashier has not closed it meanwhile.
  const QList<DialogBarrier *> open = DialogBarrier::openDialogs();
  // The open dialogs are scanned from the end of the list, and only the first confirmation dialog
  // found is closed.
  for (auto it = open.rbegin(); it != open.rend(); ++it)
    if (qobject_cast<ConfirmationDialogComponent *>((*it)->content())) {
      (*it)->closeWith();
      break;
    }
}
