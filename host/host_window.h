#pragma once
// The main window: hosts the engine's view, registers the plug-ins and shows itself at the engine's first
// frame.
#include "engine/project.h"
#include "engine/view_controller.h"
#include "win32_window.h"
#include <memory>

class HostWindow : public Win32Window {
  Q_OBJECT
public:
  explicit HostWindow(const engine::Project &project);
  ~HostWindow() override;

  engine::ViewController *view_controller() const { return view_controller_.get(); }

protected:
  bool OnCreate() override;
  void OnDestroyed() override;
  bool HandleMessage(QWidget *window, QEvent *event) override;

private:
  engine::Project project_;
  std::unique_ptr<engine::ViewController> view_controller_;
};
