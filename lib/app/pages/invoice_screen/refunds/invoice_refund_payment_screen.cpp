/*
 * Lays out the payment step of an invoice refund in two columns. The left holds the notice, the
 * card terminal's wait, the refund amount, a dropdown that adds payment modes, their editable rows
 * and the card shares still owed; the right holds the invoice summary and the refund button. A
 * RefundPaymentState made here holds the rows, amounts and the refund's progress, and the screen
 * redraws from its changed and rowsChanged signals. The summary's lines and shares come from the
 * RefundController. The constructor builds both sides, starts a one-second tick for the wait,
 * follows the state, then reads the invoice's payment modes after the first frame, while
 * navigation is held as long as the terminal is awaited.
 */
#include "app/pages/invoice_screen/refunds/invoice_refund_payment_screen.h"
#include "app/components/terminal_wait_panel.h"
#include "app/components/terminal_question_dialog.h"

#include "app/components/step_frame.h"
#include "app/components/colors.h"
#include "app/components/custom_dropdown.h"
#include "app/components/app_style.h"
#include "app/controller/refund_controller/refund_controller.h"
#include "app/controller/refund_controller/refund_payment_state.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "core/money.h"
#include "core/registry.h"
#include "core/task.h"

#include <QGridLayout>
#include <cmath>
#include <QHBoxLayout>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Plain text keeps names and amounts from being read as markup; the object name is set only when
// one is given.
QLabel *refundPayLabel(const QString &text, const QString &style, const QString &name = QString()) {
  auto *l = new QLabel(text);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  l->setStyleSheet(style);
  if (!name.isEmpty()) l->setObjectName(name);
  return l;
}

// A summary line: text at the left, amount at the right.
QWidget *refundSummaryLine(const QString &left, const QString &right, const QString &style, const QString &name = QString()) {
  auto *w = new QWidget;
  auto *h = new QHBoxLayout(w);
  h->setContentsMargins(0, 2, 0, 2);
  h->addWidget(refundPayLabel(left, style), 1);
  auto *r = refundPayLabel(right, style, name);
  r->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The amount never wraps and takes only its own width, so the left text gets the stretch.
  r->setWordWrap(false);
  h->addWidget(r);
  return w;
}

} // namespace

InvoiceRefundPaymentScreen::InvoiceRefundPaymentScreen(QString invoiceName, std::function<void()> onBack, QWidget *parent)
    : QWidget(parent), m_onBack(std::move(onBack)) {
  setObjectName(QStringLiteral("InvoiceRefundPaymentScreen"));
  m_refund = Get::find<RefundController>();
  m_state = new RefundPaymentState(std::move(invoiceName), this, this);

  const StepFrame frame = layOutStep(this, QStringLiteral("Back To Product Selection"), QStringLiteral("refundBackToProducts"),
                                     QStringLiteral("refundPaymentPage"));
  m_back = frame.back;
  // refreshButton also disables this button; this check ignores a click that lands while the
  // refund runs, is finished or waits on the cashier's answer.
  connect(m_back, &QPushButton::clicked, this, [this] {
    if (m_state->isProcessing || m_state->finished() || m_state->awaitingTerminalAnswer) return;
    if (m_onBack) m_onBack();
  });
  auto *sides = new QHBoxLayout;
  frame.content->addLayout(sides);
  sides->setContentsMargins(0, 0, 0, 0);
  sides->setSpacing(20);
  const bool finishing = m_state->finishing();
  // A kept refund shows its own stored total in cents, converted to money; otherwise the
  // controller's total of the chosen lines is shown, both on the left and as the summary's Invoice
  // Total.
  const double shownTotal = finishing ? money::fromCents(m_state->finishingTotalCents()) : m_refund->refundTotal.value();
  sides->addWidget(buildPaymentSide(shownTotal), 2);
  sides->addWidget(buildSummary(finishing, shownTotal), 1);

  // The one-second tick keeps the terminal's time left current between state changes.
  connect(&m_tick, &QTimer::timeout, this, &InvoiceRefundPaymentScreen::refreshWait);
  m_tick.start(1000);
  // followState connects before the first rebuildRows and refreshButton draw the state as it is
  // now; readModesLater comes last because it needs the dropdown and button made above.
  followState();
  rebuildRows();
  refreshButton();
  readModesLater();
}

