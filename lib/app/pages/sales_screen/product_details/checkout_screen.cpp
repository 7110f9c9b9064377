#include "app/pages/sales_screen/product_details/checkout_screen.h"

#include "app/components/invoices/card_approvals_dialog.h"

#include "app/components/terminal_wait_panel.h"
#include "app/components/app_assets.h"
#include "app/components/app_style.h"
#include "app/components/colors.h"
#include "app/components/elided_label.h"
#include "app/components/modal_dialog.h"
#include "app/components/question_card.h"
#include "app/components/terminal_question_dialog.h"
#include "app/controller/customer_controller/customer_controller.h"
#include "app/controller/order_controller/sale_words.h"
#include "app/controller/sales_controller/payment_modes_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/pages/sales_screen/product_details/custom_numpad.h"
#include "app/controller/printer_controller/printer_controller.h"
#include "app/model/payment_model/payment_model.h"
#include "app/widget/rewards/customer_reward_point.h"
#include "core/money.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/shown_text.h"
#include "core/sale/tender/tender_math.h"
#include "core/task.h"
#include "utils/local_storage/sale_record.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QToolButton>

Q_LOGGING_CATEGORY(lcCheckoutScreen, "pos.checkout.screen", QtInfoMsg)

namespace {

const QStringList &iconsList() {
  static const QStringList icons{
      "assets/images/svg/credit-card.svg",     "assets/images/svg/hugeicons_bank.svg", "assets/images/svg/credit-card.svg",
      "assets/images/svg/credit-card.svg",     "assets/images/svg/mdi_google.svg",     "assets/images/svg/credit-card.svg",
      "assets/images/svg/hugeicons_bank.svg",  "assets/images/svg/credit-card.svg",    "assets/images/svg/iconamoon_cheque.svg",
      "assets/images/svg/mdi_voucher-outline.svg"};
  return icons;
}

// Whole cents of the sale's figures, with two decimals.
QString cents2(money::Cents c) { return money::centsText(c); }

// A quantity as the exact decimal it is: 2, 1.5, 0.25.
QString exactQuantityText(double qty) {
  const std::optional<money::Decimal> d = money::decimalOf(qty);
  return d ? money::text(money::normalized(*d)) : QStringLiteral("0");
}

// An SVG drawn in one colour.
QPixmap tinted(const QString &asset, const QColor &colour, int size) {
  QPixmap pm(size * 2, size * 2);
  pm.fill(Qt::transparent);
  QSvgRenderer svg(assetFile(asset));
  QPainter p(&pm);
  svg.render(&p);
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(pm.rect(), colour);
  p.end();
  pm.setDevicePixelRatio(2.0);
  return pm;
}

QLabel *text(const QString &t, const QString &sheet = style::text(inkText(), 15)) {
  auto *l = new QLabel(t);
  l->setTextFormat(Qt::PlainText); // names and messages from the back office are never markup
  l->setStyleSheet(sheet);
  l->setWordWrap(true);
  return l;
}

// A tax row: its name (from the back office) wraps, anywhere when it has no blank, instead of widening the
// summary past the window; its amount on the right.
QWidget *taxRow(const QString &caption, QLabel **value) {
  auto *w = new QWidget;
  auto *h = new QHBoxLayout(w);
  h->setContentsMargins(0, 2, 0, 2);
  auto *c = new ElidedLabel(caption, ElidedLabel::kAllLines);
  c->setObjectName(QStringLiteral("taxRowCaption"));
  c->setStyleSheet(style::text(inkText(), 15));
  c->setTextColor(inkText());
  *value = text(QString(), style::text(inkText(), 15, 600));
  (*value)->setObjectName(QStringLiteral("taxRow"));
  (*value)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  h->addWidget(c, 1);
  h->addWidget(*value);
  return w;
}

// A summary row: caption on the left, value on the right.
QWidget *row(const QString &caption, QLabel **value, const QString &name) {
  auto *w = new QWidget;
  auto *h = new QHBoxLayout(w);
  h->setContentsMargins(0, 2, 0, 2);
  auto *c = text(caption);
  c->setObjectName(name + QStringLiteral("Caption"));
  *value = text(QString(), style::text(inkText(), 15, 600));
  (*value)->setObjectName(name);
  (*value)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  h->addWidget(c, 1);
  h->addWidget(*value);
  return w;
}

// The widgets of `layout` go: hidden at once (out of sight and of what the page shows), deleted later.
void clearLayout(QLayout *layout) {
  while (QLayoutItem *item = layout->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
}

// Asks before leaving a sale that is not finished; leaves (back) on an answer that leaves. With an approved card
// the cart may stay with it ("Keep the cart") or go ("Clear the cart"); otherwise "Yes" leaves. The card grows
// with its text.
QCoro::Task<void> askToLeave(QPointer<CheckoutState> context, QString question) {
  if (!context) co_return;
  const bool keepable = context->canKeepCart();
  QuestionCard q;
  q.objectName = QStringLiteral("leaveCheckoutDialog");
  q.title = QStringLiteral("Leave checkout?");
  q.question = question;
  q.questionObjectName = QStringLiteral("leaveCheckoutText");
  if (keepable) {
    q.width = 640;
    q.no = {QStringLiteral("Stay"), QStringLiteral("leaveNo"), disabledFill()};
    q.middle = QuestionCard::Answer{QStringLiteral("Clear the cart"), QStringLiteral("leaveClearCart"), dangerRed()};
    q.yes = {QStringLiteral("Keep the cart"), QStringLiteral("leaveYes"), appColor()};
  } else {
    q.no = {QStringLiteral("No"), QStringLiteral("leaveNo"), disabledFill()};
    q.yes = {QStringLiteral("Yes"), QStringLiteral("leaveYes"), appColor()};
  }
  DialogCard *card = buildQuestionCard(q);
  const QVariant answer = co_await showAppDialog(context.data(), card);
  if (!context) co_return;
  const bool clear = answer.typeId() == QMetaType::QString && answer.toString() == QLatin1String("middle");
  const bool yes = answer.typeId() == QMetaType::Bool && answer.toBool();
  if (!clear && !yes) co_return;
  const bool cleared = keepable && clear;
  const QString reference = context->clientReference;
  // What follows stands over the window, not over this page: the page goes first.
  const QPointer<QWidget> host = overlay::hostFor(context.data());
  const bool left =
      co_await context->leave(keepable && yes ? CheckoutState::LeaveChoice::KeepCart : CheckoutState::LeaveChoice::ClearCart);
  if (!left || !context) co_return;
  if (Navigator *n = Navigator::instance()) n->back();
  // A cart a card paid was cleared: its sale is kept with the card. The card may be handed back now (the list
  // opens over the Sales page), or the sale left waiting on the Invoice page; the question says what that page
  // offers for it, as its record now stands.
  if (!cleared || !host) co_return;
  const std::optional<SaleRecord> sale = SaleRecord::load(reference);
  if (!sale || !sale->canRefund()) co_return;
  QuestionCard h;
  h.objectName = QStringLiteral("handBackDialog");
  h.title = QStringLiteral("Hand the card back?");
  h.question = sale_words::handBackQuestion(sale->listing());
  h.questionObjectName = QStringLiteral("handBackText");
  h.width = 640;
  h.no = {QStringLiteral("Keep it waiting"), QStringLiteral("handBackNo"), disabledFill()};
  h.yes = {QStringLiteral("Hand it back now"), QStringLiteral("handBackYes"), dangerRed()};
  DialogCard *handBackCard = buildQuestionCard(h);
  const QVariant now = co_await showAppDialog(host.data(), handBackCard);
  if (!host || now.typeId() != QMetaType::Bool || !now.toBool()) co_return;
  co_await CardApprovalsDialog::open(host.data());
}

} // namespace

QString CheckoutScreen::tileIcon(const QList<AmountReceived> &lines, int i, bool hasCustomer) {
  if (lines.at(i).name() == QLatin1String("Cash")) return QStringLiteral("assets/images/svg/cash.svg");
  int k = i - (hasCustomer ? 1 : 0);
  for (const AmountReceived &l : lines)
    if (isCashLine(l)) --k;
  if (k < 0 || k >= iconsList().size()) return QStringLiteral("assets/icons/svg/credit-card.svg");
  return iconsList().at(k);
}

CheckoutScreen::CheckoutScreen(bool skipOrderStatusUpdate, QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("CheckoutScreen"));
  setAutoFillBackground(true);
  setStyleSheet(style::sheet(QStringLiteral("#CheckoutScreen { background: @panelFill; }")));
  m_sales = Get::tryFind<SalesController>();
  m_state = new CheckoutState(skipOrderStatusUpdate, this);

