/*
 * Draws a fixed-size push button that calls its tap callback on each click: a rounded box filled
 * with the optional fill (clearWhite when none), darkened while pressed and optionally bordered.
 * The label is centred and elided to fit, with an optional forward arrow drawn after it. Each
 * setter stores the new value and repaints.
 */
#include "app/widget/common_button.h"

#include "app/components/app_text_style.h"
#include "app/components/colors.h"

#include <QPainter>
#include <QPainterPath>

CommonButton::CommonButton(const QString &label, std::function<void()> onTap, int width, int height,
                           std::optional<qreal> radius, QColor textColor, std::optional<QColor> fillColor,
                           bool bordered, bool showArrow, QWidget *parent)
    : QAbstractButton(parent), m_onTap(std::move(onTap)), m_radius(radius.value_or(kDefaultRadius)),
      m_textColor(textColor), m_fill(fillColor), m_bordered(bordered), m_showArrow(showArrow) {
  setText(label);
  setFixedSize(width, height);
  setCursor(Qt::PointingHandCursor);
  setFont(appFont(18, 500));
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (m_onTap) m_onTap();
  });
}

void CommonButton::setLabel(const QString &label) {
  setText(label);
  update();
}

void CommonButton::setFillColor(std::optional<QColor> fill) {
  m_fill = fill;
  update();
}

QColor CommonButton::fillColor() const { return m_fill.value_or(clearWhite()); }

void CommonButton::setTextColor(const QColor &c) {
  m_textColor = c;
  update();
}

// The size hint is the fixed size, so layouts never ask the button for more or less.
QSize CommonButton::sizeHint() const { return size(); }

void CommonButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(box, m_radius, m_radius);
  QColor fill = fillColor();
  // While pressed, a fill with any opacity turns darker (factor 115); a fully transparent fill has
  // nothing to darken, so pressedShade is used instead.
  if (isDown()) fill = fill.alpha() ? fill.darker(115) : pressedShade();
  p.fillPath(path, fill);
  // The outline is always drawn, transparent when the button is not bordered.
  p.setPen(QPen(m_bordered ? QColor::fromRgba(kBorderGrey) : QColor(Qt::transparent), 1));
  p.drawPath(path);

  p.setPen(m_textColor);
  p.setFont(font());
  const QFontMetrics fm(font());
  // With the arrow, 21 px are reserved for it: a 5 px gap and a 16 px drawing box.
  const int arrowW = m_showArrow ? 5 + 16 : 0;
  // 8 px of padding on each side: on a 200 px button with an arrow, the label may use 200 - 16 -
  // 21 = 163 px before it is elided.
  const int avail = std::max(0, width() - 16 - arrowW);
  const QString shown = fm.elidedText(text(), Qt::ElideRight, avail);
  const int textW = fm.horizontalAdvance(shown);
  // The label and the arrow are centred as one group: a 100 px label with the arrow on a 200 px
  // button starts at (200 - 100 - 21) / 2 = 39.
  const int startX = (width() - textW - arrowW) / 2;
  p.drawText(QRect(startX, 0, textW, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
  if (m_showArrow) {
    // Forward arrow: a short shaft and a head, in the label's colour.
    const qreal x = startX + textW + 5, cy = height() / 2.0;
    QPen pen(m_textColor, 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // The shaft runs from x + 2 to x + 14 on the centre line; the two head strokes start 5 px
    // above and below it at x + 9 and meet at the tip.
    p.drawLine(QPointF(x + 2, cy), QPointF(x + 14, cy));
    p.drawLine(QPointF(x + 9, cy - 5), QPointF(x + 14, cy));
    p.drawLine(QPointF(x + 9, cy + 5), QPointF(x + 14, cy));
  }
}
