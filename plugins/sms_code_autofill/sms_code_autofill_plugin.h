#pragma once
// Registration of the sms code autofill plug-in with the engine.
#include "engine/plugin_registrar.h"

extern "C" __attribute__((visibility("default"))) void SmsCodeAutofillPluginRegisterWithRegistrar(engine::PluginRegistrar *registrar);
