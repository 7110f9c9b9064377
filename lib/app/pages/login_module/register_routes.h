#pragma once
// Routes of the sign-in screens: "/client_id", "/device_registration", "/device_code",
// "/register_device_manual", "/login_users", "/login", "/passcode" ({"username"}), "/offline_login",
// "/select_warehouse" ({"fromSettings"}). Also installs the supervisor authorisation dialog of open-price items.
class AppNavigator;

void registerLoginModuleRoutes(AppNavigator &navigator);
