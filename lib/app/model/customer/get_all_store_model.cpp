/*
 * Session values are kept in the dataStorages() key-value store, mostly as JSON text written by
 * writeEncoded and read back through readDecoded. readDecoded accepts both a stored text, which it
 * decodes, and a value stored already decoded. Typed getters check the decoded shape and fall back
 * to an empty map, an empty list or null, logging when a value is present but of the wrong kind.
 * Per-user maps are always read whole, changed under one user's key, and written back whole, so
 * the other users' entries survive. Sign-out reads every kept value through these getters, erases
 * the store, writes them back, then flushes.
 */
#include "app/model/customer/get_all_store_model.h"
#include "core/log.h"
#include "core/json.h"

#include "utils/local_storage/key_value_store.h"

#include <QDebug>

namespace {

KeyValueStore &store() { return dataStorages(); }

QString key(const char *k) { return QString::fromLatin1(k); }

// Writes the JSON text of `value` under `k`.
void writeEncoded(const char *k, const Json &value) { store().write(key(k), Json(json::dump(value).toStdString())); }

// The decoded value under `k`: std::nullopt when absent. A stored text is decoded (an empty map when it is not
// JSON); a value that was written already decoded is taken as it is.
std::optional<Json> readDecoded(const char *k) {
  const Json v = store().read(key(k));
  // read() gives null both for an absent key and for a stored null, so contains() tells them
  // apart: only true absence yields std::nullopt, while a stored null comes back as a null Json.
  if (v.is_null() && !store().contains(key(k))) return std::nullopt;
  // A stored text such as "[1,2]" decodes to a list; a text that is not JSON, such as "abc",
  // decodes to an empty map rather than failing.
  if (v.is_string()) return decodeJsonSafely(QString::fromStdString(v.get<std::string>()));
  return v;
}

// Absence gives an empty map without a log line; a present value of another kind gives an empty
// map with a warning naming the key.
Json objectOrEmpty(const char *k) {
  auto v = readDecoded(k);
  if (!v) return Json::object();
  if (!v->is_object()) {
    qCWarning(lcRecords).noquote() << "Session store:" << k << "is not a map; reading it as an empty map";
    return Json::object();
  }
  return std::move(*v);
}

std::string currentUser() { return getUsername().toStdString(); }

} // namespace

Json decodeJsonSafely(const QString &text) {
  // json::parse yields an empty optional on invalid input, and that case becomes an empty map.
  auto parsed = json::parse(text.toStdString());
  if (!parsed) return Json::object();
  return std::move(*parsed);
}

// --- device id ------------------------------------------------------------------------------------------

void saveDeviceId(const QString &id) { store().write(key(session_keys::deviceId), id.toStdString()); }

QString getDeviceId() {
  // Absence is reported as the literal text "null", not as an empty text.
  if (!store().contains(key(session_keys::deviceId))) return QStringLiteral("null");
  const Json v = store().read(key(session_keys::deviceId));
  if (v.is_string()) return QString::fromStdString(v.get<std::string>()).trimmed();
  if (v.is_null()) return QStringLiteral("null");
  // A stored value of any other kind is given in its JSON form, so a stored number 42 reads as
  // "42".
  return QString::fromStdString(v.dump()).trimmed();
}

// --- printers, terminal, cart ---------------------------------------------------------------------------

void saveConnectedPrinterId(const Json &id) { writeEncoded(session_keys::connectedPrinterId, id); }

Json getConnectedPrinterId() {
  auto v = readDecoded(session_keys::connectedPrinterId);
  // Absent, null and text values pass through unchanged, and absence becomes a null Json.
  if (!v || v->is_null() || v->is_string()) return v ? *v : Json();
  // A numeric id is turned into its text form, so callers always get a text or null.
  if (v->is_number()) return Json(json::text(*v).toStdString());
  qCWarning(lcRecords) << "Session store: connected_printer_id is not a text; reading it as none";
  return Json();
}

