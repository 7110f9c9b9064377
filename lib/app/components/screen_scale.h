#pragma once
// Screen-size scaling: screens give sizes in design units of a 375 x 812 design and scale them to the
// window; font sizes scale with the width. The root application updates the window size on every resize.
#include <QSize>
#include <QSizeF>

class ScreenScale {
public:
  static constexpr double kDesignWidth = 375.0;
  static constexpr double kDesignHeight = 812.0;

  static void setWindowSize(const QSize &size);
  static QSize windowSize();
  // Horizontal and vertical scale factors (1.0 before any window size is known).
  static double scaleWidth();
  static double scaleHeight();
  // Design units to pixels.
  static double w(double designUnits);
  static double h(double designUnits);
  // Font size scaled with the width.
  static double sp(double nominal);
  // Scale of a given window width (pure; tests).
  static double scaleForWidth(double windowWidth) { return windowWidth > 0 ? windowWidth / kDesignWidth : 1.0; }
};
