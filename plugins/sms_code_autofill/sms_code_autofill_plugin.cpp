#include "sms_code_autofill/sms_code_autofill_plugin.h"

// Nothing of this plug-in is used by the application on this platform: it only registers.
void SmsCodeAutofillPluginRegisterWithRegistrar(engine::PluginRegistrar *registrar) { registrar->registerPlugin(); }
