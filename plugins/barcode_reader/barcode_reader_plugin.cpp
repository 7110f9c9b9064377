#include "barcode_reader/barcode_reader_plugin.h"

// Nothing of this plug-in is used by the application on this platform: it only registers.
void BarcodeReaderPluginRegisterWithRegistrar(engine::PluginRegistrar *registrar) { registrar->registerPlugin(); }
