/*
 * Registers every native plug-in with the engine. For each, the engine is asked for the registrar
 * it keeps under the plug-in's name, and that registrar is passed to the plug-in's own
 * registration function. The calls run one after another on the calling thread, in the order
 * written.
 */
#include "plugin_registrant.h"
#include "animation_runtime/animation_runtime_plugin.h"
#include "auto_update/auto_update_plugin.h"
#include "barcode_reader/barcode_reader_plugin.h"
#include "cloud_services_core/cloud_services_core_plugin.h"
#include "device_identifier/device_identifier_plugin.h"
#include "engine/engine.h"
#include "file_selection/file_selection_plugin.h"
#include "localisation/localisation_plugin.h"
#include "network_connectivity/network_connectivity_plugin.h"
#include "permissions/permissions_plugin.h"
#include "printing/printing_plugin.h"
#include "serial_ports/serial_ports_plugin.h"
#include "sms_code_autofill/sms_code_autofill_plugin.h"
#include "thermal_printers/thermal_printers_plugin.h"
#include "web_view/web_view_plugin.h"
#include "window_size/window_size_plugin.h"

// `engine` is used without a check, so it must not be null. Fifteen plug-ins register here, and
// one further name is only looked up.
void RegisterHostPlugins(engine::Engine *engine) {
  // The string passed to GetRegistrarForPlugin is the name the engine keys the registrar by. A new
  // plug-in needs its own name, a call here and its header above.
  AutoUpdatePluginRegisterWithRegistrar(engine->GetRegistrarForPlugin(QStringLiteral("AutoUpdatePlugin")));
  NetworkConnectivityPluginRegisterWithRegistrar(
      engine->GetRegistrarForPlugin(QStringLiteral("NetworkConnectivityPlugin")));
  FileSelectionPluginRegisterWithRegistrar(engine->GetRegistrarForPlugin(QStringLiteral("FileSelectionPlugin")));
  CloudServicesCorePluginRegisterWithRegistrar(
      engine->GetRegistrarForPlugin(QStringLiteral("CloudServicesCorePlugin")));
  BarcodeReaderPluginRegisterWithRegistrar(engine->GetRegistrarForPlugin(QStringLiteral("BarcodeReaderPlugin")));
  SerialPortsPluginRegisterWithRegistrar(engine->GetRegistrarForPlugin(QStringLiteral("SerialPortsPlugin")));
  LocalisationPluginRegisterWithRegistrar(engine->GetRegistrarForPlugin(QStringLiteral("LocalisationPlugin")));
  ThermalPrintersPluginRegisterWithRegistrar(
      engine->GetRegistrarForPlugin(QStringLiteral("ThermalPrintersPlugin")));
  PermissionsPluginRegisterWithRegistrar(engine->GetRegistrarForPlugin(QStringLiteral("PermissionsPlugin")));
  DeviceIdentifierPluginRegisterWithRegistrar(
      engine->GetRegistrarForPlugin(QStringLiteral("DeviceIdentifierPlugin")));
  PrintingPluginRegisterWithRegistrar(engine->GetRegistrarForPlugin(QStringLiteral("PrintingPlugin")));
  AnimationRuntimePluginRegisterWithRegistrar(
      engine->GetRegistrarForPlugin(QStringLiteral("AnimationRuntimePlugin")));
  // Error reporting has no native part: its registrar is looked up and nothing registers with it.
  engine->GetRegistrarForPlugin(QStringLiteral("ErrorReportingPlugin"));
  // Registration goes on after the bare lookup, so the plug-ins below keep their place in the
  // order.
  SmsCodeAutofillPluginRegisterWithRegistrar(
      engine->GetRegistrarForPlugin(QStringLiteral("SmsCodeAutofillPlugin")));
  WebViewPluginRegisterWithRegistrar(engine->GetRegistrarForPlugin(QStringLiteral("WebViewPlugin")));
  WindowSizePluginRegisterWithRegistrar(engine->GetRegistrarForPlugin(QStringLiteral("WindowSizePlugin")));
}
