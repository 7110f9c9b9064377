/*
 * Draws the form drop-down: a QComboBox with a hand-placed arrow label, a clear button beside it,
 * and a QVariant value matched against the entries. setEntries and sync set the combo while
 * m_updating is held. A user activation goes through choose, which stores the entry's value, syncs
 * and reports it. The clear button resets the value to null, syncs and reports null.
 * placeDropArrow builds the combo's style sheet and the arrow label.
 */
#include "app/components/custom_dropdown.h"

#include "app/components/app_text_style.h"
#include "app/components/app_style.h"
#include "app/components/colors.h"
#include "app/components/wheel_guard.h"
#include "core/shown_text.h"

#include <QHBoxLayout>
#include <QLabel>

QLabel *placeDropArrow(QComboBox *combo, const QString &boxRule, int inset) {
  constexpr int arrowWidth = 24;
  // The text stops short of the arrow; the style's own arrow is not drawn.
  QString rules = boxRule;
  // The right padding is inset + 24 + 2, so inset 18 gives 44 px of text clearance. The 24 px
  // drop-down sub-control sits inset − 4 = 14 px from the right, and the style's own arrow image
  // is removed.
  rules += QStringLiteral("QComboBox { padding-right: %1px; }"
                          "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right;"
                          " width: %2px; right: %3px; border: none; }"
                          "QComboBox::down-arrow { image: none; }")
               .arg(inset + arrowWidth + 2)
               .arg(arrowWidth)
               .arg(inset - 4);
  combo->setStyleSheet(rules);
  auto *arrow = new QLabel(QStringLiteral("\u25BE"), combo);
  arrow->setObjectName(QStringLiteral("arrow"));
  arrow->setFont(appFont(18));
  // Presses on the arrow pass through to the combo, so they still open its popup.
  arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
  QPalette ap = arrow->palette();
  ap.setColor(QPalette::WindowText, inkText());
  arrow->setPalette(ap);
  // A layout set on the combo itself, with a leading stretch, pushes the arrow to the combo's
  // right edge, `inset` px in.
  auto *inside = new QHBoxLayout(combo);
  inside->setContentsMargins(0, 0, inset, 0);
  inside->addStretch(1);
  inside->addWidget(arrow);
  return arrow;
}

CustomDropdown::CustomDropdown(bool greyBorder, std::function<void(const QVariant &)> onChanged,
                               const QList<DropdownEntry> &entries, const QVariant &value, QWidget *parent)
    : QWidget(parent), m_grey(greyBorder), m_onChanged(std::move(onChanged)) {
  wheel_guard::install();
  setMaximumWidth(600);
  m_combo = new QComboBox(this);
  m_combo->setPlaceholderText(QStringLiteral("Select"));
  m_combo->setFont(appFont(16));
  m_combo->setMinimumHeight(44);
  QPalette p = m_combo->palette();
  p.setColor(QPalette::PlaceholderText, hintGrey());
  m_combo->setPalette(p);
  const QString border = greyBorder ? sandBorder().name() : pureBlack().name();
  placeDropArrow(m_combo, QStringLiteral("QComboBox { border: 1px solid %1; border-radius: 22px; padding: 10px 15px; }").arg(border), 18);
  m_clear = new QToolButton(this);
  m_clear->setObjectName(QStringLiteral("clear"));
  m_clear->setText(QStringLiteral("✕"));
  m_clear->setAutoRaise(true);
  auto *l = new QHBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(m_combo, 1);
  l->addWidget(m_clear);
  // While m_updating is set, activations are ignored, so a refill or sync never runs choose.
  connect(m_combo, &QComboBox::activated, this, [this](int index) {
    if (!m_updating) choose(index);
  });
  connect(m_clear, &QToolButton::clicked, this, [this] {
    m_value = QVariant();
    sync();
    if (m_onChanged) m_onChanged(QVariant());
  });
  setEntries(entries, value);
}

void CustomDropdown::setEntries(const QList<DropdownEntry> &entries, const QVariant &value) {
  m_entries = entries;
  m_value = value;
  // The guard is held across clear() and the refill. sync() is run only after the list is
  // complete.
  m_updating = true;
  m_combo->clear();
  // Names from the back office (stores, payment modes) are shown on one line, as every name is.
  for (const DropdownEntry &e : entries) m_combo->addItem(shown_text::neutralised(e.label), e.value);
  m_updating = false;
  sync();
}

void CustomDropdown::sync() {
  m_updating = true;
  int index = -1;
  for (int i = 0; i < m_entries.size(); ++i) {
    // A null entry value matches only a null current value; any other entry matches by equality.
    // With a null value, an entry ("Select an option", null) at index 0 is picked. With no null
    // entry the index stays −1.
    if (m_entries[i].value.isNull() ? m_value.isNull() : m_entries[i].value == m_value) {
      index = i;
      break;
    }
  }
  // Index −1 leaves nothing selected, so the combo shows its "Select" placeholder.
  m_combo->setCurrentIndex(index);
  m_updating = false;
  // The clear button shows only while the value is not null.
  m_clear->setVisible(!m_value.isNull());
}

QString CustomDropdown::shownText() const {
  return m_combo->currentIndex() < 0 ? m_combo->placeholderText() : m_combo->currentText();
}

void CustomDropdown::choose(int index) {
  // Out-of-range indexes, −1 included, change nothing and report nothing.
  if (index < 0 || index >= m_entries.size()) return;
  m_value = m_entries[index].value;
  sync();
  if (m_onChanged) m_onChanged(m_value);
}
