/*
 * On window creation, builds the engine's view controller at the client-area size, registers the
 * host plug-ins, places the view and asks for a frame. The window is shown by the callback that
 * runs after that first frame.
 */
#include "host_window.h"
#include "plugin_registrant.h"
#include <QEvent>
#include <QWidget>

HostWindow::HostWindow(const engine::Project &project) : project_(project) {}

HostWindow::~HostWindow() { DestroyWindowAndClass(); }

bool HostWindow::OnCreate() {
  if (!Win32Window::OnCreate()) return false;

  const QRect frame = GetClientBounds();
  view_controller_ = std::make_unique<engine::ViewController>(frame.width(), frame.height(), project_);
  if (!view_controller_->engine() || !view_controller_->view()) return false;

  RegisterHostPlugins(view_controller_->engine());
  SetChildView(view_controller_->view());

  view_controller_->engine()->SetNextFrameCallback([this]() { this->ShowWindowNormal(); });
  view_controller_->ForceRedraw();
  return true;
}

void HostWindow::OnDestroyed() {
  if (view_controller_) {
    // Moving out first leaves view_controller_ null while the controller's destructor runs, so
    // HandleMessage calls arriving during teardown skip it.
    auto controller = std::move(view_controller_);
    controller.reset();
  }
  Win32Window::OnDestroyed();
}

bool HostWindow::HandleMessage(QWidget *window, QEvent *event) {
  if (view_controller_) {
    if (auto result = view_controller_->HandleTopLevelWindowProc(window, event)) return *result;
  }
  if (event->type() == QEvent::ApplicationFontChange && view_controller_ && view_controller_->engine())
    view_controller_->engine()->ReloadSystemFonts();
  return Win32Window::HandleMessage(window, event);
}
