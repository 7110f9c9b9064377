/*
 * Binds each sign-in route name to a factory that builds its screen from the route's arguments,
 * and installs the open-price authorisation dialog on ProductController. The typed overloads hand
 * each factory its own argument type. The untyped ones ignore the QVariant they receive. Route
 * names for the device code, manual registration, user name, passcode and offline screens come
 * from constants the screens also use, such as kDeviceCodeRoute, so both sides share one spelling.
 */
#include "app/pages/login_module/register_routes.h"

#include "app/components/app_navigator.h"
#include "app/controller/sales_controller/product_controller.h"
#include "app/model/route_args.h"
#include "app/model/sign_in/sign_in_values.h"
#include "app/pages/login_module/client_id_screen.h"
#include "app/pages/login_module/login_picker_new_screen.h"
#include "app/pages/login_module/offline_login_screen.h"
#include "app/pages/login_module/passcode_screen.h"
#include "app/pages/login_module/register_device.h"
#include "app/pages/login_module/user_name_screen.h"
#include "app/pages/login_module/warehouse_selection_screen.h"
#include "app/widget/auth_dialog.h"

void registerLoginModuleRoutes(AppNavigator &navigator) {
  // The open-price authorisation asked for by scan-to-cart.
  ProductController::setAuthDialog(&showAuthDialog);
  navigator.registerRoute<ClientIdArgs>(QStringLiteral("/client_id"),
                                        [](const ClientIdArgs &args) { return new ClientIdScreen(args.message); });
  navigator.registerRoute<TenantInfo>(QStringLiteral("/device_registration"),
                                      [](const TenantInfo &tenant) { return new RegisterDevice(tenant); });
  // Both registration ways take DeviceRegistrationArgs and pass only its tenant name to their
  // screen. The choice screen before them receives the whole TenantInfo.
  navigator.registerRoute<DeviceRegistrationArgs>(
      QString::fromLatin1(kDeviceCodeRoute), [](const DeviceRegistrationArgs &args) { return new DeviceIdScreen(args.tenantName); });
  navigator.registerRoute<DeviceRegistrationArgs>(QString::fromLatin1(kRegisterDeviceManualRoute), [](const DeviceRegistrationArgs &args) {
    return new RegisterDeviceManual(args.tenantName);
  });
  navigator.registerRoute(QStringLiteral("/login_users"), [](const QVariant &) { return new LoginPickerNewScreen(); });
  navigator.registerRoute(QString::fromLatin1(kUserNameRoute), [](const QVariant &) { return new UserNameScreen(); });
  navigator.registerRoute<PasscodeArgs>(QString::fromLatin1(kPasscodeRoute),
                                        [](const PasscodeArgs &args) { return new PasscodeScreen(args.username); });
  navigator.registerRoute(QString::fromLatin1(kOfflineLoginRoute), [](const QVariant &) { return new OfflineLoginScreen(); });
  // thenFirstSync is passed through as it is; the screen itself drops it whenever fromSettings is
  // true. The screen is created without a parent.
  navigator.registerRoute<WarehouseSelectionArgs>(QStringLiteral("/select_warehouse"), [](const WarehouseSelectionArgs &args) {
    return new WareHoueseSelectionScreen(args.fromSettings, nullptr, args.thenFirstSync);
  });
}
