/*
 * Shows the selected customer's loyalty balance and applied reward, and the dialog for choosing a
 * reward to apply. CustomerRewardPoint rebuilds its content from the sale's selected customer, its
 * applied reward and the number of rewards available, and fetches the latest point balance once.
 * Tapping the balance card opens RedeemRewardDialog with that balance. The dialog lists one
 * CustomerRewardRedeemItem for each reward on the current page, plus page buttons, and rebuilds
 * when the reward list, page count, current page or applied reward changes. Tapping Use asks
 * RewardController::decide, shows a toast for the outcome and closes the dialog.
 */
#include "app/widget/rewards/customer_reward_point.h"
#include "core/log.h"

#include "app/components/app_style.h"
#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/confirmation_dialog.h"
#include "app/components/modal_dialog.h"
#include "app/controller/customer_controller/customer_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/customer/customer_records.h"
#include "core/common_method.h"
#include "core/registry.h"
#include "core/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QRgb kText = inkText().rgba();
const QRgb kSubText = mutedText().rgba();
const QRgb kGreyButton = hairline().rgba();
const QRgb kCurrentPage = inactiveGrey().rgba();
const QRgb kOtherPage = softFill().rgba();
const QRgb kCloseAmber = closeAmber().rgba();

// The colour goes on the palette's WindowText role, which QLabel uses for its text, so no style
// sheet is needed.
QLabel *textLabel(const QString &text, int px, int weight, QRgb colour, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setFont(appFont(px, weight));
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, QColor::fromRgba(colour));
  l->setPalette(p);
  return l;
}

// The button's text colour is whatever readableTextOn returns for the given fill.
QString buttonStyle(const QColor &fill) {
  return QStringLiteral("QPushButton { border: none; border-radius: 10px; background: %1; color: %2; }")
      .arg(fill.name(), readableTextOn(fill).name());
}
} // namespace

// ---- info and tile -------------------------------------------------------------------------------------

RewardRedeemInfo::RewardRedeemInfo(const QString &label, const QString &value, bool horizontal, QWidget *parent)
    : QWidget(parent) {
  m_label = textLabel(label, 12, 600, kSubText, this);
  m_value = textLabel(value, 15, 700, kText, this);
  m_value->setWordWrap(true);
  // Horizontal puts the label at the left and the value at the right edge, pushed there by the
  // stretch; vertical stacks the label over the value with a 4 px gap.
  if (horizontal) {
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_label);
    l->addStretch(1);
    l->addWidget(m_value);
  } else {
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    l->addWidget(m_label);
    l->addWidget(m_value);
  }
}

QString RewardRedeemInfo::label() const { return m_label->text(); }
QString RewardRedeemInfo::value() const { return m_value->text(); }

CustomerRewardRedeemItem::CustomerRewardRedeemItem(const RewardRecord &reward,
                                                   std::function<void(const RewardRecord &)> action, bool greyed,
                                                   bool remove, bool vertical, QWidget *parent)
    : QWidget(parent), m_reward(reward), m_greyed(greyed) {
  if (!reward.discountText.isEmpty()) m_discount = reward.discountText;
  auto *button = new QPushButton(remove ? QStringLiteral("Remove") : QStringLiteral("Use"), this);
  button->setObjectName(remove ? QStringLiteral("removeReward") : QStringLiteral("useReward"));
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(appFont(14, 700));
  button->setFixedSize(remove ? 100 : 150, 53);
  button->setStyleSheet(buttonStyle(greyed ? QColor::fromRgba(kGreyButton) : appColor()));
  // A greyed tile still answers: the tap shows why the reward cannot be applied.
  connect(button, &QPushButton::clicked, this, [this, action] {
    // The callback gets the tile's own copy of the reward record.
    if (action) action(m_reward);
  });
  m_button = button;

  auto *name = new RewardRedeemInfo(QStringLiteral("REWARD"), reward.name, vertical, this);
  auto *discount = new RewardRedeemInfo(QStringLiteral("DISCOUNT AMOUNT"), discountText(), vertical, this);
  auto *points = new RewardRedeemInfo(QStringLiteral("POINTS NEEDED"), reward.itemValueText, vertical, this);
  // Vertical stacks the three figures with the button right-aligned below them. Horizontal gives
  // the name twice the stretch of each other figure and puts the button last.
  if (vertical) {
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(4);
    col->addWidget(name);
    col->addWidget(discount);
    col->addWidget(points);
    col->addWidget(button, 0, Qt::AlignRight);
  } else {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(16);
    row->addWidget(name, 2);
    row->addWidget(discount, 1);
    row->addWidget(points, 1);
    row->addWidget(button);
  }
}

