/*
 * Builds the sales screen's cart panel: a stacked widget shows a spinner until a timer reveals the
 * content of cart rows, a totals tile and a checkout bar. SalesController's observables and
 * signals drive rebuildLines, which keeps one CartItem per cart line, and refreshTotals, which
 * fills the tile from the controller's figures. The cash and offline controllers drive
 * refreshGate, which picks which checkout button shows. Checkout runs the age dialog, checks the
 * customer, waits out any pending totals run and then pushes the checkout route; m_checkingOut
 * blocks a second run meanwhile and CheckoutScope clears it. TaxesDialog, AgeVerificationDialog,
 * CustomListTile and CheckoutButton are the pieces these steps show.
 */
#include "app/pages/sales_screen/cart/saved_cart_details.h"
#include "app/model/route_args.h"

#include "app/components/app_style.h"
#include "app/components/app_text_style.h"
#include "app/components/buttons/app_theme_btn.h"
#include "app/components/colors.h"
#include "app/components/elided_label.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/pages/sales_screen/cart/cart_item.h"
#include "app/pages/sales_screen/cart/cart_style.h"
#include "app/pages/sales_screen/cart/discount_dialog.h"
#include "app/pages/sales_screen/components/product_item_wrapper.h"
#include "app/widget/common_button.h"
#include "core/clock.h"
#include "core/money.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/task.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

// Only checkout's "cart was emptied" message is written to this category.
Q_LOGGING_CATEGORY(lcCartSummary, "pos.cart.summary")

namespace {

// Shared by every panel and read when each constructor arms its reveal timer, so setRevealDelay
// only affects panels built after the call.
std::chrono::milliseconds g_revealDelay{1000};

// Dark amber of the tax note: 7.9:1 on white.
const QRgb kTaxNoteColour = warningText().rgba();

// Every toast here is of the "error" kind; with no Notifier instance the message is dropped
// without any sign.
void toast(const QString &message, const QString &title) {
  if (Notifier *n = Notifier::instance()) n->showToast(message, title, QStringLiteral("error"));
}

// Sets a flag for the scope of a task and reports its end, unless the owner is gone.
struct CheckoutScope {
  QPointer<SavedCartDetails> owner;
  // Points at the owner's m_checkingOut; it is written only while the QPointer still holds the
  // owner, so a checkout coroutine that outlives the panel never writes into a destroyed object.
  bool *flag;
  ~CheckoutScope() {
    if (!owner) return;
    *flag = false;
    Q_EMIT owner->checkoutEnded();
  }
};

// Pairs showBusy with hideBusy for the block that holds it; hideBusy is called only if show()
// actually reached a Notifier, so no unmatched hide happens when there was none at show time.
struct BusyScope {
  bool shown = false;
  void show() {
    if (Notifier *n = Notifier::instance()) {
      n->showBusy();
      shown = true;
    }
  }
  ~BusyScope() {
    if (shown)
      if (Notifier *n = Notifier::instance()) n->hideBusy();
  }
};

// The "Taxes" dialog: one row per tax row of the sale (its name with its own rate, its amount), and "Close".
class TaxesDialog : public DialogCard {
public:
  explicit TaxesDialog(const QList<sale::TaxRowFigures> &rows) : DialogCard(nullptr, 20, 24) {
    setObjectName(QStringLiteral("TaxesDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(10);
    column->addWidget(cart_style::label(QStringLiteral("Taxes"), 22, 700, pureBlack().rgba(), this, "title"));
    // Object names carry the row index (taxName0, taxAmount0, ...), so every row's widgets are
    // named distinctly even when two taxes share a label.
    for (int i = 0; i < rows.size(); ++i) {
      auto *row = new QHBoxLayout;
      auto *left = cart_style::label(rows[i].label, 15, 500, pureBlack().rgba(), this);
      left->setObjectName(QStringLiteral("taxName%1").arg(i));
      left->setWordWrap(true);
      // Each amount is shown as an addition, formatted by cart_style::cents.
      auto *right = cart_style::label(QStringLiteral("+$") + cart_style::cents(rows[i].amount), 15, 600, pureBlack().rgba(), this);
      right->setObjectName(QStringLiteral("taxAmount%1").arg(i));
      row->addWidget(left, 1);
      row->addWidget(right);
      column->addLayout(row);
    }
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("closeTaxes"));
    close->setMinimumHeight(40);
    close->setFocusPolicy(Qt::NoFocus);
    close->setStyleSheet(style::sheet(QStringLiteral("QPushButton { background: @appColor; color: @pureWhite; border: none; border-radius: 8px; }")));
    // Closes with no result value; nothing waits on an answer from this dialog.
    connect(close, &QPushButton::clicked, this, [this] { closeAppDialog(this); });
    column->addWidget(close);
    setFixedWidth(380);
    // The height is whatever the layout needs at the fixed 380 px width, so more tax rows give a
    // taller dialog instead of a scroll.
    setFixedHeight(column->totalHeightForWidth(380));
  }
};

} // namespace

// ---------------------------------------------------------------------------------------------------------

CustomListTile::CustomListTile(const QString &title, QFont titleFont, QRgb titleColour, QFont valueFont, bool indent,
                               std::function<void()> onInfo, QWidget *parent)
    : QWidget(parent) {
  auto *row = new QHBoxLayout(this);
  // An indented tile keeps 35 px clear on the right, which lines its value up under the header's
  // value and expand button.
  row->setContentsMargins(0, 2, indent ? 35 : 0, 2);
  row->setSpacing(0);
  m_title = cart_style::label(title, 14, 400, titleColour, this, "tileTitle");
  m_title->setFont(titleFont);
  row->addWidget(m_title);
  // The info button exists only when a callback is given; without one the title runs straight into
  // the stretch.
  if (onInfo) {
    row->addSpacing(5);
    m_info = new QToolButton(this);
    m_info->setObjectName(QStringLiteral("infoButton"));
    m_info->setAutoRaise(true);
    m_info->setFocusPolicy(Qt::NoFocus);
    m_info->setIcon(cart_style::tintedIcon(QStringLiteral("assets/icons/svg/info.svg"), 15,
                                           QColor::fromRgba(cart_style::kTextGrey), devicePixelRatioF()));
    m_info->setIconSize(QSize(15, 15));
    m_info->setFixedSize(21, 21);
    // The lambda holds its own copy of onInfo, so the callback lives as long as the connection
    // does.
    connect(m_info, &QToolButton::clicked, this, [onInfo] { onInfo(); });
    row->addWidget(m_info);
  }
  row->addStretch(1);
  // Starts empty; refreshTotals fills it through setValue on every refresh.
  m_value = cart_style::label(QString(), 14, 400, pureBlack().rgba(), this, "tileValue");
  m_value->setFont(valueFont);
  row->addWidget(m_value);
}

CheckoutButton::CheckoutButton(QWidget *parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("checkoutButton"));
  setText(QStringLiteral("Checkout"));
  setFixedHeight(55);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setFont(appFont(18, 700));
}

