#include "app/components/invoices/card_approvals_dialog.h"

#include "app/components/colors.h"
#include "app/components/app_text_style.h"
#include "app/components/elided_label.h"
#include "app/components/app_style.h"
#include "app/components/question_card.h"
#include "app/components/terminal_wait_panel.h"
#include "app/controller/order_controller/card_approvals_state.h"
#include "app/controller/order_controller/sale_words.h"
#include "core/money.h"
#include "core/task.h"
#include "utils/local_storage/sale_record.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <limits>

namespace {
QLabel *plain(const QString &t, const QString &style) {
  auto *l = new QLabel(t);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  l->setStyleSheet(style);
  return l;
}

// A line that names payment modes: a long name breaks on its line instead of widening the row.
ElidedLabel *named(const QString &t, const QColor &colour, int size, int weight = 400) {
  auto *l = new ElidedLabel(t, ElidedLabel::kAllLines);
  l->setFont(appFont(size, weight));
  l->setTextColor(colour);
  return l;
}

QPushButton *button(const QString &t, const QString &name, const QString &colour) {
  auto *b = new QPushButton(t);
  b->setObjectName(name);
  b->setMinimumHeight(40);
  b->setStyleSheet(style::sheet(QStringLiteral("QPushButton { color: @pureWhite; background: %1; border-radius: 8px; font-size: 15px;"
                                  " font-weight: 700; padding: 6px 16px; } QPushButton:disabled { background: @disabledFill; }"))
                       .arg(colour));
  return b;
}

constexpr int kWidth = 760;
// The list keeps this much of the window free above and below it.
constexpr int kEdge = 16;
// The rows show at least this tall, however much else the list says.
constexpr int kMinRows = 160;
} // namespace

