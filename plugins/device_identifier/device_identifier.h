#pragma once
// This computer's identifier: a keyed hash of the machine id, so the raw machine id never leaves the machine.
#include "engine/services.h"

class __attribute__((visibility("default"))) DeviceIdentifier : public engine::DeviceIdService {
  Q_OBJECT
public:
  // `machineIdFiles` are tried in order; `fallbackDir` holds the random id used when none of them has an id
  // (empty: $VELTORA_POS_HOME, else the application's data folder).
  explicit DeviceIdentifier(QStringList machineIdFiles = defaultMachineIdFiles(), QString fallbackDir = {},
                            QObject *parent = nullptr);

  static QStringList defaultMachineIdFiles();
  // Hex HMAC-SHA256 of `machineId` under the application's key.
  static QString keyedHash(const QByteArray &machineId);

  // Throws std::runtime_error when neither a machine id nor a stored random id can be had.
  QString deviceId() override;

private:
  QByteArray storedRandomId();
  QStringList files_;
  QString fallbackDir_;
};
