#pragma once
// One card terminal of the store as the settings tab lists it. A plain struct without JSON; its reader is
// settings_replies::readPaymentTerminals (utils/repository/settings_replies.h).
#include <QByteArray>
#include <QString>
#include <optional>

struct PaymentTerminalRecord {
  // Shown on the tile: a text, or a number as its text; none when absent or of another kind.
  std::optional<QString> name;        // "name"
  std::optional<QString> terminalId;  // "terminalId"
  std::optional<QString> processorId; // "processorId"
  QByteArray idJson;                  // "id" as JSON text ("null" when absent): two tiles are one terminal when equal
  QByteArray record;                  // the record as the back office sent it (JSON text), saved as this store's terminal
  bool operator==(const PaymentTerminalRecord &) const = default;
};
