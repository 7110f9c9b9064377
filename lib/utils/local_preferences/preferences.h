#pragma once
// Settings that outlive a signed-in session: tenant, stage, payment terminal address, chosen printer.
// One JSON document ("preferences.json" in appDataDir(), 0600), rewritten atomically at every change.
// All values are texts; a stored value that is not a text reads as absent (logged).
// A setting changed on a settings tab (terminal address, printer) that cannot be written to disk (a full disk) is
// undone in memory too, so what is read is what is on disk: its setter returns false (the failure is noted for
// disk_space). The start-up's values (tenant, stage, device id, store) stay in memory for the run either way.
#include "app/model/customer/get_store_data.h"
#include "core/json_fwd.h"
#include <QList>
#include <QString>
#include <optional>

class KeyValueStore;

class Preferences {
public:
  // Opens the document in `dir`; replaces one opened before. Without init() the first use opens it in
  // appDataDir().
  static void init(const QString &dir);
  // Closes the document (tests).
  static void shutdown();
  // The document's path.
  static QString filePath();

  static std::optional<QString> getTenant();
  static void setTenant(const QString &value);
  static void removeTenant();

  static std::optional<QString> getStagings();
  static void setStagings(const QString &value);

  // "deviceIdPre"
  static void setDeviceId(const QString &value);

  // "storeData": the JSON text of {"id", "name"}.
  static void saveStore(const GetStoreData &store);

  static std::optional<QString> getTerminalHost();
  static bool setTerminalHost(const QString &value);
  // "postNo"
  static std::optional<QString> getPortNo();
  static bool setPortNo(const QString &value);
  // "terminalHost" and "postNo" in one write: both are saved, or neither.
  static bool saveTerminalAddress(const QString &host, const QString &port);

  // "printer_name", then "printer_address".
  static bool savePrinterDetails(const QString &name, const QString &address);
  // Exactly three entries: "printer_name", "printer_address", "printer_json".
  static QList<std::optional<QString>> getPrinterDetails();
  // True when "printer_address" is present, whatever its value.
  static bool isPrinterDetailAvailable();
  // Removes "printer_name", "printer_address" and "printer_json".
  static bool clearPrinterAddress();

  // Raw access (tests, tools).
  static Json read(const QString &key);

private:
  static KeyValueStore &store();
};
