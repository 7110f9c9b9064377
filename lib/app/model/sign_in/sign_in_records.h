#pragma once
// Readers and writers of the sign-in documents, each driven by one table of keys (common/record_fields.h):
// the tenant ("result" of tenant-info) and the user
// record (the sign-in reply's "user", and "userData" of the offline record). A value of the wrong kind throws
// RecordReadError naming the key.
#include "app/model/sign_in/sign_in_values.h"
#include "core/json_fwd.h"

namespace sign_in_records {

// {"id", "name", "email", "appIconLogo", "appFullQualifiedUrl"}: texts; absent or null read as empty.
TenantInfo readTenant(const Json &json);
Json writeTenant(const TenantInfo &tenant);

// The user record: "username", "id", "first_name" (texts, absent or null: empty), "permissionIds" (list of
// texts, absent or null: empty), "isAdmin" (true or false, absent or null: false); the profile keys as their
// text form when they hold a text, number or flag. The record itself is kept as sent.
SignedInUser readUser(const Json &record);
// The user record as it was sent ({} when none was kept).
Json userRecord(const SignedInUser &user);

} // namespace sign_in_records
