// The application library's entry: the engine calls veltora_app_main once the plug-ins are registered.
// It wires the engine's services into the core layer and starts the entry sequence as a task.
#include "app/app.h"
#include "app/components/startup_error_view.h"
#include "app/controller/app_end.h"
#include "app/controller/auth_controller/device_id_provider.h"
#include "core/task.h"
#include "engine/engine.h"
#include "engine/services.h"
#include "app/controller/app_startup.h"
#include "utils/network_connectivity/network_connectivity.h"
#include "utils/printer_utils/printer_utils.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace {

QCoro::Task<void> discardResult(QCoro::Task<bool> task) { co_await std::move(task); }

void wireServices(engine::Engine *engine) {
  NetworkConnectivity::setSource(engine->service<engine::ConnectivityService>(engine::kConnectivityService));
  device_id::setSource(engine->service<engine::DeviceIdService>(engine::kDeviceIdService));
  printer_utils::setPrintingService(engine->service<engine::PrintingService>(engine::kPrintingService));
  // The application's end, in the order app_end.h gives: at detach (connected first, so before the exit handler
  // the entry sequence connects) the transport closes and its calls end, then print work still running (a slow
  // print server) ends before the engine deletes its services, and none starts after.
  QObject::connect(engine, &engine::Engine::detached, engine, [] { app_end::windowClosing(); });
  // The controllers, then the stores, once the window and its screens are gone (the host deletes the engine
  // last), while QApplication still exists: a controller's destructor may still use it.
  QObject::connect(engine, &QObject::destroyed, [] { app_end::windowGone(); });
}

} // namespace

extern "C" __attribute__((visibility("default"))) void veltora_app_main(engine::Engine *engine) {
  if (!engine) return;
  wireServices(engine);
  QPointer<engine::Engine> guard(engine);

  app_startup::EntryHooks hooks;
  hooks.assetsPath = engine->assetsPath();
  hooks.onDetached = [guard](std::function<void()> handler) {
    if (guard) QObject::connect(guard.data(), &engine::Engine::detached, guard.data(), std::move(handler));
  };
  hooks.setMinimumWindowSize = [guard](int width, int height) {
    if (!guard) return;
    if (auto *sizes = guard->service<engine::WindowSizeService>(engine::kWindowSizeService))
      sizes->setMinimumSize(width, height);
    else if (QWidget *window = guard->hostWindow())
      window->setMinimumSize(width, height);
  };
  hooks.runRootApplication = [guard] {
    if (!guard) throw std::runtime_error("the engine went away before the root application could run");
    runRootApplication(guard.data());
  };
  hooks.startupFailed = [guard](const QString &reason) {
    if (!guard) {
      std::fflush(stdout);
      std::fflush(stderr);
      std::_Exit(1);
    }
    // The exit handler (connected first) runs on detach; then the process ends with status 1.
    QObject::connect(guard.data(), &engine::Engine::detached, guard.data(), [] {
      std::fflush(stdout);
      std::fflush(stderr);
      std::_Exit(1);
    });
    guard->attachRootView(startup_error::makeView(reason));
  };

  // Started after this function returns, as the engine expects its entry to return quickly.
  // The sequence gets its own copy of the hooks (a coroutine must not refer to this lambda's captures).
  startLater(
      [hooks = std::move(hooks)]() -> QCoro::Task<void> { return discardResult(app_startup::runEntrySequence(hooks)); },
      "entry sequence");
}
