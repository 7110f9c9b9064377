#include "localisation/localisation_plugin.h"

// Nothing of this plug-in is used by the application on this platform: it only registers.
void LocalisationPluginRegisterWithRegistrar(engine::PluginRegistrar *registrar) { registrar->registerPlugin(); }
