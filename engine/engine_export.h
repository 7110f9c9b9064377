#pragma once
// Symbols of the engine library that the host, the plug-ins and the application library share.
#define ENGINE_EXPORT __attribute__((visibility("default")))

// Declares the application library's entry function: VELTORA_APP_ENTRY void veltora_app_main(engine::Engine *);
#define VELTORA_APP_ENTRY extern "C" __attribute__((visibility("default")))
