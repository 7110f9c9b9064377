/*
 * Makes fixed-size empty spacer widgets and rounded-rectangle paths for painting cards.
 */
#include "app/components/static_decoration.h"

QWidget *customHeight(int h, QWidget *parent) {
  auto *w = new QWidget(parent);
  w->setFixedHeight(h);
  // Only the height is pinned; the width follows the layout.
  w->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  return w;
}

QWidget *customWidth(int wd, QWidget *parent) {
  auto *w = new QWidget(parent);
  w->setFixedWidth(wd);
  w->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
  return w;
}

QPainterPath roundedRectPath(const QRectF &rect, qreal radius) {
  QPainterPath p;
  p.addRoundedRect(rect, radius, radius);
  return p;
}
