/*
 * The numpad for one payment line: every key tap or keystroke goes to a sale::NumpadModel, which
 * holds the typed amount and refuses bad input, and the amount label is redrawn from the model
 * after each press. Whether Tender may go ahead is reported through allowTenderChanged on show and
 * after every accepted press; Confirm emits tenderRequested in dollars, and Cancel or Escape emits
 * cancelRequested. setPaid puts it in a paid state that hides the keys, limit and Confirm and
 * ignores input. setTerminalFailed swaps Cancel for a print-invoice button whose completion also
 * emits cancelRequested.
 */
#include "app/pages/sales_screen/product_details/custom_numpad.h"

#include "app/components/colors.h"
#include "app/components/pdf/print_invoice_btn.h"
#include "app/components/app_style.h"
#include "core/common_method.h"
#include "core/money.h"

#include <QGridLayout>
#include <algorithm>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPointer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcNumpad, "pos.checkout.numpad", QtInfoMsg)

using sale::NumpadModel;

namespace {
QString dollars(qint64 cents) { return money::centsText(cents); }

// Written with @ tokens; every use passes it through style::sheet rather than setting it as a raw
// style sheet.
const char *kKeyStyle =
    "QPushButton { background: @pureWhite; color: @inkText; border: 1px solid @hairline; border-radius: 8px;"
    " font-size: 22px; font-weight: 600; min-height: 54px; }"
    "QPushButton:pressed { background: @panelFill; }";
} // namespace

