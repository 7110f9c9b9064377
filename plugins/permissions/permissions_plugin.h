#pragma once
// Registration of the permissions plug-in with the engine.
#include "engine/plugin_registrar.h"

extern "C" __attribute__((visibility("default"))) void PermissionsPluginRegisterWithRegistrar(engine::PluginRegistrar *registrar);
