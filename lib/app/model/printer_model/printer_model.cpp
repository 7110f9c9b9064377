/*
 * Reads and writes one printer map through a single key table. The table's order fixes the written
 * key order, and its absent texts fill missing or null values.
 */
#include "app/model/printer_model/printer_model.h"

#include "app/model/common/record_fields.h"
#include "core/json.h"

namespace {

using record::Field;
using record::Rule;

// TextForm reads a numeric value as text: {"model": 42} gives model "42".
const Field<PrinterModel> kPrinterFields[] = {
    {.key = "id", .rule = Rule::TextForm, .member = &PrinterModel::id, .absent = "id"},
    {.key = "name", .rule = Rule::TextForm, .member = &PrinterModel::name, .absent = "name"},
    {.key = "model", .rule = Rule::TextForm, .member = &PrinterModel::model, .absent = "0000"},
    {.key = "interface", .rule = Rule::TextForm, .member = &PrinterModel::interface, .absent = "0"},
};

} // namespace

PrinterModel PrinterModel::fromJson(const Json &map) {
  PrinterModel p;
  record::readFields(p, kPrinterFields, map);
  return p;
}

Json PrinterModel::toJson() const { return record::writeTable(*this, kPrinterFields); }

QString PrinterModel::toJsonText() const { return QString::fromUtf8(json::dump(toJson())); }
