#pragma once
// Registration of the thermal printers plug-in with the engine.
#include "engine/plugin_registrar.h"

extern "C" __attribute__((visibility("default"))) void ThermalPrintersPluginRegisterWithRegistrar(engine::PluginRegistrar *registrar);
