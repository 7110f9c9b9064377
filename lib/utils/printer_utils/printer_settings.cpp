/*
 * Reads and writes the printer settings through the session store's global functions, converting
 * between Json and Qt types. The :: prefix calls those global functions rather than the same-named
 * ones in this namespace.
 */
#include "utils/printer_utils/printer_settings.h"

#include "app/model/customer/get_all_store_model.h"
#include "core/json.h"

namespace printer_settings {

bool autoPrintOnTender() {
  const Json flag = getAutoPrintOnTender();
  // A stored text "true" or a number 1 reads as off.
  return flag.is_boolean() && flag.get<bool>();
}

void saveAutoPrintOnTender(bool value) { ::saveAutoPrintOnTender(Json(value)); }

QString connectedPrinterId() {
  const Json stored = getConnectedPrinterId();
  return stored.is_string() ? json::toQ(stored.get_ref<const std::string &>()) : QString();
}

void saveConnectedPrinterId(const QString &id) { ::saveConnectedPrinterId(Json(json::toStd(id))); }

void savePrinters(const PrinterList &printers) {
  Json maps = Json::array();
  for (const PrinterModel &p : printers) maps.push_back(p.toJson());
  ::savePrinters(maps);
}

} // namespace printer_settings
