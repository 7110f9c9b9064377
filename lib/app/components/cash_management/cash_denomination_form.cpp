/*
 * Lays out one CashFormInput per denomination in a two-column grid, each seeded from the
 * CashController's counts, together with an optional back tile, the total and a message line. Each
 * edit goes through onFieldChanged: sale::checkCount judges the text, and the count (0 when
 * refused) is written to the controller. The row amount and the refusal message are then updated,
 * and updateTotalCashAmount recomputes the total from the controller and reports it through the
 * callback. A single-shot timer runs the first recount after construction.
 */
#include "app/components/cash_management/cash_denomination_form.h"

#include "app/components/app_style.h"
#include "app/components/colors.h"
#include "app/components/app_text_style.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "core/registry.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {
QString amountText(sale::Cents cents) { return QLatin1Char('$') + sale::formatAmount(cents); }
} // namespace

CashFormInput::CashFormInput(const QString &label, qint64 count, std::function<void(const QString &)> onChanged,
                             QWidget *parent)
    : QWidget(parent) {
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto *name = new QLabel(label, this);
  name->setObjectName(QStringLiteral("denominationLabel"));
  name->setFont(appFont(16, 700));
  name->setStyleSheet(style::text(pureBlack()));
  name->setMinimumWidth(44);
  auto *times = new QLabel(QStringLiteral("\u00d7"), this);
  times->setStyleSheet(style::text(mutedText()));
  times->setFont(appFont(14));
  // The field's text is kept as typed; the digits-only hint only steers input methods and
  // restricts nothing.
  m_field = new QLineEdit(this);
  m_field->setObjectName(QStringLiteral("countField"));
  m_field->setFixedWidth(100);
  m_field->setMaxLength(32);
  m_field->setInputMethodHints(Qt::ImhDigitsOnly);
  setRefused(false);
  // The starting count is set before textChanged is connected, so building a row does not write
  // back to the controller.
  m_field->setText(QString::number(count));
  m_amount = new QLabel(this);
  m_amount->setObjectName(QStringLiteral("rowAmount"));
  m_amount->setFont(appFont(16, 700));
  m_amount->setStyleSheet(style::text(pureBlack()));
  m_amount->setMinimumWidth(100);
  row->addWidget(name);
  row->addWidget(times);
  row->addWidget(m_field);
  row->addWidget(m_amount, 1);
  connect(m_field, &QLineEdit::textChanged, this, [onChanged = std::move(onChanged)](const QString &text) {
    if (onChanged) onChanged(text);
  });
}

void CashFormInput::setAmount(sale::Cents cents) { m_amount->setText(amountText(cents)); }

void CashFormInput::setRefused(bool refused) {
  m_field->setProperty("refused", refused);
  // Padding drops from 6 to 5 when the border grows from 1 to 2 px, so both states keep 7 px from
  // edge to text and the field does not change size.
  m_field->setStyleSheet(refused ? style::sheet(QStringLiteral("QLineEdit { background: @dangerFill; color: @pureBlack; border: 2px solid @dangerRed;"
                                                  " border-radius: 6px; padding: 5px; }"))
                                 : style::sheet(QStringLiteral("QLineEdit { background: @panelFill; color: @pureBlack; border: 1px solid @fieldBorder;"
                                                  " border-radius: 6px; padding: 6px; }")));
}

