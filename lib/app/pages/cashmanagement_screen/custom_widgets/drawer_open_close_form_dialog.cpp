/*
 * Shows the count dialog for opening or closing a drawer. It has a grid of payment modes with
 * their amounts; the cash amount is edited in a denomination form that takes the grid's place in
 * the same scrolling body. When closing, the grid also shows each mode's expected amount, the
 * difference and a Notes box. The amounts are read and written through the CashController (count
 * rows, expected rows, saved cash inputs), and onSubmit runs once the cashier submits. A large
 * cash difference first asks for confirmation, and the shared busy flag blocks submitting while a
 * request runs.
 */
#include "app/pages/cashmanagement_screen/custom_widgets/drawer_open_close_form_dialog.h"

#include "app/components/rounded_panel.h"
#include "app/components/app_style.h"
#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/confirmation_dialog.h"
#include "app/components/forms/textarea.h"
#include "app/components/modal_dialog.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/sales_controller/payment_modes_controller.h"
#include "app/components/cash_management/cash_denomination_form.h"
#include "core/real_text.h"
#include "core/registry.h"
#include "core/task.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcCountDialog, "pos.cash.count", QtInfoMsg)

namespace {
QLabel *label(const QString &text, int size, int weight, const QColor &colour, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  l->setFont(appFont(size, weight));
  l->setStyleSheet(style::text(colour));
  return l;
}

} // namespace

// The comparison ignores case, so Cash and CASH both match, but the name must otherwise be exactly
// cash.
bool isCashType(const QString &name) { return name.toLower() == QLatin1String("cash"); }

sale::Cents calcDiff(const QString &entered, sale::Cents expected) {
  qCInfo(lcCountDialog).noquote() << "calc diff running " + entered + " " + sale::formatAmount(expected);
  // Text that does not parse counts as zero, so an empty field is compared as if nothing had been
  // counted.
  return sale::difference(sale::parseAmount(entered).value_or(0), expected);
}

DrawerCountDialog::DrawerCountDialog(std::function<void()> onSubmit, const QString &title, RxBool *busy,
                                     bool closeMode, bool onlyShowCashAmount, QSize size, QWidget *parent)
    : QWidget(parent), m_cash(Get::find<CashController>()), m_onSubmit(std::move(onSubmit)), m_busy(busy),
      m_closeMode(closeMode), m_onlyCash(onlyShowCashAmount) {
  setObjectName(QStringLiteral("DrawerCountDialog"));
  setFixedSize(size);
  auto *panel = new RoundedPanel(16, pureWhite(), this);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(panel);
  auto *column = new QVBoxLayout(panel);
  column->setContentsMargins(30, 24, 30, 24);
  column->setSpacing(16);
  auto *heading = label(title, 24, 700, pureBlack(), panel);
  heading->setObjectName(QStringLiteral("dialogTitle"));
  heading->setStyleSheet(style::text(appColor()));
  column->addWidget(heading);

  auto *scroll = m_scroll = new QScrollArea(panel);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(style::sheet(QStringLiteral("QScrollArea { background: @pureWhite; border: none; }")));
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *holder = new QWidget(scroll);
  holder->setObjectName(QStringLiteral("countBody"));
  holder->setStyleSheet(style::sheet(QStringLiteral("QWidget#countBody { background: @pureWhite; }")));
  // This layout holds one body at a time, either the mode rows or the denomination form, and
  // rebuild swaps them.
  m_bodyLayout = new QVBoxLayout(holder);
  m_bodyLayout->setContentsMargins(0, 0, 0, 0);
  scroll->setWidget(holder);
  column->addWidget(scroll, 1);

  auto *buttons = new QHBoxLayout();
  buttons->addStretch(1);
  const QString buttonStyle = style::sheet(QStringLiteral(
      "QPushButton { background: %1; color: @pureWhite; border-radius: 10px; }"
      "QPushButton:disabled { background: @hairline; color: @captionText; }"));
  m_close = new QPushButton(QStringLiteral("Close"), panel);
  m_close->setObjectName(QStringLiteral("closeButton"));
  m_close->setFixedSize(130, 50);
  m_close->setFont(appFont(14, 700));
  m_close->setStyleSheet(buttonStyle.arg(captionText().name()));
  m_submit = new QPushButton(panel);
  m_submit->setObjectName(QStringLiteral("submitButton"));
  m_submit->setFixedSize(130, 50);
  m_submit->setFont(appFont(14, 700));
  m_submit->setStyleSheet(buttonStyle.arg(appColor().name()));
  buttons->addWidget(m_close);
  buttons->addSpacing(12);
  buttons->addWidget(m_submit);
  column->addLayout(buttons);

  // Close throws away the cash inputs kept in the controller before it dismisses the dialog.
  connect(m_close, &QPushButton::clicked, this, [this] {
    if (m_cash) m_cash->resetCashInputs();
    closeAppDialog(this);
  });
  connect(m_submit, &QPushButton::clicked, this, &DrawerCountDialog::submit);
  // The buttons follow the busy flag as it changes, so submit comes back when a request ends,
  // without a rebuild.
  if (m_busy) connect(m_busy.data(), &ObservableBase::changed, this, [this] { updateButtons(); });
  rebuild();
}