// Left: the notice, the wait on the card terminal, the amount and the payment rows.
QWidget *InvoiceRefundPaymentScreen::buildPaymentSide(double shownTotal) {
  auto *left = new QWidget;
  auto *lcol = new QVBoxLayout(left);
  lcol->setContentsMargins(0, 0, 0, 0);
  lcol->setSpacing(10);
  m_notice = refundPayLabel(QString(), style::sheet(QStringLiteral("color: @inkText; background: @noticeFill; border: 1px solid @noticeBorder;"
                                                    " border-radius: 6px; padding: 8px; font-size: 14px;")),
                            QStringLiteral("refundNotice"));
  m_notice->hide();
  lcol->addWidget(m_notice);
  // The wait on the card terminal, as at the checkout: what it waits on, the time left, the way to give up.
  m_wait = new TerminalWaitPanel(QStringLiteral("Waiting for the payment terminal…"), QStringLiteral("refund"),
                                 [this] { m_state->cancelOnTerminal(); });
  m_waitTime = m_wait->timeLabel();
  m_cancelOnTerminal = m_wait->cancelButton();
  lcol->addWidget(m_wait);
  lcol->addWidget(refundPayLabel(QStringLiteral("REFUND AMOUNT"), style::text(mutedText(), 15, 600)));
  lcol->addWidget(refundPayLabel(QStringLiteral("-$ ") + money::round2DisplayFixed(shownTotal),
                                 style::text(dangerRed(), 34, 700),
                                 QStringLiteral("refundAmountTotal")));
  auto *add = new QLabel(QStringLiteral("Add a payment method : <b></b>"));
  add->setTextFormat(Qt::RichText);
  add->setStyleSheet(style::text(inkText(), 15));
  lcol->addWidget(add);
  // The first entry carries a null value, and choosing it passes an empty mode id to chooseMode;
  // the real modes are filled in later by rebuildDropdown.
  m_dropdown = new CustomDropdown(
      true,
      [this](const QVariant &value) {
        m_state->chooseMode(value.isNull() ? QString() : value.toString());
      },
      {DropdownEntry{QStringLiteral("Select an option"), QVariant()}}, QVariant());
  m_dropdown->setObjectName(QStringLiteral("refundModeDropdown"));
  lcol->addWidget(m_dropdown);
  m_noRows = refundPayLabel(QStringLiteral("Please select payment methods."), style::text(mutedText(), 15),
                            QStringLiteral("refundNoRows"));
  lcol->addWidget(m_noRows);
  m_rowsHost = new QWidget;
  auto *hostLayout = new QVBoxLayout(m_rowsHost);
  hostLayout->setContentsMargins(0, 0, 0, 0);
  lcol->addWidget(m_rowsHost);
  // The card shares the return booked that have not gone back yet: how each goes back now.
  m_owedBox = new QWidget;
  m_owedBox->setObjectName(QStringLiteral("refundOwedShares"));
  new QVBoxLayout(m_owedBox);
  m_owedBox->layout()->setContentsMargins(0, 0, 0, 0);
  // Hidden until rebuildOwed finds shares to show.
  m_owedBox->hide();
  lcol->addWidget(m_owedBox);
  lcol->addStretch();
  return left;
}