  m_root = new QStackedWidget(this);
  auto *rootLayout = new QVBoxLayout(this);
  rootLayout->setContentsMargins(0, 0, 0, 0);
  rootLayout->addWidget(m_root);
  m_root->addWidget(buildMainPage());
  m_root->addWidget(buildDonePage());

  connect(m_state, &CheckoutState::changed, this, &CheckoutScreen::refresh);
  if (m_sales) {
    connect(m_sales, &SalesController::changed, this, [this] {
      rebuildItems();
      refresh();
    });
  }
  // Texts follow the clock once a second; the numpad is never rebuilt by it.
  connect(&m_tick, &QTimer::timeout, this, &CheckoutScreen::refreshTexts);
  m_tick.start(1000);

  rebuildItems();
  refresh();
  startTask(m_state->open(), "checkout opening");
}

// The main page: the payment side on the left, the summary with Tender on the right.
QWidget *CheckoutScreen::buildMainPage() {
  auto *main = new QWidget;
  auto *columns = new QHBoxLayout(main);
  columns->setContentsMargins(16, 12, 16, 12);
  columns->setSpacing(16);
  columns->addWidget(buildPaymentSide(), 11);
  columns->addWidget(buildSummaryColumn(), 9);
  return main;
}

// The back control, the wait on the card terminal, then the tiles or the numpad.
QWidget *CheckoutScreen::buildPaymentSide() {
  auto *left = new QWidget;
  left->setObjectName(QStringLiteral("checkoutLeft"));
  left->setStyleSheet(style::sheet(QStringLiteral("#checkoutLeft { background: @pureWhite; border-radius: 10px; }")));
  auto *leftBox = new QVBoxLayout(left);
  m_back = new QPushButton(QStringLiteral("←  Checkout"));
  m_back->setObjectName(QStringLiteral("checkoutBack"));
  m_back->setFlat(true);
  m_back->setStyleSheet(style::sheet(QStringLiteral("QPushButton { color: @inkText; font-size: 20px; font-weight: 700; text-align: left;"
                                       " border: none; padding: 4px; } QPushButton:disabled { color: @disabledFill; }")));
  connect(m_back, &QPushButton::clicked, this, &CheckoutScreen::goBack);
  leftBox->addWidget(m_back);

  // The wait on the card terminal: what it waits on, the time left, and the way to give up.
  m_wait = new TerminalWaitPanel(QStringLiteral("Waiting for the payment terminal: the customer pays on it."), QString(),
                                 [this] { m_state->cancelOnTerminal(); });
  m_waitTime = m_wait->timeLabel();
  m_cancelOnTerminal = m_wait->cancelButton();
  leftBox->addWidget(m_wait);

  m_left = new QStackedWidget;
  leftBox->addWidget(m_left, 1);
  m_left->addWidget(buildTilesPage());
  m_numpadPage = new QWidget;
  m_numpadHolder = new QVBoxLayout(m_numpadPage);
  m_numpadHolder->setContentsMargins(0, 0, 0, 0);
  m_left->addWidget(m_numpadPage);
  return left;
}