// The model gets the mode, amount to pay and points values once; m_inputs is kept so paidLines can
// be handed to allowTender later.
CustomNumpad::CustomNumpad(const Inputs &inputs, QWidget *parent)
    : QWidget(parent), m_inputs(inputs),
      m_model(inputs.mode, inputs.amountToPay, inputs.pointsLimit, inputs.pointsValueText) {
  setObjectName(QStringLiteral("CustomNumpad"));
  // StrongFocus lets keyPressEvent receive typed keys; every button below is NoFocus so focus
  // stays on the numpad and Enter is never taken by a focused button.
  setFocusPolicy(Qt::StrongFocus);
  const bool redeem = inputs.mode == NumpadModel::Mode::Redeem;

  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(8);
  auto *header = new QLabel(redeem ? QStringLiteral("Redeem Value : $ ") + inputs.pointsValueText : QStringLiteral("Payment "));
  header->setObjectName(QStringLiteral("numpadHeader"));
  header->setStyleSheet(style::text(inkText(), 18, 700));
  outer->addWidget(header);

  auto *amountRow = new QHBoxLayout;
  m_amount = new QLabel;
  m_amount->setObjectName(QStringLiteral("numpadAmount"));
  m_amount->setStyleSheet(style::text(inkText(), 32, 700));
  auto *clear = new QPushButton(QStringLiteral("✕"));
  clear->setObjectName(QStringLiteral("numpadClear"));
  clear->setFocusPolicy(Qt::NoFocus);
  clear->setFixedSize(36, 36);
  clear->setStyleSheet(style::sheet(QStringLiteral("QPushButton { color: @inkText; background: @panelFill; border-radius: 18px; font-size: 16px; }")));
  // Clear resets the model and redraws, but unlike apply it does not emit allowTenderChanged.
  connect(clear, &QPushButton::clicked, this, [this] {
    m_model.clear();
    refresh();
  });
  amountRow->addWidget(m_amount, 1);
  amountRow->addWidget(clear);
  outer->addLayout(amountRow);

  // The limit text is built from amountToPay at construction and never updated afterwards.
  auto *limit = m_limit = new QLabel(QStringLiteral("Amount for ") + inputs.modeName + QStringLiteral(" Max $(") +
                           dollars(inputs.amountToPay) + QStringLiteral(")"));
  limit->setObjectName(QStringLiteral("numpadLimit"));
  limit->setWordWrap(true);
  limit->setTextFormat(Qt::PlainText);
  limit->setStyleSheet(style::text(mutedText(), 14));
  outer->addWidget(limit);
  m_paid = new QLabel;
  m_paid->setObjectName(QStringLiteral("numpadPaid"));
  m_paid->setWordWrap(true);
  m_paid->setTextFormat(Qt::PlainText);
  m_paid->setStyleSheet(style::text(successGreen(), 18, 700));
  m_paid->hide();
  outer->addWidget(m_paid);

  auto *body = new QHBoxLayout;
  m_keys = new QWidget;
  auto *grid = new QGridLayout(m_keys);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(8);
  int row = 0;
  // Captures grid by reference, so it is only usable inside the constructor; the id becomes both
  // the object name suffix and what tapKey dispatches on.
  auto key = [&](const QString &label, const QString &id, int r, int c) {
    auto *b = new QPushButton(label);
    b->setObjectName(QStringLiteral("key_") + id);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(style::sheet(QString::fromLatin1(kKeyStyle)));
    connect(b, &QPushButton::clicked, this, [this, id] { tapKey(id); });
    grid->addWidget(b, r, c);
  };
  // The quick amounts are cents shown as whole dollars by integer division, e.g. 2550 shows as
  // $25; they take row 0 and push the digits down one row.
  if (!redeem && m_model.hasQuick()) {
    for (int i = 0; i < 3; ++i) key(QStringLiteral("$") + QString::number(m_model.quick()[size_t(i)] / 100), QStringLiteral("q%1").arg(i), 0, i);
    row = 1;
  }
  // Digit d goes to row + (d-1)/3, column (d-1)%3, e.g. 5 lands in row + 1, column 1; backspace, 0
  // and dot fill the row below.
  for (int d = 1; d <= 9; ++d) key(QString::number(d), QString::number(d), row + (d - 1) / 3, (d - 1) % 3);
  key(QStringLiteral("⌫"), QStringLiteral("back"), row + 3, 0);
  key(QStringLiteral("0"), QStringLiteral("0"), row + 3, 1);
  key(QStringLiteral("."), QStringLiteral("dot"), row + 3, 2);
  body->addWidget(m_keys, 3);

  auto *side = new QVBoxLayout;
  m_side = side;
  m_tender = new QPushButton(QStringLiteral("Confirm"));
  m_tender->setObjectName(QStringLiteral("numpadTender"));
  m_tender->setFocusPolicy(Qt::NoFocus);
  m_tender->setMinimumHeight(120);
  m_tender->setStyleSheet(style::sheet(QStringLiteral("QPushButton { background: @appColor; color: @pureWhite; border-radius: 8px; font-size: 20px;"
                                         " font-weight: 700; } QPushButton:disabled { background: @disabledFill; }")));
  connect(m_tender, &QPushButton::clicked, this, &CustomNumpad::tender);
  m_cancel = new QPushButton(QStringLiteral("Cancel"));
  m_cancel->setObjectName(QStringLiteral("numpadCancel"));
  m_cancel->setFocusPolicy(Qt::NoFocus);
  m_cancel->setMinimumHeight(54);
  m_cancel->setStyleSheet(style::sheet(QStringLiteral("QPushButton { background: @dangerRed; color: @pureWhite; border-radius: 8px;"
                                         " font-size: 18px; font-weight: 700; }")));
  connect(m_cancel, &QPushButton::clicked, this, &CustomNumpad::cancelRequested);
  side->addWidget(m_tender);
  side->addWidget(m_cancel);
  side->addStretch();
  body->addLayout(side, 2);
  outer->addLayout(body);

  QString hints = QStringLiteral("NOTE :  ");
  if (!redeem && m_model.hasQuick())
    hints += QStringLiteral("Q = %1   W = %2   E = %3   ")
                 .arg(m_model.quick()[0] / 100)
                 .arg(m_model.quick()[1] / 100)
                 .arg(m_model.quick()[2] / 100);
  hints += QStringLiteral("⌫  =  Backspace   Escape = Cancel   Enter = Tender");
  auto *note = new QLabel(hints);
  note->setObjectName(QStringLiteral("numpadHints"));
  note->setWordWrap(true);
  note->setStyleSheet(style::text(mutedText(), 13));
  outer->addWidget(note);
  outer->addStretch();
  refresh();
}

// Focus is taken on show so the keyboard works at once, and the tender permission is re-sent so
// the owner's Tender state matches this model.
void CustomNumpad::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  setFocus(Qt::OtherFocusReason);
  Q_EMIT allowTenderChanged(m_model.allowTender(m_inputs.paidLines));
}

void CustomNumpad::setButtonTitle(const QString &title) { m_tender->setText(title); }

// Confirm is enabled only when not busy and not in the paid state.
void CustomNumpad::setBusy(bool busy) { m_tender->setEnabled(!busy && m_paid->isHidden()); }

void CustomNumpad::setPaid(const QString &text, qint64 saleLeftToPayCents) {
  const bool paid = !text.isEmpty();
  m_paid->setText(text);
  m_paid->setVisible(paid);
  m_keys->setVisible(!paid);
  m_limit->setVisible(!paid);
  m_tender->setVisible(!paid);
  // Confirm stays enabled only if it already was, so leaving the paid state does not re-enable it;
  // setBusy(false) is what turns it back on.
  m_tender->setEnabled(!paid && m_tender->isEnabled());
  m_cancel->setText(paid ? QStringLiteral("Back to payments") : QStringLiteral("Cancel"));
  // A negative amount left is shown as $0.00 left to pay.
  if (paid) m_amount->setText(QStringLiteral("$") + dollars(std::max<qint64>(0, saleLeftToPayCents)) + QStringLiteral(" left to pay"));
  else refresh();
}

