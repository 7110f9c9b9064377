#pragma once
// Registration of the cloud services core plug-in with the engine.
#include "engine/plugin_registrar.h"

extern "C" __attribute__((visibility("default"))) void CloudServicesCorePluginRegisterWithRegistrar(engine::PluginRegistrar *registrar);
