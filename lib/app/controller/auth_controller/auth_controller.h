#pragma once
// Sign-in state of the terminal and the operations that bind it to a tenant. Registered once by the root
// application; screens look it up with Get::find<AuthenticationController>().
#include "app/model/customer/get_store_data.h"
#include "core/observable.h"
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

class AuthenticationController : public QObject {
  Q_OBJECT
public:
  explicit AuthenticationController(QObject *parent = nullptr);

  // The tenant typed on tenant entry.
  RxString tenantController;

  // Binds the terminal to `clientId` (or `tenantDefault` when given and not empty) and opens the next
  // screen, replacing the whole stack. While offline the stored tenant is kept and the user picker opens
  // without any request.
  QCoro::Task<void> verifyTenant(QObject *context, QString clientId,
                                 std::optional<QString> tenantDefault = std::nullopt);

  // Finds the device's warehouse `warehouseId` among the device's warehouses and saves it for the current
  // user (the empty user name before sign-in). Never fails outward; failures are logged.
  QCoro::Task<void> findAndSaveWarehouse(QObject *context, QString warehouseId);

  // The warehouse found by findAndSaveWarehouse, and the list it was found in.
  std::optional<GetStoreData> selectedStore;
  QList<GetStoreData> storeList;

  // Route names of the screens verifyTenant opens.
  static constexpr const char *kLoginPickerRoute = "/login_users";
  static constexpr const char *kRegisterDeviceRoute = "/device_registration";
};