QString CustomerRewardRedeemItem::discountText() const {
  // A "%" type puts the sign after the number; any other type puts a dollar sign before it. A
  // discount of "10" gives "10%" or "$10".
  return m_reward.discountType == QLatin1String("%") ? m_discount + QStringLiteral("%") : QStringLiteral("$") + m_discount;
}

void CustomerRewardRedeemItem::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The half-pixel inset puts the 1 px outline on whole pixels, so it draws sharp and stays inside
  // the widget.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  p.fillPath(path, pureWhite());
  p.setPen(QPen(hairline(), 1));
  p.drawPath(path);
}

// ---- dialog --------------------------------------------------------------------------------------------

RedeemRewardDialog::RedeemRewardDialog(const QString &points, RewardController *rewards, QWidget *parent)
    : QWidget(parent), m_points(points), m_rewards(rewards), m_sale(Get::find<SalesController>()) {
  setObjectName(QStringLiteral("RedeemRewardDialog"));
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(24, 20, 24, 20);
  col->setSpacing(12);
  auto *header = new QHBoxLayout;
  auto *title = textLabel(QStringLiteral("Springbig Loyalty Rewards"), 22, 700, kText, this);
  title->setWordWrap(true);
  header->addWidget(title, 1);
  auto *close = new QToolButton(this);
  close->setObjectName(QStringLiteral("closeRewards"));
  close->setText(QStringLiteral("\u2715"));
  close->setAccessibleName(QStringLiteral("Close"));
  close->setFixedSize(40, 40);
  close->setCursor(Qt::PointingHandCursor);
  close->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 6px; background: %1; color: %2;"
                                      " font-size: 20px; }")
                           .arg(QColor::fromRgba(kCloseAmber).name(), readableTextOn(QColor::fromRgba(kCloseAmber)).name()));
  // Closing only dismisses the dialog; no reward is applied.
  connect(close, &QToolButton::clicked, this, [this] { closeAppDialog(this); });
  m_close = close;
  header->addWidget(close, 0, Qt::AlignTop);
  col->addLayout(header);
  auto *line = new QWidget(this);
  line->setFixedHeight(1);
  line->setStyleSheet(style::sheet(QStringLiteral("background: @hairline;")));
  col->addWidget(line);

  // A long page of rewards scrolls inside the dialog. m_list is created without a parent, and
  // setWidget hands it to the scroll area.
  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(style::sheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: @pureWhite; }")));
  m_list = new QWidget;
  m_listLayout = new QVBoxLayout(m_list);
  m_listLayout->setContentsMargins(0, 0, 8, 0);
  m_listLayout->setSpacing(20);
  scroll->setWidget(m_list);
  col->addWidget(scroll, 1);
  // The empty notice sits below the scroll area, not inside it; rebuild shows it only when there
  // are no rewards.
  m_empty = textLabel(QStringLiteral("No rewards found!"), 16, 600, kText, this);
  m_empty->setObjectName(QStringLiteral("noRewards"));
  m_empty->setAlignment(Qt::AlignCenter);
  col->addWidget(m_empty);

  // The page buttons scroll sideways in a strip with a fixed height of 50 px and no vertical bar.
  auto *pageScroll = new QScrollArea(this);
  pageScroll->setFixedHeight(50);
  pageScroll->setFrameShape(QFrame::NoFrame);
  pageScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pageScroll->setWidgetResizable(true);
  pageScroll->setStyleSheet(style::sheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: @pureWhite; }")));
  m_pageStrip = new QWidget;
  // The strip's layout is read back through layout(), and rebuild casts it to QHBoxLayout.
  new QHBoxLayout(m_pageStrip);
  m_pageStrip->layout()->setContentsMargins(0, 4, 0, 4);
  pageScroll->setWidget(m_pageStrip);
  col->addWidget(pageScroll);

  // With no RewardController the dialog shows no rewards and no page buttons, but it still follows
  // the applied reward.
  if (m_rewards) {
    connect(&m_rewards->rewards, &ObservableBase::changed, this, &RedeemRewardDialog::rebuild);
    connect(&m_rewards->totalPages, &ObservableBase::changed, this, &RedeemRewardDialog::rebuild);
    connect(&m_rewards->currentPage, &ObservableBase::changed, this, &RedeemRewardDialog::rebuild);
  }
  connect(&m_sale->appliedReward, &ObservableBase::changed, this, &RedeemRewardDialog::rebuild);
  rebuild();
}

