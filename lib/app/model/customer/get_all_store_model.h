#pragma once
// The session store: library-level operations over the application's default key-value container
// (dataStorages()). Every operation reads or writes the in-memory copy at once; the disk follows on a short
// timer (flushSessionStore() writes now).
//
// Typed getters never fail: a stored value of the wrong shape gives the default and a log line.
// Per-user maps ("warehouse", "pos_profile_name", "batch_numbers") are keyed by the value of "username"
// (the empty text when nobody is signed in).
#include "app/model/customer/get_store_data.h"
#include "app/model/kept_value.h"
#include "core/json_fwd.h"
#include <QString>
#include <QStringList>
#include <optional>

namespace session_keys {
inline constexpr const char *deviceId = "device_id";
inline constexpr const char *connectedPrinterId = "connected_printer_id";
inline constexpr const char *printers = "printers";
inline constexpr const char *autoPrintOnTender = "auto_print_on_tender";
inline constexpr const char *paymentTerminal = "payment_terminal";
inline constexpr const char *posProfileName = "pos_profile_name";
inline constexpr const char *warehouse = "warehouse";
inline constexpr const char *loggedInUsers = "logged_in_users";
inline constexpr const char *cart = "cart";
inline constexpr const char *batchNumbers = "batch_numbers";
inline constexpr const char *username = "username";
inline constexpr const char *token = "token";
inline constexpr const char *sid = "sid";
inline constexpr const char *uid = "uid";
inline constexpr const char *fname = "fname";
inline constexpr const char *syncCompleted = "syncCompleted";
inline constexpr const char *lastSyncTime = "lastSyncTime";
inline constexpr const char *lastFetchedCount = "lastFetchedCount";
inline constexpr const char *language = "language";
inline constexpr const char *appClosingTime = "app_closing_time";
} // namespace session_keys

// The JSON decoding of `text`; an empty map when it is not valid JSON.
Json decodeJsonSafely(const QString &text);

// Device id ("device_id", plain text). Absent: the text "null".
void saveDeviceId(const QString &id);
QString getDeviceId();

// Connected printer id ("connected_printer_id", JSON text of a text). Absent: null.
void saveConnectedPrinterId(const Json &id);
Json getConnectedPrinterId();

// Saved printers ("printers", JSON text of a list). Absent or not a list: an empty list.
void savePrinters(const Json &printers);
Json getPrinters();

// Auto-print setting ("auto_print_on_tender", JSON text of the value). Absent or not JSON: an empty map.
void saveAutoPrintOnTender(const Json &value);
Json getAutoPrintOnTender();

// Chosen payment terminal ("payment_terminal", JSON text of a map). Absent or not a map: an empty map.
void savePaymentTerminal(const Json &terminal);
// The same from the record's JSON text as the back office sent it; a text that is not JSON saves an empty map.
void savePaymentTerminalText(const QByteArray &record);
Json getPaymentTerminal();

// Local cart document ("cart", JSON text of a map). Absent or not a map: an empty map.
void saveCartToMemory(const Json &cart);
Json getCartFromMemory();

// User names that signed in online, oldest first ("logged_in_users"). Absent or unreadable: empty.
void saveLoggedInUsers(const QStringList &users);
QStringList getLoggedInUsers();
// Appends `name` unless already listed (exact comparison); always rewrites the list.
void addLoggedInUser(const QString &name);

// The signed-in user's login id ("username"); the empty text when absent.
QString getUsername();

// Warehouse per user ("warehouse", JSON text of {user: {"id", "name"}}).
Json getSavedWareHouseData(); // absent or not a map: an empty map
void saveSelectedWareHouseData(const Json &map);
void saveSelectedWareHouse(const GetStoreData &store); // for the current user
// The current user's warehouse; std::nullopt when none (or not a map).
std::optional<GetStoreData> getSavedWareHouse();
// The warehouse entry of the named user ("" is the device's own warehouse, saved before anyone signs in).
void saveWareHouseFor(const QString &user, const GetStoreData &store);
std::optional<GetStoreData> getSavedWareHouseFor(const QString &user); // none when absent or not a map
// Every entry removed, the device's own too (the stores of another tenant).
void clearSavedWareHouses();
// The current user's warehouse map as stored; null when none.
Json getSavedWareHouseJson();
// The same entry as a value carried into a document (the checkout's invoice map).
KeptValue getSavedWareHouseKept();

// The signed-in user's keys, in this order: "username", "token" (the bearer value; removed when empty),
// "sid", "fname", "uid".
void saveSignedInSession(const QString &username, const QString &bearer, const QString &userId,
                         const QString &firstName);
// True only when "syncCompleted" holds true.
bool isSyncCompleted();

// Open-drawer name per user ("pos_profile_name", JSON text of {user: name}).
Json getSelectedPOSProfileNameData(); // absent, empty, or not a map: an empty map
void saveSelectedPOSProfileNameData(const Json &map);
void saveSelectedPOSProfileName(const QString &name); // for the current user; "" clears
std::optional<QString> getSelectedPOSProfileName();
// Every user's entry removed (the drawers named belong to another store).
void clearSelectedPOSProfileNames();

// Batch numbers per user ("batch_numbers", JSON text of {user: {itemKey: batch}}).
Json getSavedBatchNumberData(); // absent or not a map: an empty map
// The current user's batch for `itemKey` (null when the user has an entry but not this item);
// the empty text when the user has no entry.
Json getSavedBatchNumber(const QString &itemKey);
// The same as a text: "" when it is none or not a text. Throws as getSavedBatchNumber.
QString savedBatchNumberText(const QString &itemKey);

// A plain-text key read directly ("token", "sid", "uid", "fname", "lastSyncTime", ...):
// its text, or the empty text when absent or not a text.
QString getSessionText(const char *key);

// Sign-out: keeps exactly "lastFetchedCount", "lastSyncTime", "syncCompleted", "logged_in_users",
// "warehouse", "pos_profile_name", "payment_terminal", "printers", "connected_printer_id" and "device_id"
// (absent ones rewritten with their defaults, "syncCompleted" stays absent when absent), removes everything
// else, and writes the document to disk before it returns.
void clearDataStorageKeysExceptEssential();
inline void keepOnlySignOutKeys() { clearDataStorageKeysExceptEssential(); }
// The keys kept by a sign-out, in the order they are written back.
QStringList signOutKeptKeys();

// Writes the session store to disk now.
void flushSessionStore();
