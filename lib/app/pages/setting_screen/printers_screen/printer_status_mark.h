/*
 * Draws a 14 × 14 filled circle in the given colour, inset by one pixel on each side. The colour
 * is also exposed as the "statusColor" property.
 */
#pragma once
#include <QColor>
#include <QPainter>
#include <QWidget>

namespace printers_tab {

// A small round mark in a printer's status colour.
class PrinterStatusMark : public QWidget {
public:
  explicit PrinterStatusMark(const QColor &colour, QWidget *parent = nullptr) : QWidget(parent), m_colour(colour) {
    setFixedSize(14, 14);
    setObjectName(QStringLiteral("printerStatusMark"));
    setProperty("statusColor", colour);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_colour);
    p.drawEllipse(rect().adjusted(1, 1, -1, -1));
  }

private:
  QColor m_colour;
};

} // namespace printers_tab
