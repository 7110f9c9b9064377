#include "printing/printing_plugin.h"
#include "engine/services.h"
#include "printing/cups_printing.h"

void PrintingPluginRegisterWithRegistrar(engine::PluginRegistrar *registrar) {
  registrar->registerService(engine::kPrintingService, new CupsPrinting);
}