// Right: the invoice summary and the button.
QWidget *InvoiceRefundPaymentScreen::buildSummary(bool finishing, double shownTotal) {
  auto *right = new QWidget;
  right->setObjectName(QStringLiteral("refundSummary"));
  right->setStyleSheet(style::sheet(QStringLiteral("#refundSummary { background: @panelFill; border-radius: 10px; }")));
  auto *rcol = new QVBoxLayout(right);
  rcol->setSpacing(4);
  const QString plain = style::text(inkText(), 14);
  const QString bold = style::text(inkText(), 14, 700);
  rcol->addWidget(refundPayLabel(QStringLiteral("Invoice Summary"), style::text(inkText(), 18, 700)));
  rcol->addWidget(buildSummaryHeadings(bold));
  buildSummaryLines(rcol, finishing, plain);
  // A kept refund gets no tax, deposit, discount or reward lines here: only its own lines and
  // total.
  if (!finishing) buildSummaryShares(rcol, plain, bold);
  rcol->addWidget(refundSummaryLine(QStringLiteral("Invoice Total"),
                                    QStringLiteral("-$ ") + money::round2DisplayFixed(shownTotal),
                                    style::text(dangerRed(), 16, 700),
                                    QStringLiteral("refundInvoiceTotal")));
  rcol->addSpacing(8);
  rcol->addWidget(buildRefundButton());
  // Why the last tap was refused stays under the button after its notice has gone.
  m_refusal = refundPayLabel(QString(), style::text(dangerRed(), 14, 600), QStringLiteral("refundRefusal"));
  m_refusal->hide();
  rcol->addWidget(m_refusal);
  rcol->addStretch();
  return right;
}

// The summary's column heads: ITEM, QTY, TOTAL.
QWidget *InvoiceRefundPaymentScreen::buildSummaryHeadings(const QString &bold) {
  auto *head = new QWidget;
  auto *hh = new QHBoxLayout(head);
  hh->setContentsMargins(0, 4, 0, 4);
  hh->addWidget(refundPayLabel(QStringLiteral("ITEM"), bold), 3);
  hh->addWidget(refundPayLabel(QStringLiteral("QTY"), bold), 1);
  auto *totalHead = refundPayLabel(QStringLiteral("TOTAL"), bold);
  totalHead->setAlignment(Qt::AlignRight);
  hh->addWidget(totalHead, 1);
  return head;
}

// One summary line per refunded line: the kept refund's own lines, or the lines chosen on the previous step.
void InvoiceRefundPaymentScreen::buildSummaryLines(QVBoxLayout *rcol, bool finishing, const QString &plain) {
  // When finishing, the chosen list below is empty, so only the kept lines are shown.
  if (finishing) {
    // The refund kept unfinished: its own lines and total.
    for (const FinishingLine &item : m_state->finishingLines()) {
      auto *line = new QWidget;
      auto *lh = new QHBoxLayout(line);
      lh->setContentsMargins(0, 2, 0, 2);
      lh->addWidget(refundPayLabel(item.name, plain), 3);
      // The quantity is written with up to 12 significant digits, so 2 shows as "-2" and 1.5 as
      // "-1.5".
      lh->addWidget(refundPayLabel(QStringLiteral("-") + QString::number(item.qty, 'g', 12), plain), 1);
      auto *amount = refundPayLabel(QStringLiteral("-$") + money::round2DisplayFixed(money::fromCents(item.cents)), plain);
      amount->setAlignment(Qt::AlignRight);
      lh->addWidget(amount, 1);
      rcol->addWidget(line);
    }
  }
  const QList<RefundItem> chosen = finishing ? QList<RefundItem>() : m_refund->selectedItems();
  // Each line before its shares of tax, deposits and discounts: the lines add up to the Sub Total.
  const QList<double> lineAmounts = m_refund->selectedLineAmounts();
  for (int i = 0; i < chosen.size(); ++i) {
    const RefundItem &item = chosen[i];
    auto *line = new QWidget;
    auto *lh = new QHBoxLayout(line);
    lh->setContentsMargins(0, 2, 0, 2);
    lh->addWidget(refundPayLabel(item.name, plain), 3);
    lh->addWidget(refundPayLabel(QStringLiteral("-") + item.quantityText(), plain), 1);
    // value(i) gives 0 when the controller has fewer amounts than chosen lines.
    auto *amount = refundPayLabel(QStringLiteral("-$") + money::round2DisplayFixed(lineAmounts.value(i)), plain);
    amount->setAlignment(Qt::AlignRight);
    lh->addWidget(amount, 1);
    rcol->addWidget(line);
  }
}

