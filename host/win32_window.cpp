/*
 * Wraps one top-level QWidget that this object watches through an event filter. CreateWindowAt
 * replaces any earlier window, scales the geometry by the DPI at the origin, applies the desktop's
 * title-bar theme, subscribes to portal changes, and then defers to OnCreate. The window's events
 * reach HandleMessage, which keeps the child view fitted and focused. A close event releases the
 * window after delivery and can end the event loop.
 */
#include "win32_window.h"
#include "platform/dpi.h"
#include "platform/title_bar_theme.h"
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QEvent>
#include <QPoint>
#include <QWidget>

// Counts Win32Window objects, not windows: only the constructor and destructor change it.
int Win32Window::g_active_window_count = 0;

Win32Window::Win32Window() { ++g_active_window_count; }

Win32Window::~Win32Window() {
  --g_active_window_count;
  DestroyWindowAndClass();
}

bool Win32Window::CreateWindowAt(const QString &title, const Point &origin, const Size &size) {
  // A second call first tears down the earlier window, running OnDestroyed for it.
  DestroyWindowAndClass();

  const double dpi = MonitorDpiAt(QPoint(origin.x, origin.y));
  const ScaledWindowGeometry g = ScaleWindowGeometry(origin.x, origin.y, size.width, size.height, dpi);

  auto *window = new QWidget(nullptr, Qt::Window);
  // Qt does not delete the window on close; OnWindowClosed schedules the deletion itself.
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->setWindowTitle(title);
  window->move(g.x, g.y);
  window->resize(g.width, g.height);
  window->installEventFilter(this);
  window_handle_ = window;

  ApplyTitleBarTheme(window);
  // A change of the desktop's preference while running re-applies it.
  QDBusConnection::sessionBus().connect(
      QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
      QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"), this,
      SLOT(OnPortalSettingChanged(QString, QString, QDBusVariant)));

  return OnCreate();
}

bool Win32Window::ShowWindowNormal() {
  if (!window_handle_) return false;
  window_handle_->showNormal();
  return true;
}

void Win32Window::DestroyWindowAndClass() {
  // Runs on every call, even when no window exists. The handle is cleared and the filter removed
  // before the delete, so the dying widget's events are not routed back here.
  OnDestroyed();
  if (window_handle_) {
    QWidget *window = window_handle_;
    window_handle_ = nullptr;
    window->removeEventFilter(this);
    delete window;
  }
}

void Win32Window::RequestClose() {
  if (window_handle_) window_handle_->close();
}

void Win32Window::SetChildView(QWidget *content) {
  child_content_ = content;
  // The content is remembered even without a window, but it is parented and fitted only when both
  // exist.
  if (!window_handle_ || !content) return;
  content->setParent(window_handle_);
  content->setGeometry(GetClientBounds());
  content->show();
  content->setFocus();
}

void Win32Window::SetQuitWhenClosed(bool quitWhenClosed) { quit_on_close_ = quitWhenClosed; }

QRect Win32Window::GetClientBounds() const {
  return window_handle_ ? window_handle_->rect() : QRect();
}

bool Win32Window::HandleMessage(QWidget *window, QEvent *event) {
  switch (event->type()) {
  case QEvent::Close:
    OnWindowClosed();
    return false;
  case QEvent::Resize:
    // Every case returns false, so Qt still handles the event after these side effects.
    if (child_content_) child_content_->setGeometry(window->rect());
    return false;
  case QEvent::WindowActivate:
    if (child_content_) child_content_->setFocus();
    return false;
  case QEvent::ThemeChange:
    ApplyTitleBarTheme(window);
    return false;
  default:
    return false;
  }
}

bool Win32Window::OnCreate() { return true; }

void Win32Window::OnDestroyed() {}

bool Win32Window::eventFilter(QObject *watched, QEvent *event) {
  // Only the current window is routed; any other object goes to the base filter.
  if (watched == window_handle_.data()) return HandleMessage(window_handle_, event);
  return QObject::eventFilter(watched, event);
}

void Win32Window::OnPortalSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &) {
  if (nameSpace == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
    ApplyTitleBarTheme(window_handle_);
}

// The window is going away: release its content, then the window itself (after the close event has been
// delivered), and end the loop when asked to.
void Win32Window::OnWindowClosed() {
  QWidget *window = window_handle_;
  if (!window) return;
  // Cleared first, so DestroyWindowAndClass only runs OnDestroyed and does not delete the widget
  // while its close event is still being delivered.
  window_handle_ = nullptr;
  window->removeEventFilter(this);
  DestroyWindowAndClass();
  window->hide();
  window->deleteLater();
  if (quit_on_close_) QCoreApplication::quit();
}