// Paints a rounded appColor fill, then either the word or a white cart icon, chosen by
// showsWord().
void CheckoutButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(appColor());
  p.drawRoundedRect(rect(), 10, 10);
  if (showsWord()) {
    p.setPen(pureWhite());
    p.drawText(rect(), Qt::AlignCenter, text());
  } else {
    const QPixmap icon = cart_style::tintedIcon(QStringLiteral("assets/icons/svg/cart.svg"), 24, pureWhite(), devicePixelRatioF());
    // Centres the 24 px icon; on a 130 by 55 button it lands at (53, 15), integer division
    // dropping the half pixel.
    p.drawPixmap((width() - 24) / 2, (height() - 24) / 2, icon);
  }
}

AgeVerificationDialog::AgeVerificationDialog(const QString &limitText, Mode mode, QSize window, QWidget *parent)
    : DialogCard(parent, 16, 24), m_mode(mode) {
  setObjectName(QStringLiteral("AgeVerificationDialog"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 20);
  column->setSpacing(12);
  auto *title = cart_style::label(QStringLiteral("Age Verification"), 24, 700, pureBlack().rgba(), this, "title");
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  auto *line = new QHBoxLayout;
  line->addStretch(1);
  auto *caption = cart_style::label(QStringLiteral("Must be born on or before:"), 16, 500, pureBlack().rgba(), this, "limitCaption");
  // Pinning both labels at their size hints keeps the caption and the date from being squeezed
  // when the line is narrow.
  caption->setMinimumSize(caption->sizeHint());
  line->addWidget(caption);
  line->addSpacing(6);
  m_limit = cart_style::label(limitText, 16, 700, cart_style::kRed, this, "limitDate");
  m_limit->setMinimumSize(m_limit->sizeHint());
  line->addWidget(m_limit);
  line->addStretch(1);
  column->addLayout(line);
  // At least 130 px, else an eighth of the window: a 1280 px window gives 160 px buttons.
  const int buttonWidth = std::max(130, window.width() / 8);
  auto *buttons = new QHBoxLayout;
  buttons->setSpacing(16);
  buttons->addStretch(1);
  // An answer closes the dialog with whether the sale goes on.
  auto answer = [&](const QString &text, const QString &name, bool goesOn) {
    auto *b = new CommonButton(text, [this, goesOn] { closeAppDialog(this, goesOn); }, buttonWidth, 51, 5, pureWhite(),
                               appColor(), false, false, this);
    b->setObjectName(name);
    buttons->addWidget(b);
    return b;
  };
  auto reason = [&](const QString &text) {
    m_reason = cart_style::label(text, 16, 600, cart_style::kRed, this, "ageReason");
    m_reason->setWordWrap(true);
    m_reason->setAlignment(Qt::AlignCenter);
    column->addWidget(m_reason);
  };
  // Guest mode shows no reason line and both of its answers let the sale go on; Under offers only
  // Close, which stops it.
  switch (mode) {
  case Mode::NoBirthDate:
    // No birth date to compare: the cashier checks the customer's document, or closes and the sale waits.
    reason(QStringLiteral("No birth date on file: check the customer's ID."));
    m_close = answer(QStringLiteral("Close"), QStringLiteral("ageClose"), false);
    m_checked = answer(QStringLiteral("ID CHECKED"), QStringLiteral("idChecked"), true);
    break;
  case Mode::Guest:
    m_skipped = answer(QStringLiteral("ID SKIPPED"), QStringLiteral("idSkipped"), true);
    m_checked = answer(QStringLiteral("ID CHECKED"), QStringLiteral("idChecked"), true);
    break;
  case Mode::Under:
    reason(QStringLiteral("This customer is under 19. Checkout is not allowed."));
    m_close = answer(QStringLiteral("Close"), QStringLiteral("ageClose"), false);
    break;
  }
  buttons->addStretch(1);
  column->addStretch(1);
  column->addLayout(buttons);
  // 40 % of the window by 30 %, grown to its text when that needs more room.
  const int width = std::max({window.width() * 2 / 5, column->minimumSize().width(), 2 * buttonWidth + 64});
  const int height = std::max(window.height() * 3 / 10, column->totalHeightForWidth(width));
  setFixedSize(width, height);
}

// ---------------------------------------------------------------------------------------------------------

void SavedCartDetails::setRevealDelay(std::chrono::milliseconds delay) { g_revealDelay = delay; }

// With no controller passed, the registry's SalesController is used; all three controllers may be
// null, and every use below checks before touching one.
SavedCartDetails::SavedCartDetails(SalesController *sale, QWidget *parent)
    : QWidget(parent), m_sale(sale ? sale : Get::tryFind<SalesController>()), m_cash(Get::tryFind<CashController>()),
      m_offline(Get::tryFind<OfflineController>()) {
  setObjectName(QStringLiteral("SavedCartDetails"));
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  m_stack = new QStackedWidget(this);
  outer->addWidget(m_stack);
  // The spinner page goes in first, so QStackedWidget shows it until the reveal timer switches to
  // the content.
  m_stack->addWidget(buildSpinnerPage());
  m_stack->addWidget(buildContent());

  if (m_sale) {
    // A change of lines rebuilds the rows first, then the totals, then scrolls so the newest line
    // comes into view.
    connect(&m_sale->activeCartItems, &ObservableBase::changed, this, [this] {
      rebuildLines();
      refreshTotals();
      scheduleScrollToLastItem();
    });
    connect(&m_sale->activeCartData, &ObservableBase::changed, this, &SavedCartDetails::refreshTotals);
    connect(&m_sale->rewardDiscount, &ObservableBase::changed, this, &SavedCartDetails::refreshTotals);
    connect(m_sale, &SalesController::changed, this, &SavedCartDetails::refreshTotals);
    connect(m_sale, &SalesController::totalsPendingChanged, this, &SavedCartDetails::refreshTotals);
  }
  if (m_cash) connect(&m_cash->isDrawerOpened, &ObservableBase::changed, this, &SavedCartDetails::refreshGate);
  if (m_offline) {
    connect(&m_offline->isOfflineMode, &ObservableBase::changed, this, &SavedCartDetails::refreshGate);
    connect(&m_offline->offlineDrawerStatus, &ObservableBase::changed, this, &SavedCartDetails::refreshGate);
  }
  // These calls need the widgets buildContent has just made: setExpanded(false) sets the folded
  // header and runs refreshTotals, refreshGate picks a checkout button, and 1028 gives the button
  // its 200 px width before any real window size is known.
  rebuildLines();
  setExpanded(false);
  refreshGate();
  applyWindowWidth(1028);

  // The content shows a moment after the panel.
  QPointer<SavedCartDetails> self(this);
  // The timer has this panel as context and also checks the QPointer, so a panel destroyed before
  // the delay never flips to its content or emits loaded.
  QTimer::singleShot(g_revealDelay, this, [self] {
    if (!self) return;
    self->m_loaded = true;
    self->m_stack->setCurrentWidget(self->m_content);
    Q_EMIT self->loaded();
  });
}

// The spinner that stands until the content shows.
QWidget *SavedCartDetails::buildSpinnerPage() {
  auto *spinnerPage = new QWidget(m_stack);
  auto *spinnerColumn = new QVBoxLayout(spinnerPage);
  auto *spinner = new QProgressBar(spinnerPage);
  spinner->setObjectName(QStringLiteral("cartSpinner"));
  // A range of 0 to 0 makes QProgressBar an indefinite busy bar instead of a percentage.
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedSize(60, 6);
  spinnerColumn->addStretch(1);
  spinnerColumn->addWidget(spinner, 0, Qt::AlignCenter);
  spinnerColumn->addStretch(1);
  return spinnerPage;
}

// The content: "Cart is empty" or the lines, the totals tile, the checkout bar.
QWidget *SavedCartDetails::buildContent() {
  // m_content must exist before the builders below, since each of them parents its widgets to it.
  m_content = new QWidget(m_stack);
  auto *column = new QVBoxLayout(m_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_empty = cart_style::label(QStringLiteral("Cart is empty,\nplease add Items into cart"), 15, 500, cart_style::kTextGrey,
                              m_content, "emptyCart");
  m_empty->setAlignment(Qt::AlignCenter);
  m_empty->setWordWrap(true);
  // The empty label and the line list share the stretch; rebuildLines keeps only one of them
  // visible.
  column->addWidget(m_empty, 1);
  column->addWidget(buildLineList(), 1);

  m_gap = new QWidget(m_content);
  m_gap->setFixedHeight(15);
  column->addWidget(m_gap);
  column->addWidget(buildTotalsTile());

  auto *gap2 = new QWidget(m_content);
  gap2->setFixedHeight(15);
  column->addWidget(gap2);
  column->addWidget(buildCheckoutBar());
  return m_content;
}

// The cart's lines, scrolling; a scroll closes any line slid open.
QScrollArea *SavedCartDetails::buildLineList() {
  m_scroll = new QScrollArea(m_content);
  m_scroll->setObjectName(QStringLiteral("cartLines"));
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_listContent = new QWidget(m_scroll);
  m_listLayout = new QVBoxLayout(m_listContent);
  m_listLayout->setContentsMargins(0, 0, 0, 0);
  m_listLayout->setSpacing(0);
  // This closing stretch keeps the rows at the top; rebuildLines inserts rows at indexes 0 to n-1,
  // ahead of it.
  m_listLayout->addStretch(1);
  m_scroll->setWidget(m_listContent);
  connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    // Any scroll, by the user or by the animation, closes the slide on every row.
    for (CartItem *item : std::as_const(m_items)) item->wrapper()->closeSlide();
  });
  return m_scroll;
}

