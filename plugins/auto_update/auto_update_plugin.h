#pragma once
// Registration of the auto update plug-in with the engine.
#include "engine/plugin_registrar.h"

extern "C" __attribute__((visibility("default"))) void AutoUpdatePluginRegisterWithRegistrar(engine::PluginRegistrar *registrar);
