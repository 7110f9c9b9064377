#include "app/controller/auth_controller/auth_controller.h"
#include "core/log.h"
#include "core/json.h"

#include "app/controller/auth_controller/device_id_provider.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/product_sync/product_sync_manager.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/common_method.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/task.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/auth_hive_storage.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/product_storage.h"
#include "utils/local_storage/record_store.h"
#include "utils/network_connectivity/network_connectivity.h"
#include "utils/network_http/network_http.h"
#include "utils/repository/network_repository.h"
#include "utils/repository/repository_frame.h"
#include "utils/repository/rudido_network_repository.h"

#include <QDebug>
#include <QPointer>
#include <QRegularExpression>

namespace {

constexpr const char *kClientIdRoute = "/client_id";

std::function<int()> &invoiceCounter() {
  static std::function<int()> counter;
  return counter;
}

void replaceAll(const char *route, const Json &args = Json()) {
  if (Navigator *nav = Navigator::instance()) nav->replaceAll(QString::fromLatin1(route), args);
}

void toast(QObject *context, const QString &message, const QString &title, const char *kind) {
  CommonMethod::showToast(context, message, title, QString::fromLatin1(kind));
}

QString textOf(const Json &obj, const char *key) {
  const Json &v = json::at(obj, key);
  return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

bool holdsControlCharacters(const QString &text) {
  for (const QChar c : text)
    if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || c == QChar::LineSeparator ||
        c == QChar::ParagraphSeparator)
      return true;
  return false;
}

// The status of a result map; std::nullopt when no reply came back at all.
std::optional<int> statusOf(const Json &reply) {
  if (!reply.is_object()) return std::nullopt;
  const Json &s = json::at(reply, "statusCode");
  if (s.is_number_integer()) return int(s.get<qint64>());
  return std::nullopt;
}

// The back office's message of a refused request: the body's "message", else the transport's error text.
QString refusalMessage(const Json &reply, const QString &fallback) {
  const QString message = textOf(json::at(reply, "body"), "message");
  if (!message.isEmpty()) return message;
  const QString error = textOf(reply, "error_description");
  return error.isEmpty() ? fallback : error;
}

// Clears a flag when the scope ends, however it ends.
struct FlagGuard {
  RxBool &flag;
  explicit FlagGuard(RxBool &f) : flag(f) { flag.set(true); }
  ~FlagGuard() { flag.set(false); }
};

Json storeJson(const GetStoreData &store) {
  return Json{{"id", store.id.value_or(QString()).toStdString()}, {"name", store.name.value_or(QString()).toStdString()}};
}

} // namespace

bool permissionGranted(bool isAdmin, const QStringList &permissions, const QString &code) {
  if (isAdmin) return true;
  if (code.isEmpty()) return false;
  return permissions.contains(code, Qt::CaseSensitive);
}

AuthenticationController::AuthenticationController(QObject *parent) : QObject(parent) {}

// ------------------------------------------------------------------------------------------ tenant and device

