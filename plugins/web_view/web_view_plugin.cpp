#include "web_view/web_view_plugin.h"

// Nothing of this plug-in is used by the application on this platform: it only registers.
void WebViewPluginRegisterWithRegistrar(engine::PluginRegistrar *registrar) { registrar->registerPlugin(); }
