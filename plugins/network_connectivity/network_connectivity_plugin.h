#pragma once
// Registration of the network connectivity plug-in with the engine.
#include "engine/plugin_registrar.h"

extern "C" __attribute__((visibility("default"))) void NetworkConnectivityPluginRegisterWithRegistrar(engine::PluginRegistrar *registrar);
