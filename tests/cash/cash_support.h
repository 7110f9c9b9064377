#pragma once
// Set-up shared by the cash suites: a signed-in cashier of the Downtown store on device "connected-device-1",
// the controllers the cash code looks up, and the payment modes of the local back office.
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/auth_controller/device_id_provider.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/sales_controller/payment_modes_controller.h"
#include "app/model/payment_model/payment_mode_records.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/model/customer/get_store_data.h"
#include "core/registry.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/network_connectivity/network_connectivity.h"
#include "utils/network_http/network_http.h"
#include "support/fake_connectivity.h"
#include "support/local_back_office.h"
#include "support/network_probe.h"
#include "support/terminal_controllers.h"
#include "support/wait_task.h"

namespace cash_test {

inline const QString kDevice = QStringLiteral("connected-device-1");

inline void useDevice() {
  device_id::setProvider([] { return std::optional<QString>(kDevice); });
}

// The session tokens the local back office gives its users (fixtures/users.json): it books a transaction as
// made by the user whose token the request carries.
inline const char *tokenOf(const QString &username) {
  if (username == QLatin1String("cashier")) return "fbo-token-cashier-91c0f5e7";
  if (username == QLatin1String("supervisor")) return "fbo-token-supervisor-4d1e8a62";
  return "";
}

// A signed-in cashier in the Downtown store (WH-001) with the cashier's token and this device's id.
inline void signInCashier() {
  dataStorages().erase();
  dataStorages().write("token", Json(tokenOf("cashier")));
  dataStorages().write("username", Json("cashier"));
  saveDeviceId(kDevice);
  GetStoreData store;
  store.id = QStringLiteral("WH-001");
  store.name = QStringLiteral("Downtown Store");
  saveSelectedWareHouse(store);
}

// Registers the controllers as the terminal's start-up does (the cash controller looks others up).
inline CashController *registerControllers() {
  registerTerminalControllers();
  return Get::find<CashController>();
}

// The payment modes as the back office lists them, sorted by name as the payment modes controller keeps them.
inline Json paymentModes() {
  return Json::array({{{"id", "MOP-CASH"}, {"name", "Cash"}},
                      {{"id", "MOP-CREDIT"}, {"name", "Credit Card"}},
                      {{"id", "MOP-DEBIT"}, {"name", "Debit"}},
                      {{"id", "MOP-GIFT"}, {"name", "Gift Card"}}});
}

inline void setPaymentModes(const Json &modes = paymentModes()) {
  Get::find<PaymentModesController>()->paymentModes.set(payment_mode_records::readList(modes));
}

inline QStringList names(const QList<DrawerModelData> &drawers) {
  QStringList out;
  for (const DrawerModelData &d : drawers) out << d.name.value_or(QString());
  return out;
}

} // namespace cash_test
