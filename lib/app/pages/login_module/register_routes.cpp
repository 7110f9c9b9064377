#include "app/pages/login_module/register_routes.h"
#include "core/json.h"

#include "app/components/app_navigator.h"
#include "app/controller/sales_controller/product_controller.h"
#include "app/pages/login_module/client_id_screen.h"
#include "app/pages/login_module/login_picker_new_screen.h"
#include "app/pages/login_module/offline_login_screen.h"
#include "app/pages/login_module/passcode_screen.h"
#include "app/pages/login_module/register_device.h"
#include "app/pages/login_module/user_name_screen.h"
#include "app/pages/login_module/warehouse_selection_screen.h"
#include "app/widget/auth_dialog.h"

namespace {
QString textArg(const Json &args, const char *key) {
  const Json &v = json::at(args, key);
  return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}
TenantInfo tenantArg(const Json &args) {
  return TenantInfo{textArg(args, "id"), textArg(args, "name"), textArg(args, "email"), textArg(args, "appIconLogo"),
                    textArg(args, "appFullQualifiedUrl")};
}
} // namespace

void registerLoginModuleRoutes(AppNavigator &navigator) {
  // The open-price authorisation asked for by scan-to-cart.
  ProductController::setAuthDialog(&showAuthDialog);
  navigator.registerRoute(QStringLiteral("/client_id"), [](const Json &args) { return new ClientIdScreen(textArg(args, "message")); });
  navigator.registerRoute(QStringLiteral("/device_registration"),
                          [](const Json &args) { return new RegisterDevice(tenantArg(args)); });
  navigator.registerRoute(QString::fromLatin1(kDeviceCodeRoute),
                          [](const Json &args) { return new DeviceIdScreen(textArg(args, "name")); });
  navigator.registerRoute(QString::fromLatin1(kRegisterDeviceManualRoute),
                          [](const Json &args) { return new RegisterDeviceManual(textArg(args, "name")); });
  navigator.registerRoute(QStringLiteral("/login_users"), [](const Json &) { return new LoginPickerNewScreen(); });
  navigator.registerRoute(QString::fromLatin1(kUserNameRoute), [](const Json &) { return new UserNameScreen(); });
  navigator.registerRoute(QString::fromLatin1(kPasscodeRoute),
                          [](const Json &args) { return new PasscodeScreen(textArg(args, "username")); });
  navigator.registerRoute(QString::fromLatin1(kOfflineLoginRoute), [](const Json &) { return new OfflineLoginScreen(); });
  navigator.registerRoute(QStringLiteral("/select_warehouse"), [](const Json &args) {
    return new WareHoueseSelectionScreen(json::boolean(args, "fromSettings", false));
  });
}
