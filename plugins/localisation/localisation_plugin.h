#pragma once
// Registration of the localisation plug-in with the engine.
#include "engine/plugin_registrar.h"

extern "C" __attribute__((visibility("default"))) void LocalisationPluginRegisterWithRegistrar(engine::PluginRegistrar *registrar);
