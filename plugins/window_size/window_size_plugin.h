#pragma once
// Registration of the window size plug-in with the engine.
#include "engine/plugin_registrar.h"

extern "C" __attribute__((visibility("default"))) void WindowSizePluginRegisterWithRegistrar(engine::PluginRegistrar *registrar);