void savePrinters(const Json &printers) { writeEncoded(session_keys::printers, printers); }

Json getPrinters() {
  auto v = readDecoded(session_keys::printers);
  if (!v) return Json::array();
  if (!v->is_array()) {
    qCWarning(lcRecords) << "Session store: printers is not a list; reading it as an empty list";
    return Json::array();
  }
  return std::move(*v);
}

void saveAutoPrintOnTender(const Json &value) { writeEncoded(session_keys::autoPrintOnTender, value); }

Json getAutoPrintOnTender() {
  auto v = readDecoded(session_keys::autoPrintOnTender);
  // Any decoded kind is returned without a shape check; only absence falls back to an empty map.
  return v ? std::move(*v) : Json::object();
}

void savePaymentTerminal(const Json &terminal) { writeEncoded(session_keys::paymentTerminal, terminal); }

void savePaymentTerminalText(const QByteArray &record) {
  // A record that does not parse is saved as an empty map instead of being rejected.
  savePaymentTerminal(json::parse(record).value_or(Json::object()));
}

Json getPaymentTerminal() { return objectOrEmpty(session_keys::paymentTerminal); }

void saveCartToMemory(const Json &cart) { writeEncoded(session_keys::cart, cart); }

Json getCartFromMemory() { return objectOrEmpty(session_keys::cart); }

// --- users ----------------------------------------------------------------------------------------------

void saveLoggedInUsers(const QStringList &users) {
  Json list = Json::array();
  // Each name is stored as a JSON text entry, in the order given.
  for (const QString &u : users) list.push_back(u.toStdString());
  writeEncoded(session_keys::loggedInUsers, list);
}

QStringList getLoggedInUsers() {
  auto v = readDecoded(session_keys::loggedInUsers);
  QStringList out;
  if (!v) return out;
  if (!v->is_array()) {
    qCWarning(lcRecords) << "Session store: logged_in_users is not a list; reading it as an empty list";
    return out;
  }
  // Entries that are not texts are dropped one by one, so a single bad entry does not discard the
  // whole list.
  for (const Json &e : *v) {
    if (e.is_string())
      out << QString::fromStdString(e.get<std::string>());
    else
      qCWarning(lcRecords) << "Session store: a logged-in user entry is not a text; skipped";
  }
  return out;
}

void addLoggedInUser(const QString &name) {
  QStringList users = getLoggedInUsers();
  // Read, append and rewrite: the list is rewritten even when the name is already present, and
  // duplicates are never added.
  if (!users.contains(name, Qt::CaseSensitive)) users << name;
  saveLoggedInUsers(users);
}

QString getUsername() {
  // Read raw, not decoded, because saveSignedInSession writes the plain text; decoding would turn
  // a name that looks like JSON into another kind.
  const Json v = store().read(key(session_keys::username));
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  if (v.is_number()) return json::text(v);
  // Absence and a stored null give the empty text silently; only other kinds are logged.
  if (!v.is_null()) qCWarning(lcRecords) << "Session store: username is not a text; reading it as empty";
  return QString();
}

QString getSessionText(const char *k) {
  const Json v = store().read(key(k));
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  if (v.is_number()) return json::text(v);
  if (!v.is_null()) qCWarning(lcRecords).noquote() << "Session store:" << k << "is not a text; reading it as empty";
  return QString();
}

// --- warehouse per user ---------------------------------------------------------------------------------

Json getSavedWareHouseData() {
  auto v = readDecoded(session_keys::warehouse);
  if (!v) return Json::object();
  if (!v->is_object()) {
    // Absence yields an empty map without a log line; only a present value that is not a map is
    // logged before the reset.
    qCWarning(lcRecords) << "Invalid warehouse data structure, resetting.";
    return Json::object();
  }
  return std::move(*v);
}

void saveSelectedWareHouseData(const Json &map) { writeEncoded(session_keys::warehouse, map); }

// Clearing writes an empty map rather than removing the key, so the key still exists afterwards.
void clearSavedWareHouses() { saveSelectedWareHouseData(Json::object()); }

