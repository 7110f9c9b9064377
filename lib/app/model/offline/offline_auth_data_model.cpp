#include "app/model/offline/offline_auth_data_model.h"
#include "core/json.h"

namespace {

[[noreturn]] void reject(const char *key, const char *what) {
  throw std::invalid_argument(std::string("offline user record: \"") + key + "\" " + what);
}

QString requiredText(const Json &json, const char *key) {
  const Json &v = json::at(json, key);
  if (!v.is_string()) reject(key, "is not a text");
  return QString::fromStdString(v.get<std::string>());
}

std::optional<QString> optionalText(const Json &json, const char *key) {
  const Json &v = json::at(json, key);
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) reject(key, "is not a text");
  return QString::fromStdString(v.get<std::string>());
}

Json optionalToJson(const std::optional<QString> &v) { return v ? Json(v->toStdString()) : Json(); }

} // namespace

Json OfflineAuthData::toJson() const {
  Json permissions = Json::array();
  for (const QString &p : permissionIds) permissions.push_back(p.toStdString());
  Json j = Json::object();
  j["tenantId"] = tenantId.toStdString();
  j["storeId"] = storeId.toStdString();
  j["storeName"] = storeName.toStdString();
  j["deviceId"] = optionalToJson(deviceId);
  j["deviceName"] = optionalToJson(deviceName);
  j["authToken"] = authToken.toStdString();
  j["userId"] = userId.toStdString();
  j["username"] = username.toStdString();
  j["passcode"] = passcode.toStdString();
  j["userData"] = userData.is_object() ? userData : Json::object();
  j["isAdmin"] = isAdmin;
  j["firstName"] = firstName.toStdString();
  j["permissionIds"] = std::move(permissions);
  return j;
}

OfflineAuthData OfflineAuthData::fromJson(const Json &json) {
  if (!json.is_object()) throw std::invalid_argument("offline user record is not a map");
  OfflineAuthData d;
  d.tenantId = requiredText(json, "tenantId");
  d.storeId = requiredText(json, "storeId");
  d.storeName = requiredText(json, "storeName");
  d.deviceId = optionalText(json, "deviceId");
  d.deviceName = optionalText(json, "deviceName");
  d.authToken = requiredText(json, "authToken");
  d.userId = requiredText(json, "userId");
  d.username = requiredText(json, "username");
  d.passcode = requiredText(json, "passcode");
  const Json &user = json::at(json, "userData");
  if (!user.is_object()) reject("userData", "is not a map");
  d.userData = user;
  const Json &admin = json::at(json, "isAdmin");
  if (!admin.is_null() && !admin.is_boolean()) reject("isAdmin", "is not a boolean");
  d.isAdmin = admin.is_boolean() && admin.get<bool>();
  d.firstName = requiredText(json, "firstName");
  const Json &permissions = json::at(json, "permissionIds");
  if (!permissions.is_array()) reject("permissionIds", "is not a list");
  for (const Json &p : permissions) {
    if (!p.is_string()) reject("permissionIds", "holds a value that is not a text");
    d.permissionIds.append(QString::fromStdString(p.get<std::string>()));
  }
  return d;
}
