#pragma once
// The labelled drop-down of manual registration: the label (grey, size 16), a 10 px gap and a drop-down on a
// white, outlined box with the hint "Select " + hint subject while nothing is chosen.
#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QWidget>
#include <functional>
#include <optional>

class DropdownFormInput : public QWidget {
  Q_OBJECT
public:
  DropdownFormInput(const QString &label, const QString &hintSubject, const QStringList &items,
                    std::optional<QString> value, std::function<void(const QString &)> onChanged,
                    QWidget *parent = nullptr);

  // Replaces the entries and the current choice without reporting a change.
  void setItems(const QStringList &items, std::optional<QString> value);
  QStringList items() const;
  // The chosen entry; std::nullopt while the hint shows.
  std::optional<QString> value() const;
  QComboBox *comboBox() const { return m_combo; }
  QLabel *label() const { return m_label; }
  QString hintText() const { return m_combo->placeholderText(); }

private:
  QLabel *m_label;
  QComboBox *m_combo;
  std::function<void(const QString &)> m_onChanged;
  bool m_updating = false;
};
