/*
 * Forwards every registrar call to its engine, using the plug-in name the registrar was created
 * with.
 */
#include "engine/plugin_registrar.h"
#include "engine/engine.h"

namespace engine {

void PluginRegistrar::registerPlugin() { engine_->recordRegistration(name_); }

void PluginRegistrar::registerService(const char *name, QObject *service) {
  engine_->addService(name, service);
  registerPlugin();
}

QWidget *PluginRegistrar::hostWindow() const { return engine_->hostWindow(); }

} // namespace engine