QSize RedeemRewardDialog::sizeHint() const {
  // Takes 70% of the host's width and 80% of its height. A 1280 x 720 host gives 896 x 576, the
  // same size used when there is no parent.
  if (const QWidget *host = parentWidget()) return QSize(int(host->width() * 0.7), int(host->height() * 0.8));
  return QSize(896, 576);
}

void RedeemRewardDialog::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 16, 16);
  p.fillPath(path, pureWhite());
}

void RedeemRewardDialog::rebuild() {
  // Deleting the tiles and page buttons also takes them out of their layouts. The loop below then
  // deletes what the layout still holds, such as the stretch added by the last rebuild.
  qDeleteAll(m_items);
  m_items.clear();
  qDeleteAll(m_pages);
  m_pages.clear();
  while (QLayoutItem *item = m_listLayout->takeAt(0)) delete item;
  const QList<RewardRecord> rewards = m_rewards ? m_rewards->rewards.value() : QList<RewardRecord>();
  const bool applied = m_sale->appliedReward.value().has_value();
  const double balance = RewardController::balanceOf(m_points);
  for (const RewardRecord &r : rewards) {
    // A tile is greyed when the balance is below the reward's cost or when any reward is already
    // applied. For example, a balance of 120 against a cost of 150 is greyed. Greyed tiles still
    // call apply, which explains the refusal.
    const bool greyed = balance < r.itemValue || applied;
    auto *item = new CustomerRewardRedeemItem(r, [this](const RewardRecord &reward) { apply(reward); }, greyed, false,
                                              false, m_list);
    m_items.append(item);
    m_listLayout->addWidget(item);
  }
  m_listLayout->addStretch(1);
  m_empty->setVisible(rewards.isEmpty());
  // Buttons are numbered 1 to totalPages. There are none when there is no controller or the count
  // is 0 or less.
  const int pages = m_rewards ? m_rewards->totalPages.value() : 0;
  auto *strip = static_cast<QHBoxLayout *>(m_pageStrip->layout());
  while (QLayoutItem *item = strip->takeAt(0)) delete item;
  for (int n = 1; n <= pages; ++n) {
    auto *b = new QPushButton(QString::number(n), m_pageStrip);
    b->setObjectName(QStringLiteral("rewardPage%1").arg(n));
    b->setFixedSize(42, 40);
    b->setFont(appFont(14, 700));
    b->setCursor(Qt::PointingHandCursor);
    // Only the button for the controller's current page gets the darker fill.
    const bool current = m_rewards && n == m_rewards->currentPage.value();
    b->setStyleSheet(buttonStyle(QColor::fromRgba(current ? kCurrentPage : kOtherPage)));
    // Stores the chosen page on the controller, then starts getRewards as a background task named
    // "reward page".
    connect(b, &QPushButton::clicked, this, [this, n] {
      if (!m_rewards) return;
      m_rewards->currentPage = n;
      startTask(m_rewards->getRewards(this), "reward page");
    });
    m_pages.append(b);
    strip->addWidget(b);
  }
  strip->addStretch(1);
}

