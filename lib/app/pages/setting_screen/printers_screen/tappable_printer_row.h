/*
 * Declares a frame that runs its stored callback on a left-button release inside its own bounds,
 * so pressing on the row and then dragging off it before releasing does not trigger the callback.
 */
#pragma once
#include <QFrame>
#include <QMouseEvent>
#include <functional>

namespace printers_tab {

// A frame that runs an action when tapped.
class TappablePrinterRow : public QFrame {
public:
  explicit TappablePrinterRow(std::function<void()> onTap, QWidget *parent = nullptr)
      : QFrame(parent), m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

protected:
  void mouseReleaseEvent(QMouseEvent *e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap) m_onTap();
  }

private:
  std::function<void()> m_onTap;
};

} // namespace printers_tab
