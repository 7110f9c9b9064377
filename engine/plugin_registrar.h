#pragma once
// What a plug-in gets from the engine at registration: a place to publish its services and the host window.
#include "engine/engine_export.h"
#include <QString>

class QObject;
class QWidget;

namespace engine {

class Engine;

class ENGINE_EXPORT PluginRegistrar {
public:
  PluginRegistrar(Engine *engine, const QString &pluginName) : engine_(engine), name_(pluginName) {}

  Engine *engine() const { return engine_; }
  const QString &pluginName() const { return name_; }

  // Records that the plug-in registered itself with the engine.
  void registerPlugin();
  // Publishes a service under `name` (see engine/services.h); the engine takes ownership. Also registers.
  void registerService(const char *name, QObject *service);
  // The top-level window the engine's view lives in (nullptr before it is placed).
  QWidget *hostWindow() const;

private:
  Engine *engine_;
  QString name_;
};

} // namespace engine