void saveSelectedWareHouse(const GetStoreData &storeData) {
  Json data = getSavedWareHouseData();
  // The entry goes under the current username, which is "" when nobody is signed in, so it lands
  // in the device's own entry.
  data[currentUser()] = storeData.toJson();
  saveSelectedWareHouseData(data);
}

void saveWareHouseFor(const QString &user, const GetStoreData &storeData) {
  Json data = getSavedWareHouseData();
  data[user.toStdString()] = storeData.toJson();
  saveSelectedWareHouseData(data);
}

std::optional<GetStoreData> getSavedWareHouseFor(const QString &user) {
  const Json data = getSavedWareHouseData();
  auto it = data.find(user.toStdString());
  // An entry that is not a map gives none here without a log line, unlike getSavedWareHouse.
  if (it == data.end() || !it->is_object()) return std::nullopt;
  return GetStoreData::fromJson(*it);
}

Json getSavedWareHouseJson() {
  const Json data = getSavedWareHouseData();
  auto it = data.find(currentUser());
  // The entry is returned in whatever shape it has; only a missing entry becomes null.
  return it == data.end() ? Json() : *it;
}

KeptValue getSavedWareHouseKept() { return KeptValue(getSavedWareHouseJson()); }

std::optional<GetStoreData> getSavedWareHouse() {
  const Json entry = getSavedWareHouseJson();
  if (entry.is_null()) return std::nullopt;
  if (!entry.is_object()) {
    qCWarning(lcRecords) << "Session store: the current user's warehouse is not a map; reading it as none";
    return std::nullopt;
  }
  return GetStoreData::fromJson(entry);
}

// --- the signed-in user ---------------------------------------------------------------------------------

void saveSignedInSession(const QString &username, const QString &bearer, const QString &userId,
                         const QString &firstName) {
  KeyValueStore &session = store();
  session.write(key(session_keys::username), Json(username.toStdString()));
  // An empty bearer removes "token", so a token from an earlier session is not left behind.
  if (bearer.isEmpty()) session.remove(key(session_keys::token));
  else session.write(key(session_keys::token), Json(bearer.toStdString()));
  // "sid" and "uid" both hold the same userId.
  session.write(key(session_keys::sid), Json(userId.toStdString()));
  session.write(key(session_keys::fname), Json(firstName.toStdString()));
  session.write(key(session_keys::uid), Json(userId.toStdString()));
}

bool isSyncCompleted() {
  const Json value = store().read(key(session_keys::syncCompleted));
  // Only a stored boolean true counts; a text "true" or the number 1 gives false.
  return value.is_boolean() && value.get<bool>();
}

// --- open drawer per user -------------------------------------------------------------------------------

Json getSelectedPOSProfileNameData() {
  const Json raw = store().read(key(session_keys::posProfileName));
  // An empty stored text is taken as an empty map before decoding is attempted.
  if (raw.is_string() && raw.get<std::string>().empty()) return Json::object();
  auto v = readDecoded(session_keys::posProfileName);
  // A value that decodes to a text gives an empty map without a log line.
  if (!v || v->is_string()) return Json::object();
  if (!v->is_object()) {
    qCWarning(lcRecords) << "Session store: pos_profile_name is not a map; reading it as an empty map";
    return Json::object();
  }
  return std::move(*v);
}

void saveSelectedPOSProfileNameData(const Json &map) { writeEncoded(session_keys::posProfileName, map); }

void clearSelectedPOSProfileNames() { saveSelectedPOSProfileNameData(Json::object()); }

void saveSelectedPOSProfileName(const QString &name) {
  Json data = getSelectedPOSProfileNameData();
  // Any name, "" included, is stored as a text under the current user; the other users' names are
  // kept.
  data[currentUser()] = name.toStdString();
  saveSelectedPOSProfileNameData(data);
}