QCoro::Task<AuthenticationController::TenantResult>
AuthenticationController::verifyTenant(QObject *context, QString clientId, std::optional<QString> tenantDefault) {
  const bool startupCheck = tenantDefault && !tenantDefault->isEmpty();
  QString tenant = (startupCheck ? *tenantDefault : tenantController.value()).trimmed();
  if (tenant == QLatin1String("null")) tenant.clear();
  clientId = clientId.trimmed();
  lastTenantMessage.clear();

  // The tenant goes into a request header: control characters are refused before anything is sent.
  if (holdsControlCharacters(tenant) || holdsControlCharacters(clientId)) {
    qCWarning(lcAuth).noquote() << "Tenant refused: it holds control characters";
    if (startupCheck) {
      Preferences::removeTenant();
      replaceAll(kClientIdRoute);
    }
    co_return TenantResult::InvalidTenant;
  }

  // Offline with a known tenant: straight to the user picker, no request.
  if (!tenant.isEmpty() && co_await isOffline()) {
    Preferences::setTenant(tenant);
    replaceAll(kLoginPickerRoute);
    co_return TenantResult::OfflinePicker;
  }

  const Json reply = co_await RudIdoNetworkRepository::verifyTenant(context, tenant);
  const std::optional<int> status = statusOf(reply);
  const Json &body = json::at(reply, "body");
  const Json &result = json::at(body, "result");
  // Only the back office's own answer changes what the terminal holds: its refusal comes with its JSON body.
  const bool refused = status && (*status == 404 || *status == 403) && body.is_object();
  const bool accepted = status == 200 && body.is_object() && result.is_object();

  if (refused) {
    lastTenantMessage = refusalMessage(reply, QStringLiteral("Verification failed"));
    qCWarning(lcAuth).noquote() << "The back office refused the tenant (" + QString::number(*status) + ")";
    Preferences::removeTenant();
    if (startupCheck) replaceAll(kClientIdRoute, Json{{"message", lastTenantMessage.toStdString()}});
    co_return TenantResult::Refused;
  }
  if (!accepted) {
    const QString what = status ? QString::number(*status) : QStringLiteral("no reply");
    if (!startupCheck) {
      // Tenant entry: the typed tenant was not confirmed, so it is not kept.
      lastTenantMessage = status && *status != 200 ? refusalMessage(reply, QStringLiteral("Verification failed"))
                                                   : (status ? QStringLiteral("Verification failed")
                                                             : QStringLiteral("The back office did not answer."));
      qCWarning(lcAuth).noquote() << "Tenant not confirmed (" + what + ")";
      Preferences::removeTenant();
      co_return TenantResult::NoReply;
    }
    if (status == 401) {
      // The stored sign-in is no longer accepted: the tenant stays, a user signs in again.
      qCWarning(lcAuth).noquote() << "Tenant check refused the stored sign-in (401); opening sign-in";
      replaceAll(kLoginPickerRoute);
      co_return TenantResult::SignInAgain;
    }
    // No usable answer is not a refusal: the stored tenant stays and the terminal goes on offline.
    qCWarning(lcAuth).noquote() << "Tenant check got no usable answer (" + what + "); going on offline";
    toast(context, QStringLiteral("The server could not be reached. Continuing offline."), QStringLiteral("Device Offline!"),
          "error");
    replaceAll(kLoginPickerRoute);
    co_return TenantResult::OfflinePicker;
  }

  // Accepted. Tenant entry with another tenant than the one the local data belongs to: that data goes.
  if (!startupCheck) {
    ProductStorageImp store = ProductStorageImp::init();
    const QString dataTenant = store.getClientId().value_or(QString());
    if (dataTenant != clientId) {
      qCInfo(lcAuth).noquote() << "Another tenant was entered: the local product data is cleared";
      dataStorages().remove(QString::fromLatin1(session_keys::syncCompleted));
      store.clearAllData();
    }
  }
  // A tenant is stored only as a real value: an empty one would send the next start to tenant entry.
  if (!tenant.isEmpty()) Preferences::setTenant(tenant);
  const QString name = textOf(result, "name");
  toast(context, name.isEmpty() ? QStringLiteral("Vendor verified!") : name, QStringLiteral("Vendor verified!"), "success");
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
    qCWarning(lcAuth).noquote() << "Error getting device ID: " + QString::fromUtf8(e.what());
  }
  if (deviceId) qCInfo(lcAuth).noquote() << "Device ID (Windows) fetched: " + *deviceId;
  else toast(context, QStringLiteral("Failed to retrieve Device ID"), QStringLiteral("Device ID Error"), "error");
  if (!deviceId) {
    // At start-up the terminal goes on with the device it has stored.
    if (startupCheck) replaceAll(kLoginPickerRoute);
    co_return TenantResult::DeviceIdError;
  }
  if (!deviceId->isEmpty()) {
    saveDeviceId(*deviceId);
    ProductStorageImp::init().saveDeviceId(*deviceId);
  }

  const Json device = co_await RudIdoNetworkRepository::connectDevice(*deviceId);
  const std::optional<int> deviceStatus = statusOf(device);
  const Json &deviceBody = json::at(device, "body");
  const Json &data = json::at(deviceBody, "data");
  const bool answered = deviceStatus == 200 && deviceBody.is_object() && data.is_object();
  if (answered && json::integer(data, "status", -1) == 1) {
    const Json &warehouseId = json::at(data, "warehouseId");
    if (warehouseId.is_string())
      co_await findAndSaveWarehouse(context, QString::fromStdString(warehouseId.get<std::string>()));
    else qCInfo(lcAuth).noquote() << "Warehouse ID not found in response.";
    replaceAll(kLoginPickerRoute);
    co_return TenantResult::Picker;
  }
  // Only the back office's own answer that the device is unknown or not connected leads to registration.
  const bool unknown = answered || (deviceStatus == 404 && deviceBody.is_object());
  if (!unknown) {
    qCWarning(lcAuth).noquote() << "Device check got no usable answer (" +
                                (deviceStatus ? QString::number(*deviceStatus) : QStringLiteral("no reply")) +
                                "); the stored device is kept";
    if (!deviceStatus)
      toast(context, QStringLiteral("The server could not be reached. Continuing offline."), QStringLiteral("Device Offline!"),
            "error");
    replaceAll(kLoginPickerRoute);
    co_return TenantResult::DeviceUnchecked;
  }
  toast(context, QStringLiteral("Please add your Device"), QStringLiteral("Failed to retrieve Device ID"), "error");
  replaceAll(kRegisterDeviceRoute, tenantInfo);
  co_return TenantResult::Registration;
}

