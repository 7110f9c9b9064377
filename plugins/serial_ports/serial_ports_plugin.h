#pragma once
// Registration of the serial ports plug-in with the engine.
#include "engine/plugin_registrar.h"

extern "C" __attribute__((visibility("default"))) void SerialPortsPluginRegisterWithRegistrar(engine::PluginRegistrar *registrar);
