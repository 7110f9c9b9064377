// A stand-in application library for the host tests. It writes what it received from the engine to files
// named after $HOST_DOUBLE_OUT, attaches a view and then, depending on $HOST_DOUBLE_MODE:
//   "close"  - closes the host window a moment after it became visible;
//   "wait"   - writes <out>.ready once the window is visible and waits to be stopped by a signal;
//   "noview" - never attaches a view, writes <out>.ready and waits;
//   "throw"  - fails with an exception after recording its entry.
// Its detached handler writes <out>.detached (the application's exit handler).
#include "engine/engine.h"
#include "engine/services.h"
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTimer>
#include <stdexcept>

namespace {
void writeFile(const QString &path, const QByteArray &data) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(data);
}

QJsonArray toArray(const QStringList &list) {
  QJsonArray a;
  for (const auto &s : list) a.append(s);
  return a;
}
} // namespace

VELTORA_APP_ENTRY void veltora_app_main(engine::Engine *engine) {
  const QString out = qEnvironmentVariable("HOST_DOUBLE_OUT");
  const QString mode = qEnvironmentVariable("HOST_DOUBLE_MODE", QStringLiteral("close"));

  QJsonObject services;
  services.insert(QStringLiteral("connectivity"), engine->service<engine::ConnectivityService>(engine::kConnectivityService) != nullptr);
  services.insert(QStringLiteral("device_identifier"), engine->service<engine::DeviceIdService>(engine::kDeviceIdService) != nullptr);
  services.insert(QStringLiteral("window_size"), engine->service<engine::WindowSizeService>(engine::kWindowSizeService) != nullptr);
  services.insert(QStringLiteral("printing"), engine->service<engine::PrintingService>(engine::kPrintingService) != nullptr);
  services.insert(QStringLiteral("file_selection"), engine->service<engine::FileSelectionService>(engine::kFileSelectionService) != nullptr);

  QJsonObject entry;
  entry.insert(QStringLiteral("arguments"), toArray(engine->entryArguments()));
  entry.insert(QStringLiteral("lookups"), toArray(engine->registrarLookups()));
  entry.insert(QStringLiteral("registered"), toArray(engine->registeredPlugins()));
  entry.insert(QStringLiteral("services"), services);
  entry.insert(QStringLiteral("assetsPath"), engine->assetsPath());
  entry.insert(QStringLiteral("envAsset"), engine->assetPath(QStringLiteral("env/.env")));
  entry.insert(QStringLiteral("title"), engine->hostWindow() ? engine->hostWindow()->windowTitle() : QString());
  entry.insert(QStringLiteral("visibleAtEntry"), engine->hostWindow() && engine->hostWindow()->isVisible());
  writeFile(out + QStringLiteral(".entry.json"), QJsonDocument(entry).toJson());

  QObject::connect(engine, &engine::Engine::detached, [out, engine]() {
    writeFile(out + QStringLiteral(".detached"), engine->hostWindow() && engine->hostWindow()->isVisible() ? "shown" : "hidden");
  });

  if (mode == QLatin1String("throw")) throw std::runtime_error("stand-in entry failure");

  if (mode == QLatin1String("noview")) {
    QTimer::singleShot(300, engine, [out]() { writeFile(out + QStringLiteral(".ready"), "ready"); });
    return;
  }

  engine->attachRootView(new QLabel(QStringLiteral("double")));
  // Visible once the first frame is drawn.
  QTimer::singleShot(200, engine, [engine, out, mode]() {
    QWidget *window = engine->hostWindow();
    writeFile(out + QStringLiteral(".visible"), window && window->isVisible() ? "true" : "false");
    if (mode == QLatin1String("close")) {
      if (window) window->close();
    } else {
      writeFile(out + QStringLiteral(".ready"), "ready");
    }
  });
}
