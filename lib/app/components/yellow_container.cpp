/*
 * Sizes the box to its width and height when each is positive, lays the child out centred inside
 * the padding, and paints a rounded fill of its colour behind it.
 */
#include "app/components/yellow_container.h"

#include "app/components/rounded_panel.h"
#include "app/components/colors.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

YellowContainer::YellowContainer(QWidget *child, int width, int height, QMargins padding,
                                 std::optional<QColor> colour, qreal radius, QWidget *parent)
    : QWidget(parent), m_colour(colour.value_or(appColor())), m_radius(radius) {
  setAttribute(Qt::WA_TranslucentBackground);
  // Zero or less leaves that dimension to the layout.
  if (width > 0) setFixedWidth(width);
  if (height > 0) setFixedHeight(height);
  auto *l = new QVBoxLayout(this);
  l->setContentsMargins(padding);
  // A null child leaves an empty coloured box.
  if (child) l->addWidget(child, 0, Qt::AlignCenter);
}

void YellowContainer::paintEvent(QPaintEvent *) {
  paintRoundedFill(this, m_radius, m_colour);
}
