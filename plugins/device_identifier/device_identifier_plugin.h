#pragma once
// Registration of the device identifier plug-in with the engine.
#include "engine/plugin_registrar.h"

extern "C" __attribute__((visibility("default"))) void DeviceIdentifierPluginRegisterWithRegistrar(engine::PluginRegistrar *registrar);