// Totals tile: the header with the expand button, the rows, and the tax note.
QWidget *SavedCartDetails::buildTotalsTile() {
  m_tile = new QWidget(m_content);
  m_tile->setObjectName(QStringLiteral("totalsTile"));
  auto *tile = new QVBoxLayout(m_tile);
  tile->setContentsMargins(0, 0, 0, 0);
  tile->setSpacing(4);
  auto *header = new QHBoxLayout;
  m_headerTitle = cart_style::label(QString(), 18, 700, pureBlack().rgba(), m_tile, "totalsHeaderTitle");
  m_headerValue = cart_style::label(QString(), 16, 700, pureBlack().rgba(), m_tile, "totalsHeaderValue");
  m_expand = new QToolButton(m_tile);
  m_expand->setObjectName(QStringLiteral("expandTotals"));
  m_expand->setAutoRaise(true);
  m_expand->setFocusPolicy(Qt::NoFocus);
  m_expand->setFixedSize(28, 28);
  header->addWidget(m_headerTitle);
  header->addStretch(1);
  header->addWidget(m_headerValue);
  header->addSpacing(7);
  header->addWidget(m_expand);
  tile->addLayout(header);
  // Built after m_tile exists, since the rows box is parented to it.
  tile->addWidget(buildTotalsRows());
  // Said whenever the back office did not work out this sale's tax, folded or not.
  m_taxNote = cart_style::label(QString(), 13, 600, kTaxNoteColour, m_tile, "taxNote");
  m_taxNote->setWordWrap(true);
  tile->addWidget(m_taxNote);
  // A cart kept with its sale's card payment says what is paid and what is left, folded or not.
  // It names payment modes: a long one breaks on its line instead of widening the panel.
  m_paidNote = new ElidedLabel(QString(), ElidedLabel::kAllLines, m_tile);
  m_paidNote->setObjectName(QStringLiteral("paidNote"));
  m_paidNote->setFont(appFont(13, 700));
  m_paidNote->setTextColor(pureBlack());
  m_paidNote->setVisible(false);
  tile->addWidget(m_paidNote);
  // Each click flips between folded and expanded; setExpanded also refreshes the header's text and
  // figures.
  connect(m_expand, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
  return m_tile;
}

// The rows: Tax (with its breakdown), Discount (Included), All Deposits, Reward Discount, Final Total.
QWidget *SavedCartDetails::buildTotalsRows() {
  m_rowsBox = new QWidget(m_tile);
  auto *rows = new QVBoxLayout(m_rowsBox);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(2);
  const QFont plain = appFont(14, 400);
  // Each row is stored in m_rows under its title and named "row:" plus the title; refreshTotals
  // looks rows up by these same literal titles, so renaming one means changing both places.
  auto addRow = [&](const QString &title, QFont titleFont, QRgb titleColour, QFont valueFont, std::function<void()> info) {
    auto *r = new CustomListTile(title, titleFont, titleColour, valueFont, true, std::move(info), m_rowsBox);
    r->setObjectName(QStringLiteral("row:") + title);
    rows->addWidget(r);
    m_rows.insert(title, r);
  };
  // Only the Tax row gets an info button; it opens the breakdown dialog.
  addRow(QStringLiteral("Tax"), plain, cart_style::kTextGrey, plain, [this] { startTask(showTaxBreakdown(), "tax breakdown"); });
  addRow(QStringLiteral("Discount (Included)"), plain, cart_style::kTextGrey, plain, {});
  addRow(QStringLiteral("All Deposits"), plain, cart_style::kTextGrey, plain, {});
  addRow(QStringLiteral("Reward Discount"), plain, cart_style::kTextGrey, plain, {});
  addRow(QStringLiteral("Final Total"), appFont(18, 700), pureBlack().rgba(), appFont(16, 700), {});
  return m_rowsBox;
}

// Checkout bar: the cart discount button, then Checkout (enabled or not).
QWidget *SavedCartDetails::buildCheckoutBar() {
  m_bar = new QWidget(m_content);
  m_bar->setObjectName(QStringLiteral("checkoutBar"));
  auto *bar = new QHBoxLayout(m_bar);
  bar->setContentsMargins(0, 0, 0, 0);
  bar->setSpacing(10);
  m_percentButton = new QToolButton(m_bar);
  m_percentButton->setObjectName(QStringLiteral("cartDiscountButton"));
  m_percentButton->setText(QStringLiteral("%"));
  m_percentButton->setFixedSize(55, 55);
  m_percentButton->setFocusPolicy(Qt::NoFocus);
  m_percentButton->setFont(appFont(22, 700));
  m_percentButton->setStyleSheet(style::sheet(QStringLiteral("QToolButton { background: @panelFill; color: @pureBlack; border: none; "
                                                "border-radius: 10px; }")));
  // Opens the discount dialog for the whole cart on this panel's window.
  connect(m_percentButton, &QToolButton::clicked, this, [this] {
    startTask(showOveralldiscountDialog(window()), "cart discount dialog");
  });
  // Both checkout buttons start checkout(); refreshGate shows only one, and the grey one still
  // gets the "open a drawer" toast from checkout's own gate.
  m_checkout = new CheckoutButton(m_bar);
  connect(m_checkout, &QAbstractButton::clicked, this, [this] { startTask(checkout(), "checkout"); });
  m_disabledCheckout = new AppThemeBtn(false, QStringLiteral("Checkout"), [this] { startTask(checkout(), "checkout"); },
                                       45, 130, inactiveGrey(), QIcon(), 10, m_bar);
  m_disabledCheckout->setObjectName(QStringLiteral("disabledCheckoutButton"));
  bar->addWidget(m_percentButton);
  bar->addStretch(1);
  bar->addWidget(m_checkout);
  bar->addWidget(m_disabledCheckout);
  return m_bar;
}

SavedCartDetails::~SavedCartDetails() = default;

// Walks the layout in display order; the closing stretch has no widget, so the cast gives null and
// it is skipped.
QList<CartItem *> SavedCartDetails::lines() const {
  QList<CartItem *> out;
  for (int i = 0; i < m_listLayout->count(); ++i)
    if (auto *item = qobject_cast<CartItem *>(m_listLayout->itemAt(i)->widget())) out.append(item);
  return out;
}

void SavedCartDetails::rebuildLines() {
  const QList<ProductItem> lines = m_sale ? m_sale->activeCartItems.value() : QList<ProductItem>();
  // One row per line, named by the line's own key (two labels of one item are two lines); a key that repeats
  // in a damaged cart still gets a row of its own.
  QStringList keys;
  for (const auto &l : lines) {
    QString key = l.lineKey();
    for (int n = 1; keys.contains(key); ++n) key = l.lineKey() + QLatin1Char('#') + QString::number(n);
    keys.append(key);
  }
  // Rows whose key is gone are deleted later; kept rows are only taken out of the layout so they
  // can go back in the new order, keeping the same widget.
  for (auto it = m_items.begin(); it != m_items.end();) {
    if (!keys.contains(it.key())) {
      m_listLayout->removeWidget(it.value());
      it.value()->deleteLater();
      it = m_items.erase(it);
    } else {
      m_listLayout->removeWidget(it.value());
      ++it;
    }
  }
  // The rows go back in line order ahead of the list's closing stretch.
  for (int index = 0; index < lines.size(); ++index) {
    CartItem *item = m_items.value(keys[index]);
    // Only a key with no row yet gets a new CartItem, built from that line and its index.
    if (!item) {
      item = new CartItem(lines[index], index, m_sale, m_listContent);
      m_items.insert(keys[index], item);
    }
    m_listLayout->insertWidget(index, item);
  }
  // An empty cart hides the list, the gap, the tile and the bar, leaving only the "Cart is empty"
  // label.
  const bool any = !lines.isEmpty();
  m_empty->setVisible(!any);
  m_scroll->setVisible(any);
  m_gap->setVisible(any);
  m_tile->setVisible(any);
  m_bar->setVisible(any);
}

void SavedCartDetails::setExpanded(bool expanded) {
  m_expanded = expanded;
  // Only the rows box folds; the tax and paid notes sit outside it and stay visible either way.
  m_rowsBox->setVisible(expanded);
  m_expand->setText(expanded ? QStringLiteral("\u25B2") : QStringLiteral("\u25BC"));
  // The header's text depends on m_expanded, so the totals are refreshed on every change.
  refreshTotals();
}

void SavedCartDetails::refreshTotals() {
  if (!m_sale) return;
  // The sale controller's figures: Sub Total is base_total, the lines after the cart discount, which is
  // shown as included; the rows add up to the Final Total.
  const SaleFigures f = m_sale->figures();
  // While a totals run is pending the figures are an earlier cart's (or none yet): none of them is shown.
  const bool working = m_sale->totalsPending();
  // While a run is pending every row shows workingValue() in place of its figure.
  const auto shown = [working](const QString &figure) { return working ? workingValue() : figure; };
  // Expanded, the header shows Sub Total in the rows' plain style; folded, it shows Final Total in
  // the bold style.
  if (m_expanded) {
    m_headerTitle->setText(QStringLiteral("Sub Total"));
    m_headerTitle->setFont(appFont(14, 400));
    QPalette pal = m_headerTitle->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(cart_style::kTextGrey));
    m_headerTitle->setPalette(pal);
    m_headerValue->setText(shown(QStringLiteral("$ ") + cart_style::cents(f.subTotal)));
    m_headerValue->setFont(appFont(14, 400));
  } else {
    m_headerTitle->setText(QStringLiteral("Final Total"));
    m_headerTitle->setFont(appFont(18, 700));
    QPalette pal = m_headerTitle->palette();
    pal.setColor(QPalette::WindowText, pureBlack());
    m_headerTitle->setPalette(pal);
    // The folded header shows workingText() while pending, not the rows' workingValue().
    m_headerValue->setText(working ? workingText() : QStringLiteral("$") + cart_style::cents(f.grand));
    m_headerValue->setFont(appFont(16, 700));
  }
  m_rows[QStringLiteral("Tax")]->setValue(shown(QStringLiteral("+$ ") + cart_style::cents(f.tax)));
  m_rows[QStringLiteral("Discount (Included)")]->setValue(shown(QStringLiteral("-$ ") + cart_style::cents(f.discount)));
  m_rows[QStringLiteral("All Deposits")]->setValue(shown(QStringLiteral("+$ ") + cart_style::cents(f.deposit)));
  m_rows[QStringLiteral("Reward Discount")]->setValue(shown(QStringLiteral("-$ ") + cart_style::cents(f.reward)));
  // The reward row shows only for a reward above zero.
  m_rows[QStringLiteral("Reward Discount")]->setVisible(f.reward > 0);
  m_rows[QStringLiteral("Final Total")]->setValue(shown(QStringLiteral("$") + cart_style::cents(f.grand)));
  // The tax note is hidden while a run is pending; the paid note is shown whether or not one is.
  const QString note = working ? QString() : m_sale->pricingNote();
  m_taxNote->setText(note);
  m_taxNote->setVisible(!note.isEmpty());
  const QString paid = m_sale->paidNote();
  m_paidNote->setText(paid);
  m_paidNote->setVisible(!paid.isEmpty());
}