CardApprovalsDialog::CardApprovalsDialog(QWidget *parent) : DialogCard(parent, 20, 24) {
  setObjectName(QStringLiteral("cardApprovalsDialog"));
  m_state = new CardApprovalsState(this);
  auto *box = new QVBoxLayout(this);
  box->setContentsMargins(24, 24, 24, 24);
  box->setSpacing(12);
  box->addWidget(plain(QStringLiteral("Unfinished sales"), style::text(inkText(), 20, 700)));
  m_asking = plain(QStringLiteral("Asking the back office about these sales…"), style::text(mutedText(), 14));
  m_asking->setObjectName(QStringLiteral("approvalsAsking"));
  box->addWidget(m_asking);
  // What went wrong last stays above the rows, in view however far they are scrolled.
  m_failure = plain(QString(), style::text(dangerRed(), 15, 700));
  m_failure->setObjectName(QStringLiteral("approvalsFailure"));
  m_failure->hide();
  box->addWidget(m_failure);

  // The rows, and the words on what their buttons do, scroll between the head and the foot.
  m_scroll = new QScrollArea;
  m_scroll->setObjectName(QStringLiteral("approvalsRows"));
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
  m_rowsHost = new QWidget;
  m_rowsHost->setObjectName(QStringLiteral("approvalsRowsHost"));
  auto *rowsBox = new QVBoxLayout(m_rowsHost);
  rowsBox->setContentsMargins(0, 0, 0, 0);
  rowsBox->setSpacing(12);
  // What each button does, for the buttons the rows show now (rebuild()).
  m_intro = plain(QString(), style::text(inkText(), 15));
  m_intro->setObjectName(QStringLiteral("approvalsIntro"));
  rowsBox->addWidget(m_intro);
  m_rows = new QVBoxLayout;
  m_rows->setSpacing(6);
  rowsBox->addLayout(m_rows);
  rowsBox->addStretch();
  m_scroll->setWidget(m_rowsHost);
  // The rows stand on the card's white, not on the scroll area's own fill (setWidget() turns it on).
  m_rowsHost->setAutoFillBackground(false);
  m_scroll->viewport()->setAutoFillBackground(false);
  box->addWidget(m_scroll);

  m_waitBox = new QWidget;
  auto *wait = new QHBoxLayout(m_waitBox);
  wait->setContentsMargins(0, 0, 0, 0);
  m_wait = plain(QString(), style::text(inkText(), 15, 600));
  m_wait->setObjectName(QStringLiteral("approvalsWait"));
  wait->addWidget(m_wait, 1);
  m_cancel = button(QStringLiteral("Cancel on the terminal"), QStringLiteral("approvalsCancelOnTerminal"), dangerRed().name());
  wait->addWidget(m_cancel);
  box->addWidget(m_waitBox);

  m_question = new QWidget;
  auto *q = new QVBoxLayout(m_question);
  q->setContentsMargins(0, 0, 0, 0);
  m_questionText = plain(QString(), style::text(inkText(), 16, 700));
  m_questionText->setObjectName(QStringLiteral("approvalsQuestion"));
  q->addWidget(m_questionText);
  auto *answers = new QHBoxLayout;
  m_no = button(sale_words::didNotGoThroughButton(), QStringLiteral("approvalsDidNotGoThrough"), dangerRed().name());
  m_yes = button(sale_words::wentThroughButton(), QStringLiteral("approvalsWentThrough"), successGreen().name());
  answers->addStretch();
  answers->addWidget(m_no);
  answers->addWidget(m_yes);
  q->addLayout(answers);
  box->addWidget(m_question);

  auto *bottom = new QHBoxLayout;
  bottom->addStretch();
  m_close = button(QStringLiteral("Close"), QStringLiteral("approvalsClose"), mutedText().name());
  bottom->addWidget(m_close);
  box->addLayout(bottom);

  for (QPushButton *b : {m_yes, m_no}) {
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoDefault(false);
  }
  // Keys answer no question; Escape still closes the list (the question is asked again when it opens).
  dropKeysWhile(
      this, [this] { return isVisible() && (m_question->isVisible() || !m_unknownYes.isEmpty()); },
      [this] { closeAppDialog(this); });
  connect(m_cancel, &QPushButton::clicked, m_state, &CardApprovalsState::cancelOnTerminal);
  connect(m_yes, &QPushButton::clicked, m_state, [this] { m_state->answerTerminalQuestion(true); });
  connect(m_no, &QPushButton::clicked, m_state, [this] { m_state->answerTerminalQuestion(false); });
  connect(m_close, &QPushButton::clicked, this, [this] { closeAppDialog(this); });
  connect(m_state, &CardApprovalsState::changed, this, &CardApprovalsDialog::rebuild);
  connect(&m_tick, &QTimer::timeout, this, &CardApprovalsDialog::refreshWait);
  m_tick.start(1000);
  m_state->reload();
  // Nothing is undone or redone before the back office has said what it holds.
  startTask(m_state->lookUp(), "ask the back office about card payments");
}

QPushButton *CardApprovalsDialog::postButton(int row) const { return row >= 0 && row < m_post.size() ? m_post[row] : nullptr; }
QPushButton *CardApprovalsDialog::recordButton(int row) const {
  return row >= 0 && row < m_record.size() ? m_record[row] : nullptr;
}
QPushButton *CardApprovalsDialog::unknownWentThroughButton(int row) const {
  return row >= 0 && row < m_unknownYes.size() ? m_unknownYes[row] : nullptr;
}
QPushButton *CardApprovalsDialog::unknownDidNotGoThroughButton(int row) const {
  return row >= 0 && row < m_unknownNo.size() ? m_unknownNo[row] : nullptr;
}
QPushButton *CardApprovalsDialog::refundButton(int row) const {
  return row >= 0 && row < m_refund.size() && !m_refund[row].isEmpty() ? m_refund[row].first() : nullptr;
}
QList<QPushButton *> CardApprovalsDialog::refundButtons(int row) const {
  return row >= 0 && row < m_refund.size() ? m_refund[row] : QList<QPushButton *>();
}

void CardApprovalsDialog::refreshWait() {
  const bool was = m_waitBox->isVisibleTo(this);
  // A refund a closed list sent shows here too, with the way to cancel it on the terminal.
  const bool waiting = m_state->refunding || CardApprovalsState::refundUnderWay();
  m_waitBox->setVisible(waiting);
  if (waiting)
    m_wait->setText(QStringLiteral("Waiting for the payment terminal. ") + TerminalWaitPanel::timeLeftText(m_state->terminalMsLeft()));
  if (was != m_waitBox->isVisibleTo(this)) fit();
}