// Whatever decide returns, the dialog then closes. Only Apply changes the sale, and each refusal
// first shows an error toast.
void RedeemRewardDialog::apply(const RewardRecord &reward) {
  const bool applied = m_sale->appliedReward.value().has_value();
  switch (RewardController::decide(m_points, reward, applied)) {
  case RewardController::Decision::RewardExists:
    CommonMethod::showToastUsingDefaultSystem(this, QStringLiteral("Please remove the applied reward to add new!"),
                                              QStringLiteral("Reward Exists"), QStringLiteral("error"));
    break;
  case RewardController::Decision::NotEnoughPoints:
    CommonMethod::showToastUsingDefaultSystem(
        this, QStringLiteral("You don't have enough points (") + reward.itemValueText +
                  QStringLiteral(" required) to apply this reward!"),
        QStringLiteral("Not Enough Points"), QStringLiteral("error"));
    break;
  case RewardController::Decision::NoUsableDiscount:
    CommonMethod::showToastUsingDefaultSystem(this, QStringLiteral("This reward has no usable discount."),
                                              QStringLiteral("Reward Unavailable"), QStringLiteral("error"));
    break;
  case RewardController::Decision::Apply:
    // A paid cart refuses it with its own notice: no word of points used then.
    if (m_sale->applyReward(reward))
      CommonMethod::showToastUsingDefaultSystem(this, QStringLiteral("Points have been used to apply the reward!"),
                                                QStringLiteral("Reward Applied!"), QStringLiteral("success"));
    break;
  }
  closeAppDialog(this);
}

// Completes once the dialog opened through openAppDialog is finished, as waitForDialog reports it.
QCoro::Task<void> showRedeemRewardDialog(QObject *context, const QString &points, RewardController *rewards) {
  co_await waitForDialog(openAppDialog(context, new RedeemRewardDialog(points, rewards)));
}

// ---- panel ---------------------------------------------------------------------------------------------

CustomerRewardPoint::CustomerRewardPoint(QWidget *parent)
    : QWidget(parent), m_rewards(Get::find<RewardController>()), m_sale(Get::find<SalesController>()),
      m_customers(Get::find<CustomerController>()) {
  setObjectName(QStringLiteral("CustomerRewardPoint"));
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setAlignment(Qt::AlignTop);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  // The content is rebuilt whenever the selected customer or the applied reward changes.
  connect(&m_sale->selectedCustomer, &ObservableBase::changed, this, &CustomerRewardPoint::rebuild);
  connect(&m_sale->appliedReward, &ObservableBase::changed, this, &CustomerRewardPoint::rebuild);
  // The cap is known once the totals run priced the reward.
  connect(m_sale, &SalesController::changed, this, [this] {
    // Rebuilds on a general sale change only while a reward is applied and the capped state
    // differs from the one last shown, so most sale changes leave the panel alone.
    if (m_sale->appliedReward.value() && (m_capShown != m_sale->totals().rewardCapped)) rebuild();
  });
  connect(&m_rewards->rewardsAvailable, &ObservableBase::changed, this, &CustomerRewardPoint::rebuild);
  m_rewards->restart();
  rebuild();
  // The balance loads as a task after the first rebuild. Until it finishes, the card shows
  // m_balance as it stood.
  startTask(loadLatestSpringBigPoints(), "spring big points");
}

QCoro::Task<void> CustomerRewardPoint::loadLatestSpringBigPoints() {
  // Only the customer selected at the start is loaded. Its id and points are copied before the
  // await, so the code after it does not read the customer again.
  const auto &customer = m_sale->selectedCustomer.value();
  if (!customer) co_return;
  // The QPointer lets the code after the await notice that the panel was destroyed while it
  // waited.
  QPointer<CustomerRewardPoint> self(this);
  const QString id = customer->id;
  // The points read with the customer stand until the back office gives a balance.
  const KeptValue read = customer->loyaltyPoints;
  std::optional<QString> balance;
  try {
    balance = co_await m_customers->getCustomerSpringBigPoints(this, id);
  } catch (const std::exception &e) {
    qCWarning(lcUi) << "error in getting spring big points" << e.what();
    co_return;
  }
  if (!self) co_return;
  // A balance from the back office is used first. Otherwise the points read with the customer are
  // used, but only if they hold a number; with neither, nothing is redrawn.
  if (balance) m_balance = *balance;
  else if (read.number()) m_balance = QString::fromUtf8(read.jsonText());
  else co_return;
  rebuild();
}

