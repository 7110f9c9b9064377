/*
 * Keeps the checked labels and the chosen radio label as state and rebuilds the whole menu from
 * that state: at construction, in setState and after each choice. Each entry's triggered signal
 * calls choose with its label. choose updates the state, reports it through the callback and
 * queues the next rebuild.
 */
#include "app/widget/forms/checkbox_radio_dropdown.h"
#include "core/log.h"

#include <QActionGroup>
#include <QDebug>

CheckboxRadioDropdown::CheckboxRadioDropdown(const QList<CheckboxRadioDropdownItem> &items, OnChanged onChanged,
                                             const QStringList &checked, const QString &radio, QWidget *parent)
    : QToolButton(parent), m_items(items), m_onChanged(std::move(onChanged)), m_checked(checked), m_radio(radio) {
  setObjectName(QStringLiteral("filter"));
  setText(QStringLiteral("⚲"));
  setAutoRaise(true);
  setPopupMode(QToolButton::InstantPopup);
  m_menu = new QMenu(this);
  setMenu(m_menu);
  rebuild();
}

void CheckboxRadioDropdown::setState(const QStringList &checked, const QString &radio) {
  m_checked = checked;
  m_radio = radio;
  rebuild();
}

void CheckboxRadioDropdown::rebuild() {
  m_menu->clear();
  QAction *title = m_menu->addAction(QStringLiteral("Sort By"));
  title->setEnabled(false);
  // Radio entries share one exclusive group, so at most one of them shows as checked.
  auto *radios = new QActionGroup(m_menu);
  radios->setExclusive(true);
  for (const CheckboxRadioDropdownItem &item : m_items) {
    QAction *a = m_menu->addAction(item.label);
    a->setCheckable(true);
    if (item.type == ItemType::checkbox) {
      a->setChecked(m_checked.contains(item.label));
    } else {
      a->setActionGroup(radios);
      a->setChecked(item.label == m_radio);
    }
    // The label is copied into the handler so that it does not refer to the loop's item.
    const QString label = item.label;
    connect(a, &QAction::triggered, this, [this, label] { choose(label); });
  }
}

void CheckboxRadioDropdown::choose(const QString &label) {
  qCInfo(lcUi).noquote() << "Selected: " + label;
  for (const CheckboxRadioDropdownItem &item : m_items) {
    // Only the first item with this label is acted on. A label that matches no item changes
    // nothing, but the menu is still rebuilt.
    if (item.label != label) continue;
    if (item.type == ItemType::checkbox) {
      // Toggles on a copy. With checked {"A"}, label "A" gives {} and label "B" gives {"A","B"};
      // removeAll also drops any duplicates.
      QStringList copy = m_checked;
      if (copy.contains(label)) copy.removeAll(label);
      else copy.append(label);
      m_checked = copy;
      if (m_onChanged) m_onChanged(copy, m_radio);
    } else {
      m_radio = label;
      if (m_onChanged) m_onChanged(m_checked, label);
    }
    break;
  }
  // The rebuild is queued because choose runs inside an action's triggered signal. Clearing the
  // menu at once would destroy the very action whose signal is running.
  QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}