// The amount to pay over one tile per payment mode.
QWidget *CheckoutScreen::buildTilesPage() {
  m_tilesPage = new QWidget;
  auto *tilesBox = new QVBoxLayout(m_tilesPage);
  auto *caption = text(QStringLiteral("Amount to pay"), style::text(mutedText(), 16));
  tilesBox->addWidget(caption);
  m_amountToPay = text(QString(), style::text(inkText(), 40, 700));
  m_amountToPay->setObjectName(QStringLiteral("amountToPay"));
  tilesBox->addWidget(m_amountToPay);
  tilesBox->addWidget(text(QStringLiteral("Select payment option"), style::text(mutedText(), 16)));
  m_tileGrid = new QWidget;
  m_tileGrid->setObjectName(QStringLiteral("paymentTiles"));
  new QGridLayout(m_tileGrid);
  tilesBox->addWidget(m_tileGrid);
  tilesBox->addStretch();
  return m_tilesPage;
}

// The summary scrolls; Tender stands under it, outside its scrolling: however long the summary, it is on screen.
QWidget *CheckoutScreen::buildSummaryColumn() {
  auto *scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(buildSummary());
  auto *summaryColumn = new QWidget;
  summaryColumn->setObjectName(QStringLiteral("summaryColumn"));
  auto *summaryBox = new QVBoxLayout(summaryColumn);
  summaryBox->setContentsMargins(0, 0, 0, 0);
  summaryBox->setSpacing(8);
  summaryBox->addWidget(scroll, 1);
  summaryBox->addWidget(buildTenderButton());
  return summaryColumn;
}

