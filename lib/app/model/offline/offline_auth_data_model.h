#pragma once
// The record of a user who signed in on this terminal, kept so that the user can sign in again while the
// terminal has no network. "passcode" never holds the secret itself: it holds an Argon2id hash string
// (salt and cost included) made by passcode_hash::hash.
#include "app/model/kept_value.h"
#include "app/model/sign_in/sign_in_values.h"
#include "core/json_fwd.h"
#include <QString>
#include <QStringList>
#include <optional>

struct OfflineAuthData {
  QString tenantId;
  QString storeId;
  QString storeName;
  std::optional<QString> deviceId;
  std::optional<QString> deviceName;
  QString authToken; // kept empty: offline sign-in needs no token
  QString userId;
  QString username;
  QString passcode; // hash string, never the typed secret
  KeptValue userData; // the user record as kept (a map; none is written as an empty map)
  bool isAdmin = false;
  QString firstName;
  QStringList permissionIds;

  // The 13 keys, in order: "tenantId", "storeId", "storeName", "deviceId", "deviceName", "authToken", "userId",
  // "username", "passcode", "userData", "isAdmin", "firstName", "permissionIds".
  Json toJson() const;
  // Requires texts for tenantId, storeId, storeName, authToken, userId, username, passcode and firstName, a
  // map for userData and a list of texts for permissionIds; deviceId/deviceName may be missing or null;
  // a missing isAdmin means false. Throws RecordReadError naming the key (never its value) otherwise.
  static OfflineAuthData fromJson(const Json &json);

  // The user this record signs in: its own id, name, first name, flag and permissions, with the profile
  // values of the user record it keeps.
  SignedInUser signedInUser() const;
};