void DrawerCountDialog::showForm() {
  // The flag is set before rebuild, because rebuild chooses the body by isFormShown and the submit
  // label by this flag.
  m_formFlag = true;
  rebuild();
}

void DrawerCountDialog::updateCashAmountFromDenomination() {
  // Stores the latest running total from the form as the controller's cash input, in cents.
  if (m_cash) m_cash->saveCashInputsCents(m_runningTotal);
}

void DrawerCountDialog::updateButtons() {
  const bool busy = m_busy && m_busy->value();
  // Submit only while every count reads: a refused field shows its reason under the total.
  const bool countsRead = !m_form || m_form->refused().isEmpty();
  m_submit->setEnabled(!busy && countsRead);
  // Busy wins over everything else. While a request runs the label reads Please wait...; otherwise
  // it reads Continue over the denomination form and Submit over the rows.
  m_submit->setText(busy ? QStringLiteral("Please wait...")
                    : m_formFlag ? QStringLiteral("Continue")
                                 : QStringLiteral("Submit"));
}

void DrawerCountDialog::rebuild() {
  updateButtons();
  if (m_body) {
    m_bodyLayout->removeWidget(m_body);
    m_body->hide();
    // The old body is hidden and deleted later rather than at once, because rebuild can run from a
    // click handler inside that body (a mode title, the form's back callback).
    m_body->deleteLater();
  }
  // These are cleared so nothing points into the body being deleted; buildRows sets m_cashBox
  // again when a cash mode is shown.
  m_form = nullptr;
  m_cashBox = nullptr;
  if (isFormShown()) {
    // The first callback goes back to the rows. The last callback receives each new total, saves
    // it to the controller at once and rechecks the buttons, so the total is already stored when
    // the cashier leaves the form.
    m_form = new CashDenominationForm([this] {
      m_formFlag = false;
      rebuild();
    }, !m_onlyCash, [this](sale::Cents total) {
      m_runningTotal = total;
      updateCashAmountFromDenomination();
      updateButtons();
    });
    m_body = m_form;
  } else {
    m_body = buildRows();
  }
  m_bodyLayout->addWidget(m_body);
  m_body->show();
  m_bodyLayout->activate();
}

