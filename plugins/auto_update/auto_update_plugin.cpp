#include "auto_update/auto_update_plugin.h"

// Nothing of this plug-in is used by the application on this platform: it only registers.
void AutoUpdatePluginRegisterWithRegistrar(engine::PluginRegistrar *registrar) { registrar->registerPlugin(); }