bool CardApprovalsDialog::event(QEvent *e) {
  // Shown in a dialog barrier: the list follows the window's height.
  if (e->type() == QEvent::ParentChange)
    if (auto *barrier = qobject_cast<DialogBarrier *>(parentWidget())) barrier->installEventFilter(this);
  return DialogCard::event(e);
}

bool CardApprovalsDialog::eventFilter(QObject *watched, QEvent *e) {
  if (e->type() == QEvent::Resize && watched == parentWidget()) fit();
  return DialogCard::eventFilter(watched, e);
}

void CardApprovalsDialog::fit() {
  // Sized to its text as it reads now: the new rows take their style first and the layouts forget the rows they
  // dropped, so nothing is clipped when the list grows or empties.
  for (QWidget *w : findChildren<QWidget *>()) w->ensurePolished();
  const QMargins outer = contentsMargins();
  const QMargins inner = layout()->contentsMargins();
  const int rowsWidth = kWidth - outer.left() - outer.right() - inner.left() - inner.right();
  m_rowsHost->layout()->invalidate();
  layout()->invalidate();
  // What the head and the foot take besides the rows.
  const int others = layout()->totalHeightForWidth(kWidth) - m_scroll->minimumHeight();
  const int rowsHeight = m_rowsHost->layout()->totalHeightForWidth(rowsWidth);
  // No taller than the window: Close and the head stay in it, the rows scroll.
  const auto *barrier = qobject_cast<DialogBarrier *>(parentWidget());
  const int room = barrier ? barrier->height() - 2 * kEdge : std::numeric_limits<int>::max();
  if (others + rowsHeight <= room) {
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFixedHeight(rowsHeight);
  } else {
    const int bar = m_scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
    const int rowsNarrower = m_rowsHost->layout()->totalHeightForWidth(rowsWidth - bar);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setFixedHeight(std::min(rowsNarrower, std::max(kMinRows, room - others)));
  }
  layout()->invalidate();
  setFixedSize(kWidth, layout()->totalHeightForWidth(kWidth));
  if (DialogBarrier *b = DialogBarrier::enclosing(this)) b->placeContent();
}