QCoro::Task<void> AuthenticationController::findAndSaveWarehouse(QObject *context, QString warehouseId) {
  try {
    const Json reply = co_await NetworkRepository::getStoreByStart(context);
    if (statusOf(reply) != 200) {
      qCInfo(lcAuth).noquote() << "Failed to fetch store list.";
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
      qCInfo(lcAuth).noquote() << "Warehouse not found for ID: " + warehouseId;
      co_return;
    }
    selectedStore = picked;
    saveDeviceWarehouse(picked);
    qCInfo(lcAuth).noquote() << "Warehouse saved: " + picked.name.value_or(QString());
    ProductStorageImp::init().saveStoreName(picked.name.value_or(QString()));
  } catch (const std::exception &e) {
    qCWarning(lcAuth).noquote() << "Error finding warehouse: " + QString::fromUtf8(e.what());
  }
}

void AuthenticationController::saveDeviceWarehouse(const GetStoreData &store) {
  if (store.id.value_or(QString()).isEmpty()) return;
  Json map = getSavedWareHouseData();
  if (!map.is_object()) map = Json::object();
  map[""] = storeJson(store);
  saveSelectedWareHouseData(map);
}

std::optional<GetStoreData> AuthenticationController::deviceWarehouse() {
  const Json map = getSavedWareHouseData();
  const Json &entry = json::at(map, "");
  if (!entry.is_object()) return std::nullopt;
  const QString id = textOf(entry, "id");
  if (id.isEmpty()) return std::nullopt;
  return GetStoreData{id, textOf(entry, "name")};
}

QCoro::Task<bool> AuthenticationController::verifyDeviceCode(QObject *context, QString deviceId,
                                                            std::optional<QString> deviceCodeDefault) {
  if (isVerifyingDevice.value()) co_return false;
  FlagGuard busy(isVerifyingDevice);
  QString code = (deviceCodeDefault && !deviceCodeDefault->isEmpty()) ? *deviceCodeDefault : deviceCodeController.value();
  code = code.trimmed();
  if (code == QLatin1String("null")) code.clear();
  static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
  if (!fourDigits.match(code).hasMatch()) {
    toast(context, QStringLiteral("The device code must be exactly 4 digits."), QStringLiteral("Error in verifying device code!"),
          "error");
    co_return false;
  }
  const Json reply = co_await RudIdoNetworkRepository::verifyDeviceCode(context, code, deviceId);
  const std::optional<int> status = statusOf(reply);
  if (status == 200) {
    saveDeviceId(deviceId);
    ProductStorageImp::init().saveDeviceId(deviceId);
    toast(context, QStringLiteral("Verification success"), QStringLiteral("Device code verified!"), "success");
    replaceAll(kLoginPickerRoute);
    co_return true;
  }
  if (!status) {
    // No answer is not a refusal: the stored device id stays.
    toast(context, refusalMessage(reply, QStringLiteral("The server could not be reached. Please try again.")),
          QStringLiteral("Error in verifying device code!"), "error");
    co_return false;
  }
  saveDeviceId(QString(QLatin1String("")));
  toast(context, refusalMessage(reply, QStringLiteral("Something Went Wrong")), QStringLiteral("Error in verifying device code!"),
        "error");
  co_return false;
}

QCoro::Task<bool> AuthenticationController::registerDevice(QObject *context, std::optional<GetStoreData> store,
                                                          QString deviceId) {
  if (isRegistering.value()) co_return false;
  FlagGuard busy(isRegistering);
  try {
    const QString warehouseId = store ? store->id.value_or(QString()) : QString();
    Json device = Json::object();
    device["warehouseId"] = warehouseId.toStdString();
    device["deviceId"] = deviceId.trimmed().toStdString();
    device["deviceName"] = deviceNameController.value().toStdString();
    const Json reply = co_await NetworkRepository::registerDeviceAPI(context, device);
    const QString message = textOf(json::at(reply, "body"), "message");
    if (message == QLatin1String("Device added successfully.")) {
      qCInfo(lcAuth).noquote() << "Device registered successfully: " + deviceId.trimmed();
      if (store) saveDeviceWarehouse(*store);
      replaceAll(kLoginPickerRoute);
      toast(context, message, QStringLiteral("Registration Success"), "success");
      co_return true;
    }
    const QString shown = refusalMessage(reply, QStringLiteral("An error occurred during registration."));
    qCWarning(lcAuth).noquote() << "Error in registering device: " + (message.isEmpty() ? QStringLiteral("Unknown error") : message);
    toast(context, shown, QStringLiteral("Registration Failed"), "error");
  } catch (const std::exception &e) {
    qCWarning(lcAuth).noquote() << "Error in registerDevice: " + QString::fromUtf8(e.what());
    toast(context, QStringLiteral("An unexpected error occurred. Please try again."), QStringLiteral("Error"), "error");
  }
  co_return false;
}

