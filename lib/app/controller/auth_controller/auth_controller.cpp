#include "app/controller/auth_controller/auth_controller.h"
#include "core/log.h"

#include "app/controller/auth_controller/device_id_provider.h"
#include "app/controller/auth_controller/store_change_controller.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/product_sync/product_sync_manager.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/model/route_args.h"
#include "core/common_method.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/shown_text.h"
#include "core/task.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/auth_hive_storage.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/product_storage.h"
#include "utils/local_storage/invoice_box_count.h"
#include "utils/network_connectivity/network_connectivity.h"
#include "utils/repository/repository_calls.h"
#include "utils/repository/sign_in_repository.h"

#include <QDebug>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace {

constexpr const char *kClientIdRoute = "/client_id";
constexpr const char *kUserNameRoute = "/login";
constexpr const char *kPasscodeRoute = "/passcode";
constexpr const char *kOfflineLoginRoute = "/offline_login";

std::function<int()> &invoiceCounter() {
  static std::function<int()> counter;
  return counter;
}

void replaceAll(const char *route, const QVariant &args = {}) {
  if (Navigator *nav = Navigator::instance()) nav->replaceAll(QString::fromLatin1(route), args);
}

void toast(QObject *context, const QString &message, const QString &title, const char *kind) {
  CommonMethod::showToast(context, message, title, QString::fromLatin1(kind));
}

bool holdsControlCharacters(const QString &text) {
  for (const QChar c : text)
    if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || c == QChar::LineSeparator ||
        c == QChar::ParagraphSeparator)
      return true;
  return false;
}

// Clears a flag when the scope ends, however it ends.
struct FlagGuard {
  RxBool &flag;
  explicit FlagGuard(RxBool &f) : flag(f) { flag.set(true); }
  ~FlagGuard() { flag.set(false); }
};

