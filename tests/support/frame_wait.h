#pragma once
// The wait of suites of screens before they read a screen as the cashier sees it.
#include "support/waits.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>

// Runs the event loop until the window of `w` has painted a frame asked for after the layouts pending now were
// done: what a screen check then reads (geometry, elided texts, colours) is what the cashier sees. False when
// no frame comes (the window is not shown).
inline bool waitForFrame(QWidget *w, int timeoutMs = 5000) {
  if (!w) return false;
  QPointer<QWidget> top = w->window();
  // A frame paints its widgets one after the other in one call: the first paint seen in the window means the
  // whole frame is painted once the event loop reads the flag.
  class PaintSeen : public QObject {
  public:
    QPointer<QWidget> window;
    bool painted = false;
    bool eventFilter(QObject *o, QEvent *e) override {
      if (e->type() == QEvent::Paint && o->isWidgetType() && static_cast<QWidget *>(o)->window() == window)
        painted = true;
      return false;
    }
  } seen;
  settle();
  if (!top || !top->isVisible()) return false;
  seen.window = top;
  qApp->installEventFilter(&seen);
  top->update();
  const bool ok = QTest::qWaitFor([&] { return !top || seen.painted; }, timeoutMs) && top;
  qApp->removeEventFilter(&seen);
  return ok;
}
