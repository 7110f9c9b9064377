#include "thermal_printers/thermal_printers_plugin.h"

// Nothing of this plug-in is used by the application on this platform: it only registers.
void ThermalPrintersPluginRegisterWithRegistrar(engine::PluginRegistrar *registrar) { registrar->registerPlugin(); }
