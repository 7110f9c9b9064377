/*
 * Each sign-in call awaits one NetworkRepository or RudIdoNetworkRepository request and passes the
 * whole result map to the matching sign_in_replies reader, so the status and body rules live only
 * in the readers. The strings are taken by value because a coroutine keeps its parameters in its
 * frame across the await, where a reference to the caller's string might no longer be valid.
 */
#include "utils/repository/sign_in_repository.h"
#include "core/json.h"

#include "utils/repository/network_repository.h"
#include "utils/repository/rudido_network_repository.h"
#include "utils/repository/sign_in_replies.h"

QCoro::Task<Reply<TenantInfo>> SignInRepository::verifyTenant(QObject *context, QString tenant) {
  const Json reply = co_await RudIdoNetworkRepository::verifyTenant(context, tenant);
  co_return sign_in_replies::readTenant(reply);
}

QCoro::Task<Reply<DeviceConnection>> SignInRepository::connectDevice(QString deviceId) {
  const Json reply = co_await RudIdoNetworkRepository::connectDevice(deviceId);
  co_return sign_in_replies::readDeviceConnection(reply);
}

QCoro::Task<Reply<Accepted>> SignInRepository::verifyDeviceCode(QObject *context, QString deviceCode,
                                                                 QString deviceId) {
  const Json reply = co_await RudIdoNetworkRepository::verifyDeviceCode(context, deviceCode, deviceId);
  co_return sign_in_replies::readDeviceCode(reply);
}

QCoro::Task<Reply<DeviceRegistration>> SignInRepository::registerDevice(QObject *context,
                                                                        DeviceRegistrationRequest device) {
  // The map is built here from the request's three fields and moved into the call, which sends it
  // unchanged.
  Json map = Json::object();
  map["warehouseId"] = json::toStd(device.warehouseId);
  map["deviceId"] = json::toStd(device.deviceId);
  map["deviceName"] = json::toStd(device.deviceName);
  const Json reply = co_await NetworkRepository::registerDeviceAPI(context, std::move(map));
  co_return sign_in_replies::readRegistration(reply);
}

// Both warehouse lists go through readWarehouses, so the device's list and the tenant's list
// follow the same 200-only rule.
QCoro::Task<Reply<QList<GetStoreData>>> SignInRepository::deviceWarehouses(QObject *context) {
  const Json reply = co_await NetworkRepository::getStoreByStart(context);
  co_return sign_in_replies::readWarehouses(reply);
}

QCoro::Task<Reply<QList<GetStoreData>>> SignInRepository::warehouses() {
  const Json reply = co_await NetworkRepository::getStore();
  co_return sign_in_replies::readWarehouses(reply);
}

QCoro::Task<Reply<SignInResult>> SignInRepository::userLogin(QObject *context, QString userName, QString password,
                                                             QString passcode) {
  // The password and passcode go straight to the transport; nothing here logs or keeps them.
  const Json reply = co_await NetworkRepository::userLogin(context, userName, password, passcode);
  co_return sign_in_replies::readSignIn(reply);
}

QCoro::Task<Reply<Accepted>> SignInRepository::verifyOpenProduct(QObject *context, QString password,
                                                                 QString productId, QString userName) {
  const Json reply = co_await RudIdoNetworkRepository::verifyOpenProducts(context, password, productId, userName);
  co_return sign_in_replies::readOpenProductApproval(reply);
}

// Runs at once rather than as a coroutine: the sign-out waits on no reply.
void SignInRepository::signOut() { NetworkRepository::logoutUser(); }
