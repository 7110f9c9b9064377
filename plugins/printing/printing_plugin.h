#pragma once
// Registration of the printing plug-in with the engine.
#include "engine/plugin_registrar.h"

extern "C" __attribute__((visibility("default"))) void PrintingPluginRegisterWithRegistrar(engine::PluginRegistrar *registrar);
