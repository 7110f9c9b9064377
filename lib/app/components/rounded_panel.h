#pragma once
// A widget drawn as a rounded rectangle filled with one colour: a dialog's card, a panel over a dimmed page.
#include <QColor>
#include <QWidget>

class RoundedPanel : public QWidget {
public:
  explicit RoundedPanel(qreal radius, const QColor &fill, QWidget *parent = nullptr);

protected:
  void paintEvent(QPaintEvent *) override;

private:
  qreal m_radius;
  QColor m_fill;
};

// Paints the whole of `w` as a rounded rectangle of `radius` in `fill`; for widgets that draw their own
// background in their paintEvent.
void paintRoundedFill(QWidget *w, qreal radius, const QColor &fill);