void CustomerRewardPoint::openRewards() {
  startTask(showRedeemRewardDialog(this, m_balance, m_rewards), "redeem reward dialog");
}

bool CustomerRewardPoint::eventFilter(QObject *watched, QEvent *event) {
  // A mouse release on the card opens the dialog and is consumed. The card's labels let mouse
  // events through, so a tap on them reaches the card.
  if (watched == m_card && event->type() == QEvent::MouseButtonRelease) {
    openRewards();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void CustomerRewardPoint::rebuild() {
  // The old content is hidden at once but deleted later, because rebuild can run from a signal
  // raised inside it. The applied tile's Remove button is such a case: it calls removeReward,
  // which changes appliedReward.
  if (m_content) {
    m_content->hide();
    m_content->deleteLater();
  }
  // The pointers into the old content are cleared so that nothing uses them after deletion. A null
  // m_card makes eventFilter ignore every event.
  m_card = nullptr;
  m_balanceLabel = nullptr;
  m_availableLabel = nullptr;
  m_applied = nullptr;
  m_capShown = false;
  // Without a selected customer the panel stays empty.
  if (!m_sale->selectedCustomer.value()) return;

  auto *content = new QWidget(this);
  m_content = content;
  auto *col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  col->addWidget(textLabel(QStringLiteral("Springbig Loyalty"), 16, 700, kText, content));

  auto *card = new QWidget(content);
  card->setObjectName(QStringLiteral("rewardBalanceCard"));
  card->setCursor(Qt::PointingHandCursor);
  // WA_StyledBackground lets the style sheet paint this plain QWidget's background and border.
  card->setAttribute(Qt::WA_StyledBackground);
  card->setStyleSheet(style::sheet(QStringLiteral("#rewardBalanceCard { background: @panelFill; border: 1px solid @hairline;"
                                     " border-radius: 10px; }")));
  card->installEventFilter(this);
  card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto *row = new QHBoxLayout(card);
  row->setContentsMargins(16, 12, 16, 12);
  // Builds a number over a caption. The number is elided to 180 px with the full text as its
  // tooltip, and the new number label is written to *out.
  auto figure = [&](const QString &number, const QString &caption, QLabel **out) {
    auto *box = new QVBoxLayout;
    auto *n = textLabel(QString(), 26, 700, kText, card);
    n->setText(n->fontMetrics().elidedText(number, Qt::ElideRight, 180));
    n->setToolTip(number);
    n->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *c = textLabel(caption, 13, 600, kSubText, card);
    c->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->addWidget(n);
    box->addWidget(c);
    *out = n;
    return box;
  };
  row->addLayout(figure(m_balance, QStringLiteral("Points"), &m_balanceLabel));
  row->addStretch(1);
  row->addLayout(figure(QString::number(m_rewards->rewardsAvailable.value()), QStringLiteral("Rewards Available"),
                        &m_availableLabel));
  m_card = card;
  col->addWidget(card);

  const std::optional<RewardRecord> &applied = m_sale->appliedReward.value();
  if (applied) {
    col->addWidget(textLabel(QStringLiteral("Applied Reward"), 14, 700, kText, content));
    // The applied reward shows as a vertical tile whose Remove button takes the reward off the
    // sale.
    m_applied = new CustomerRewardRedeemItem(
        *applied, [this](const RewardRecord &) { m_sale->removeReward(); }, false, true, true,
        content);
    col->addWidget(m_applied);
    // A reward above the sale's total takes the total after discounts, never more: the sale then pays $0.00.
    m_capShown = m_sale->totals().rewardCapped;
    // m_capShown records what this build showed, so the sale's change handler can tell when the
    // cap notice needs redrawing.
    if (m_capShown) {
      // The amount shown is the reward as priced in the sale's totals, that is, the capped figure.
      QLabel *capped = textLabel(QStringLiteral("Reward capped at $%1, the total after discounts")
                                     .arg(money::centsText(m_sale->totals().reward)),
                                 13, 600, kText, content);
      capped->setObjectName(QStringLiteral("rewardCapped"));
      capped->setWordWrap(true);
      col->addWidget(capped);
    }
  }
  // The new content is added last, after the old content was hidden, so only one copy is ever
  // visible.
  m_layout->addWidget(content);
}
