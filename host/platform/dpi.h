#pragma once
// Window geometry in logical units scaled by a monitor's DPI (96 DPI is scale 1).
class QPoint;

struct ScaledWindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const ScaledWindowGeometry &) const = default;
};

// Each product is cut to a whole number towards zero.
ScaledWindowGeometry ScaleWindowGeometry(int x, int y, int width, int height, double dpi);

// The DPI of the screen nearest to `point`, beyond the device pixel ratio Qt already applies; 96 when unknown.
double MonitorDpiAt(const QPoint &point);
