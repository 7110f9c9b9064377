#pragma once
// The busy overlay the transport lays over the whole window while a request runs: a transparent layer
// with a black circular progress indicator in its centre. While shown, pointer input does not reach the
// screen beneath. One overlay for the whole process: several requests that show it see one overlay, and
// the first removal hides it for all.
#include "app/components/overlay_layer.h"

#include <QTimer>

class ProcessIndicator : public OverlayLayer {
  Q_OBJECT
public:
  explicit ProcessIndicator(QWidget *host);

protected:
  void paintEvent(QPaintEvent *) override;
  void showEvent(QShowEvent *) override;
  void hideEvent(QHideEvent *) override;
  // Pointer input stops here.
  void mousePressEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void mouseDoubleClickEvent(QMouseEvent *e) override;
  void wheelEvent(QWheelEvent *e) override;

private:
  QTimer m_spin;
  int m_angle = 0;
};

class Circle {
public:
  // Shows the overlay over the window of `context` unless it is already shown.
  static void show(QObject *context);
  // Hides the overlay if it is shown; otherwise does nothing.
  static void removeOverlay();
  static bool isShown();
  // The one overlay widget (nullptr before the first show).
  static ProcessIndicator *viewEntry();
};