// The rows add up to the total: Sub Total - Discount + taxes + deposits - reward.
void InvoiceRefundPaymentScreen::buildSummaryShares(QVBoxLayout *rcol, const QString &plain, const QString &bold) {
  rcol->addWidget(refundSummaryLine(QStringLiteral("Sub Total"), QStringLiteral("-$ ") + money::round2DisplayFixed(m_refund->subTotal.value()), bold,
                                    QStringLiteral("refundSubTotal")));
  // Discount and reward lines appear only when non-zero; Sub Total and All Deposits always appear.
  if (m_refund->discountShare.value() != 0.0)
    rcol->addWidget(refundSummaryLine(QStringLiteral("Discount"),
                                      QStringLiteral("+$ ") + money::round2DisplayFixed(m_refund->discountShare.value()), plain,
                                      QStringLiteral("refundDiscountShare")));
  for (const RefundController::TaxShare &tax : m_refund->taxShares())
    rcol->addWidget(refundSummaryLine(tax.name, QStringLiteral("-$ ") + money::round2DisplayFixed(tax.share), plain));
  rcol->addWidget(refundSummaryLine(QStringLiteral("All Deposits"),
                                    QStringLiteral("-$ ") + money::round2DisplayFixed(m_refund->depositShare.value()), plain,
                                    QStringLiteral("refundDepositShare")));
  // The sign picks the wording: a positive reward share reads Reward Discount with a plus sign. A
  // negative one reads Other Charges with a minus sign and its absolute value, so -1.5 shows as
  // Other Charges, "-$ " and 1.5.
  if (m_refund->rewardShare.value() != 0.0)
    rcol->addWidget(refundSummaryLine(m_refund->rewardShare.value() > 0 ? QStringLiteral("Reward Discount") : QStringLiteral("Other Charges"),
                                      (m_refund->rewardShare.value() > 0 ? QStringLiteral("+$ ") : QStringLiteral("-$ ")) +
                                          money::round2DisplayFixed(std::abs(m_refund->rewardShare.value())),
                                      plain, QStringLiteral("refundRewardShare")));
}

// "Refund Invoice": hands the shares to the refund.
QPushButton *InvoiceRefundPaymentScreen::buildRefundButton() {
  m_refundButton = new QPushButton(QStringLiteral("Refund Invoice"));
  m_refundButton->setObjectName(QStringLiteral("refundInvoiceButton"));
  m_refundButton->setMinimumHeight(46);
  m_refundButton->setCursor(Qt::PointingHandCursor);
  m_refundButton->setStyleSheet(style::sheet(QStringLiteral("QPushButton { background: @appColor; color: @pureWhite; border-radius: 8px; font-size: 16px;"
                                               " font-weight: 700; padding: 8px 20px; }"
                                               " QPushButton:disabled { background: @disabledFill; }")));
  // The task handleRefund returns is started under the label "refund"; the button's text and
  // enabled state are set by refreshButton.
  connect(m_refundButton, &QPushButton::clicked, this, [this] { startTask(m_state->handleRefund(), "refund"); });
  return m_refundButton;
}

// The rows, the button and the wait follow the refund's state; an unclear answer of the card terminal is asked
// about once.
void InvoiceRefundPaymentScreen::followState() {
  connect(m_state, &RefundPaymentState::changed, this, [this] {
    rebuildRows();
    rebuildOwed();
    refreshButton();
    refreshWait();
    // After an unclear answer of the card terminal the cashier says what it shows before any new try.
    if (m_state->awaitingTerminalAnswer && !findChild<QObject *>(QStringLiteral("terminalQuestionPending"))) {
      auto *pending = new QObject(this);
      pending->setObjectName(QStringLiteral("terminalQuestionPending"));
      QPointer<RefundPaymentState> state(m_state);
      QPointer<QObject> mark(pending);
      // The callback goes through QPointers because the state or the marker may be gone by the
      // time the cashier answers; deleting a null pointer does nothing.
      terminal_question::ask(this, m_state->terminalQuestionText(), [state, mark](bool wentThrough) {
        delete mark.data();
        if (state) state->answerTerminalQuestion(wentThrough);
      });
    }
  });
  // rowsChanged rewrites only the amount texts, so the field being typed in is not rebuilt.
  connect(m_state, &RefundPaymentState::rowsChanged, this, [this] { rewriteAmounts(); });
}

