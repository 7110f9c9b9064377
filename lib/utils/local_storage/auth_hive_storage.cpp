/*
 * Saves and reads the offline sign-in records kept in the record store's two auth boxes.
 * saveLoginDetails builds a record from the product storage, the preferences and the signed-in
 * user, hashes the passcode, and hands the record to saveAuthData. saveAuthData writes the
 * last-sign-in record, then rewrites the user list so that this user's entry is at the end. Each
 * method catches its own errors and logs them through errorText. It then completes with false,
 * std::nullopt or the records gathered so far instead of throwing.
 */
#include "utils/local_storage/auth_hive_storage.h"
#include "app/model/sign_in/sign_in_records.h"
#include "core/log.h"
#include "core/json.h"

#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/passcode_hash.h"
#include "utils/local_storage/product_storage.h"
#include "utils/local_storage/record_store.h"

#include <QDebug>
#include <exception>

namespace {

// Rethrowing is how the exception's type is recovered: a std::exception gives its what() text, and
// anything else, or a null pointer, gives "unknown error".
QString errorText(std::exception_ptr e) {
  try {
    if (e) std::rethrow_exception(e);
  } catch (const std::exception &ex) {
    return QString::fromUtf8(ex.what());
  } catch (...) {
  }
  return QStringLiteral("unknown error");
}

} // namespace

// The returned handle holds no state: each method looks its box up again from RecordStore.
QCoro::Task<AuthHiveStorage> AuthHiveStorage::init() {
  initHive();
  co_return AuthHiveStorage();
}

QCoro::Task<bool> AuthHiveStorage::saveLoginDetails(QString token, QString passcode, SignedInUser user,
                                                    QString storeId, QString storeName) {
  OfflineAuthData record;
  try {
    const ProductStorageImp products = ProductStorageImp::init();
    // The tenant the record belongs to: offline sign-in accepts only records of the terminal's tenant, so a
    // terminal without a saved client id falls back to its stored tenant rather than an empty one.
    record.tenantId = products.getClientId().value_or(QString());
    if (record.tenantId.isEmpty()) record.tenantId = Preferences::getTenant().value_or(QString());
    record.deviceId = products.getDeviceId();
    record.deviceName = QString(QLatin1String(""));
    record.storeId = storeId;
    record.storeName = storeName;
    // Offline sign-in needs no token: none is kept.
    (void)token;
    record.authToken = QStringLiteral("");
    record.userId = user.id;
    record.username = user.username;
    record.userData = KeptValue(sign_in_records::userRecord(user));
    record.isAdmin = user.isAdmin;
    record.firstName = user.firstName;
    record.permissionIds = user.permissionIds;
    // The hash is awaited inside the try, so a hashing failure is logged and returns false; no
    // record is saved without its passcode.
    record.passcode = co_await passcode_hash::hash(passcode);
  } catch (...) {
    qCWarning(lcStore).noquote() << "Error saving auth data to hive" << errorText(std::current_exception());
    co_return false;
  }
  // Awaited outside the try because saveAuthData catches and logs its own failures; its result is
  // this method's result.
  co_return co_await saveAuthData(std::move(record));
}

QCoro::Task<bool> AuthHiveStorage::saveAuthData(OfflineAuthData record) {
  try {
    const Json map = record.toJson();
    // This write is not undone if the list update below fails, so after a false result the
    // last-sign-in record may already hold this user.
    if (!RecordStore::box(auth_boxes::last).put(auth_boxes::last, map))
      throw std::runtime_error("the last sign-in record could not be written");
    const std::string userId = record.userId.toStdString();
    QString problem;
    // `problem` is set inside the update so that a stored value that is not a list fails the save
    // even when update itself reports success.
    const bool ok = RecordStore::box(auth_boxes::list).update(auth_boxes::list, [&](const Json &current) -> std::optional<Json> {
      if (!current.is_null() && !current.is_array()) {
        problem = QStringLiteral("the stored user list is not a list");
        return std::nullopt;
      }
      Json list = Json::array();
      // An absent list gives just [map]. Entries with this userId are dropped, while entries that
      // are not objects or have no text userId are kept. Example: [A, B, C] with B signing in
      // becomes [A, C, B].
      if (current.is_array())
        for (const Json &entry : current)
          if (!(entry.is_object() && json::at(entry, "userId").is_string() &&
                json::at(entry, "userId").get<std::string>() == userId)) {
            Json kept = entry;
            // Records written before tokens were left out lose theirs now.
            if (kept.is_object() && kept.contains("authToken")) kept["authToken"] = "";
            list.push_back(std::move(kept));
          }
      list.push_back(map);
      return list;
    });
    // Both outcomes throw so that the catch below logs them and completes with false.
    if (!ok || !problem.isEmpty())
      throw std::runtime_error(problem.isEmpty() ? "the user list could not be written" : problem.toStdString());
    qCInfo(lcStore).noquote() << "Auth data to hive saved!";
    co_return true;
  } catch (...) {
    qCWarning(lcStore).noquote() << "Error saving auth data to hive" << errorText(std::current_exception());
    co_return false;
  }
}

QCoro::Task<std::optional<OfflineAuthData>> AuthHiveStorage::getAuthData() {
  try {
    const RecordRead read = RecordStore::box(auth_boxes::last).read(auth_boxes::last);
    // Absent is an ordinary "none" and is not logged; any other unreadable status, or a fromJson
    // failure, reaches the catch and gives std::nullopt.
    if (read.status == RecordRead::Status::Absent) co_return std::nullopt;
    if (!read.ok()) throw std::runtime_error("the stored record cannot be read");
    co_return OfflineAuthData::fromJson(read.value);
  } catch (...) {
    qCWarning(lcStore).noquote() << "Error retrieving auth data from hive" << errorText(std::current_exception());
    co_return std::nullopt;
  }
}

QCoro::Task<QList<OfflineAuthData>> AuthHiveStorage::getAuthDataList() {
  QList<OfflineAuthData> out;
  try {
    const RecordRead read = RecordStore::box(auth_boxes::list).read(auth_boxes::list);
    if (read.status == RecordRead::Status::Absent) co_return out;
    // A stored value that is not a list counts as unreadable, and the result is then empty.
    if (!read.ok() || !read.value.is_array()) throw std::runtime_error("the stored user list cannot be read");
    // Counts skipped entries too, so the logged position is the index in the stored list.
    int position = 0;
    for (const Json &entry : read.value) {
      try {
        out.append(OfflineAuthData::fromJson(entry));
      } catch (const std::exception &e) {
        // One damaged record must not make every other stored user unavailable offline.
        qCWarning(lcStore).noquote() << "Skipped an unreadable offline user record at position" << position << "-" << e.what();
      }
      ++position;
    }
  } catch (...) {
    qCWarning(lcStore).noquote() << "Error retrieving auth list data from hive" << errorText(std::current_exception());
  }
  // If a non-std exception escapes the loop, the records appended before it are still returned.
  co_return out;
}
