#pragma once
// Registers the host's plug-ins with the engine, in their fixed order.
namespace engine {
class Engine;
}

void RegisterHostPlugins(engine::Engine *engine);