// The invoice summary: customer, points, reward panel, lines, totals, printers and payments.
QWidget *CheckoutScreen::buildSummary() {
  auto *summary = new QWidget;
  summary->setObjectName(QStringLiteral("invoiceSummary"));
  summary->setStyleSheet(style::sheet(QStringLiteral("#invoiceSummary { background: @pureWhite; border-radius: 10px; }")));
  auto *sum = new QVBoxLayout(summary);
  sum->addWidget(text(QStringLiteral("Invoice Summary"), style::text(inkText(), 20, 700)));
  m_customer = text(QString(), style::text(inkText(), 16, 600));
  m_customer->setObjectName(QStringLiteral("checkoutCustomer"));
  sum->addWidget(m_customer);
  m_points = text(QString(), style::sheet(QStringLiteral("color: @inkText; background: @accentTint; border-radius: 6px; padding: 4px;"
                                                          " font-size: 14px;")));
  m_points->setObjectName(QStringLiteral("checkoutPoints"));
  sum->addWidget(m_points);
  // The loyalty reward panel of the chosen customer (it needs the customer and reward controllers of the start-up).
  if (Get::tryFind<SalesController>() && Get::tryFind<CustomerController>() && Get::tryFind<RewardController>())
    sum->addWidget(new CustomerRewardPoint);
  sum->addLayout(buildSummaryHeadings());
  m_itemsBox = new QVBoxLayout;
  sum->addLayout(m_itemsBox);
  buildSummaryTotals(sum);
  m_printers = text(QString(), style::text(mutedText(), 13));
  m_connected = text(QString(), style::text(mutedText(), 13));
  m_autoPrint = text(QString(), style::text(mutedText(), 13));
  sum->addWidget(m_printers);
  sum->addWidget(m_connected);
  sum->addWidget(m_autoPrint);
  sum->addWidget(text(QStringLiteral("Payments"), style::text(inkText(), 17, 700)));
  m_paymentsBox = new QVBoxLayout;
  sum->addLayout(m_paymentsBox);
  sum->addStretch();
  return summary;
}

// The lines' column heads: ITEM, QTY, TOTAL.
QHBoxLayout *CheckoutScreen::buildSummaryHeadings() {
  auto *heads = new QHBoxLayout;
  heads->addWidget(text(QStringLiteral("ITEM"), style::text(mutedText(), 13, 700)), 5);
  heads->addWidget(text(QStringLiteral("QTY"), style::text(mutedText(), 13, 700)), 1);
  auto *totalHead = text(QStringLiteral("TOTAL"), style::text(mutedText(), 13, 700));
  totalHead->setAlignment(Qt::AlignRight);
  heads->addWidget(totalHead, 2);
  return heads;
}

// Sub Total, discount, the tax rows and their note, reward, deposits, promotions, Invoice Total.
void CheckoutScreen::buildSummaryTotals(QVBoxLayout *sum) {
  sum->addWidget(row(QStringLiteral("Sub Total"), &m_subTotal, QStringLiteral("subTotal")));
  sum->addWidget(row(QStringLiteral("Discount (Included)"), &m_discount, QStringLiteral("discount")));
  m_taxBox = new QVBoxLayout;
  sum->addLayout(m_taxBox);
  // Said under the tax rows when the back office did not work out this sale's tax (dark amber, 7.9:1).
  m_taxNote = text(QString(), style::text(warningText(), 14, 600));
  m_taxNote->setObjectName(QStringLiteral("checkoutTaxNote"));
  m_taxNote->hide();
  sum->addWidget(m_taxNote);
  m_rewardRow = row(QStringLiteral("Reward"), &m_reward, QStringLiteral("reward"));
  sum->addWidget(m_rewardRow);
  sum->addWidget(row(QStringLiteral("All Deposits"), &m_deposits, QStringLiteral("deposits")));
  sum->addWidget(row(QStringLiteral("Promotions"), &m_promotions, QStringLiteral("promotions")));
  sum->addWidget(row(QStringLiteral("Invoice Total"), &m_invoiceTotal, QStringLiteral("invoiceTotal")));
}

