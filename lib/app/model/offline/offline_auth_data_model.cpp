/*
 * Reads and writes the offline sign-in record through one field table that fixes its key order.
 * The table does not handle "userData" itself. toJson supplies it through the writer's callback,
 * and fromJson reads and checks it after the table's fields. signedInUser joins the profile kept
 * in userData with the identity fields held on the record.
 */
#include "app/model/offline/offline_auth_data_model.h"
#include "core/json.h"

#include "app/model/common/record_fields.h"
#include "app/model/sign_in/sign_in_records.h"

namespace {

using record::Field;
using record::Rule;

// Order here is the written key order. The Skip rule leaves "userData" to the code below.
const Field<OfflineAuthData> kOfflineUserFields[] = {
    {"tenantId", Rule::RequiredText, &OfflineAuthData::tenantId},
    {"storeId", Rule::RequiredText, &OfflineAuthData::storeId},
    {"storeName", Rule::RequiredText, &OfflineAuthData::storeName},
    {"deviceId", Rule::Text, &OfflineAuthData::deviceId},
    {"deviceName", Rule::Text, &OfflineAuthData::deviceName},
    {"authToken", Rule::RequiredText, &OfflineAuthData::authToken},
    {"userId", Rule::RequiredText, &OfflineAuthData::userId},
    {"username", Rule::RequiredText, &OfflineAuthData::username},
    {"passcode", Rule::RequiredText, &OfflineAuthData::passcode},
    {"userData", Rule::Skip, std::monostate{}},
    {"isAdmin", Rule::BooleanFalse, &OfflineAuthData::isAdmin},
    {"firstName", Rule::RequiredText, &OfflineAuthData::firstName},
    {"permissionIds", Rule::RequiredTextList, &OfflineAuthData::permissionIds},
};

} // namespace

Json OfflineAuthData::toJson() const {
  Json j = Json::object();
  record::writeFields(*this, kOfflineUserFields, j,
                      [this](const char *) {
                        // A kept userData that is not a map is written as an empty map.
                        Json user = userData;
                        return user.is_object() ? user : Json::object();
                      });
  return j;
}

OfflineAuthData OfflineAuthData::fromJson(const Json &json) {
  if (!json.is_object()) throw RecordReadError("offline user record: a map is required");
  OfflineAuthData d;
  record::readFields(d, kOfflineUserFields, json);
  // Checked after readFields, so any error in a table field is thrown first.
  const Json &user = json::at(json, "userData");
  if (!user.is_object()) throw RecordReadError("userData: a map is required");
  d.userData = KeptValue(user);
  return d;
}

SignedInUser OfflineAuthData::signedInUser() const {
  SignedInUser u;
  // The profile values come from the kept user record, read leniently; the identity from the record itself.
  Json user = userData;
  if (!user.is_object()) user = Json::object();
  try {
    u = sign_in_records::readUser(user);
  } catch (const RecordReadError &) {
    u.record = json::dump(user);
  }
  // Set after the profile is read, so the record's own identity always overrides the profile's.
  u.id = userId;
  u.username = username;
  u.firstName = firstName;
  u.isAdmin = isAdmin;
  u.permissionIds = permissionIds;
  return u;
}
