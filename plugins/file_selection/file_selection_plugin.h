#pragma once
// Registration of the file selection plug-in with the engine.
#include "engine/plugin_registrar.h"

extern "C" __attribute__((visibility("default"))) void FileSelectionPluginRegisterWithRegistrar(engine::PluginRegistrar *registrar);
