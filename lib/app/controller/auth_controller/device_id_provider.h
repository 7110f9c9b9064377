#pragma once
// This computer's device identifier, asked of the platform's device-identifier service. The root
// application wires the engine's service; tests install a provider of their own.
#include "engine/services.h"
#include <QString>
#include <functional>
#include <optional>

namespace device_id {

// A provider returns the identifier, std::nullopt when it has none, and throws when it cannot read it.
using Provider = std::function<std::optional<QString>()>;

// The service to ask; not owned. nullptr removes it.
void setSource(engine::DeviceIdService *source);
// A provider that takes precedence over the service (tests); an empty function removes it.
void setProvider(Provider provider);
bool hasSource();
// The identifier; std::nullopt when no service or provider is installed; throws what the service throws.
std::optional<QString> read();

} // namespace device_id