// The invoice's payment modes are read after the first frame; then the dropdown offers them.
void InvoiceRefundPaymentScreen::readModesLater() {
  QPointer<InvoiceRefundPaymentScreen> self(this);
  startLater(
      [self] {
        return [](QPointer<InvoiceRefundPaymentScreen> screen) -> QCoro::Task<void> {
          // The screen is checked before and after the await, since it may be destroyed while the
          // modes are read.
          if (!screen) co_return;
          co_await screen->m_state->initModeOfPayments();
          if (!screen) co_return;
          // m_modesRead lets refreshButton enable a kept refund's button.
          screen->m_modesRead = true;
          screen->rebuildDropdown();
          screen->refreshButton();
          // "Finish the refund" brought the cashier here: the kept refund goes on at once.
          if (screen->m_state->finishing()) startTask(screen->m_state->handleRefund(), "finish a kept refund");
        }(self);
      },
      "refund payment modes");
}

// Releases the side bar if the screen goes while it still holds it.
InvoiceRefundPaymentScreen::~InvoiceRefundPaymentScreen() { holdNavigation(false); }

// While the card terminal's answer is awaited (or the cashier is asked about it) the side bar waits too.
void InvoiceRefundPaymentScreen::holdNavigation(bool hold) {
  // Writes the home controller's flag only on a change, and skips it when no home controller is
  // registered.
  if (hold == m_holding) return;
  m_holding = hold;
  if (auto *home = Get::tryFind<HomeScreenController>()) home->navigationHeld = hold;
}

void InvoiceRefundPaymentScreen::refreshWait() {
  const bool waiting = m_state->waitingForTerminal();
  // Called by the tick and by every state change; the hold lasts while the terminal is waited on
  // or its unclear answer is asked about.
  holdNavigation(waiting || m_state->awaitingTerminalAnswer);
  m_wait->setWaiting(waiting, m_state->terminalMsLeft());
}

void InvoiceRefundPaymentScreen::rebuildDropdown() {
  QList<DropdownEntry> entries{DropdownEntry{QStringLiteral("Select an option"), QVariant()}};
  for (const auto &[id, name] : m_state->dropdownModes()) entries.append(DropdownEntry{name, id});
  // The chosen mode id stays selected across rebuilds; with none chosen, the placeholder is
  // selected.
  m_dropdown->setEntries(entries, m_state->selectedModeId.isEmpty() ? QVariant() : QVariant(m_state->selectedModeId));
}