QCoro::Task<void> AuthenticationController::getStore() {
  try {
    const Json reply = co_await NetworkRepository::getStore();
    if (statusOf(reply) == 200) allStores.set(GetAllStoreDataModel::fromJson(json::at(reply, "body")));
    else qCInfo(lcAuth).noquote() << "Warehouse list not received";
  } catch (const std::exception &e) {
    qCWarning(lcAuth).noquote() << "Error loading warehouses: " + QString::fromUtf8(e.what());
  }
}

// ------------------------------------------------------------------------------------------------- sign-in

QCoro::Task<bool> AuthenticationController::userLogin(QObject *context) {
  if (isLoggingIn.value()) co_return false;
  FlagGuard busy(isLoggingIn);
  Json reply;
  try {
    reply = co_await NetworkRepository::userLogin(context, loginIdController.value(), passwordController.value(),
                                                  passcodeController.value());
  } catch (const std::exception &) {
    // The repository has shown the error; its text may echo the request, so it is not logged here.
    qCWarning(lcAuth).noquote() << "error in logging in";
    co_return false;
  }
  if (statusOf(reply) != 200) {
    toast(context, refusalMessage(reply, QStringLiteral("Something Went Wrong")), QStringLiteral("Authentication Error!"),
          "error");
    co_return false;
  }
  const Json &body = json::at(reply, "body");
  const Json &result = json::at(body, "result");
  const Json &user = json::at(result, "user");
  const Json &token = json::at(result, "token");
  if (!user.is_object() || !token.is_string()) {
    qCWarning(lcAuth).noquote() << "error in logging in: the sign-in reply has no user or token";
    toast(context, QStringLiteral("Something Went Wrong"), QStringLiteral("Authentication Error!"), "error");
    co_return false;
  }
  QStringList permissions;
  for (const Json &p : json::at(user, "permissionIds"))
    if (p.is_string()) permissions.append(QString::fromStdString(p.get<std::string>()));
  const QString secret = passwordController.value().isEmpty() ? passcodeController.value() : passwordController.value();
  co_await handleLoginSuccess(context, textOf(user, "first_name"), json::at(user, "isAdmin").is_boolean() && user["isAdmin"].get<bool>(),
                              textOf(body, "message"), secret, permissions, QString::fromStdString(token.get<std::string>()),
                              user, textOf(user, "id"), textOf(user, "username"), false);
  co_return true;
}

