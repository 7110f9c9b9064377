#pragma once
// The readers of the sign-in replies: each takes the transport's result map of one call ({"statusCode",
// "body", "error_description"}, or null when the call gave nothing) and returns the call's typed value or a
// typed failure. Nothing else looks into these maps.
#include "app/model/back_office_reply.h"
#include "app/model/customer/get_store_data.h"
#include "app/model/sign_in/sign_in_values.h"
#include "core/json_fwd.h"
#include <QList>

namespace sign_in_replies {

// The failure a result map stands for (status, the back office's message, the transport's error text).
BackOfficeFailure failureOf(const Json &reply, BackOfficeFailure::Kind kind);
// The status of a POST's reply that says the request was done: 200, or 201 (the back office made a record).
bool isDone(const Json &reply);
// The failure of a POST's reply that is not done; none when it is. No status is NoReply; another success
// status (202, 204, ...) is Unreadable: the back office answered, but not with what the call asks for; any
// other status is Refused.
std::optional<BackOfficeFailure> notDone(const Json &reply);

// tenant-info: 200 with the tenant under "result".
Reply<TenantInfo> readTenant(const Json &reply);
// connect-device: 200 with "data" {"status", "warehouseId"}.
Reply<DeviceConnection> readDeviceConnection(const Json &reply);
// devices/connect: 200 means the code was accepted; the body is not read.
Reply<Accepted> readDeviceCode(const Json &reply);
// devices/add/manual: the reply's "message"; "Device added successfully." is the one success, whatever the
// status (the back office's own rule).
Reply<DeviceRegistration> readRegistration(const Json &reply);
// devices/warehouses and warehouses: 200 with the list of warehouses under "result".
Reply<QList<GetStoreData>> readWarehouses(const Json &reply);
// auth/login: 200 or 201 with "result" {"token": text, "user": map} and "message".
Reply<SignInResult> readSignIn(const Json &reply);
// auth/verify-open-product: 200 or 201 means approved; the body is not read.
Reply<Accepted> readOpenProductApproval(const Json &reply);

} // namespace sign_in_replies
