/*
 * Keeps the installed provider and service; read asks the provider first, then the service, and
 * returns nothing when neither is installed.
 */
#include "app/controller/auth_controller/device_id_provider.h"

#include <QPointer>

namespace {
// A QPointer becomes null when the service object is destroyed, so a deleted service counts as not
// installed.
QPointer<engine::DeviceIdService> g_source;
device_id::Provider g_provider;
} // namespace

namespace device_id {

void setSource(engine::DeviceIdService *source) { g_source = source; }
void setProvider(Provider provider) { g_provider = std::move(provider); }
bool hasSource() { return bool(g_provider) || bool(g_source); }

std::optional<QString> read() {
  if (g_provider) return g_provider();
  if (g_source) return g_source->deviceId();
  return std::nullopt;
}

} // namespace device_id
