#include "window_size/window_size_plugin.h"
#include "engine/engine.h"
#include "engine/services.h"
#include <QPointer>
#include <QWidget>

namespace {
// Sets the minimum size of the window the engine's view lives in.
class HostWindowSize : public engine::WindowSizeService {
public:
  explicit HostWindowSize(engine::Engine *engine) : engine_(engine) {}
  void setMinimumSize(int width, int height) override {
    if (!engine_) return;
    if (QWidget *window = engine_->hostWindow()) window->setMinimumSize(qMax(0, width), qMax(0, height));
  }

private:
  QPointer<engine::Engine> engine_;
};
} // namespace

void WindowSizePluginRegisterWithRegistrar(engine::PluginRegistrar *registrar) {
  registrar->registerService(engine::kWindowSizeService, new HostWindowSize(registrar->engine()));
}