// The Tender button.
QPushButton *CheckoutScreen::buildTenderButton() {
  m_tenderButton = new QPushButton(QStringLiteral("Tender"));
  m_tenderButton->setObjectName(QStringLiteral("tenderButton"));
  m_tenderButton->setMinimumHeight(48);
  m_tenderButton->setStyleSheet(style::sheet(QStringLiteral("QPushButton { background: %1; color: @pureWhite; border-radius: 8px;"
                                               " font-size: 18px; font-weight: 700; }"
                                               " QPushButton:disabled { background: @disabledFill; }"))
                                    .arg(appColor().name()));
  connect(m_tenderButton, &QPushButton::clicked, this, [this] { startTask(m_state->confirmTenderDirectly(), "tender"); });
  return m_tenderButton;
}

// Completed: a progress indicator until the result screen covers the page.
QWidget *CheckoutScreen::buildDonePage() {
  auto *done = new QWidget;
  auto *doneBox = new QVBoxLayout(done);
  auto *bar = new QProgressBar;
  bar->setObjectName(QStringLiteral("checkoutProgress"));
  bar->setRange(0, 0);
  bar->setMaximumWidth(240);
  doneBox->addStretch();
  doneBox->addWidget(bar, 0, Qt::AlignCenter);
  doneBox->addStretch();
  return done;
}

CheckoutScreen::~CheckoutScreen() { m_tick.stop(); }

void CheckoutScreen::rebuildItems() {
  if (!m_sales) return;
  clearLayout(m_itemsBox);
  const QList<ProductItem> lines = m_sales->activeCartItems.value();
  // Each line shows what the sale controller charged for it: its promotions (only those that priced it), what
  // they or its discount took off, its share of the cart discount and its amount after that share. The lines
  // add up to the Sub Total.
  const SaleFigures figures = m_sales->figures();
  for (int i = 0; i < lines.size() && i < figures.lines.size(); ++i) {
    const ProductItem &it = lines[i];
    const sale::LineFigures &f = figures.lines[i];
    const QStringList promotions = figures.linePromotions.value(i);
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("checkoutItem"));
    auto *h = new QHBoxLayout(panel);
    h->setContentsMargins(0, 4, 0, 4);
    auto *info = new QVBoxLayout;
    info->addWidget(text(shown_text::brief(it.item_name.value_or(QString())), style::text(inkText(), 15, 600)));
    info->addWidget(text(QStringLiteral("SKU:") + shown_text::brief(it.catalog_sku.value_or(QString())), style::text(mutedText(), 13)));
    auto *promos = text(QStringLiteral("Promotions: ") + (promotions.isEmpty() ? QStringLiteral("No promotions")
                                                                               : promotions.join(QStringLiteral(", "))),
                        style::text(mutedText(), 13));
    promos->setObjectName(QStringLiteral("linePromotions"));
    info->addWidget(promos);
    auto reduction = [info](money::Cents amount, const QString &what, const char *name) {
      if (amount <= 0) return;
      auto *l = text(QStringLiteral("-$") + cents2(amount) + QLatin1Char(' ') + what, style::text(dangerRed(), 13));
      l->setObjectName(QLatin1String(name));
      info->addWidget(l);
    };
    reduction(f.promotion, QStringLiteral("Promotion"), "linePromotion");
    reduction(f.lineDiscount, QStringLiteral("Discount"), "lineDiscount");
    reduction(f.share, QStringLiteral("Invoice Discounts"), "lineShare");
    h->addLayout(info, 5);
    auto *qty = text(exactQuantityText(it.qty), style::text(inkText(), 15));
    qty->setObjectName(QStringLiteral("lineQty"));
    h->addWidget(qty, 1);
    auto *price = new QVBoxLayout;
    auto *amount = text(QStringLiteral("$") + cents2(f.shown), style::text(inkText(), 15, 600));
    amount->setObjectName(QStringLiteral("lineAmount"));
    amount->setAlignment(Qt::AlignRight);
    price->addWidget(amount);
    if (f.reduced()) {
      auto *was = text(QStringLiteral("$") + cents2(f.list), style::text(mutedText(), 13));
      was->setObjectName(QStringLiteral("lineWas"));
      QFont font = was->font();
      font.setStrikeOut(true);
      was->setFont(font);
      was->setAlignment(Qt::AlignRight);
      price->addWidget(was);
    }
    h->addLayout(price, 2);
    m_itemsBox->addWidget(panel);
    if (i + 1 < lines.size()) {
      auto *line = new QFrame;
      line->setFrameShape(QFrame::HLine);
      line->setStyleSheet(style::text(hairline()));
      m_itemsBox->addWidget(line);
    }
  }
}