void CardApprovalsDialog::rebuild() {
  // The rows are made anew: the cashier's place among them is kept once they are laid out.
  const int scrolled = m_scroll->verticalScrollBar()->value();
  if (scrolled > 0)
    QTimer::singleShot(0, this, [this, scrolled] { m_scroll->verticalScrollBar()->setValue(scrolled); });
  while (QLayoutItem *item = m_rows->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  // A row is shown as it is added, so the height worked out below counts it (a widget the layout would show
  // later counts for nothing yet).
  const auto addRow = [this](QWidget *row) {
    m_rows->addWidget(row);
    row->show();
  };
  m_post.clear();
  m_refund.clear();
  m_record.clear();
  m_unknownYes.clear();
  m_unknownNo.clear();
  const bool busy = m_state->refunding || m_state->awaitingTerminalAnswer || m_state->asking;
  m_intro->setText(sale_words::listIntro(m_state->sales, !m_state->unknown.isEmpty()));
  m_asking->setVisible(m_state->asking);
  m_failure->setText(m_state->failure);
  m_failure->setVisible(!m_state->failure.isEmpty());
  if (m_state->sales.isEmpty() && m_state->unknown.isEmpty() && m_state->unreadable.isEmpty())
    addRow(plain(QStringLiteral("No sale is waiting."), style::text(mutedText(), 15)));
  for (const UnreadableSale &row : m_state->unreadable) {
    QLabel *line = plain(sale_words::unreadableLine(row), style::text(dangerRed(), 15, 700));
    line->setObjectName(QStringLiteral("unreadableRow"));
    addRow(line);
  }
  for (const CardRequest &request : m_state->unknown) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("unknownRow"));
    auto *v = new QVBoxLayout(row);
    v->setContentsMargins(0, 4, 0, 4);
    v->addWidget(plain(CardApprovalsState::unknownTitle(), style::text(dangerRed(), 15, 700)));
    v->addWidget(named(CardApprovalsState::unknownLine(request), inkText(), 14));
    v->addWidget(plain(CardApprovalsState::unknownQuestion(), style::text(inkText(), 15, 700)));
    auto *answers = new QHBoxLayout;
    answers->addStretch();
    QPushButton *no = button(sale_words::didNotGoThroughButton(), QStringLiteral("unknownDidNotGoThrough"), dangerRed().name());
    QPushButton *yes = button(sale_words::wentThroughButton(), QStringLiteral("unknownWentThrough"), successGreen().name());
    const QString key = request.key;
    QPointer<CardApprovalsState> state(m_state);
    for (const auto &[b, wentThrough] : {std::pair{no, false}, std::pair{yes, true}}) {
      b->setFocusPolicy(Qt::NoFocus);
      b->setAutoDefault(false);
      b->setEnabled(!busy);
      connect(b, &QPushButton::clicked, m_state, [state, key, went = wentThrough] {
        if (state) startTask(state->answerUnknown(key, went), "answer a card payment with an unknown outcome");
      });
      answers->addWidget(b);
    }
    v->addLayout(answers);
    addRow(row);
    m_unknownNo.append(no);
    m_unknownYes.append(yes);
  }
  for (const CardApprovalListing &sale : m_state->sales) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("approvalRow"));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 4);
    auto *text = new QVBoxLayout;
    ElidedLabel *saleLine = named(CardApprovalsState::saleLine(sale), inkText(), 15, 700);
    saleLine->setObjectName(QStringLiteral("approvalSale"));
    text->addWidget(saleLine);
    for (const ApprovedCard &card : sale.cards) text->addWidget(named(CardApprovalsState::cardLine(card), inkText(), 14));
    QLabel *known = plain(CardApprovalsState::invoiceLine(sale), style::text(inkText(), 14, 600));
    known->setObjectName(QStringLiteral("approvalInvoice"));
    text->addWidget(known);
    const QString undo = CardApprovalsState::undoLine(sale);
    if (!undo.isEmpty() && CardApprovalsState::canRefund(sale)) text->addWidget(named(undo, inkText(), 14));
    if (const QString money = CardApprovalsState::moneyLine(sale); !money.isEmpty()) {
      QLabel *m = plain(money, style::text(inkText(), 14, 600));
      m->setObjectName(QStringLiteral("approvalMoney"));
      text->addWidget(m);
    }
    h->addLayout(text, 1);
    // The buttons of the sale, one above the other at the row's right.
    auto *actions = new QVBoxLayout;
    actions->setSpacing(6);
    // The cash: asked about when it was keyed and never tendered, handed back when it is on no invoice.
    const QString cashReference = sale.clientReference;
    QPointer<CardApprovalsState> cashState(m_state);
    const auto cashButton = [&](const QString &label, const QString &name, const QColor &colour, bool taken) {
      QPushButton *b = button(label, name, colour.name());
      b->setEnabled(!busy);
      connect(b, &QPushButton::clicked, m_state, [cashState, cashReference, taken] {
        if (cashState) cashState->answerCash(cashReference, taken);
      });
      actions->addWidget(b);
    };
    if (sale.asksCash) {
      cashButton(sale_words::cashTakenButton(), QStringLiteral("approvalCashTaken"), appColor(), true);
      cashButton(sale_words::cashNotTakenButton(), QStringLiteral("approvalCashNotTaken"), mutedText(), false);
    } else if (sale.mayHandBackCash) {
      cashButton(sale_words::cashHandedBackButton(), QStringLiteral("approvalCashHandedBack"), dangerRed(), false);
    }
    // Only what the back office's answer allows: a card on the invoice it holds is recorded, never refunded.
    QPushButton *post = CardApprovalsState::canPost(sale)
                            ? button(sale_words::postButton(), QStringLiteral("approvalPost"), appColor().name())
                            : nullptr;
    QPushButton *record = CardApprovalsState::canRecord(sale)
                              ? button(sale_words::recordButton(), QStringLiteral("approvalRecord"), appColor().name())
                              : nullptr;
    const QString reference = sale.clientReference;
    QPointer<CardApprovalsState> state(m_state);
    if (post) {
      post->setEnabled(!busy);
      connect(post, &QPushButton::clicked, m_state, [state, reference] {
        if (state) startTask(state->postSale(reference), "post a sale kept with its card payment");
      });
      actions->addWidget(post);
    }
    if (record) {
      record->setEnabled(!busy);
      connect(record, &QPushButton::clicked, m_state, [state, reference] {
        if (state) startTask(state->recordCards(reference), "record a card on the invoice the back office holds");
      });
      actions->addWidget(record);
    }
    // One button per card not paid back, naming the card and its amount.
    QList<QPushButton *> refunds;
    if (CardApprovalsState::canRefund(sale))
      for (int i = 0; i < sale.cards.size(); ++i) {
        if (!sale.cards[i].refund.isEmpty()) continue;
        QPushButton *refund = button(sale_words::refundCardButton(sale.cards[i]), QStringLiteral("approvalRefund"),
                                     dangerRed().name());
        refund->setEnabled(!busy);
        connect(refund, &QPushButton::clicked, m_state, [state, reference, i] {
          if (state) state->refundCard(reference, i);
        });
        actions->addWidget(refund);
        refunds.append(refund);
      }
    actions->addStretch();
    h->addLayout(actions);
    addRow(row);
    m_post.append(post);
    m_record.append(record);
    m_refund.append(refunds);
  }
  m_question->setVisible(m_state->awaitingTerminalAnswer);
  m_questionText->setText(CardApprovalsState::terminalQuestion());
  refreshWait();
  fit();
}

