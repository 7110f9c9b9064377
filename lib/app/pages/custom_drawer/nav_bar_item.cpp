/*
 * Draws one navigation entry as a custom button: the icon is tinted once at construction to
 * kIconSize, centred 12 px from the top, with the label below it that may run to several lines. A
 * selected item gets a rounded background; setSelected repaints only when the state actually
 * changes.
 */
#include "app/pages/custom_drawer/nav_bar_item.h"

#include "app/components/app_assets.h"
#include "app/components/app_text_style.h"
#include "app/components/tinted_icon.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace {
constexpr int kIconSize = 26;

} // namespace

NavBarItem::NavBarItem(const QString &iconPath, const QString &label, bool selected, QWidget *parent)
    : QAbstractButton(parent), m_iconPath(iconPath), m_selected(selected) {
  setText(label);
  setObjectName(QStringLiteral("NavBarItem"));
  // The accessible name drops line breaks, so "Cash \nManagement" is read as "Cash Management".
  setAccessibleName(QString(label).replace(QLatin1Char('\n'), QString()));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setFont(appFont(11, 500));
  // The icon is tinted once for the device pixel ratio at construction time; a later change of
  // screen does not re-tint it.
  m_icon = tintedIcon(iconPath, kIconSize, QColor::fromRgba(kIconColor), devicePixelRatioF());
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void NavBarItem::setSelected(bool selected) {
  if (m_selected == selected) return;
  m_selected = selected;
  update();
}

QSize NavBarItem::sizeHint() const {
  const QFontMetrics fm(font());
  // One text line per '\n' plus one. For "Cash \nManagement" with a font height of 15, the height
  // is 12 + 26 + 6 + 2×15 + 12 = 86.
  const int lines = int(text().count(QLatin1Char('\n'))) + 1;
  return {90, 12 + kIconSize + 6 + lines * fm.height() + 12};
}

void NavBarItem::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The selection background is inset 6 px at the sides and 2 px top and bottom, so neighbouring
  // selected shapes do not touch.
  const QRectF r = QRectF(rect()).adjusted(6, 2, -6, -2);
  if (m_selected) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kSelectedBackground));
    p.drawRoundedRect(r, 8, 8);
  }
  const int top = 12;
  if (!m_icon.isNull()) p.drawPixmap(QPointF((width() - kIconSize) / 2.0, top), m_icon);
  p.setPen(QColor::fromRgba(kIconColor));
  p.setFont(font());
  // The text area starts just below the icon, at 12 + 26 + 6 = 44 px, which matches the layout
  // used by sizeHint.
  const QRectF textRect(0, top + kIconSize + 6, width(), height() - (top + kIconSize + 6));
  p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, text());
}
