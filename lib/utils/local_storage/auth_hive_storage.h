#pragma once
// The offline users: two boxes of the record store.
//   "offlineAuthDataList" / key "offlineAuthDataList": list of record maps, one per user id, most recent last
//   "offlineAuthData"     / key "offlineAuthData":     the record map of the last sign-in
// Written at every sign-in (AuthenticationController::handleLoginSuccess), never removed. No record, token
// or anything of a passcode is ever written to the log.
#include "app/model/offline/offline_auth_data_model.h"
#include "core/json_fwd.h"
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace auth_boxes {
inline constexpr const char *list = "offlineAuthDataList";
inline constexpr const char *last = "offlineAuthData";
} // namespace auth_boxes

class AuthHiveStorage {
public:
  AuthHiveStorage() = default;

  // Opens the record store (initHive) and returns a handle over the two boxes. Throws when the store cannot
  // be opened.
  static QCoro::Task<AuthHiveStorage> init();

  // Builds the record (tenant and device from the "vendorDetails" box, the secret hashed off the UI thread)
  // and saves it. Completes with false when the record could not be built or saved (logged).
  // `user` gives the id, name, first name, administrator flag, permission codes and the user record kept.
  QCoro::Task<bool> saveLoginDetails(QString token, QString passcode, SignedInUser user, QString storeId,
                                     QString storeName);

  // Writes the last-sign-in record, then replaces the user's entry of the list (same "userId") by this record
  // at the end, in one transaction. False on failure ("Error saving auth data to hive", logged).
  QCoro::Task<bool> saveAuthData(OfflineAuthData record);

  // The last sign-in record; std::nullopt when none or unreadable (logged).
  QCoro::Task<std::optional<OfflineAuthData>> getAuthData();
  // Every readable record in stored order; an unreadable entry is skipped and logged (by position only).
  QCoro::Task<QList<OfflineAuthData>> getAuthDataList();
};
