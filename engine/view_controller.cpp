#include "engine/view_controller.h"
#include <QWidget>

namespace engine {

ViewController::ViewController(int width, int height, const Project &project) {
  auto *view = new QWidget;
  view->setObjectName(QStringLiteral("engine_view"));
  view->resize(width, height);
  engine_ = Engine::create(project, view);
  if (!engine_) {
    delete view;
    return;
  }
  view_ = view;
}

ViewController::~ViewController() {
  if (engine_) engine_->shutDown();
  // The view may already be gone with its window; otherwise it goes before the engine.
  delete view_.data();
  engine_.reset();
}

std::optional<bool> ViewController::HandleTopLevelWindowProc(QWidget *, QEvent *) { return std::nullopt; }

void ViewController::ForceRedraw() {
  if (engine_) engine_->ScheduleFrame();
}

} // namespace engine
