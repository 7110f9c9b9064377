/*
 * Draws a rounded button filled with its colour, darker while pressed, with an optional 16 px icon
 * and the label centred together as one row. A tap runs the stored callback through clicked.
 */
#include "app/components/buttons/app_theme_btn.h"

#include "app/components/app_text_style.h"
#include "app/components/colors.h"

#include <QPainter>
#include <QPainterPath>

AppThemeBtn::AppThemeBtn(bool compact, const QString &label, std::function<void()> onTap, int height, int width,
                         std::optional<QColor> colour, const QIcon &icon, qreal radius, QWidget *parent)
    : QAbstractButton(parent), m_onTap(std::move(onTap)), m_colour(colour.value_or(appColor())), m_radius(radius) {
  setText(label);
  setIcon(icon);
  // A compact button is always 30 high, whatever height is passed.
  setFixedSize(width, compact ? 30 : height);
  setCursor(Qt::PointingHandCursor);
  setFont(appFont(12, 700));
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (m_onTap) m_onTap();
  });
}

QColor AppThemeBtn::labelColour() const {
  // Exact RGBA comparison: only the very inactiveGrey colour gets black text.
  return m_colour.rgba() == inactiveGrey().rgba() ? pureBlack() : pureWhite();
}

void AppThemeBtn::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
  p.fillPath(path, isDown() ? m_colour.darker(115) : m_colour);
  const QFontMetrics fm(font());
  const int iconW = icon().isNull() ? 0 : 16;
  const int gap = (!icon().isNull() && !text().isEmpty()) ? 10 : 0;
  const int textW = fm.horizontalAdvance(text());
  // Example: width 200, a label 60 px wide and an icon: x = (200 - 16 - 10 - 60) / 2 = 57, so the
  // icon is drawn at 57 and the label at 83.
  int x = (width() - iconW - gap - textW) / 2;
  if (iconW) {
    icon().paint(&p, QRect(x, (height() - 16) / 2, 16, 16));
    x += iconW + gap;
  }
  p.setPen(labelColour());
  p.setFont(font());
  p.drawText(QRect(x, 0, textW + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}