void CustomNumpad::refresh() {
  // Outside Redeem the amount is parsed from the model's text, and text that does not parse shows
  // as $0.
  const qint64 c = m_model.mode() == NumpadModel::Mode::Redeem ? m_model.cents() : sale::centsOfText(m_model.text()).value_or(0);
  m_amount->setText(QStringLiteral("$") + dollars(c));
}

void CustomNumpad::apply(NumpadModel::Key key, int digit, int quick) {
  // All input is ignored while the paid message is showing.
  if (!m_paid->isHidden()) return;
  const NumpadModel::Refusal r = m_model.press(key, digit, quick);
  if (!r.isEmpty()) CommonMethod::showToastUsingDefaultSystem(this, r.message, r.title, QStringLiteral("error"));
  refresh();
  Q_EMIT allowTenderChanged(m_model.allowTender(m_inputs.paidLines));
}

// Ids map back to model keys: "q1" is quick index 1, and any other id is read as a digit.
void CustomNumpad::tapKey(const QString &key) {
  if (key == QLatin1String("back")) apply(NumpadModel::Key::Back);
  else if (key == QLatin1String("dot")) apply(NumpadModel::Key::Dot);
  else if (key.startsWith(QLatin1Char('q'))) apply(NumpadModel::Key::Quick, 0, key.mid(1).toInt());
  else apply(NumpadModel::Key::Digit, key.toInt());
}

void CustomNumpad::tender() {
  // Both checks are needed because Enter reaches here even when the Confirm button is disabled or
  // hidden.
  if (!m_tender->isEnabled() || !m_paid->isHidden()) return;
  Q_EMIT allowTenderChanged(m_model.allowTender(m_inputs.paidLines));
  NumpadModel::Refusal why;
  if (!m_model.confirmable(&why)) {
    // The model may refuse with an empty reason, in which case nothing is shown.
    if (!why.isEmpty()) CommonMethod::showToastUsingDefaultSystem(this, why.message, why.title, QStringLiteral("error"));
    return;
  }
  // Cents become dollars as a double, e.g. 1250 is sent as 12.5.
  Q_EMIT tenderRequested(double(m_model.cents()) / 100.0);
}

void CustomNumpad::keyPressEvent(QKeyEvent *event) {
  const int k = event->key();
  if (k == Qt::Key_Return || k == Qt::Key_Enter) return tender();
  if (k == Qt::Key_Escape) return Q_EMIT cancelRequested();
  if (k == Qt::Key_Backspace) return apply(NumpadModel::Key::Back);
  if (k == Qt::Key_Period) return apply(NumpadModel::Key::Dot);
  // Q, W and E always ask for quick indexes 0 to 2, even in Redeem mode or with no quick row;
  // whether that is allowed is left to the model.
  if (k == Qt::Key_Q) return apply(NumpadModel::Key::Quick, 0, 0);
  if (k == Qt::Key_W) return apply(NumpadModel::Key::Quick, 0, 1);
  if (k == Qt::Key_E) return apply(NumpadModel::Key::Quick, 0, 2);
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return apply(NumpadModel::Key::Digit, k - Qt::Key_0);
  qCDebug(lcNumpad) << "Enter any entry";
  // Keys not handled above go to the base class.
  QWidget::keyPressEvent(event);
}

void CustomNumpad::setTerminalFailed(bool failed, const PaymentTerminal *reply) {
  // Nothing is done when the state already matches, since a print button exists exactly while
  // failed is set.
  if (failed == (m_print != nullptr)) return;
  if (!failed) {
    delete m_print;
    m_print = nullptr;
    m_cancel->show();
    return;
  }
  PrintInvoiceOptions options;
  // The QPointer keeps the completion callback from emitting on a numpad already deleted.
  QPointer<CustomNumpad> self(this);
  options.onPrintComplete = [self] {
    if (self) Q_EMIT self->cancelRequested();
  };
  if (reply) options.paymentResponse = *reply;
  m_print = new PrintInvoiceBtn(std::nullopt, true, std::move(options));
  m_print->setObjectName(QStringLiteral("numpadPrint"));
  m_print->setFocusPolicy(Qt::NoFocus);
  // The print button takes Cancel's place in the side column; clearing the failure deletes it and
  // shows Cancel again.
  m_side->insertWidget(m_side->indexOf(m_cancel), m_print);
  m_cancel->hide();
}
