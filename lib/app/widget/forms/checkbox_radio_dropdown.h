#pragma once
// The sort-and-filter menu of the product list: a filter button opening a menu of "Sort By" and then the
// entries in order, check boxes and radio entries. Ticking a check box reports a copy of the checked labels
// with it added (or removed when unticked) and the chosen radio label; choosing a radio entry reports the
// checked labels unchanged and that label.
#include <QMenu>
#include <QStringList>
#include <QToolButton>
#include <functional>

enum class ItemType { radio, checkbox };

struct CheckboxRadioDropdownItem {
  ItemType type;
  QString label;
};

class CheckboxRadioDropdown : public QToolButton {
  Q_OBJECT
public:
  using OnChanged = std::function<void(const QStringList &checked, const QString &radio)>;
  CheckboxRadioDropdown(const QList<CheckboxRadioDropdownItem> &items, OnChanged onChanged,
                        const QStringList &checked, const QString &radio, QWidget *parent = nullptr);

  // The menu as it is built for the current state (entries: "Sort By", then one per item).
  QMenu *menu() const { return m_menu; }
  // Chooses the entry labelled `label` as the user would.
  void choose(const QString &label);
  void setState(const QStringList &checked, const QString &radio);

private:
  void rebuild();
  QList<CheckboxRadioDropdownItem> m_items;
  OnChanged m_onChanged;
  QStringList m_checked;
  QString m_radio;
  QMenu *m_menu;
};
