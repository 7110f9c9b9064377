#pragma once
// The arguments of the routes that take any: one plain struct per route, carried by the navigator as a
// QVariant and handed to the route's factory (AppNavigator::registerRoute<Args>). A navigation without
// arguments opens the route with the struct's defaults. The sale result's arguments are `SaleResultArgs`
// (order_model/sale_result.h) and the device registration's the tenant (`TenantInfo`, sign_in/sign_in_values.h).
#include <QMetaType>
#include <QString>

// "/client_id": the back office's word on the last tenant tried, shown above the field.
struct ClientIdArgs {
  QString message;
  bool operator==(const ClientIdArgs &) const = default;
};

// "/device_code" and "/register_device_manual": the tenant the device is registered with.
struct DeviceRegistrationArgs {
  QString tenantName;
  bool operator==(const DeviceRegistrationArgs &) const = default;
};

// "/passcode": the user whose passcode is asked for.
struct PasscodeArgs {
  QString username;
  bool operator==(const PasscodeArgs &) const = default;
};

// "/select_warehouse": opened from the settings (a Save button, no move to the home screen) rather than at
// sign-in; `thenFirstSync`: opened by the first-sync screen before its catalogue download, which it leads back to
// once the warehouse is chosen (so the download carries the chosen warehouse's stock).
struct WarehouseSelectionArgs {
  bool fromSettings = false;
  bool thenFirstSync = false;
  bool operator==(const WarehouseSelectionArgs &) const = default;
};

// "/checkout": the tender page; skipOrderStatusUpdate sends the invoice without the saved order's number, so
// that order's status is left as it is.
struct CheckoutArgs {
  bool skipOrderStatusUpdate = true;
  bool operator==(const CheckoutArgs &) const = default;
};

// "/store_safe_cash_manage": the safe, or the drawer of `id`.
struct StoreSafeCashManageArgs {
  bool isSafe = false;
  QString id;
  bool operator==(const StoreSafeCashManageArgs &) const = default;
};

Q_DECLARE_METATYPE(ClientIdArgs)
Q_DECLARE_METATYPE(DeviceRegistrationArgs)
Q_DECLARE_METATYPE(PasscodeArgs)
Q_DECLARE_METATYPE(WarehouseSelectionArgs)
Q_DECLARE_METATYPE(CheckoutArgs)
Q_DECLARE_METATYPE(StoreSafeCashManageArgs)