std::optional<QString> getSelectedPOSProfileName() {
  const Json data = getSelectedPOSProfileNameData();
  auto it = data.find(currentUser());
  // A null entry is treated the same as a missing one.
  if (it == data.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  qCWarning(lcRecords) << "Session store: the current user's drawer name is not a text; reading it as none";
  return std::nullopt;
}

// --- batch numbers per user -----------------------------------------------------------------------------

Json getSavedBatchNumberData() { return objectOrEmpty(session_keys::batchNumbers); }

Json getSavedBatchNumber(const QString &itemKey) {
  const Json data = getSavedBatchNumberData();
  auto it = data.find(currentUser());
  // Three outcomes: no entry for the user gives the empty text, a user entry that is not a map
  // gives null, and a missing item gives null; otherwise the stored value is returned as it is.
  if (it == data.end()) return Json("");
  if (!it->is_object()) return Json();
  auto item = it->find(itemKey.toStdString());
  return item == it->end() ? Json() : *item;
}

QString savedBatchNumberText(const QString &itemKey) {
  const Json saved = getSavedBatchNumber(itemKey);
  // A null, an empty text and any value that is not a text all come out as "".
  return saved.is_string() ? json::toQ(saved.get<std::string>()) : QString();
}

// --- sign-out -------------------------------------------------------------------------------------------

QStringList signOutKeptKeys() {
  // Listed in the same order that clearDataStorageKeysExceptEssential writes the kept keys back.
  return {key(session_keys::lastFetchedCount), key(session_keys::lastSyncTime),  key(session_keys::syncCompleted),
          key(session_keys::loggedInUsers),    key(session_keys::warehouse),     key(session_keys::posProfileName),
          key(session_keys::paymentTerminal),  key(session_keys::printers),      key(session_keys::connectedPrinterId),
          key(session_keys::deviceId)};
}

void clearDataStorageKeysExceptEssential() {
  // Every kept value is read before erase() because the erase drops it; reading through the
  // getters also replaces absent or malformed values with their defaults.
  const Json warehouses = getSavedWareHouseData();
  const Json drawers = getSelectedPOSProfileNameData();
  const QStringList users = getLoggedInUsers();
  const Json terminal = getPaymentTerminal();
  const Json printers = getPrinters();
  const Json connectedPrinter = getConnectedPrinterId();
  const QString deviceId = getDeviceId();

  // Presence is recorded separately so that an absent "syncCompleted" stays absent after the
  // rewrite instead of becoming a stored null.
  const bool hadSyncCompleted = store().contains(key(session_keys::syncCompleted));
  const Json syncCompleted = store().read(key(session_keys::syncCompleted));
  const Json countValue = store().read(key(session_keys::lastFetchedCount));
  qint64 lastFetchedCount = 0;
  // Only numbers are kept; a float is truncated, so 12.9 becomes 12, and any other kind becomes 0.
  if (countValue.is_number_integer()) lastFetchedCount = countValue.get<qint64>();
  else if (countValue.is_number_float()) lastFetchedCount = qint64(countValue.get<double>());
  const QString lastSyncTime = getSessionText(session_keys::lastSyncTime);

  store().erase();

  // Defaults are written when a value was absent: lastFetchedCount 0 and lastSyncTime "".
  store().write(key(session_keys::lastFetchedCount), lastFetchedCount);
  store().write(key(session_keys::lastSyncTime), lastSyncTime.toStdString());
  if (hadSyncCompleted) store().write(key(session_keys::syncCompleted), syncCompleted);
  saveLoggedInUsers(users);
  saveSelectedWareHouseData(warehouses);
  saveSelectedPOSProfileNameData(drawers);
  savePaymentTerminal(terminal);
  savePrinters(printers);
  saveConnectedPrinterId(connectedPrinter);
  // An absent device id was read as "null" and is now stored as the text "null".
  saveDeviceId(deviceId);
  // The write to disk happens before return, so nothing waits on the store's timer.
  flushSessionStore();
}

void flushSessionStore() { store().flush(); }