QCoro::Task<void> AuthenticationController::handleLoginSuccess(QObject *context, QString firstName, bool isAdmin,
                                                              QString message, QString passcode,
                                                              QStringList permissionIds, QString token, Json user,
                                                              QString userId, QString userName, bool offlineMode) {
  KeyValueStore &session = dataStorages();
  const QString signedInName = offlineMode ? userName : loginIdController.value();
  session.write(QString::fromLatin1(session_keys::username), Json(signedInName.toStdString()));
  // An offline sign-in has no token of its own: none is stored, so no earlier session's token is sent later.
  if (token.isEmpty()) {
    bearerToken.clear();
    session.remove(QString::fromLatin1(session_keys::token));
  } else {
    bearerToken = QStringLiteral("Bearer ") + token;
    session.write(QString::fromLatin1(session_keys::token), Json(bearerToken.toStdString()));
  }
  session.write(QString::fromLatin1(session_keys::sid), Json(userId.toStdString()));
  session.write(QString::fromLatin1(session_keys::fname), Json(firstName.toStdString()));
  session.write(QString::fromLatin1(session_keys::uid), Json(userId.toStdString()));

  currentUser.set(user.is_object() ? user : Json::object());
  userPermissions.set(permissionIds);
  userIsAdmin.set(isAdmin);

  startTask(NetworkHttp::setDynamicHeader(), "setDynamicHeader");
  if (!offlineMode) addLoggedInUser(loginIdController.value());

  // Every sign-in takes the device's warehouse. A device without one leaves the user's own choice (none for a
  // new user, who is then sent to warehouse selection): an empty id is not a chosen warehouse.
  if (const std::optional<GetStoreData> device = deviceWarehouse()) saveSelectedWareHouse(*device);
  const std::optional<GetStoreData> userStore = getSavedWareHouse();
  const QString storeId = userStore ? userStore->id.value_or(QString()) : QString();
  const QString storeName = userStore ? userStore->name.value_or(QString()) : QString();

  toast(context, message, QStringLiteral("Login"), "success");

  // The offline record is saved in the background while navigation goes on.
  QPointer<AuthenticationController> self(this);
  startTask([](QPointer<AuthenticationController> self, QString token, QString firstName, bool isAdmin, QString passcode,
               QStringList permissionIds, QString storeId, QString storeName, Json user, QString userId,
               QString userName) -> QCoro::Task<void> {
    bool saved = false;
    try {
      AuthHiveStorage storage = co_await AuthHiveStorage::init();
      saved = co_await storage.saveLoginDetails(token, firstName, isAdmin, passcode, permissionIds, storeId, storeName,
                                                user, userId, userName);
    } catch (const std::exception &e) {
      qCWarning(lcAuth).noquote() << "Error saving auth data to hive" << e.what();
    }
    if (!saved) qCWarning(lcAuth).noquote() << "The offline sign-in record was not saved";
    if (self) self->offlineSavesFinished.set(self->offlineSavesFinished.value() + 1);
  }(self, token, firstName, isAdmin, passcode, permissionIds, storeId, storeName, user, userId, userName),
            "saveLoginDetails");

  const bool synced = co_await _checkIfSyncCompleted();
  if (!self) co_return;
  Q_EMIT signedIn(offlineMode);
  // A repeated synchronisation that did not finish leaves the previous catalogue whole: the till sells from it
  // (the Product Sync tab offers the synchronisation again) instead of waiting on the first-sync screen.
  const bool unfinished = !synced && ProductSyncManager::lastSyncUnfinished();
  if (synced || unfinished) {
    if (pendingInvoiceCount() > 0)
      if (auto *home = Get::tryFind<HomeScreenController>()) home->pageIndex.set(3); // the Invoice page
    replaceAll(kHomeRoute);
    if (unfinished && !m_toldSyncUnfinished) {
      m_toldSyncUnfinished = true;
      qCWarning(lcAuth).noquote() << "The last synchronisation did not finish; the stored catalogue is in use";
      toast(context, QStringLiteral("The last synchronisation did not finish. The catalogue in use is kept; Product Sync offers it again."),
            QStringLiteral("Product Sync"), "error");
    }
  } else {
    replaceAll(kFirstSyncRoute);
  }
  loginIdController.set(QString());
  passcodeController.set(QString());
  passwordController.set(QString());
}

QCoro::Task<bool> AuthenticationController::_checkIfSyncCompleted() {
  const Json value = dataStorages().read(QString::fromLatin1(session_keys::syncCompleted));
  co_return value.is_boolean() && value.get<bool>();
}

void AuthenticationController::updatePassCodeStatus(const QString &text) { passCodeStatus.set(text.size() == 4); }

void AuthenticationController::updateTextStatus(const QString &text) { textStatus.set(!text.isEmpty()); }

void AuthenticationController::initDeviceId() { (void)getDeviceId(); }

bool AuthenticationController::checkHasPermission(const QString &code) const {
  return permissionGranted(userIsAdmin.value(), userPermissions.value(), code);
}

void AuthenticationController::onSignOut() {
  bearerToken.clear();
  currentUser.set(Json());
  userPermissions.set(QStringList());
  userIsAdmin.set(false);
  loginIdController.set(QString());
  passcodeController.set(QString());
  passwordController.set(QString());
  textStatus.set(false);
  passCodeStatus.set(false);
}

void AuthenticationController::setPendingInvoiceCounter(std::function<int()> counter) {
  invoiceCounter() = std::move(counter);
}

int AuthenticationController::pendingInvoiceCount() {
  if (invoiceCounter()) return invoiceCounter()();
  // Offline invoices wait in the "invoiceList" box, as rows or as a list under its own key.
  try {
    RecordBox box = RecordStore::box(QStringLiteral("invoiceList"));
    const Json list = box.get(QStringLiteral("invoiceList"));
    return box.rowCount() + (list.is_array() ? int(list.size()) : 0);
  } catch (const std::exception &e) {
    qCWarning(lcAuth).noquote() << "Offline invoices could not be counted: " + QString::fromUtf8(e.what());
    return 0;
  }
}
