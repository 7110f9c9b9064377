/*
 * Converts logical window geometry into pixels for a screen's DPI, and finds that DPI for a point,
 * with 96 as the neutral scale.
 */
#include "platform/dpi.h"
#include <QGuiApplication>
#include <QPoint>
#include <QScreen>

ScaledWindowGeometry ScaleWindowGeometry(int x, int y, int width, int height, double dpi) {
  // E.g. 144 DPI gives 1.5, so a width of 801 becomes 1201 (1201.5 cut towards zero).
  const double scale = dpi / 96.0;
  return {static_cast<int>(x * scale), static_cast<int>(y * scale), static_cast<int>(width * scale),
          static_cast<int>(height * scale)};
}

double MonitorDpiAt(const QPoint &point) {
  QScreen *screen = QGuiApplication::screenAt(point);
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return 96.0;
  const double dpi = screen->logicalDotsPerInch();
  return dpi > 0 ? dpi : 96.0;
}