QWidget *DrawerCountDialog::buildRows() {
  auto *body = new QWidget();
  auto *column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(20);
  auto *grid = new QGridLayout();
  grid->setHorizontalSpacing(43);
  grid->setVerticalSpacing(20);
  // Modes appear in the controller's order.
  const QList<PaymentMode> modes = Get::find<PaymentModesController>()->paymentModes.value();
  const std::optional<QString> cashId = m_cash->cashModeId();
  int index = 0;
  for (const PaymentMode &mode : modes) {
    const QString &id = mode.id;
    const QString &name = mode.name;
    // Without a cash mode id no mode counts as cash, so every mode is shown read-only and the
    // count form cannot be opened from the grid.
    const bool isCash = cashId && id == *cashId;
    const QColor colour = isCash ? pureBlack() : mutedText();
    // As high as what it shows: rows of fixed height would push the Notes box below the scroll edge.
    auto *cell = new QWidget(body);
    cell->setMinimumWidth(220);
    auto *c = new QVBoxLayout(cell);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(6);
    auto *title = new QPushButton(name + QLatin1Char(' ') +
                                      (isCash && m_closeMode ? QStringLiteral("(Max difference \u00b110)") : QString()),
                                  cell);
    title->setFlat(true);
    title->setObjectName(isCash ? QStringLiteral("cashLabel") : QStringLiteral("modeLabel"));
    title->setFont(appFont(15, 700));
    title->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-align: left; border: none; }").arg(colour.name()));
    // A tap on the cash title opens the count form; a tap on any other title only redraws the
    // grid.
    connect(title, &QPushButton::clicked, this, [this, isCash] {
      if (isCash) showForm();
      else rebuild();
    });
    c->addWidget(title);
    const std::optional<DrawerAmount> row = m_cash->countRow(id);
    // A mode with no count row shows an empty amount, which calcDiff reads as zero.
    const QString amount = row ? row->amount : QString();
    if (isCash) {
      m_cashBox = new QPushButton(cell);
      m_cashBox->setObjectName(QStringLiteral("cashBox"));
      m_cashBox->setMinimumHeight(44);
      auto *box = new QHBoxLayout(m_cashBox);
      box->setContentsMargins(12, 0, 12, 0);
      auto *value = label(amount, 15, 600, pureBlack(), m_cashBox);
      value->setObjectName(QStringLiteral("cashAmount"));
      value->setWordWrap(false);
      auto *edit = label(QStringLiteral("Edit Cash Amounts"), 14, 600, pureBlack(), m_cashBox);
      edit->setWordWrap(false);
      box->addWidget(value);
      box->addStretch(1);
      box->addWidget(edit);
      // The labels let clicks through, so the whole box acts as one button.
      value->setAttribute(Qt::WA_TransparentForMouseEvents);
      edit->setAttribute(Qt::WA_TransparentForMouseEvents);
      m_cashBox->setStyleSheet(style::sheet(QStringLiteral("QPushButton#cashBox { background: @softFill; border-radius: 8px; }")));
      connect(m_cashBox, &QPushButton::clicked, this, [this] { showForm(); });
      c->addWidget(m_cashBox);
    } else {
      auto *field = new QLineEdit(amount, cell); // read-only amount of a non-cash mode
      field->setObjectName(QStringLiteral("modeAmount"));
      field->setReadOnly(true);
      field->setMinimumHeight(44);
      field->setStyleSheet(style::sheet(QStringLiteral("QLineEdit { background: @panelFill; color: @mutedText; border: 1px solid @lightBorder;"
                                          " border-radius: 8px; padding: 6px; }")));
      c->addWidget(field);
    }
    if (m_closeMode) {
      // The expected amount comes from the expected rows and the difference from what the count
      // row holds; a negative difference adds the warning below.
      const sale::Cents expected = CashController::drawerAmountCents(m_cash->expectedRows(), id);
      const sale::Cents diff = calcDiff(amount, expected);
      c->addWidget(label(QStringLiteral(" (Expected: ") + realText(double(expected) / 100.0) +
                             QStringLiteral(", Diff: ") + realText(double(diff) / 100.0) + QLatin1Char(')'),
                         13, 500, colour, cell));
      if (diff < 0) {
        auto *warning = label(QStringLiteral("Closing amount is lower than expected amount!"), 13, 600, dangerRed(), cell);
        warning->setObjectName(QStringLiteral("lowerWarning"));
        c->addWidget(warning);
      }
    } else {
      c->addWidget(label(name, 13, 500, colour, cell));
    }
    c->addStretch(1);
    // Cells fill three columns, row by row, so the fourth mode starts the second row.
    grid->addWidget(cell, index / 3, index % 3);
    ++index;
  }
  column->addLayout(grid);
  if (m_closeMode) {
    auto *notesBox = new QWidget(body);
    notesBox->setMaximumWidth(500);
    auto *n = new QVBoxLayout(notesBox);
    n->setContentsMargins(0, 0, 0, 0);
    n->addWidget(label(QStringLiteral("Notes"), 15, 700, pureBlack(), notesBox));
    // The text area is bound to the controller's notes, so the typed notes are already there when
    // onSubmit runs.
    auto *notes = new Textarea(&m_cash->notes, notesBox);
    notes->setObjectName(QStringLiteral("notesInput"));
    // Taking the keyboard, the box scrolls whole into view (a drawer with many payment modes).
    notes->installEventFilter(this);
    m_notesBox = notesBox;
    n->addWidget(notes);
    column->addWidget(notesBox);
  }
  column->addStretch(1);
  return body;
}

bool DrawerCountDialog::eventFilter(QObject *watched, QEvent *event) {
  // The filter sits on the text area, so the check is on its parent. Zero margins scroll just far
  // enough to show the whole notes box.
  if (event->type() == QEvent::FocusIn && m_notesBox && watched->parent() == m_notesBox)
    m_scroll->ensureWidgetVisible(m_notesBox, 0, 0);
  return QWidget::eventFilter(watched, event);
}

