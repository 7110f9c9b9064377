#pragma once
// The engine's view controller: the view widget of a given size and the engine that draws into it. Either may
// be missing when the engine could not start.
#include "engine/engine.h"
#include "engine/engine_export.h"
#include "engine/project.h"
#include <QPointer>
#include <memory>
#include <optional>

class QEvent;
class QWidget;

namespace engine {

class ENGINE_EXPORT ViewController {
public:
  ViewController(int width, int height, const Project &project);
  // Shuts the engine down (detached() is emitted) and then releases the view.
  ~ViewController();
  ViewController(const ViewController &) = delete;
  ViewController &operator=(const ViewController &) = delete;

  Engine *engine() const { return engine_.get(); }
  QWidget *view() const { return view_; }

  // Offered every event of the top-level window; a value means "handled, stop here".
  std::optional<bool> HandleTopLevelWindowProc(QWidget *window, QEvent *event);
  void ForceRedraw();

private:
  QPointer<QWidget> view_;
  std::unique_ptr<Engine> engine_;
};

} // namespace engine