void CheckoutScreen::rebuildTiles() {
  auto *grid = static_cast<QGridLayout *>(m_tileGrid->layout());
  clearLayout(grid);
  const QList<AmountReceived> &lines = m_state->amountsReceived;
  const bool hasCustomer = m_sales && m_sales->selectedCustomer.value().has_value();
  for (int i = 0; i < lines.size(); ++i) {
    const bool redeemTile = i == 0 && lines[0].name() == QLatin1String("Redeem Points");
    auto *tile = new QToolButton;
    tile->setObjectName(QStringLiteral("tile_") + lines[i].name());
    tile->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tile->setIcon(QIcon(tinted(redeemTile ? QStringLiteral("assets/icons/svg/redeemPoints.svg") : tileIcon(lines, i, hasCustomer),
                               appColor(), 36)));
    tile->setIconSize(QSize(36, 36));
    const QString label = redeemTile ? QStringLiteral("Redeem Points") : lines[i].name();
    tile->setMinimumSize(160, 96);
    tile->setStyleSheet(style::sheet(QStringLiteral("QToolButton { background: @pureWhite; color: @inkText; border: 1px solid @hairline;"
                                       " border-radius: 10px; font-size: 15px; font-weight: 600; padding: 8px; }"
                                       "QToolButton:pressed { background: @accentTint; }")));
    // Cut in the font the tile draws with: a long name ends in an ellipsis inside the tile.
    tile->ensurePolished();
    tile->setText(tile->fontMetrics().elidedText(label, Qt::ElideRight, 150));
    tile->setToolTip(label);
    connect(tile, &QToolButton::clicked, this, [this, i] { tapTile(i); });
    grid->addWidget(tile, i / 3, i % 3);
  }
  m_tileModes = tileModes();
}

QStringList CheckoutScreen::tileModes() const {
  QStringList modes;
  for (const AmountReceived &l : m_state->amountsReceived) modes << l.id() + QLatin1Char('\n') + l.name();
  return modes;
}

void CheckoutScreen::tapTile(int index) { m_state->select(index); }

void CheckoutScreen::rebuildPayments() {
  clearLayout(m_paymentsBox);
  if (!m_state->hasPayment()) {
    auto *none = text(QStringLiteral("Please add payment method!"), style::text(mutedText(), 14));
    none->setObjectName(QStringLiteral("noPayments"));
    m_paymentsBox->addWidget(none);
    return;
  }
  // The state's rows, in whole cents: each line's amount and, on the cash line, the change.
  for (const CheckoutState::PaymentRow &p : m_state->paymentRows()) {
    const int i = p.index;
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("paymentRow_") + p.name);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 2, 0, 2);
    auto *remove = new QPushButton(QStringLiteral("✕"));
    remove->setObjectName(QStringLiteral("removePayment"));
    remove->setFixedSize(28, 28);
    remove->setStyleSheet(style::sheet(QStringLiteral("QPushButton { color: @dangerRed; background: @pureWhite; border: 1px solid @hairline; border-radius: 14px; }")));
    remove->setVisible(!m_state->isLocked(i));
    connect(remove, &QPushButton::clicked, this, [this, i] { m_state->removePayment(i); });
    h->addWidget(remove);
    QString caption = shown_text::brief(p.name) + QStringLiteral(":");
    if (p.changeCents > 0)
      caption += QStringLiteral(" (Return Amt: ") + cents2(p.changeCents) + QStringLiteral(")");
    auto *name = text(caption);
    name->setObjectName(QStringLiteral("paymentCaption"));
    h->addWidget(name, 1);
    auto *amount = text(QStringLiteral("$ ") + cents2(p.cents), style::text(inkText(), 15, 600));
    amount->setObjectName(QStringLiteral("paymentAmount"));
    h->addWidget(amount);
    m_paymentsBox->addWidget(w);
  }
}

