/*
 * Draws a fixed-size pill button by hand and passes clicks to the onTap callback. paintEvent fills
 * a rounded box whose corner radius is half its height, in a darker shade while pressed. It then
 * writes the label left-aligned and draws a black disc with a white arrow at the right end.
 */
#include "app/widget/my_buttom.h"

#include "app/components/app_text_style.h"
#include "app/components/colors.h"

#include <QPainter>
#include <QPainterPath>

MyButtom::MyButtom(const QString &label, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), m_onTap(std::move(onTap)) {
  setText(label);
  setFixedSize(300, 93);
  setCursor(Qt::PointingHandCursor);
  setFont(appFont(35, 700));
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (m_onTap) m_onTap();
  });
}

void MyButtom::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The 1 px inset keeps the 2 px border, which is centred on the path, inside the widget.
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  QPainterPath path;
  path.addRoundedRect(box, box.height() / 2, box.height() / 2);
  p.fillPath(path, isDown() ? pressedShade() : pureWhite());
  p.setPen(QPen(pureBlack(), 2));
  p.drawPath(path);
  p.setFont(font());
  p.setPen(inkText());
  // The label box starts 30 px in and stops before the 89 px kept for the disc. At 300 wide the
  // inset box is 298, so the label gets 298 - 30 - 89 = 179 px.
  p.drawText(QRectF(box.left() + 30, box.top(), box.width() - 30 - 89, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
             text());
  // The black disc with a white forward arrow.
  const QRectF disc(box.right() - 89, box.top() + 2, 87, box.height() - 4);
  p.setPen(Qt::NoPen);
  p.setBrush(pureBlack());
  p.drawEllipse(disc);
  QPen pen(pureWhite(), 4);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  const QPointF c = disc.center();
  // The shaft is 32 px wide and centred on the disc; both head strokes meet at its tip, 16 px
  // right of centre.
  p.drawLine(c + QPointF(-16, 0), c + QPointF(16, 0));
  p.drawLine(c + QPointF(6, -10), c + QPointF(16, 0));
  p.drawLine(c + QPointF(6, 10), c + QPointF(16, 0));
}
