#pragma once
// The sign-in calls as their callers use them: each sends the request of NetworkRepository /
// RudIdoNetworkRepository unchanged and hands back the typed value its reader (sign_in_replies.h) found in
// the reply, or the typed failure. The failure rules of the underlying calls stay as they are (a sign-in that
// cannot be sent raises RepositoryError after its toast; the warehouse list lets its error through).
#include "app/model/back_office_reply.h"
#include "app/model/customer/get_store_data.h"
#include "app/model/sign_in/sign_in_values.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

// The device map of a manual registration, sent as {"warehouseId", "deviceId", "deviceName"}.
struct DeviceRegistrationRequest {
  QString warehouseId;
  QString deviceId;
  QString deviceName;
};

class SignInRepository {
public:
  // GET tenant-info with the given tenant.
  static QCoro::Task<Reply<TenantInfo>> verifyTenant(QObject *context, QString tenant);
  // GET devices/connect-device/{deviceId}.
  static QCoro::Task<Reply<DeviceConnection>> connectDevice(QString deviceId);
  // GET devices/connect/{code}?device_id={deviceId}.
  static QCoro::Task<Reply<Accepted>> verifyDeviceCode(QObject *context, QString deviceCode, QString deviceId);
  // GET devices/add/manual carrying the device map.
  static QCoro::Task<Reply<DeviceRegistration>> registerDevice(QObject *context, DeviceRegistrationRequest device);
  // GET devices/warehouses: the warehouses open to this device.
  static QCoro::Task<Reply<QList<GetStoreData>>> deviceWarehouses(QObject *context);
  // GET warehouses: every warehouse of the tenant. An error raised by the transport reaches the caller.
  static QCoro::Task<Reply<QList<GetStoreData>>> warehouses();
  // POST auth/login. Raises RepositoryError (after its toast) when the request could not be made.
  static QCoro::Task<Reply<SignInResult>> userLogin(QObject *context, QString userName, QString password,
                                                    QString passcode);
  // POST auth/verify-open-product.
  static QCoro::Task<Reply<Accepted>> verifyOpenProduct(QObject *context, QString password, QString productId,
                                                        QString userName);
  // Sign-out: offline mode off, the session store cleared but for its essential keys, then the user picker
  // ("/login_users") in place of the whole navigation stack.
  static void signOut();
};