QCoro::Task<void> CardApprovalsDialog::open(QObject *context) {
  auto *dialog = new CardApprovalsDialog;
  // A tap outside it or Escape closes it too: it never holds the till.
  co_await showAppDialog(context, dialog, true);
}

// ---------------------------------------------------------------- banner

CardApprovalsBanner::CardApprovalsBanner(QWidget *parent) : QPushButton(parent) {
  setObjectName(QStringLiteral("cardApprovalsBanner"));
  setMinimumHeight(40);
  setStyleSheet(style::sheet(QStringLiteral("QPushButton { color: @pureWhite; background: @dangerRed; border-radius: 8px; font-size: 15px;"
                               " font-weight: 700; padding: 6px 16px; }")));
  connect(this, &QPushButton::clicked, this, [this] {
    if (m_open) return;
    m_open = true;
    QPointer<CardApprovalsBanner> self(this);
    startTask([](QPointer<CardApprovalsBanner> b) -> QCoro::Task<void> {
      auto *dialog = new CardApprovalsDialog;
      connect(dialog->state(), &CardApprovalsState::salePosted, b.data(), &CardApprovalsBanner::salePosted);
      co_await showAppDialog(b.data(), dialog, true);
      if (!b) co_return;
      b->m_open = false;
      b->recount();
    }(self), "card payments without an invoice");
  });
  // Any sale written or finished elsewhere (the checkout, an upload) changes the count.
  connect(SaleRecordSignals::instance(), &SaleRecordSignals::changed, this, &CardApprovalsBanner::recount);
  recount();
}

void CardApprovalsBanner::recount() {
  // The same count as the dialog's list: one source for both.
  m_count = SaleRecord::waitingCount();
  setText(m_count == 1 ? QStringLiteral("1 unfinished sale") : QStringLiteral("%1 unfinished sales").arg(m_count));
  setVisible(m_count > 0);
}

void CardApprovalsBanner::showEvent(QShowEvent *event) {
  QPushButton::showEvent(event);
  if (m_openedOnce || m_count == 0) return;
  m_openedOnce = true;
  QPointer<CardApprovalsBanner> self(this);
  QTimer::singleShot(10, this, [self] {
    if (self && self->isVisible() && self->m_count > 0) self->click();
  });
}
