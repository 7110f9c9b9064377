#include "app/controller/auth_controller/auth_controller.h"

#include "app/controller/auth_controller/device_id_provider.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/common_method.h"
#include "core/navigator.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/product_storage.h"
#include "utils/network_connectivity/network_connectivity.h"
#include "utils/repository/network_repository.h"
#include "utils/repository/rudido_network_repository.h"

#include <QDebug>

AuthenticationController::AuthenticationController(QObject *parent) : QObject(parent) {}

namespace {
void replaceAll(const char *route, const Json &args = Json()) {
  if (Navigator *nav = Navigator::instance()) nav->replaceAll(QString::fromLatin1(route), args);
}
QString textOf(const Json &obj, const char *key) {
  const Json &v = json::at(obj, key);
  return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}
} // namespace

QCoro::Task<void> AuthenticationController::verifyTenant(QObject *context, QString clientId,
                                                         std::optional<QString> tenantDefault) {
  QString tenant = (tenantDefault && !tenantDefault->isEmpty()) ? *tenantDefault : tenantController.value();
  if (tenant == QLatin1String("null")) tenant.clear();

  // Offline with a known tenant: straight to the user picker, no request.
  if (!tenant.isEmpty() && co_await isOffline()) {
    Preferences::setTenant(tenant);
    replaceAll(kLoginPickerRoute);
    co_return;
  }

  const Json reply = co_await RudIdoNetworkRepository::verifyTenant(context, tenant);
  Preferences::setTenant(tenant);
  if (!reply.is_object() || json::integer(reply, "statusCode", -1) != 200) {
    // Tenant entry shows its own message; the next start opens tenant entry again.
    Preferences::setTenant(QString());
    co_return;
  }
  Preferences::setTenant(tenant);
  const Json &result = json::at(json::at(reply, "body"), "result");
  if (!result.is_object()) {
    // Accepted without a tenant record: nothing to bind the device to.
    CommonMethod::showToast(context, QStringLiteral("Vendor verification failed"), QStringLiteral("Error"),
                            QStringLiteral("error"));
    Preferences::setTenant(QString());
    co_return;
  }
  const QString name = textOf(result, "name");
  CommonMethod::showToast(context, name.isEmpty() ? QStringLiteral("Vendor verified!") : name,
                          QStringLiteral("Vendor verified!"), QStringLiteral("success"));
  const Json tenantInfo = {{"id", textOf(result, "id").toStdString()},
                           {"name", name.toStdString()},
                           {"email", textOf(result, "email").toStdString()},
                           {"appIconLogo", textOf(result, "appIconLogo").toStdString()},
                           {"appFullQualifiedUrl", textOf(result, "appFullQualifiedUrl").toStdString()}};
  ProductStorageImp::init().saveClientId(clientId);

  std::optional<QString> deviceId;
  try {
    deviceId = device_id::read();
  } catch (const std::exception &e) {
    qWarning().noquote() << "Error getting device ID: " + QString::fromUtf8(e.what());
    co_return;
  }
  if (!deviceId) {
    CommonMethod::showToast(context, QStringLiteral("Failed to retrieve Device ID"), QStringLiteral("Device ID Error"),
                            QStringLiteral("error"));
    co_return;
  }
  qInfo().noquote() << "Device ID (Windows) fetched: " + *deviceId;
  if (!deviceId->isEmpty()) {
    saveDeviceId(*deviceId);
    ProductStorageImp::init().saveDeviceId(*deviceId);
  }

  const Json device = co_await RudIdoNetworkRepository::verifyDeviceId(*deviceId);
  if (device.is_object() && json::integer(device, "status", -1) == 1) {
    const Json &warehouseId = json::at(device, "warehouseId");
    if (warehouseId.is_string())
      co_await findAndSaveWarehouse(context, QString::fromStdString(warehouseId.get<std::string>()));
    else qInfo().noquote() << "Warehouse ID not found in response.";
    replaceAll(kLoginPickerRoute);
    co_return;
  }
  CommonMethod::showToast(context, QStringLiteral("Please add your Device"), QStringLiteral("Failed to retrieve Device ID"),
                          QStringLiteral("error"));
  replaceAll(kRegisterDeviceRoute, tenantInfo);
}

QCoro::Task<void> AuthenticationController::findAndSaveWarehouse(QObject *context, QString warehouseId) {
  try {
    const Json reply = co_await NetworkRepository::getStoreByStart(context);
    if (!reply.is_object() || json::integer(reply, "statusCode", -1) != 200) {
      qInfo().noquote() << "Failed to fetch store list.";
      co_return;
    }
    storeList = GetAllStoreDataModel::fromJson(json::at(reply, "body")).data;
    GetStoreData picked{QString(), QString()};
    for (const GetStoreData &s : storeList) {
      if (s.id && *s.id == warehouseId) {
        picked = s;
        break;
      }
    }
    if (picked.id.value_or(QString()).isEmpty()) {
      qInfo().noquote() << "Warehouse not found for ID: " + warehouseId;
      co_return;
    }
    selectedStore = picked;
    saveSelectedWareHouse(picked);
    qInfo().noquote() << "Warehouse saved: " + picked.name.value_or(QString());
    ProductStorageImp::init().saveStoreName(picked.name.value_or(QString()));
  } catch (const std::exception &e) {
    qWarning().noquote() << "Error finding warehouse: " + QString::fromUtf8(e.what());
  }
}
