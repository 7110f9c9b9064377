#pragma once
// One printer the counter PC knows: its identity (the system's printer name), the name shown on its tile (the
// cashier may rename it), the driver's make and model, and its device address.
#include "core/json_fwd.h"

#include <QList>
#include <QString>

struct PrinterModel {
  QString id;
  QString name;
  QString model;
  QString interface;

  // A printer map: "id", "name", "model", "interface". A missing or null value takes "id", "name", "0000" and
  // "0" respectively; numbers are written out as text.
  static PrinterModel fromJson(const Json &map);
  // The printer map, keys in the order "id", "name", "model", "interface".
  Json toJson() const;
  // The printer map as compact JSON text (what the log shows).
  QString toJsonText() const;

  bool operator==(const PrinterModel &) const = default;
};

using PrinterList = QList<PrinterModel>;