CashDenominationForm::CashDenominationForm(std::function<void()> backAction, bool showBackTile,
                                           std::function<void(sale::Cents)> totalChanged, QWidget *parent)
    : QWidget(parent), m_cash(Get::find<CashController>()), m_backAction(std::move(backAction)),
      m_totalChanged(std::move(totalChanged)) {
  setObjectName(QStringLiteral("CashDenominationForm"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  if (showBackTile) {
    auto *back = new QPushButton(QStringLiteral("\u2039  Back To Other Inputs"), this);
    back->setObjectName(QStringLiteral("backToOtherInputs"));
    back->setFlat(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setFont(appFont(16, 600));
    back->setStyleSheet(style::sheet(QStringLiteral("QPushButton { color: @pureBlack; text-align: left; padding: 8px 0; }")));
    connect(back, &QPushButton::clicked, this, [this] {
      // Leaving with a refused count would carry a count the cashier did not mean.
      if (!refused().isEmpty()) {
        m_message->show();
        return;
      }
      // Once the counts are accepted, a form without a back action does nothing on this tile.
      if (m_backAction) m_backAction();
    });
    m_back = back;
    column->addWidget(back);
  }
  auto *grid = new QGridLayout();
  grid->setHorizontalSpacing(50);
  grid->setVerticalSpacing(10);
  const auto counts = m_cash->denominationCounts();
  for (int i = 0; i < sale::kDenominationCount; ++i) {
    // A non-finite held count shows 0; others round to the nearest whole count, so 2.6 shows 3.
    const double held = counts[size_t(i)]->value();
    const qint64 shown = std::isfinite(held) ? qint64(std::llround(held)) : 0;
    auto *input = new CashFormInput(QString::fromLatin1(sale::denominations()[size_t(i)].label), shown,
                                    [this, i](const QString &text) { onFieldChanged(i, text); }, this);
    input->setAmount(sale::rowAmount(sale::denominations()[size_t(i)].face, shown));
    m_rows[size_t(i)] = input;
    // Two columns, filled row by row: index 0 goes at (0,0), 1 at (0,1) and 10 at (5,0).
    grid->addWidget(input, i / 2, i % 2);
  }
  column->addLayout(grid);
  column->addSpacing(10);
  // Shows $0.00 until the first recount replaces it.
  m_total = new QLabel(QStringLiteral("Total Amount: $0.00"), this);
  m_total->setObjectName(QStringLiteral("totalAmount"));
  m_total->setFont(appFont(20, 700));
  m_total->setStyleSheet(style::text(pureBlack()));
  column->addWidget(m_total);
  m_message = new QLabel(this);
  m_message->setObjectName(QStringLiteral("countMessage"));
  m_message->setFont(appFont(15, 600));
  m_message->setStyleSheet(style::text(dangerRed()));
  m_message->setWordWrap(true);
  m_message->hide();
  column->addWidget(m_message);
  column->addStretch(1);
  // The timer dies with the form, so a form closed before it fires does nothing.
  QTimer::singleShot(kFirstRecountMs, this, [this] { updateTotalCashAmount(); });
}

// Reads the reasons stored by onFieldChanged rather than the fields, so it reflects the last edit
// of each row.
QString CashDenominationForm::refused() const {
  // Every refused field with its own reason, one a line, in display order.
  QStringList lines;
  for (int i = 0; i < sale::kDenominationCount; ++i)
    if (!m_reasons[size_t(i)].isEmpty())
      lines << QString::fromLatin1(sale::denominations()[size_t(i)].label) + QStringLiteral(": ") + m_reasons[size_t(i)];
  return lines.join(QLatin1Char('\n'));
}

void CashDenominationForm::onFieldChanged(int index, const QString &text) {
  // With the controller gone, edits change nothing, not even the red mark.
  if (!m_cash) return;
  const sale::CountCheck check = sale::checkCount(text);
  // A refused text counts 0 until corrected, so no other number is ever taken for it.
  const qint64 count = check.count.value_or(0);
  m_reasons[size_t(index)] = check.reason;
  // A text is refused exactly when checkCount gives no count; its reason is kept for refused().
  m_rows[size_t(index)]->setRefused(!check.count);
  // The controller holds the count at once, so the total sees it before any Confirm.
  m_cash->denominationCounts()[size_t(index)]->set(double(count));
  m_rows[size_t(index)]->setAmount(sale::rowAmount(sale::denominations()[size_t(index)].face, count));
  const QString why = refused();
  m_message->setText(why);
  m_message->setVisible(!why.isEmpty());
  // The total is recomputed even for a refused text, with that row counted as 0.
  updateTotalCashAmount();
}

void CashDenominationForm::updateTotalCashAmount() {
  if (!m_cash) return;
  // When the controller gives no whole counts, the total is 0.
  const std::optional<sale::DenominationCounts> counts = m_cash->wholeCounts();
  m_totalCents = counts ? sale::countTotal(*counts) : 0;
  m_total->setText(QStringLiteral("Total Amount: ") + amountText(m_totalCents) +
                   (refused().isEmpty() ? QString() : QStringLiteral(" (a count is refused)")));
  // The total is reported on every recount, refused or not; embedders check refused() themselves.
  if (m_totalChanged) m_totalChanged(m_totalCents);
}
