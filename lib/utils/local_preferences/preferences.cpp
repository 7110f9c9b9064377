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

QString Preferences::filePath() { return store().filePath(); }

Json Preferences::read(const QString &k) { return store().read(k); }

namespace {
// A change of some keys: a text to write, or std::nullopt to remove the key.
using Change = QList<std::pair<const char *, std::optional<QString>>>;

// Every change is written to disk before the operation returns. A setting the cashier changed that cannot be
// written is undone in memory (`undo`), so the document read afterwards is the one on disk, the screen shows the
// value kept, and a later write does not carry the change there unasked. The start-up's own values (tenant,
// stage, device) stay in memory for this run and are written by the next write that succeeds.
bool apply(KeyValueStore &s, const Change &change, bool undo = true) {
  QList<std::pair<const char *, Json>> before;
  for (const auto &[k, value] : change) {
    before.append({k, s.read(key(k))});
    if (value) s.write(key(k), value->toStdString());
    else s.remove(key(k));
  }
  if (s.flush()) return true;
  if (!undo) return false;
  for (const auto &[k, old] : before) {
    if (old.is_null()) s.remove(key(k));
    else s.write(key(k), old);
  }
  QStringList names;
  for (const auto &[k, value] : change) names << QString::fromLatin1(k);
  qCWarning(lcStore).noquote() << "Preferences:" << names.join(QStringLiteral(", "))
                               << "could not be written; the stored values are kept";
  return false;
}
// The start-up's values (not undone).
void keepText(KeyValueStore &s, const char *k, const QString &value) { apply(s, {{k, value}}, false); }
void keepRemoved(KeyValueStore &s, const char *k) { apply(s, {{k, std::nullopt}}, false); }
// The settings' values (undone when not written).
bool writeText(KeyValueStore &s, const char *k, const QString &value) { return apply(s, {{k, value}}); }
} // namespace

std::optional<QString> Preferences::getTenant() { return readText("tenant"); }
void Preferences::setTenant(const QString &value) { keepText(store(), "tenant", value); }
void Preferences::removeTenant() { keepRemoved(store(), "tenant"); }

std::optional<QString> Preferences::getStagings() { return readText("stage"); }
void Preferences::setStagings(const QString &value) { keepText(store(), "stage", value); }

void Preferences::setDeviceId(const QString &value) { keepText(store(), "deviceIdPre", value); }

void Preferences::saveStore(const GetStoreData &storeData) {
  keepText(store(), "storeData", QString::fromUtf8(json::dump(storeData.toJson())));
}

std::optional<QString> Preferences::getTerminalHost() { return readText("terminalHost"); }
bool Preferences::setTerminalHost(const QString &value) { return writeText(store(), "terminalHost", value); }
std::optional<QString> Preferences::getPortNo() { return readText("postNo"); }
bool Preferences::setPortNo(const QString &value) { return writeText(store(), "postNo", value); }
bool Preferences::saveTerminalAddress(const QString &host, const QString &port) {
  return apply(store(), {{"terminalHost", host}, {"postNo", port}});
}

bool Preferences::savePrinterDetails(const QString &name, const QString &address) {
  return apply(store(), {{"printer_name", name}, {"printer_address", address}});
}

QList<std::optional<QString>> Preferences::getPrinterDetails() {
  return {readText("printer_name"), readText("printer_address"), readText("printer_json")};
}

bool Preferences::isPrinterDetailAvailable() { return store().contains(key("printer_address")); }

bool Preferences::clearPrinterAddress() {
  return apply(store(), {{"printer_name", std::nullopt}, {"printer_address", std::nullopt}, {"printer_json", std::nullopt}});
}
