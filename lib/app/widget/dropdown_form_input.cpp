/*
 * Builds a labelled drop-down: a grey label over a combo box whose entries and current choice
 * setItems loads, and whose user picks go to onChanged as the picked entry's text. The m_updating
 * flag marks setItems' own changes so they are not reported. value() maps the combo's no-selection
 * index (-1) to std::nullopt, which is when the hint shows.
 */
#include "app/widget/dropdown_form_input.h"

#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/app_style.h"
#include "app/components/custom_dropdown.h"
#include "app/components/wheel_guard.h"

#include <QVBoxLayout>

DropdownFormInput::DropdownFormInput(const QString &label, const QString &hintSubject, const QStringList &items,
                                     std::optional<QString> value, std::function<void(const QString &)> onChanged,
                                     QWidget *parent)
    : QWidget(parent), m_onChanged(std::move(onChanged)) {
  wheel_guard::install();
  m_label = new QLabel(label, this);
  m_label->setFont(appFont(16));
  m_label->setStyleSheet(style::text(mutedText()));
  m_combo = new QComboBox(this);
  m_combo->setPlaceholderText(QStringLiteral("Select ") + hintSubject);
  m_combo->setFont(appFont(18));
  m_combo->setMinimumHeight(44);
  QPalette p = m_combo->palette();
  // The hint's grey goes on the palette's PlaceholderText role; the style sheet below does not set
  // it.
  p.setColor(QPalette::PlaceholderText, hintGrey());
  m_combo->setPalette(p);
  placeDropArrow(m_combo, style::sheet(QStringLiteral("QComboBox { background: @pureWhite; border: 1px solid @fieldBorder;"
                                                     " border-radius: 12px; padding: 4px 12px; }")), 12);
  auto *l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(10);
  l->addWidget(m_label);
  l->addWidget(m_combo);
  // setItems runs before the activated connection exists, so the starting choice is never
  // reported.
  setItems(items, value);
  // Qt emits activated when the user picks an entry, not on setCurrentIndex; the guard also covers
  // any activation while setItems is running.
  connect(m_combo, &QComboBox::activated, this, [this](int index) {
    if (m_updating || index < 0) return;
    if (m_onChanged) m_onChanged(m_combo->itemText(index));
  });
}

void DropdownFormInput::setItems(const QStringList &items, std::optional<QString> value) {
  m_updating = true;
  m_combo->clear();
  m_combo->addItems(items);
  // A value that is not among the items gives indexOf -1, as no value does. For example, items
  // {"A","B"} with value "C" gives -1, so the hint shows and value() returns std::nullopt.
  m_combo->setCurrentIndex(value ? int(items.indexOf(*value)) : -1);
  m_updating = false;
}

QStringList DropdownFormInput::items() const {
  QStringList out;
  for (int i = 0; i < m_combo->count(); ++i) out << m_combo->itemText(i);
  return out;
}

std::optional<QString> DropdownFormInput::value() const {
  if (m_combo->currentIndex() < 0) return std::nullopt;
  return m_combo->currentText();
}
