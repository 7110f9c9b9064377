#pragma once
// One entry of the home screen's navigation column: the icon in near-white with the small centred label
// below it; a selected entry has a faint white background (white at 12 %). A click emits clicked().
#include <QAbstractButton>
#include <QPixmap>
#include <QString>

class NavBarItem : public QAbstractButton {
  Q_OBJECT
public:
  static constexpr QRgb kIconColor = 0xFFFFFFFF; // readable on the selected entry's lighter green too
  static constexpr QRgb kSelectedBackground = 0x1FFFFFFF;

  NavBarItem(const QString &iconPath, const QString &label, bool selected, QWidget *parent = nullptr);

  QString iconPath() const { return m_iconPath; }
  QString label() const { return text(); }
  bool isSelected() const { return m_selected; }
  void setSelected(bool selected);

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *) override;

private:
  QString m_iconPath;
  QPixmap m_icon;
  bool m_selected = false;
};
