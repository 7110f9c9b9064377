/*
 * Registers a single DeviceIdentifier, with the default machine-id files and fallback folder, as
 * the engine's device id service.
 */
#include "device_identifier/device_identifier_plugin.h"
#include "device_identifier/device_identifier.h"
#include "engine/services.h"

void DeviceIdentifierPluginRegisterWithRegistrar(engine::PluginRegistrar *registrar) {
  registrar->registerService(engine::kDeviceIdService, new DeviceIdentifier);
}