void DrawerCountDialog::submit() {
  // A tap while a request runs does nothing, even if the button still looks enabled.
  if (m_busy && m_busy->value()) return;
  // A refused count is shown in red under the total; nothing goes on until it is corrected.
  if (m_form && !m_form->refused().isEmpty()) {
    m_form->messageLabel()->show();
    return;
  }
  // In the form, submit only saves the total and returns to the rows; the request is sent from the
  // rows.
  if (m_formFlag) {
    updateCashAmountFromDenomination();
    m_formFlag = false;
    rebuild();
    return;
  }
  if (m_closeMode && m_cash) {
    const std::optional<QString> cashId = m_cash->cashModeId();
    // Without a cash mode there is no cash row to check: the rows go as they are.
    if (cashId) {
      const sale::Cents expected = CashController::drawerAmountCents(m_cash->expectedRows(), *cashId);
      const std::optional<DrawerAmount> row = m_cash->countRow(*cashId);
      const sale::Cents counted = row ? sale::parseAmount(row->amount).value_or(0) : 0;
      // Confirmation is asked only when sale::needsCashOutConfirmation says so. The confirm
      // callback saves the cash input and runs onSubmit, and the cancel callback closes this count
      // dialog.
      if (sale::needsCashOutConfirmation(counted, expected)) {
        // The callbacks run after the question closes, when this dialog may already be gone, so
        // each one checks self first.
        QPointer<DrawerCountDialog> self(this);
        startTask(showConfirmationDialog(
                      this, QStringLiteral("Cash difference is greater than \u00b110"),
                      [self] {
                        if (!self) return;
                        self->updateCashAmountFromDenomination();
                        if (self->m_onSubmit) self->m_onSubmit();
                      },
                      QStringLiteral("Confirm Cash Out?"), QStringLiteral("No"), QStringLiteral("Yes"),
                      [self] {
                        if (self) closeAppDialog(self);
                      }),
                  "cash-out confirmation");
        return;
      }
    }
  }
  // The cash input is saved once more right before onSubmit, so the request sees the latest total.
  updateCashAmountFromDenomination();
  if (m_onSubmit) m_onSubmit();
}

QStringList DrawerCountDialog::bodyTexts() const {
  QStringList out;
  if (!m_body) return out;
  // isVisibleTo judges visibility relative to the body, so it works even while the dialog itself
  // is hidden. Labels come first, then the button texts that are not empty.
  for (QLabel *l : m_body->findChildren<QLabel *>())
    if (l->isVisibleTo(m_body)) out << l->text();
  for (QPushButton *b : m_body->findChildren<QPushButton *>())
    if (!b->text().isEmpty() && b->isVisibleTo(m_body)) out << b->text();
  return out;
}

DialogBarrier *showDrawerOpenDialog(QObject *context, std::function<void()> onSubmit, const QString &title,
                                    RxBool *busy, bool closeMode, bool onlyShowCashAmount) {
  auto *cash = Get::find<CashController>();
  // Each dialog starts from reset inputs.
  cash->resetCashInputs();
  if (closeMode) {
    const std::optional<QString> cashId = cash->cashModeId();
    QList<DrawerAmount> rows = cash->countRows();
    // When closing, each non-cash mode's count row takes its expected amount, since those modes
    // are shown read-only; the cash row is left for the cashier to count.
    for (const DrawerAmount &expected : cash->expectedRows()) {
      // Without a cash mode, every expected row is skipped with a warning and the count rows keep
      // their values.
      if (!cashId) {
        qCWarning(lcCountDialog) << "error in getting amount dialog" << "no cash mode";
        continue;
      }
      if (expected.modeOfPaymentId == *cashId) continue;
      bool found = false;
      for (DrawerAmount &row : rows) {
        if (row.modeOfPaymentId != expected.modeOfPaymentId) continue;
        row.amount = expected.amount;
        found = true;
        break;
      }
      // An expected mode with no count row is logged and not added.
      if (!found) qCWarning(lcCountDialog).noquote() << "error in getting amount dialog" << "no count row for" << expected.modeOfPaymentId;
    }
    // The updated rows are written back in a single set.
    cash->countRows.set(rows);
  }
  QWidget *host = overlay::hostFor(context);
  QSize size(1030, 570);
  // The dialog is the host's size less 250 by 150, but at least 480 by 400. A 1280 by 800 host
  // gives 1030 by 650; with no host the size stays 1030 by 570.
  if (host) size = QSize(qMax(480, host->width() - 250), qMax(400, host->height() - 150));
  auto *dialog = new DrawerCountDialog(std::move(onSubmit), title, busy, closeMode, onlyShowCashAmount, size);
  return openAppDialog(context, dialog, false);
}
