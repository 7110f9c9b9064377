#include "cloud_services_core/cloud_services_core_plugin.h"

// Nothing of this plug-in is used by the application on this platform: it only registers.
void CloudServicesCorePluginRegisterWithRegistrar(engine::PluginRegistrar *registrar) { registrar->registerPlugin(); }
