/*
 * Paints a widget as an antialiased rounded rectangle in one colour. RoundedPanel does this for
 * itself, and paintRoundedFill does it for any widget from inside that widget's own paintEvent.
 */
#include "app/components/rounded_panel.h"

#include <QPainter>
#include <QPainterPath>

RoundedPanel::RoundedPanel(qreal radius, const QColor &fill, QWidget *parent)
    : QWidget(parent), m_radius(radius), m_fill(fill) {}

void RoundedPanel::paintEvent(QPaintEvent *) { paintRoundedFill(this, m_radius, m_fill); }

void paintRoundedFill(QWidget *w, qreal radius, const QColor &fill) {
  QPainter p(w);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(w->rect()), radius, radius);
  p.fillPath(path, fill);
}
