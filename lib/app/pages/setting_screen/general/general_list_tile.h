#pragma once
// One row of the General tab: an icon, and beside it the caption above the value (the value larger and
// darker). Texts are shown as plain text.
#include <QWidget>

class QLabel;

class GeneralListTile : public QWidget {
  Q_OBJECT
public:
  GeneralListTile(const QString &iconPath, const QString &caption, const QString &value, QWidget *parent = nullptr);

  QString caption() const;
  QString value() const;
  void setValue(const QString &value);

private:
  QLabel *m_icon = nullptr;
  QLabel *m_caption = nullptr;
  QLabel *m_value = nullptr;
};
