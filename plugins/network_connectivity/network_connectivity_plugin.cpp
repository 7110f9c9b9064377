/*
 * Registers a single ConnectivityMonitor, with no parent and no probe, as the engine's
 * connectivity service, so it asks the platform backends and the route tables.
 */
#include "network_connectivity/network_connectivity_plugin.h"
#include "network_connectivity/connectivity_monitor.h"
#include "engine/services.h"

void NetworkConnectivityPluginRegisterWithRegistrar(engine::PluginRegistrar *registrar) {
  registrar->registerService(engine::kConnectivityService, new ConnectivityMonitor);
}
