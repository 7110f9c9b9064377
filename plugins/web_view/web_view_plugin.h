#pragma once
// Registration of the web view plug-in with the engine.
#include "engine/plugin_registrar.h"

extern "C" __attribute__((visibility("default"))) void WebViewPluginRegisterWithRegistrar(engine::PluginRegistrar *registrar);