void InvoiceRefundPaymentScreen::rebuildRows() {
  // The rows are made again only when the set of rows or their names changed (typing keeps its field; a kept
  // refund's rows get their names once the payment modes are read).
  QStringList ids;
  // Each key joins the mode id and name with a newline; amounts are not part of it, so a changed
  // amount alone never rebuilds the rows.
  for (const SelectedPaymentMethod &row : m_state->selectedMethods) ids << row.modeOfPaymentId + QLatin1Char('\n') + row.name;
  const bool locked = m_state->rowsLocked();
  // m_rowsBuilt makes the first call build even though an empty row list and the empty m_shownIds
  // compare equal.
  if (m_rowsBuilt && ids == m_shownIds && locked == m_shownLocked) return;
  m_rowsBuilt = true;
  m_shownIds = ids;
  m_shownLocked = locked;

  // The old rows go later: a Remove button may be the one reporting this change.
  if (m_rowsBox) {
    m_rowsBox->hide();
    m_rowsBox->deleteLater();
  }
  m_rowsBox = new QWidget;
  m_rowsHost->layout()->addWidget(m_rowsBox);
  m_amounts.clear();
  m_removes.clear();
  m_rowsGrid = new QGridLayout(m_rowsBox);
  m_rowsGrid->setContentsMargins(0, 0, 0, 0);
  m_rowsGrid->setHorizontalSpacing(12);
  m_noRows->setVisible(ids.isEmpty());
  m_rowsHost->setVisible(!ids.isEmpty());
  // With no rows, a fresh empty box is left in the hidden host and the "Please select payment
  // methods." line shows instead.
  if (ids.isEmpty()) return;
  const QString head = style::text(inkText(), 14, 700);
  const QString cell = style::text(inkText(), 14);
  const QStringList headers{QStringLiteral("Sl No."), QStringLiteral("Payment Method"), QStringLiteral("Amount"),
                            QStringLiteral("Actions")};
  for (int c = 0; c < headers.size(); ++c) m_rowsGrid->addWidget(refundPayLabel(headers[c], head), 0, c);
  for (int i = 0; i < m_state->selectedMethods.size(); ++i) {
    const SelectedPaymentMethod &row = m_state->selectedMethods[i];
    m_rowsGrid->addWidget(refundPayLabel(QString::number(i + 1), cell, QStringLiteral("refundRowNumber_%1").arg(i)), i + 1, 0);
    m_rowsGrid->addWidget(refundPayLabel(row.name, cell, QStringLiteral("refundRowName_%1").arg(i)), i + 1, 1);
    auto *field = new QLineEdit(row.amount);
    field->setObjectName(QStringLiteral("refundAmount_%1").arg(i));
    field->setProperty("modeId", row.modeOfPaymentId);
    // The pattern allows an optional minus, digits, one point and more digits, so partial input
    // such as "-" or "12." can be typed.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^-?[0-9]*\\.?[0-9]*$")), field));
    field->setReadOnly(locked);
    field->setMinimumHeight(36);
    field->setStyleSheet(style::sheet(QStringLiteral("QLineEdit { color: @inkText; background: @pureWhite; border: 1px solid @disabledFill;"
                                        " border-radius: 6px; padding: 4px 8px; font-size: 15px; }")));
    // textEdited fires only for the cashier's typing, so setText in rewriteAmounts does not call
    // updateOtherAmounts again. Row i sits at grid row i + 1, under the headers.
    connect(field, &QLineEdit::textEdited, this, [this, i](const QString &text) { m_state->updateOtherAmounts(i, text); });
    m_rowsGrid->addWidget(field, i + 1, 2);
    auto *remove = new QPushButton(QStringLiteral("Remove"));
    remove->setObjectName(QStringLiteral("refundRemove_%1").arg(i));
    remove->setEnabled(!locked);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setStyleSheet(style::sheet(QStringLiteral("QPushButton { color: @dangerRed; background: transparent; border: none; font-size: 14px;"
                                         " font-weight: 600; } QPushButton:disabled { color: @disabledFill; }")));
    // removeRow gets the index the row had when built; any change to the set of rows rebuilds the
    // grid, so the lambdas are made again with the new indexes.
    connect(remove, &QPushButton::clicked, this, [this, i] { m_state->removeRow(i); });
    m_rowsGrid->addWidget(remove, i + 1, 3);
    m_amounts.append(field);
    m_removes.append(remove);
  }
  m_rowsGrid->setColumnStretch(1, 1);
  m_rowsGrid->setColumnStretch(2, 1);
  // Shown once whole, so every cell shows with it.
  m_rowsBox->show();
}

