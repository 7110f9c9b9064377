#pragma once
// A coloured box (default the application colour, corner radius 10) of a given size and padding holding its
// child centred.
#include <QColor>
#include <QMargins>
#include <QWidget>
#include <optional>

class YellowContainer : public QWidget {
  Q_OBJECT
public:
  YellowContainer(QWidget *child, int width, int height, QMargins padding = {}, std::optional<QColor> colour = std::nullopt,
                  qreal radius = 10, QWidget *parent = nullptr);
  QColor colour() const { return m_colour; }
  qreal radius() const { return m_radius; }

protected:
  void paintEvent(QPaintEvent *) override;

private:
  QColor m_colour;
  qreal m_radius;
};
