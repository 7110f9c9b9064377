/*
 * Paints a user's tile: a rounded square in the given colour with the initials, and the name
 * underneath, elided to the tile's width.
 */
#include "app/widget/user_account.h"

#include "app/components/app_text_style.h"
#include "app/components/colors.h"

#include <QPainter>
#include <QPainterPath>

UserAccount::UserAccount(const QString &userName, const QColor &colour, QWidget *parent)
    : QAbstractButton(parent), m_name(userName), m_colour(colour) {
  // The object name carries the user name, e.g. "user:cashier", so a tile can be found by it.
  setObjectName(QStringLiteral("user:") + userName);
  setText(userName);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
  setToolTip(userName);
}

QString UserAccount::showFirstAndLastOnly(const QString &name) {
  if (name.isEmpty()) return QString();
  if (name.size() == 1) return name.toUpper();
  return (QString(name.front()) + QString(name.back())).toUpper();
}

const QList<QColor> &UserAccount::palette() {
  return avatarColours();
}

// The double modulo keeps negative positions in range: -1 gives index 7, 9 gives index 1.
QColor UserAccount::colourAt(int position) { return palette().at(((position % 8) + 8) % 8); }

void UserAccount::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The square leaves 28 px below for the name: at 120 x 140, side is 112, the square starts at x
  // 4 and the name row spans y 116 to 140.
  const int side = std::min(width(), height() - 28);
  const QRectF square((width() - side) / 2.0, 0, side, side);
  QPainterPath path;
  path.addRoundedRect(square, 16, 16);
  const QColor fill = isDown() ? m_colour.darker(115) : m_colour;
  p.fillPath(path, fill);
  p.setPen(readableTextOn(fill)); // white initials could not be read on the lighter badges
  p.setFont(appFont(32, 700));
  p.drawText(square, Qt::AlignCenter, initials());
  p.setPen(pureBlack());
  p.setFont(appFont(14, 500));
  const QFontMetrics fm(p.font());
  p.drawText(QRectF(0, side + 4, width(), 24), Qt::AlignCenter, fm.elidedText(m_name, Qt::ElideRight, width()));
}
