/*
 * Turns the sign-in calls' result maps into typed values or failures. Each reader first settles
 * the status, through signInNotOk or, in readRegistration, its own rule. It then checks the shape
 * of the body and hands the part it needs to a record reader, and a RecordReadError from those
 * becomes an Unreadable failure. failureOf is where a failure is built, and the settings and stock
 * readers use it as well.
 */
#include "utils/repository/sign_in_replies.h"
#include "core/json.h"
#include "core/log.h"

#include "app/model/record_read_error.h"
#include "app/model/sign_in/sign_in_records.h"

#include <QDebug>

namespace {

using SignInFailureKind = BackOfficeFailure::Kind;

// A reply that is not a map, or whose statusCode is not an integer, has no status, which the
// callers below turn into NoReply.
std::optional<int> signInStatusOf(const Json &reply) {
  if (!reply.is_object()) return std::nullopt;
  const Json &s = json::at(reply, "statusCode");
  if (s.is_number_integer()) return int(s.get<qint64>());
  return std::nullopt;
}

QString signInTextOf(const Json &obj, const char *key) {
  const Json &v = json::at(obj, key);
  return v.is_string() ? json::toQ(v.get_ref<const std::string &>()) : QString();
}

const Json &signInBodyOf(const Json &reply) { return json::at(reply, "body"); }

// A reply with a status that is not 200 (or none) as its failure; std::nullopt when the status is 200 (or 201
// for a POST: `post`).
std::optional<BackOfficeFailure> signInNotOk(const Json &reply, bool post) {
  // A POST also accepts 201 and calls any other 2xx Unreadable. A GET passes only 200, so a GET
  // answered with 201 is Refused.
  if (post) return sign_in_replies::notDone(reply);
  const std::optional<int> status = signInStatusOf(reply);
  if (status == 200) return std::nullopt;
  return sign_in_replies::failureOf(reply, status ? SignInFailureKind::Refused : SignInFailureKind::NoReply);
}

BackOfficeFailure signInUnreadable(const Json &reply, const char *what) {
  qCWarning(lcBackOffice).noquote() << "Unreadable reply:" << what;
  return sign_in_replies::failureOf(reply, SignInFailureKind::Unreadable);
}

} // namespace

namespace sign_in_replies {

bool isDone(const Json &reply) {
  const std::optional<int> status = signInStatusOf(reply);
  return status == 200 || status == 201;
}

std::optional<BackOfficeFailure> notDone(const Json &reply) {
  if (isDone(reply)) return std::nullopt;
  const std::optional<int> status = signInStatusOf(reply);
  return failureOf(reply, !status                          ? SignInFailureKind::NoReply
                          : *status >= 200 && *status < 300 ? SignInFailureKind::Unreadable
                                                            : SignInFailureKind::Refused);
}

// The message and the transport error stay empty unless they are text. bodyIsMap records whether
// the body was a map at all, even when it held no message.
BackOfficeFailure failureOf(const Json &reply, BackOfficeFailure::Kind kind) {
  BackOfficeFailure f;
  f.kind = kind;
  f.status = signInStatusOf(reply);
  const Json &body = signInBodyOf(reply);
  f.bodyIsMap = body.is_object();
  f.message = signInTextOf(body, "message");
  f.transportError = signInTextOf(reply, "error_description");
  return f;
}

Reply<TenantInfo> readTenant(const Json &reply) {
  if (auto failure = signInNotOk(reply, false)) return *failure;
  const Json &result = json::at(signInBodyOf(reply), "result");
  if (!result.is_object()) return signInUnreadable(reply, "tenant-info without a tenant");
  // A RecordReadError from the record reader is caught here and turned into an Unreadable failure,
  // logged with its text.
  try {
    return sign_in_records::readTenant(result);
  } catch (const RecordReadError &e) {
    return signInUnreadable(reply, e.what());
  }
}

Reply<DeviceConnection> readDeviceConnection(const Json &reply) {
  if (auto failure = signInNotOk(reply, false)) return *failure;
  const Json &data = json::at(signInBodyOf(reply), "data");
  if (!data.is_object()) return signInUnreadable(reply, "connect-device without data");
  DeviceConnection c;
  // With -1 as the fallback, only a status of exactly 1 counts as connected.
  c.connected = json::integer(data, "status", -1) == 1;
  const Json &warehouseId = json::at(data, "warehouseId");
  // A warehouseId that is not text leaves the field at its default.
  if (warehouseId.is_string()) c.warehouseId = json::toQ(warehouseId.get_ref<const std::string &>());
  return c;
}

Reply<Accepted> readDeviceCode(const Json &reply) {
  if (auto failure = signInNotOk(reply, false)) return *failure;
  return Accepted{};
}

Reply<DeviceRegistration> readRegistration(const Json &reply) {
  const QString message = signInTextOf(signInBodyOf(reply), "message");
  // Success is this exact message whatever the status. Otherwise a 200 is Unreadable, no status is
  // NoReply, and any other status, 201 included, is Refused.
  if (message == QLatin1String("Device added successfully.")) return DeviceRegistration{message};
  const std::optional<int> status = signInStatusOf(reply);
  return failureOf(reply, !status ? SignInFailureKind::NoReply : *status == 200 ? SignInFailureKind::Unreadable : SignInFailureKind::Refused);
}

Reply<QList<GetStoreData>> readWarehouses(const Json &reply) {
  if (auto failure = signInNotOk(reply, false)) return *failure;
  const Json &body = signInBodyOf(reply);
  // The list is checked here because GetAllStoreDataModel::fromJson reads the whole body; only its
  // data is returned.
  if (!json::at(body, "result").is_array()) return signInUnreadable(reply, "warehouse list without a list");
  return GetAllStoreDataModel::fromJson(body).data;
}

Reply<SignInResult> readSignIn(const Json &reply) {
  if (auto failure = signInNotOk(reply, true)) return *failure;
  const Json &body = signInBodyOf(reply);
  const Json &result = json::at(body, "result");
  const Json &user = json::at(result, "user");
  const Json &token = json::at(result, "token");
  // Both the token and the user are required; the message is read as text and is empty when
  // absent.
  if (!user.is_object() || !token.is_string()) return signInUnreadable(reply, "the sign-in reply has no user or token");
  try {
    return SignInResult{json::toQ(token.get_ref<const std::string &>()), signInTextOf(body, "message"),
                        sign_in_records::readUser(user)};
  } catch (const RecordReadError &e) {
    return signInUnreadable(reply, e.what()); // names the key, never its value
  }
}

Reply<Accepted> readOpenProductApproval(const Json &reply) {
  if (auto failure = signInNotOk(reply, true)) return *failure;
  return Accepted{};
}

} // namespace sign_in_replies
