#pragma once
// The drop-down of the forms: fills its width (at most 600), hint "Select", rounded outline (radius 50), grey
// (sandBorder()) or black, a down arrow inside it. With a value chosen, a close mark beside it reports null.
// Entries carry any value (QVariant); an entry whose value is null is a placeholder ("Select an option").
#include <QComboBox>
#include <QToolButton>
#include <QVariant>
#include <QWidget>
#include <functional>

class QLabel;

// Draws the down arrow of a rounded `combo` inside its box, `inset` px in from its right edge (clear of the
// corner's curve), and keeps the combo's text clear of it. The combo's style sheet becomes `boxRule` (its
// "QComboBox { ... }" rule) followed by the arrow's rules, whose right padding wins over the box rule's.
QLabel *placeDropArrow(QComboBox *combo, const QString &boxRule, int inset);

struct DropdownEntry {
  QString label;
  QVariant value;
};

class CustomDropdown : public QWidget {
  Q_OBJECT
public:
  CustomDropdown(bool greyBorder, std::function<void(const QVariant &)> onChanged, const QList<DropdownEntry> &entries,
                 const QVariant &value, QWidget *parent = nullptr);

  // Replaces the entries and the current value without reporting a change.
  void setEntries(const QList<DropdownEntry> &entries, const QVariant &value);
  QList<DropdownEntry> entries() const { return m_entries; }
  QVariant value() const { return m_value; }
  // The label shown (the hint "Select" when nothing is chosen and there is no placeholder entry).
  QString shownText() const;
  bool greyBorder() const { return m_grey; }
  QComboBox *comboBox() const { return m_combo; }
  // Shown only while a value is chosen.
  QToolButton *clearButton() const { return m_clear; }

  // Chooses the entry at `index` as the user would.
  void choose(int index);

private:
  void sync();
  bool m_grey;
  std::function<void(const QVariant &)> m_onChanged;
  QList<DropdownEntry> m_entries;
  QVariant m_value;
  QComboBox *m_combo;
  QToolButton *m_clear;
  bool m_updating = false;
};