void CheckoutScreen::syncNumpad() {
  const int line = m_state->activeIndex;
  // The numpad sets its line's amount (a confirm replaces what the line held): what it offers is what is left with
  // that line's own amount put back, never below nothing. So a confirmed amount (the cash tendered while its
  // invoice is posted) stays on the numpad as keyed, and a line paid above the total never reads a negative limit.
  const qint64 own = line >= 0 && line < m_state->amountsReceived.size() ? m_state->amountsReceived[line].cents : 0;
  const qint64 due = std::max<qint64>(0, m_state->amountToPayCents() + own);
  // A numpad being replaced leaves the page at once: until it is deleted it would still take its height.
  auto dropNumpad = [this] {
    if (!m_numpad) return;
    m_numpadHolder->removeWidget(m_numpad);
    m_numpad->hide();
    m_numpad->deleteLater();
    m_numpad = nullptr;
  };
  if (line < 0) {
    dropNumpad();
    m_numpadLine = -1;
    m_left->setCurrentWidget(m_tilesPage);
    return;
  }
  if (!m_numpad || m_numpadLine != line || m_numpadDue != due) {
    dropNumpad();
    CustomNumpad::Inputs in;
    in.amountToPay = due;
    in.paidLines = m_state->paidLineCount();
    in.modeName = shown_text::brief(m_state->amountsReceived[line].name());
    if (m_state->isRedeem(line)) {
      in.mode = sale::NumpadModel::Mode::Redeem;
      const KeptValue value =
          m_sales && m_sales->selectedCustomer.value() ? m_sales->selectedCustomer.value()->loyaltyPointsValue : KeptValue();
      in.pointsLimit = value.number() ? qint64(std::floor(*value.number())) : 0;
      in.pointsValueText = value.number() ? QString::fromUtf8(value.jsonText()) : QStringLiteral("0");
    } else {
      in.mode = m_state->isCash(line) ? sale::NumpadModel::Mode::Cash : sale::NumpadModel::Mode::Other;
    }
    m_numpad = new CustomNumpad(in);
    connect(m_numpad, &CustomNumpad::allowTenderChanged, m_state, &CheckoutState::setAllowTender);
    connect(m_numpad, &CustomNumpad::tenderRequested, this, [this](double amount) { startTask(m_state->confirm(amount), "confirm amount"); });
    connect(m_numpad, &CustomNumpad::cancelRequested, m_state, &CheckoutState::cancelSelection);
    m_numpadHolder->addWidget(m_numpad);
    m_numpadLine = line;
    m_numpadDue = due;
    m_left->setCurrentWidget(m_numpadPage);
    m_numpad->setFocus();
  }
  m_numpad->setButtonTitle(m_state->allowTender ? QStringLiteral("Tender") : QStringLiteral("Confirm"));
  m_numpad->setPaid(m_state->paidText(line), m_state->amountToPayCents());
  m_numpad->setBusy(m_state->inputLocked() || m_state->isTendering);
  const PaymentModesController *payments = Get::tryFind<PaymentModesController>();
  m_numpad->setTerminalFailed(m_state->terminalFailed,
                              payments && payments->paymentTerminal ? &*payments->paymentTerminal : nullptr);
}

void CheckoutScreen::refreshWait() {
  m_wait->setWaiting(m_state->exchangeRunning, m_state->terminalMsLeft());
}

QWidget *CheckoutScreen::terminalQuestion() const { return m_question; }

// Stays until the cashier answers: no tap outside, no Escape closes it.
void CheckoutScreen::askTerminalQuestion() {
  if (m_question || !m_state->awaitingTerminalAnswer) return;
  QPointer<CheckoutState> state(m_state);
  m_question = terminal_question::ask(this, CheckoutState::terminalQuestion(), [state](bool wentThrough) {
    if (state) state->answerTerminalQuestion(wentThrough);
  });
}

