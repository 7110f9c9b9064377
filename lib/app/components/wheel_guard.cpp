#include "app/components/wheel_guard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

bool changesOnWheel(const QObject *o) {
  return qobject_cast<const QComboBox *>(o) || qobject_cast<const QAbstractSpinBox *>(o) ||
         qobject_cast<const QAbstractSlider *>(o);
}

// A scroll bar is a slider too, but the wheel is how it scrolls: it is never guarded.
bool guarded(const QObject *o) {
  if (!o->isWidgetType() || !changesOnWheel(o)) return false;
  const auto *w = static_cast<const QWidget *>(o);
  return !w->inherits("QScrollBar");
}

class WheelGuard : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Polish && guarded(watched)) {
      // The wheel must not hand the focus over (Qt::WheelFocus), or the first turn would choose the widget.
      auto *w = static_cast<QWidget *>(watched);
      if (w->focusPolicy() == Qt::WheelFocus) w->setFocusPolicy(Qt::StrongFocus);
    } else if (event->type() == QEvent::Wheel && guarded(watched)) {
      const auto *w = static_cast<const QWidget *>(watched);
      // A drop-down keeps the focus after a pick: the focus says nothing of a wish to turn it. Its open list is
      // a widget of its own and scrolls as any list.
      if (!w->hasFocus() || qobject_cast<const QComboBox *>(w)) {
        // Not taken: the application hands the wheel on to the widget's parents (the scroll area).
        event->ignore();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

} // namespace

namespace wheel_guard {

void install() {
  auto *app = QCoreApplication::instance();
  if (!app) return;
  static QPointer<QObject> installed;
  if (installed && installed->parent() == app) return;
  auto *guard = new WheelGuard(app);
  app->installEventFilter(guard);
  installed = guard;
}

} // namespace wheel_guard