void InvoiceRefundPaymentScreen::rebuildOwed() {
  const QList<RefundPaymentState::OwedShare> owed = m_state->owedShares();
  QStringList shown;
  // Each owed share's key joins its index, mode name and chosen way with newlines; the list is
  // made again only when a key changes.
  for (const RefundPaymentState::OwedShare &o : owed)
    shown << QString::number(o.index) + QLatin1Char('\n') + o.modeName + QLatin1Char('\n') + o.wayModeId;
  if (shown == m_shownOwed) return;
  m_shownOwed = shown;
  // The old rows go later: a dropdown may be the one reporting this change.
  QLayout *layout = m_owedBox->layout();
  // takeAt empties the layout item by item; the widgets are deleted later, the layout items at
  // once.
  while (QLayoutItem *item = layout->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  m_owedWays.clear();
  m_owedBox->setVisible(!owed.isEmpty());
  if (owed.isEmpty()) return;
  auto *inner = new QWidget;
  auto *grid = new QGridLayout(inner);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(12);
  grid->addWidget(refundPayLabel(QStringLiteral("Still owed to the customer"), style::text(inkText(), 14, 700)), 0, 0);
  grid->addWidget(refundPayLabel(QStringLiteral("Goes back"), style::text(inkText(), 14, 700)), 0, 1);
  const QString cell = style::text(inkText(), 14);
  for (int r = 0; r < owed.size(); ++r) {
    const RefundPaymentState::OwedShare &o = owed[r];
    grid->addWidget(refundPayLabel(o.modeName + QStringLiteral(" $") + money::centsText(o.cents), cell,
                                   QStringLiteral("refundOwedShare_%1").arg(r)),
                    r + 1, 0);
    QList<DropdownEntry> entries;
    // An empty way id becomes a null value, which chooseWay then receives as an empty string.
    for (const auto &[id, label] : m_state->waysFor(o.index)) entries.append(DropdownEntry{label, id.isEmpty() ? QVariant() : QVariant(id)});
    const int index = o.index;
    QPointer<RefundPaymentState> state(m_state);
    // The index is copied and the state is watched through a QPointer, so a choice made after the
    // state is gone does nothing.
    auto *way = new CustomDropdown(
        true, [state, index](const QVariant &value) { if (state) state->chooseWay(index, value.isNull() ? QString() : value.toString()); },
        entries, o.wayModeId.isEmpty() ? QVariant() : QVariant(o.wayModeId));
    way->setObjectName(QStringLiteral("refundOwedWay_%1").arg(r));
    grid->addWidget(way, r + 1, 1);
    m_owedWays.append(way);
  }
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  layout->addWidget(inner);
}

void InvoiceRefundPaymentScreen::rewriteAmounts() {
  // Runs over the fields and rows that both lists have; a field already holding its text is left
  // alone, so its cursor does not move.
  for (int i = 0; i < m_amounts.size() && i < m_state->selectedMethods.size(); ++i) {
    QLineEdit *field = m_amounts[i];
    const QString text = m_state->selectedMethods[i].amount;
    if (field->text() == text) continue;
    field->setText(text);
    field->setCursorPosition(text.size());
  }
}

void InvoiceRefundPaymentScreen::refreshButton() {
  // A refund the back office holds and this visit stopped short of (a card declined) is finished from here too.
  const bool toFinish = m_state->finishing() || (m_state->refundCreated() && !m_state->finished());
  // "Please wait.." takes precedence over the other texts while processing.
  m_refundButton->setText(m_state->isProcessing ? QStringLiteral("Please wait..")
                          : toFinish            ? QStringLiteral("Finish the refund")
                                                : QStringLiteral("Refund Invoice"));
  // A kept refund goes on only once the invoice's payments say which card charge each card goes back on.
  m_refundButton->setEnabled(!m_state->finished() && (m_modesRead || !m_state->finishing()));
  const QString notice = m_state->notice();
  m_notice->setText(notice);
  m_notice->setVisible(!notice.isEmpty());
  const QString refusal = m_state->refusal();
  m_refusal->setText(refusal);
  m_refusal->setVisible(!refusal.isEmpty());
  // Leaving while the refund runs, or before its result page opens, would drop what follows.
  m_back->setEnabled(!m_state->isProcessing && !m_state->finished() && !m_state->awaitingTerminalAnswer);
}