// In offline mode only the offline drawer status counts; otherwise the cash controller's drawer
// must be open, and with no cash controller checkout is off.
bool SavedCartDetails::checkoutEnabled() const {
  const bool offline = m_offline && m_offline->isOfflineMode.value();
  if (offline) return m_offline->offlineDrawerStatus.value();
  return m_cash && m_cash->isDrawerOpened.value();
}

void SavedCartDetails::refreshGate() {
  const bool enabled = checkoutEnabled();
  m_checkout->setVisible(enabled);
  m_disabledCheckout->setVisible(!enabled);
}

// Half the window width, capped at 200 and at least 1: a 300 px window gives 150, 1028 gives 200.
void SavedCartDetails::applyWindowWidth(int windowWidth) {
  m_checkout->setFixedWidth(std::max(1, std::min(windowWidth / 2, 200)));
  m_checkout->update();
}

void SavedCartDetails::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  // Sized from the top window's width, not the panel's own.
  applyWindowWidth(window()->width());
}

void SavedCartDetails::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  applyWindowWidth(window()->width());
}

// The scroll starts 300 ms after the change, and the QPointer drops it if the panel is gone by
// then.
void SavedCartDetails::scheduleScrollToLastItem() {
  QPointer<SavedCartDetails> self(this);
  QTimer::singleShot(300, this, [self] {
    if (self) self->_scrollToLastItem();
  });
}

