#include "utils/local_preferences/preferences.h"
#include "core/log.h"
#include "core/json.h"

#include "utils/app_paths.h"
#include "utils/local_storage/key_value_store.h"

#include <QDebug>
#include <QDir>
#include <memory>

namespace {

std::unique_ptr<KeyValueStore> &slot() {
  static std::unique_ptr<KeyValueStore> s;
  return s;
}

QString key(const char *k) { return QString::fromLatin1(k); }

std::optional<QString> readText(const char *k) {
  const Json v = Preferences::read(key(k));
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  if (!v.is_null()) qCWarning(lcStore).noquote() << "Preferences:" << k << "is not a text; reading it as absent";
  return std::nullopt;
}

} // namespace

KeyValueStore &Preferences::store() {
  if (!slot()) init(appDataDir());
  return *slot();
}

void Preferences::init(const QString &dir) {
  if (slot()) slot()->flush();
  slot() = std::make_unique<KeyValueStore>(QDir(dir).filePath(QStringLiteral("preferences.json")));
}

void Preferences::shutdown() {
  if (!slot()) return;
  slot()->flush();
  slot().reset();
}

Json Preferences::read(const QString &k) { return store().read(k); }

namespace {
// Every change is written to disk before the operation returns.
void writeText(KeyValueStore &s, const char *k, const QString &value) {
  s.write(key(k), value.toStdString());
  s.flush();
}
void removeKey(KeyValueStore &s, const char *k) {
  s.remove(key(k));
  s.flush();
}
} // namespace

std::optional<QString> Preferences::getTenant() { return readText("tenant"); }
void Preferences::setTenant(const QString &value) { writeText(store(), "tenant", value); }
void Preferences::removeTenant() { removeKey(store(), "tenant"); }

std::optional<QString> Preferences::getStagings() { return readText("stage"); }
void Preferences::setStagings(const QString &value) { writeText(store(), "stage", value); }

void Preferences::setDeviceId(const QString &value) { writeText(store(), "deviceIdPre", value); }

void Preferences::saveStore(const GetStoreData &storeData) {
  writeText(store(), "storeData", QString::fromUtf8(json::dump(storeData.toJson())));
}

std::optional<QString> Preferences::getTerminalHost() { return readText("terminalHost"); }
void Preferences::setTerminalHost(const QString &value) { writeText(store(), "terminalHost", value); }
std::optional<QString> Preferences::getPortNo() { return readText("postNo"); }
void Preferences::setPortNo(const QString &value) { writeText(store(), "postNo", value); }

void Preferences::savePrinterDetails(const QString &name, const QString &address) {
  store().write(key("printer_name"), name.toStdString());
  store().write(key("printer_address"), address.toStdString());
  store().flush();
}

QList<std::optional<QString>> Preferences::getPrinterDetails() {
  return {readText("printer_name"), readText("printer_address"), readText("printer_json")};
}

bool Preferences::isPrinterDetailAvailable() { return store().contains(key("printer_address")); }

void Preferences::clearPrinterAddress() {
  store().remove(key("printer_name"));
  store().remove(key("printer_address"));
  store().remove(key("printer_json"));
  store().flush();
}
