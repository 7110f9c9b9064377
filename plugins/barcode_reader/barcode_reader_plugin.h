#pragma once
// Registration of the barcode reader plug-in with the engine.
#include "engine/plugin_registrar.h"

extern "C" __attribute__((visibility("default"))) void BarcodeReaderPluginRegisterWithRegistrar(engine::PluginRegistrar *registrar);