constexpr int kCashManagementPage = 2;
constexpr int kInvoicePage = 3;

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

  const Reply<TenantInfo> reply = co_await SignInRepository::verifyTenant(context, tenant);
  const BackOfficeFailure &failure = reply.failure();
  const std::optional<int> status = failure.status;
  // Only the back office's own answer changes what the terminal holds: its refusal comes with its JSON body.
  const bool refused = !reply && status && (*status == 404 || *status == 403) && failure.bodyIsMap;

  if (refused) {
    lastTenantMessage = failure.messageOr(QStringLiteral("Verification failed"));
    qCWarning(lcAuth).noquote() << "The back office refused the tenant (" + QString::number(*status) + ")";
    Preferences::removeTenant();
    if (startupCheck) replaceAll(kClientIdRoute, QVariant::fromValue(ClientIdArgs{lastTenantMessage}));
    co_return TenantResult::Refused;
  }
  if (!reply) {
    const QString what = status ? QString::number(*status) : QStringLiteral("no reply");
    if (!startupCheck) {
      // Tenant entry: the typed tenant was not confirmed, so it is not kept.
      lastTenantMessage = status && *status != 200 ? failure.messageOr(QStringLiteral("Verification failed"))
                                                   : (status ? QStringLiteral("Verification failed")
                                                             : failure.transportError == repo::certificateRefusedText()
                                                                   ? failure.transportError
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
    toast(context, repo::failureCause(failure) + QStringLiteral(" Continuing offline."), QStringLiteral("Device Offline!"),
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
      // The stores and drawers kept belong to the other tenant.
      clearSavedWareHouses();
      clearSelectedPOSProfileNames();
      StoreChangeController::forgetNamedStore();
    }
  }
  // A tenant is stored only as a real value: an empty one would send the next start to tenant entry.
  if (!tenant.isEmpty()) Preferences::setTenant(tenant);
  tenantInfo = *reply;
  toast(context, tenantInfo.name.isEmpty() ? QStringLiteral("Vendor verified!") : tenantInfo.name,
        QStringLiteral("Vendor verified!"), "success");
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

  const Reply<DeviceConnection> device = co_await SignInRepository::connectDevice(*deviceId);
  const std::optional<int> deviceStatus = device ? std::optional<int>(200) : device.failure().status;
  const bool answered = device.ok();
  if (answered && device->connected) {
    if (device->warehouseId) co_await findAndSaveWarehouse(context, *device->warehouseId);
    else qCInfo(lcAuth).noquote() << "Warehouse ID not found in response.";
    replaceAll(kLoginPickerRoute);
    co_return TenantResult::Picker;
  }
  // Only the back office's own answer that the device is unknown or not connected leads to registration.
  const bool unknown = answered || (deviceStatus == 404 && device.failure().bodyIsMap);
  if (!unknown) {
    qCWarning(lcAuth).noquote() << "Device check got no usable answer (" +
                                (deviceStatus ? QString::number(*deviceStatus) : QStringLiteral("no reply")) +
                                "); the stored device is kept";
    if (!deviceStatus)
      toast(context, repo::failureCause(device.failure()) + QStringLiteral(" Continuing offline."),
            QStringLiteral("Device Offline!"), "error");
    replaceAll(kLoginPickerRoute);
    co_return TenantResult::DeviceUnchecked;
  }
  toast(context, QStringLiteral("Please add your Device"), QStringLiteral("Failed to retrieve Device ID"), "error");
  replaceAll(kRegisterDeviceRoute, QVariant::fromValue(tenantInfo));
  co_return TenantResult::Registration;
}

QCoro::Task<void> AuthenticationController::findAndSaveWarehouse(QObject *context, QString warehouseId) {
  try {
    const Reply<QList<GetStoreData>> reply = co_await SignInRepository::deviceWarehouses(context);
    if (!reply) {
      qCInfo(lcAuth).noquote() << "Failed to fetch store list.";
      co_return;
    }
    storeList = *reply;
    GetStoreData picked{QString(), QString()};
    for (const GetStoreData &s : storeList) {
      if (s.id && *s.id == warehouseId) {
        picked = s;
        break;
      }
    }
    const QString id = picked.id.value_or(QString());
    if (id.isEmpty()) {
      qCInfo(lcAuth).noquote() << "Warehouse not found for ID: " + shown_text::logged(warehouseId);
      co_return;
    }
    const QString name = picked.name.value_or(QString());
    if (!shown_text::isReadable(name)) {
      // A store is chosen, told and logged by its name: one without is not taken.
      qCWarning(lcAuth).noquote() << "The back office names store " + shown_text::logged(id) +
                                         " for this device without a readable name: it is not taken";
      toast(context,
            QStringLiteral("The back office names store %1 for this terminal without a readable name: it is not taken.")
                .arg(shown_text::brief(id)),
            QStringLiteral("Store not taken"), "error");
      co_return;
    }
    const std::optional<GetStoreData> before = deviceWarehouse();
    if (before && before->id != picked.id) {
      // The terminal goes on selling from its store (its drawers, its catalogue) until this one can be taken.
      StoreChangeController::nameStore(picked);
      const QString to = shown_text::brief(name);
      const QString in = shown_text::brief(before->name.value_or(QString()));
      qCWarning(lcAuth).noquote() << "The back office names another store for this device: " + shown_text::logged(name) +
                                         " (" + shown_text::logged(id) + "); " +
                                         shown_text::logged(before->name.value_or(QString())) +
                                         " stays in use until it can be changed";
      toast(context,
            QStringLiteral("The back office names %1 for this terminal: %2 stays in use until %1's catalogue is "
                           "downloaded.")
                .arg(to, in),
            QStringLiteral("Store change waiting"), "info"); // news of a change to come, not a failure
      co_return;
    }
    selectedStore = picked;
    saveDeviceWarehouse(picked);
    // The back office names the store in use: a change named before is off.
    StoreChangeController::forgetNamedStore();
    qCInfo(lcAuth).noquote() << "Warehouse saved: " + shown_text::logged(name);
    ProductStorageImp::init().saveStoreName(name);
  } catch (const std::exception &e) {
    qCWarning(lcAuth).noquote() << "Error finding warehouse: " + QString::fromUtf8(e.what());
  }
}

void AuthenticationController::saveDeviceWarehouse(const GetStoreData &store) {
  if (store.id.value_or(QString()).isEmpty()) return;
  saveWareHouseFor(QString(), GetStoreData{store.id, store.name.value_or(QString())});
}

std::optional<GetStoreData> AuthenticationController::deviceWarehouse() {
  const std::optional<GetStoreData> entry = getSavedWareHouseFor(QString());
  if (!entry || !repo::namesStore(entry->id.value_or(QString()))) return std::nullopt;
  return GetStoreData{entry->id, entry->name.value_or(QString())};
}

bool AuthenticationController::hasStore() {
  const std::optional<GetStoreData> store = getSavedWareHouse();
  return store && repo::namesStore(store->id.value_or(QString()));
}

std::optional<AuthenticationController::OtherStoreCatalogue> AuthenticationController::catalogueOfOtherStore() {
  const std::optional<GetStoreData> store = getSavedWareHouse();
  if (!store || !repo::namesStore(store->id.value_or(QString()))) return std::nullopt;
  std::optional<GetStoreData> catalogue;
  try {
    // Without a catalogue in use there is none of another store.
    if (CatalogueStore::isPresent()) catalogue = ProductStorageImp::init().getCatalogueStore();
  } catch (const std::exception &e) {
    qCWarning(lcAuth).noquote() << "The store of the catalogue in use could not be read: " + QString::fromUtf8(e.what());
  }
  if (!catalogue || catalogue->id == store->id) return std::nullopt;
  return OtherStoreCatalogue{*catalogue, *store};
}

QString AuthenticationController::otherStoreCatalogueText(const OtherStoreCatalogue &other) {
  return QStringLiteral("The catalogue in use is %1's: %2's is downloaded before selling.")
      .arg(shown_text::brief(other.catalogue.name.value_or(QString())),
           shown_text::brief(other.terminal.name.value_or(QString())));
}

QList<GetStoreData> AuthenticationController::readableStores(const QList<GetStoreData> &stores) {
  QList<GetStoreData> out;
  for (const GetStoreData &s : stores) {
    if (shown_text::isReadable(s.name.value_or(QString()))) out.append(s);
    else
      qCWarning(lcAuth).noquote() << "A store without a readable name is left out: " +
                                         shown_text::logged(s.id.value_or(QString()));
  }
  return out;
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
  const Reply<Accepted> reply = co_await SignInRepository::verifyDeviceCode(context, code, deviceId);
  if (reply) {
    saveDeviceId(deviceId);
    ProductStorageImp::init().saveDeviceId(deviceId);
    // The device's store is the one the back office names for it; where it names none, the first user to sign in
    // chooses it (handleLoginSuccess).
    QPointer<QObject> guard(context);
    const Reply<DeviceConnection> device = co_await SignInRepository::connectDevice(deviceId);
    if (device.ok() && device->connected && device->warehouseId)
      co_await findAndSaveWarehouse(guard.data(), *device->warehouseId);
    else
      qCInfo(lcAuth).noquote() << "No store named for the registered device: the first user to sign in chooses it";
    context = guard.data();
    toast(context, QStringLiteral("Verification success"), QStringLiteral("Device code verified!"), "success");
    replaceAll(kLoginPickerRoute);
    co_return true;
  }
  const BackOfficeFailure &failure = reply.failure();
  if (!failure.answered()) {
    // No answer is not a refusal: the stored device id stays.
    toast(context, failure.messageOr(QStringLiteral("The server could not be reached. Please try again.")),
          QStringLiteral("Error in verifying device code!"), "error");
    co_return false;
  }
  saveDeviceId(QString(QLatin1String("")));
  toast(context, failure.messageOr(QStringLiteral("Something Went Wrong")), QStringLiteral("Error in verifying device code!"),
        "error");
  co_return false;
}

QCoro::Task<bool> AuthenticationController::registerDevice(QObject *context, std::optional<GetStoreData> store,
                                                          QString deviceId) {
  if (isRegistering.value()) co_return false;
  FlagGuard busy(isRegistering);
  try {
    const QString warehouseId = store ? store->id.value_or(QString()) : QString();
    // Built before the co_await: GCC 12 mishandles brace-initialised temporaries inside a co_await expression.
    DeviceRegistrationRequest request;
    request.warehouseId = warehouseId;
    request.deviceId = deviceId.trimmed();
    request.deviceName = deviceNameController.value();
    const Reply<DeviceRegistration> reply = co_await SignInRepository::registerDevice(context, request);
    if (reply) {
      qCInfo(lcAuth).noquote() << "Device registered successfully: " + deviceId.trimmed();
      if (store) saveDeviceWarehouse(*store);
      replaceAll(kLoginPickerRoute);
      toast(context, reply->message, QStringLiteral("Registration Success"), "success");
      co_return true;
    }
    const QString message = reply.failure().message;
    const QString shown = reply.failure().messageOr(QStringLiteral("An error occurred during registration."));
    qCWarning(lcAuth).noquote() << "Error in registering device: " +
                                       (message.isEmpty() ? QStringLiteral("Unknown error") : shown_text::logged(message));
    toast(context, shown, QStringLiteral("Registration Failed"), "error");
  } catch (const std::exception &e) {
    qCWarning(lcAuth).noquote() << "Error in registerDevice: " + QString::fromUtf8(e.what());
    toast(context, QStringLiteral("An unexpected error occurred. Please try again."), QStringLiteral("Error"), "error");
  }
  co_return false;
}

QCoro::Task<void> AuthenticationController::getStore() {
  const QPointer<AuthenticationController> self(this);
  try {
    if (isLoadingStores.value()) co_return;
    isLoadingStores.set(true);
    const Reply<QList<GetStoreData>> reply = co_await SignInRepository::warehouses();
    if (!self) co_return; // the controller was released while the list was on its way
    isLoadingStores.set(false);
    if (reply) {
      // A list without a store to choose says so, with the same ways on as a list that did not come.
      const QList<GetStoreData> readable = readableStores(*reply);
      const QString none = readable.isEmpty() ? noStoreToChooseText(int(reply->size())) : QString();
      if (!none.isEmpty()) qCWarning(lcAuth).noquote() << "Warehouse list without a store to choose: " + none;
      storeListError.set(none);
      allStores.set(GetAllStoreDataModel{readable});
    } else {
      const QString cause = repo::failureCause(reply.failure());
      qCInfo(lcAuth).noquote() << "Warehouse list not received: " + shown_text::logged(cause);
      storeListError.set(QStringLiteral("The store list could not be loaded. ") + cause);
    }
  } catch (const std::exception &e) {
    qCWarning(lcAuth).noquote() << "Error loading warehouses: " + shown_text::logged(QString::fromUtf8(e.what()));
    if (self) {
      isLoadingStores.set(false);
      storeListError.set(QStringLiteral("The store list could not be loaded. ") + repo::failureCause(BackOfficeFailure{}));
    }
  }
}

QString AuthenticationController::noStoreToChooseText(int listed) {
  if (listed == 0) return QStringLiteral("The back office lists no store this terminal can sell from.");
  return (listed == 1 ? QStringLiteral("The back office lists 1 store, without a readable name: it cannot be chosen.")
                      : QStringLiteral("The back office lists %1 stores, none with a readable name: none can be chosen.").arg(listed));
}

QCoro::Task<std::optional<QList<GetStoreData>>> AuthenticationController::registrationStores(QObject *context) {
  const Reply<QList<GetStoreData>> reply = co_await SignInRepository::deviceWarehouses(context);
  if (!reply) co_return std::nullopt;
  co_return readableStores(*reply);
}

AuthenticationController::WarehouseSave
AuthenticationController::saveWarehouseChoice(const QString &selectedName, const std::optional<GetStoreData> &store,
                                              bool fromSettings) {
  if (selectedName.isEmpty() || !store) {
    toast(nullptr, QStringLiteral("Please select a warehouse!"), QStringLiteral("Error"), "error");
    return WarehouseSave::NothingChosen;
  }
  if (fromSettings) {
    // Any drawer this device has open blocks the change, not only the first one listed.
    auto *cash = Get::tryFind<CashController>();
    if (cash && cash->isDrawerListLoaded.value() && cash->anyMyDrawerOpen()) return WarehouseSave::DrawerOpen;
    // Another store than the terminal's is taken as a store the back office names is: its catalogue is
    // downloaded first (the store-change screen), and until it is in use the terminal's store, its catalogue and
    // its drawers stay as they are.
    const std::optional<GetStoreData> terminal = deviceWarehouse();
    if (auto *change = Get::tryFind<StoreChangeController>(); change && terminal && terminal->id != store->id) {
      change->choose(*store);
      replaceAll(StoreChangeController::kRoute);
      return WarehouseSave::Changing;
    }
    // The terminal's own store saved again: a store chosen before and not taken is dropped.
    if (auto *change = Get::tryFind<StoreChangeController>()) change->keep();
  }
  const auto saved = getSavedWareHouse();
  const bool changed = saved && !saved->name.value_or(QString()).isEmpty() &&
                       store->name.value_or(QString()) != saved->name.value_or(QString());
  const auto drawerName = getSelectedPOSProfileName();
  const bool noDrawerName = !drawerName || drawerName->isEmpty();
  Preferences::saveStore(*store);
  saveSelectedWareHouse(*store);
  // The cashier's choice stands for the store the back office named and that waited.
  StoreChangeController::forgetNamedStore();
  // The terminal sells from one store: the choice is the device's, and every later sign-in takes it.
  const std::optional<GetStoreData> device = deviceWarehouse();
  const bool terminalStoreChanged = device && device->id != store->id;
  saveDeviceWarehouse(*store);
  // The drawers every user had open belong to the store before.
  if (terminalStoreChanged) clearSelectedPOSProfileNames();
  if (!fromSettings) return WarehouseSave::Saved;
  toast(nullptr, QStringLiteral("Warehouse Updated!"), QStringLiteral("Success"), "success");
  const std::optional<OtherStoreCatalogue> other = catalogueOfOtherStore();
  if (!changed && !noDrawerName && !other) return WarehouseSave::Saved;
  if (changed || noDrawerName) {
    saveSelectedPOSProfileName(QString());
    showCashManagement();
  }
  if (!other) return WarehouseSave::SavedOpenCash;
  // The catalogue in use is the store's before: this store's is downloaded before the next sale. A note of
  // progress: what the download comes to replaces it.
  toast(nullptr, otherStoreCatalogueText(*other), QStringLiteral("Store changed"), "waiting");
  replaceAll(kFirstSyncRoute);
  return WarehouseSave::SavedDownload;
}

void AuthenticationController::showCashManagement() {
  // The settings page lives inside the home screen: its page switches, no second home screen opens.
  if (auto *home = Get::tryFind<HomeScreenController>()) home->pageIndex.set(kCashManagementPage);
}

// ------------------------------------------------------------------------------------------------- sign-in

bool AuthenticationController::isDefiniteRefusal(const BackOfficeFailure &failure) {
  // The back office itself said no: a 4xx other than "try later" (408, 429) carrying its own JSON reply.
  if (failure.kind != BackOfficeFailure::Kind::Refused || !failure.status || !failure.bodyIsMap) return false;
  const int status = *failure.status;
  return status >= 400 && status < 500 && status != 408 && status != 429;
}

QString AuthenticationController::signInFailureCause(const BackOfficeFailure &failure) {
  if (failure.transportError == repo::tooLargeText()) return repo::tooLargeText();
  switch (failure.kind) {
  case BackOfficeFailure::Kind::Unreadable:
    return QStringLiteral("The back office's sign-in reply could not be read.");
  case BackOfficeFailure::Kind::Refused:
    if (failure.status)
      return QStringLiteral("The back office could not sign you in (error %1).").arg(*failure.status);
    break;
  case BackOfficeFailure::Kind::NoReply:
    if (failure.transportError == repo::certificateRefusedText()) return failure.transportError;
    break;
  }
  return QStringLiteral("The back office did not answer.");
}

QCoro::Task<bool> AuthenticationController::userLogin(QObject *context) {
  if (isLoggingIn.value()) co_return false;
  FlagGuard busy(isLoggingIn);
  std::optional<Reply<SignInResult>> reply;
  try {
    reply = co_await SignInRepository::userLogin(context, loginIdController.value(), passwordController.value(),
                                                 passcodeController.value());
  } catch (const std::exception &) {
    // The repository has shown the error; its text may echo the request, so it is not logged here.
    qCWarning(lcAuth).noquote() << "error in logging in";
    co_return false;
  }
  if (!*reply) {
    const BackOfficeFailure &failure = reply->failure();
    if (isDefiniteRefusal(failure)) {
      toast(context, failure.messageOr(QStringLiteral("Something Went Wrong")), QStringLiteral("Authentication Error!"),
            "error");
      co_return false;
    }
    // The back office failed to answer: a cashier whose offline record is stored signs in offline.
    const QString cause = signInFailureCause(failure);
    qCWarning(lcAuth).noquote() << "error in logging in: " + cause + "; trying the offline sign-in";
    QPointer<QObject> guard(context);
    OfflineController *offline = Get::tryFind<OfflineController>();
    const QString loginId = loginIdController.value();
    const QString secret = passwordController.value().isEmpty() ? passcodeController.value() : passwordController.value();
    if (offline && co_await offline->loginOfflineAfterFailure(guard.data(), secret, loginId) ==
                       OfflineController::Fallback::SignedIn)
      co_return true;
    toast(guard.data(), cause + QStringLiteral(" No offline sign-in is stored on this terminal for this user and passcode."),
          QStringLiteral("Authentication Error!"), "error");
    co_return false;
  }
  const SignInResult &signIn = **reply;
  const QString secret = passwordController.value().isEmpty() ? passcodeController.value() : passwordController.value();
  co_await handleLoginSuccess(context, signIn.user, signIn.message, secret, signIn.token, false);
  co_return true;
}

QCoro::Task<void> AuthenticationController::handleLoginSuccess(QObject *context, SignedInUser user, QString message,
                                                              QString passcode, QString token, bool offlineMode) {
  const QString signedInName = offlineMode ? user.username : loginIdController.value();
  // An offline sign-in has no token of its own: none is stored, so no earlier session's token is sent later.
  bearerToken = token.isEmpty() ? QString() : QStringLiteral("Bearer ") + token;
  saveSignedInSession(signedInName, bearerToken, user.id, user.firstName);

  currentUser.set(user);
  userPermissions.set(user.permissionIds);
  userIsAdmin.set(user.isAdmin);

  repo::startHeaderRefresh();
  if (!offlineMode) addLoggedInUser(loginIdController.value());

  // The terminal's store is one store: every sign-in takes the device's warehouse. A device without one (the
  // back office named none) takes the store this user chose on the terminal before; a user without one chooses
  // it on the first-sync screen's way (warehouse selection), and that choice becomes the device's.
  if (const std::optional<GetStoreData> device = deviceWarehouse()) {
    saveSelectedWareHouse(*device);
  } else if (hasStore()) {
    const GetStoreData own = *getSavedWareHouse();
    qCInfo(lcAuth).noquote() << "The device has no store: it takes the one this user chose, " +
                                    shown_text::logged(own.name.value_or(QString()));
    saveDeviceWarehouse(own);
  }
  const std::optional<GetStoreData> userStore = getSavedWareHouse();
  const QString storeId = userStore ? userStore->id.value_or(QString()) : QString();
  const QString storeName = userStore ? userStore->name.value_or(QString()) : QString();

  toast(context, message, QStringLiteral("Login"), "success");

  // The offline record is saved in the background while navigation goes on.
  QPointer<AuthenticationController> self(this);
  startTask([](QPointer<AuthenticationController> self, QString token, QString passcode, SignedInUser user,
               QString storeId, QString storeName) -> QCoro::Task<void> {
    bool saved = false;
    try {
      AuthHiveStorage storage = co_await AuthHiveStorage::init();
      saved = co_await storage.saveLoginDetails(token, passcode, user, storeId, storeName);
    } catch (const std::exception &e) {
      qCWarning(lcAuth).noquote() << "Error saving auth data to hive" << e.what();
    }
    if (!saved) qCWarning(lcAuth).noquote() << "The offline sign-in record was not saved";
    if (self) self->offlineSavesFinished.set(self->offlineSavesFinished.value() + 1);
  }(self, token, passcode, user, storeId, storeName),
            "saveLoginDetails");

  const bool synced = co_await _checkIfSyncCompleted();
  if (!self) co_return;
  Q_EMIT signedIn(offlineMode);
  // A repeated synchronisation that did not finish leaves the previous catalogue whole: the till sells from it
  // (the Product Sync tab offers the synchronisation again) instead of waiting on the first-sync screen.
  const bool unfinished = !synced && ProductSyncManager::lastSyncUnfinished();
  // A user without a store chooses it, and a catalogue of another store is replaced, before anyone sells.
  const std::optional<OtherStoreCatalogue> other = catalogueOfOtherStore();
  if (other) {
    qCWarning(lcAuth).noquote() << "The catalogue in use is another store's; the terminal's store's is downloaded";
    // A note of progress: what the download comes to replaces it.
    toast(context, otherStoreCatalogueText(*other), QStringLiteral("Store changed"), "waiting");
  }
  if ((synced || unfinished) && hasStore() && !other) {
    if (pendingInvoiceCount() > 0)
      if (auto *home = Get::tryFind<HomeScreenController>()) home->pageIndex.set(kInvoicePage);
    // A store the back office named and that waits is taken now if it can be: its screen checks this terminal's
    // drawers and downloads the store's catalogue, then opens the home screen.
    if (!offlineMode && Get::tryFind<StoreChangeController>() && StoreChangeController::isDue())
      replaceAll(StoreChangeController::kRoute);
    else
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

QCoro::Task<bool> AuthenticationController::_checkIfSyncCompleted() { co_return isSyncCompleted(); }

void AuthenticationController::updatePassCodeStatus(const QString &text) { passCodeStatus.set(text.size() == 4); }

void AuthenticationController::updateTextStatus(const QString &text) { textStatus.set(!text.isEmpty()); }

void AuthenticationController::initDeviceId() { (void)getDeviceId(); }

bool AuthenticationController::checkHasPermission(const QString &code) const {
  return permissionGranted(userIsAdmin.value(), userPermissions.value(), code);
}

QCoro::Task<AuthenticationController::LoginIdStep> AuthenticationController::submitLoginId(QObject *context,
                                                                                           int offlineRedirectMs) {
  QPointer<QObject> guard(context);
  const bool offline = co_await isOffline();
  if (offline) {
    toast(guard.data(), QStringLiteral("No Internet! Please use offline login!"), QStringLiteral("Device Offline!"), "error");
    if (guard)
      QTimer::singleShot(offlineRedirectMs, guard.data(), [] {
        if (Navigator *nav = Navigator::instance()) nav->replaceThis(QString::fromLatin1(kOfflineLoginRoute));
      });
    co_return LoginIdStep::Offline;
  }
  const QString id = loginIdController.value();
  if (id.isEmpty()) co_return LoginIdStep::Missing;
  if (Navigator *nav = Navigator::instance()) nav->push(QString::fromLatin1(kPasscodeRoute), QVariant::fromValue(PasscodeArgs{id}));
  co_return LoginIdStep::Passcode;
}

QCoro::Task<bool> AuthenticationController::loginAsOther(QObject *context) {
  loginIdController.set(QString());
  QPointer<QObject> guard(context);
  const bool offline = co_await isOffline();
  if (offline) {
    toast(guard.data(), QStringLiteral("No Internet! Please use offline login!"), QStringLiteral("Device Offline!"), "error");
    co_return false;
  }
  replaceAll(kUserNameRoute);
  co_return true;
}

void AuthenticationController::onSignOut() {
  bearerToken.clear();
  currentUser.set(std::nullopt);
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
    return invoiceBoxCount();
  } catch (const std::exception &e) {
    qCWarning(lcAuth).noquote() << "Offline invoices could not be counted: " + QString::fromUtf8(e.what());
    return 0;
  }
}
