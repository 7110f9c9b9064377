#pragma once
// One entry of the home screen's navigation column: the icon in near-white with the small centred label
// below it; a selected entry has a faint white background (white at 12 %). A click emits clicked().
#include "app/components/colors.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QString>

class NavBarItem : public QAbstractButton {
  Q_OBJECT
public:
  static inline const QRgb kIconColor = pureWhite().rgba(); // readable on the selected entry's lighter green too
  static inline const QRgb kSelectedBackground = navSelectedShade().rgba();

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