void SavedCartDetails::_scrollToLastItem() {
  // Skipped when the list is hidden, as it is for an empty cart.
  if (!m_scroll->isVisible()) return;
  QScrollBar *bar = m_scroll->verticalScrollBar();
  auto *animation = new QPropertyAnimation(bar, "value", this);
  animation->setDuration(300);
  animation->setEasingCurve(QEasingCurve::OutCubic);
  animation->setStartValue(bar->value());
  animation->setEndValue(bar->maximum());
  // Animates from the current position to the bar's maximum over 300 ms; DeleteWhenStopped frees
  // the animation once it ends.
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QCoro::Task<void> SavedCartDetails::showTaxBreakdown() {
  QPointer<SavedCartDetails> self(this);
  QPointer<SalesController> sale = m_sale;
  if (!sale) co_return;
  // The rows of a totals run for the lines as they are now: the tax shown is the tax charged.
  sale->refreshallAmounts(QStringLiteral("tax breakdown"));
  co_await sale->waitForTotals();
  // The wait can outlast the panel or the controller; either one gone ends the task before any
  // dialog opens.
  if (!self || !sale) co_return;
  co_await showAppDialog(window(), new TaxesDialog(sale->figures().taxes));
}

QCoro::Task<bool> SavedCartDetails::ageVerification() {
  // Today is taken in store time and the limit date is built from that same day.
  const QDate today = storeDate(Clock::instance()->now());
  const QString limit = sale::formatDateWithSuffix(sale::ageLimitDate(today));
  // Guest mode is the default: a guest sale, a customer whose birth date passes, and a sale with
  // no customer record or name all get the ID SKIPPED / ID CHECKED choice.
  AgeVerificationDialog::Mode mode = AgeVerificationDialog::Mode::Guest;
  if (m_sale && !m_sale->isGuestCustomer.value()) {
    const TotalCartData *doc = m_sale->activeCartData.value().data.get();
    const QString named = doc ? doc->customer_name : QString();
    if (const auto &customer = m_sale->selectedCustomer.value()) {
      std::optional<QDate> born;
      if (customer->date_of_birth && customer->date_of_birth->isValid()) born = customer->date_of_birth->date();
      switch (sale::checkBirthDate(born, today)) {
      case sale::AgeCheck::Passes:
        break;
      case sale::AgeCheck::Under:
        mode = AgeVerificationDialog::Mode::Under;
        break;
      case sale::AgeCheck::NoBirthDate:
        mode = AgeVerificationDialog::Mode::NoBirthDate;
        break;
      }
    } else if (!named.isEmpty() && named != QLatin1String("guest")) {
      // The document names a customer whose record the sale does not hold: no birth date to check.
      mode = AgeVerificationDialog::Mode::NoBirthDate;
    }
  }
  auto *dialog = new AgeVerificationDialog(limit, mode, window()->size());
  const QVariant result = co_await showAppDialog(window(), dialog);
  // A dialog closed with no answer gives an invalid result, which counts as a refusal.
  co_return result.isValid() && result.toBool();
}

QCoro::Task<void> SavedCartDetails::checkout() {
  // The flag blocks a second checkout while one is still running its dialogs or waits.
  if (m_checkingOut || !m_sale) co_return;
  if (!checkoutEnabled()) {
    toast(QStringLiteral("Please open a drawer to checkout"), QStringLiteral("No drawer open!"));
    co_return;
  }
  m_checkingOut = true;
  QPointer<SavedCartDetails> self(this);
  // Declared after the flag is set, so the flag is cleared at every co_return from here on, and
  // checkoutEnded is emitted then too.
  CheckoutScope scope{self, &m_checkingOut};
  QPointer<SalesController> sale = m_sale;

  const bool goOn = co_await ageVerification();
  if (!self || !sale || !goOn) co_return;

  const TotalCartData *doc = sale->activeCartData.value().data.get();
  // A non-guest sale must have a cart document naming a customer before it can go on.
  if (!sale->isGuestCustomer.value() && (!doc || doc->customer_name.isEmpty())) {
    toast(QStringLiteral("Please select customer or guest to continue!"), QStringLiteral("Customer Not Selected"));
    co_return;
  }
  // The tender screen opens on the final totals only.
  if (sale->totalsPending()) {
    // The busy indicator stays up only for the wait; BusyScope hides it when this block ends.
    BusyScope busy;
    busy.show();
    co_await sale->waitForTotals();
  }
  if (!self || !sale) co_return;
  // Each await can let the cart change, so it is checked again before the route is pushed.
  if (sale->activeCartItems.value().isEmpty() || !sale->activeCartData.value().data) {
    qCInfo(lcCartSummary) << "checkout stopped: the cart was emptied meanwhile";
    co_return;
  }
  if (Navigator *nav = Navigator::instance())
    nav->push(QStringLiteral("/checkout"), QVariant::fromValue(CheckoutArgs{true}));
}
