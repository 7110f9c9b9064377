#pragma once
// Registration of the animation runtime plug-in with the engine.
#include "engine/plugin_registrar.h"

extern "C" __attribute__((visibility("default"))) void AnimationRuntimePluginRegisterWithRegistrar(engine::PluginRegistrar *registrar);
