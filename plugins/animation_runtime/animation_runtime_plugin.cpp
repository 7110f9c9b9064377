#include "animation_runtime/animation_runtime_plugin.h"

// Nothing of this plug-in is used by the application on this platform: it only registers.
void AnimationRuntimePluginRegisterWithRegistrar(engine::PluginRegistrar *registrar) { registrar->registerPlugin(); }
