/*
 * Reads the tenant and user documents of sign-in through key tables, and writes the tenant back.
 * The user's typed keys are read strictly by table, then the profile keys leniently by hand. The
 * whole user record is kept as JSON text, which userRecord parses again for the offline record.
 */
#include "app/model/sign_in/sign_in_records.h"
#include "app/model/common/record_fields.h"
#include "core/json.h"

namespace {

using record::Field;
using record::Rule;

const Field<TenantInfo> kTenantFields[] = {
    {"id", Rule::TextEmpty, &TenantInfo::id},
    {"name", Rule::TextEmpty, &TenantInfo::name},
    {"email", Rule::TextEmpty, &TenantInfo::email},
    {"appIconLogo", Rule::TextEmpty, &TenantInfo::appIconLogo},
    {"appFullQualifiedUrl", Rule::TextEmpty, &TenantInfo::appFullQualifiedUrl},
};

const Field<SignedInUser> kUserFields[] = {
    {"username", Rule::TextEmpty, &SignedInUser::username},
    {"id", Rule::TextEmpty, &SignedInUser::id},
    {"first_name", Rule::TextEmpty, &SignedInUser::firstName},
    {"permissionIds", Rule::TextList, &SignedInUser::permissionIds},
    {"isAdmin", Rule::BooleanFalse, &SignedInUser::isAdmin},
};

// The keys the profile page shows. They are read leniently: the page shows what it can and "NA" otherwise,
// so a value of another kind never makes the whole user unreadable.
struct SignInProfileKey {
  const char *key;
  std::optional<QString> SignedInUser::*member;
};
const SignInProfileKey kProfileKeys[] = {
    {"full_name", &SignedInUser::fullName}, {"name", &SignedInUser::name},
    {"email", &SignedInUser::email},        {"phone", &SignedInUser::phone},
    {"birth_date", &SignedInUser::birthDate}, {"role_name", &SignedInUser::roleName},
};

// A string is taken as it is; a number or flag becomes its JSON text, so 42 gives "42" and true
// gives "true". Null, lists and maps give none.
std::optional<QString> signInScalarText(const Json &v) {
  if (v.is_string()) return json::toQ(v.get_ref<const std::string &>());
  if (v.is_number() || v.is_boolean()) return QString::fromStdString(v.dump());
  return std::nullopt;
}

} // namespace

namespace sign_in_records {

TenantInfo readTenant(const Json &json) {
  if (!json.is_object()) throw RecordReadError("tenant: a map is required");
  TenantInfo t;
  record::readFields(t, kTenantFields, json);
  return t;
}

Json writeTenant(const TenantInfo &tenant) {
  Json out = Json::object();
  record::writeFields(tenant, kTenantFields, out, [](const char *) { return Json(); });
  return out;
}

SignedInUser readUser(const Json &record) {
  if (!record.is_object()) throw RecordReadError("user: a map is required");
  SignedInUser u;
  // The table runs first, so a wrong kind under a typed key throws before any profile key is read;
  // the profile keys themselves never throw.
  record::readFields(u, kUserFields, record);
  for (const SignInProfileKey &p : kProfileKeys) u.*p.member = signInScalarText(json::at(record, p.key));
  u.record = json::dump(record);
  return u;
}

Json userRecord(const SignedInUser &user) {
  // An empty record, text that does not parse, or a parsed value that is not a map each give {}.
  if (user.record.isEmpty()) return Json::object();
  std::optional<Json> parsed = json::parse(user.record);
  return parsed && parsed->is_object() ? std::move(*parsed) : Json::object();
}

} // namespace sign_in_records
