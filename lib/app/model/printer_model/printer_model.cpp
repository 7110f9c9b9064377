#include "app/model/printer_model/printer_model.h"

#include "core/json.h"

PrinterModel PrinterModel::fromJson(const Json &map) {
  PrinterModel p;
  p.id = json::str(map, "id", QStringLiteral("id"));
  p.name = json::str(map, "name", QStringLiteral("name"));
  p.model = json::str(map, "model", QStringLiteral("0000"));
  p.interface = json::str(map, "interface", QStringLiteral("0"));
  return p;
}

Json PrinterModel::toJson() const {
  Json map = Json::object();
  map["id"] = id.toStdString();
  map["name"] = name.toStdString();
  map["model"] = model.toStdString();
  map["interface"] = interface.toStdString();
  return map;
}
