#include "serial_ports/serial_ports_plugin.h"

// Nothing of this plug-in is used by the application on this platform: it only registers.
void SerialPortsPluginRegisterWithRegistrar(engine::PluginRegistrar *registrar) { registrar->registerPlugin(); }