void CheckoutScreen::refreshTexts() {
  refreshWait();
  // A question closed by anything but an answer (a navigation) is asked again.
  if (m_state->awaitingTerminalAnswer && !m_question) askTerminalQuestion();
  if (!m_sales) return;
  // Cash above the total leaves nothing to pay (its change is on the cash line), never a negative amount.
  m_amountToPay->setText(QStringLiteral("$") + cents2(std::max<qint64>(0, m_state->amountToPayCents())));
  const auto &customer = m_sales->selectedCustomer.value();
  m_customer->setText(customer ? shown_text::brief(customer->name) : QStringLiteral("Guest"));
  m_points->setVisible(customer.has_value());
  if (customer)
    m_points->setText(QStringLiteral("Points : ") + customer->loyaltyPoints.text() + QStringLiteral(" Value :$ ") +
                      customer->loyaltyPointsValue.text());
  // The sale controller's figures: Sub Total is base_total with the cart discount included; each tax row
  // carries its own rate; the rows add up to the Invoice Total.
  const SaleFigures f = m_sales->figures();
  m_subTotal->setText(QStringLiteral("$ ") + cents2(f.subTotal));
  m_discount->setText(QStringLiteral("-$ ") + cents2(f.discount));
  clearLayout(m_taxBox);
  for (const sale::TaxRowFigures &t : f.taxes) {
    QLabel *value = nullptr;
    m_taxBox->addWidget(taxRow(t.label, &value));
    value->setText(QStringLiteral("+$ ") + cents2(t.amount));
  }
  const QString note = m_sales->pricingNote();
  m_taxNote->setText(note);
  m_taxNote->setVisible(!note.isEmpty());
  m_rewardRow->setVisible(f.reward > 0);
  m_reward->setText(QStringLiteral("-$ ") + cents2(f.reward));
  m_deposits->setText(QStringLiteral("+$ ") + cents2(f.deposit));
  m_promotions->setText(f.promotions.isEmpty() ? QStringLiteral("Not Applied") : f.promotions.join(QStringLiteral(", ")));
  // The Invoice Total is what its rows add up to now (a reward redeemed here lowers it).
  m_invoiceTotal->setText(QStringLiteral("$ ") + cents2(f.grand));
  // The printer lines follow the printer controller.
  const PrinterController *printers = Get::tryFind<PrinterController>();
  QStringList scanned;
  if (printers)
    for (const PrinterModel &p : printers->scannedPrinters.value()) scanned << p.name;
  // The printers are listed off the UI thread: say so while it runs.
  m_printers->setText(QStringLiteral("Available Printers: ") +
                      (printers && printers->listing.value() ? QStringLiteral("looking…")
                       : scanned.isEmpty()                   ? QStringLiteral("None")
                                                             : scanned.join(QStringLiteral(", "))));
  const bool connected = printers && printers->connectedPrinter.value();
  m_connected->setText(QStringLiteral("Connected Printer: ") +
                       (connected ? printers->connectedPrinter.value()->name : QStringLiteral("None")));
  m_autoPrint->setText(QStringLiteral("Auto Print on Tender: ") +
                       (printers && printers->autoPrintOnTender.value() ? QStringLiteral("Yes") : QStringLiteral("No")));
}

void CheckoutScreen::refresh() {
  if (m_state->isOrderCompleted) {
    m_root->setCurrentIndex(1);
    return;
  }
  // The lines follow the back office's list when it comes after the modes held: the tiles follow them.
  if (m_tileModes != tileModes()) rebuildTiles();
  refreshTexts();
  rebuildPayments();
  syncNumpad();
  // A sale with nothing to pay (a reward covers it) is tendered without a payment line.
  m_tenderButton->setVisible((m_state->hasPayment() || m_state->nothingToPay()) && !m_state->allowTender);
  m_tenderButton->setEnabled(!m_state->inputLocked());
  if (m_state->awaitingTerminalAnswer) askTerminalQuestion();
  m_tenderButton->setText(m_state->isTendering || m_state->isCreatingInvoice ? QStringLiteral("Please wait...")
                                                                             : QStringLiteral("Tender"));
  m_back->setEnabled(m_state->canLeave());
}

void CheckoutScreen::goBack() {
  if (m_state->activeIndex >= 0) {
    m_state->cancelSelection();
    return;
  }
  if (!m_state->canLeave()) return;
  const QString question = m_state->leaveQuestion();
  if (question.isEmpty()) {
    if (Navigator *n = Navigator::instance()) n->back();
    return;
  }
  startTask(askToLeave(QPointer<CheckoutState>(m_state), question), "leave checkout");
}
