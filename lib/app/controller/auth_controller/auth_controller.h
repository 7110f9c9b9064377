#pragma once
// Sign-in state of the terminal and the operations that bind it to a tenant, connect it as a device, find its
// warehouse and sign a user in. Registered once by the root application; screens look it up with
// Get::find<AuthenticationController>(). Toasts go through CommonMethod, navigation through Navigator.
#include "app/model/back_office_reply.h"
#include "app/model/customer/get_store_data.h"
#include "app/model/sign_in/sign_in_values.h"
#include "core/observable.h"
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class AuthenticationController : public QObject {
  Q_OBJECT
public:
  explicit AuthenticationController(QObject *parent = nullptr);

  // --- text fields edited by the sign-in screens
  RxString loginIdController;    // login id (user-name screen, or a picker tile)
  RxString passcodeController;   // the 4-digit passcode
  RxString passwordController;   // a password; when not empty it is sent and kept instead of the passcode
  RxString deviceCodeController; // device code typed on the device-code screen
  RxString tenantController;     // tenant typed on tenant entry
  RxString deviceNameController; // device name typed on manual registration

  // --- signed-in user (the last sign-in; cleared by onSignOut)
  QString bearerToken;                    // "Bearer " + token
  Rx<std::optional<SignedInUser>> currentUser; // the user of the sign-in reply (or stored offline record); none: nobody
  Rx<QStringList> userPermissions;
  RxBool userIsAdmin{false};

  // --- warehouses
  std::optional<GetStoreData> selectedStore; // found by findAndSaveWarehouse / chosen on warehouse selection
  QList<GetStoreData> storeList;             // the last device-warehouse reply
  Rx<GetAllStoreDataModel> allStores;        // every warehouse with a readable name, filled by getStore
  // Why the last getStore gave no store to choose, as the cashier reads it: a list that did not come ("The store
  // list could not be loaded. " and the cause) or a list without a store with a readable name
  // (noStoreToChooseText); empty after a list with a store came, and while none was asked for.
  RxString storeListError;
  RxBool isLoadingStores{false}; // getStore runs

  // --- form state
  RxBool textStatus{false};     // the login id is not empty
  RxBool passCodeStatus{false}; // the passcode has exactly 4 characters
  RxBool isLoggingIn{false};    // userLogin runs (a second one is refused)
  RxBool isRegistering{false};  // registerDevice runs (a second one is refused)
  RxBool isVerifyingDevice{false}; // verifyDeviceCode runs (a second one is refused)

  // How a tenant verification ended, for the screen that started it.
  enum class TenantResult {
    Picker,          // device connected: user picker opened
    Registration,    // the back office says the device is unknown or not connected: device registration opened
    OfflinePicker,   // offline, or no usable answer at start-up (no reply, 408, 429, 5xx, an unreadable body):
                     // stored tenant kept, user picker opened
    SignInAgain,     // start-up, 401: the stored sign-in is no longer accepted; tenant kept, user picker opened
    DeviceUnchecked, // tenant accepted, the device check got no usable answer: stored device kept, picker opened
    Refused,         // the back office refused the tenant (404/403 with its own body): stored tenant removed
    NoReply,         // tenant entry: no usable answer; the typed tenant is not kept, the screen stays
    InvalidTenant,   // empty, or holds control characters: nothing sent
    DeviceIdError,   // this computer's identifier could not be read
  };

  // Binds the terminal to the tenant: `tenantDefault` when given and not empty (the stored tenant, at start-up),
  // else the text of tenantController (trimmed). Then checks this device and opens the user picker or device
  // registration, replacing the whole stack. `clientId` is what the vendor box keeps.
  // Only a well-formed refusal of the back office (404 or 403 with its JSON body) removes the stored tenant; at
  // start-up it then opens tenant entry with the back office's message. A 401 at start-up keeps the tenant and
  // opens the user picker; any other failure keeps it and goes on offline. At start-up every outcome opens a
  // screen. A tenant accepted on tenant entry that differs from the one the local data belongs to clears the
  // local catalogue, taxes, groups and the synchronisation flag.
  QCoro::Task<TenantResult> verifyTenant(QObject *context, QString clientId,
                                         std::optional<QString> tenantDefault = std::nullopt);
  // The message of the last refused or unanswered tenant verification, for tenant entry.
  QString lastTenantMessage;
  // The tenant of the last accepted verification (shown by device registration).
  TenantInfo tenantInfo;

  // Finds `warehouseId` among the device's warehouses. A device without a store takes it as the device's
  // warehouse (the session store's entry under the empty user name), and so does one whose store it is. A
  // device that sells from another store keeps selling there: the store is named (StoreChangeController) and
  // becomes the terminal's once no drawer of this terminal is open and its catalogue is downloaded; the
  // cashier is told ("Store change waiting"). A store without a readable name is not taken ("Store not taken").
  // Never fails outward; failures are logged.
  QCoro::Task<void> findAndSaveWarehouse(QObject *context, QString warehouseId);

  // Sends the device code (`deviceCodeDefault` when given and not empty, else deviceCodeController) for the
  // device `deviceId`. The code must be exactly four digits (else a toast, nothing sent). 200: device id
  // saved, the store the back office names for the device saved as its warehouse (none named: the first user
  // to sign in chooses it), toast, user picker. Refusal: stored device id emptied, the back office's message
  // shown. No reply: toast, nothing cleared. A second call while one runs is refused. True on success.
  QCoro::Task<bool> verifyDeviceCode(QObject *context, QString deviceId,
                                     std::optional<QString> deviceCodeDefault = std::nullopt);

  // Manual registration: sends {"warehouseId" (store id or ""), "deviceId" (trimmed), "deviceName"
  // (deviceNameController)}. Success is the reply message "Device added successfully.": toast "Registration
  // Success", user picker. Otherwise toast "Registration Failed" with the back office's message. A second call
  // while one runs is refused (a double click sends once). True on success.
  QCoro::Task<bool> registerDevice(QObject *context, std::optional<GetStoreData> store, QString deviceId);

  // The device's warehouse (entry "" of the session store's warehouse map), whoever signed in last: the
  // terminal's store, the one every user signing in works in. A store with an empty id is not a chosen
  // warehouse: nothing is saved.
  static void saveDeviceWarehouse(const GetStoreData &store);
  static std::optional<GetStoreData> deviceWarehouse();

  // The catalogue in use when it was downloaded for another store than the signed-in user's (the terminal's):
  // that store's catalogue is downloaded before selling. None when they agree, when the user has no store, or
  // when the catalogue's store is not recorded (one written otherwise counts as the terminal's).
  struct OtherStoreCatalogue {
    GetStoreData catalogue; // the store the catalogue in use belongs to
    GetStoreData terminal;  // the terminal's store
  };
  static std::optional<OtherStoreCatalogue> catalogueOfOtherStore();
  // What the cashier reads while the catalogue in use is another store's (until it is downloaded).
  static QString otherStoreCatalogueText(const OtherStoreCatalogue &other);
  // The stores of `stores` that have a readable name (shown_text::isReadable); the others are logged and left
  // out: a store is chosen and told by its name.
  static QList<GetStoreData> readableStores(const QList<GetStoreData> &stores);
  // True when the signed-in user has a store to work in (an id that names one).
  static bool hasStore();

  // GET warehouses (the look-up deadline); a well-formed list replaces allStores (its stores with a readable
  // name) and clears storeListError, or sets it to noStoreToChooseText when no store of it has a readable name.
  // A failure keeps allStores and sets storeListError, which names the cause.
  QCoro::Task<void> getStore();
  // What the cashier reads of a store list of `listed` stores (maps) of which none has a readable name.
  static QString noStoreToChooseText(int listed);

  // The warehouses open to this device with a readable name, for manual registration; std::nullopt when no
  // well-formed list came back (a failed request has been told by the repository).
  QCoro::Task<std::optional<QList<GetStoreData>>> registrationStores(QObject *context);

  // Warehouse selection's button: saves `store` as the signed-in user's warehouse (preferences and session
  // store) and as the terminal's store, which every later sign-in takes. `selectedName` empty or no store:
  // nothing saved. In settings a drawer this device has open refuses the change; another store than the
  // terminal's is not saved here: it is chosen (StoreChangeController::choose) and the store-change screen
  // downloads its catalogue; the moment that catalogue is in use it becomes the terminal's and the user's store,
  // the drawers every user had open (of the old store, all cashed out) are forgotten, "Warehouse Updated!" is
  // shown and Cash Management opens; a catalogue that does not come leaves the terminal's store, its catalogue
  // and its drawers as they were, and the home screen says why. The terminal's own store saved again (a user
  // without a drawer name is sent to Cash Management, a catalogue in use of another store is downloaded first
  // on the first-sync screen) drops a store chosen before. A saved choice is the cashier's word on the
  // terminal's store: a store the back office named and that waits is forgotten.
  enum class WarehouseSave {
    NothingChosen, // "Please select a warehouse!"
    DrawerOpen,    // settings: a drawer of this device is open; nothing saved
    Saved,         // saved; the screen stays (settings) or the home screen opens (first run)
    SavedOpenCash, // settings: saved, drawer name cleared, Cash Management is the page to show
    SavedDownload, // settings: saved; the first-sync screen downloads the store's catalogue, then Cash Management
    Changing,      // settings, another store than the terminal's: nothing saved yet; the store-change screen opens
  };
  WarehouseSave saveWarehouseChoice(const QString &selectedName, const std::optional<GetStoreData> &store,
                                    bool fromSettings);
  // Shows the Cash Management page of the home screen (after a refused or changed warehouse in settings).
  static void showCashManagement();

  // Online sign-in with loginIdController and passcodeController (or passwordController). A definite refusal
  // shows the back office's message under "Authentication Error!". Any other failure (no answer in time, 5xx,
  // 408/429, a reply that cannot be read or is over its cap) signs a cashier whose offline record is stored in
  // offline; without one, the message names the cause. A second call while one runs is refused.
  // True when the user signed in. Never raises; the login id, secrets, token and reply are never logged.
  QCoro::Task<bool> userLogin(QObject *context);
  // A 4xx other than 408/429 with the back office's own JSON reply: the back office said no.
  static bool isDefiniteRefusal(const BackOfficeFailure &failure);
  // What kept the back office from signing the user in, as the cashier reads it.
  static QString signInFailureCause(const BackOfficeFailure &failure);

  // The common end of every sign-in: session keys, in-memory user, headers, the user list (online only),
  // the device's warehouse copied to the user (a device without one takes the store this user chose on the
  // terminal before), toast, the offline record saved in the background, then the home screen (Invoice page
  // when offline invoices wait), or the first-sync screen: when no synchronisation has completed, when the user
  // has no store yet (it is chosen there), or when the catalogue in use is another store's (it is downloaded
  // before selling; the cashier is told). Online, with a store named by the back office waiting to be taken,
  // the store-change screen comes before the home screen (StoreChangeController).
  // `user` carries the id, name, first name, administrator flag and permission codes; `passcode` is the secret
  // the offline record keeps (hashed); `token` is the back office's, without "Bearer " (empty offline).
  QCoro::Task<void> handleLoginSuccess(QObject *context, SignedInUser user, QString message, QString passcode,
                                       QString token, bool offlineMode = false);

  // True only when the session key "syncCompleted" holds true.
  QCoro::Task<bool> _checkIfSyncCompleted();

  void updatePassCodeStatus(const QString &text); // passCodeStatus = exactly 4 characters
  void updateTextStatus(const QString &text);     // textStatus = not empty
  void initDeviceId();                            // reads the stored device id (kept for the splash screen)

  // The permission gate: administrator passes; the empty code is refused; otherwise the code must be in
  // userPermissions exactly.
  bool checkHasPermission(const QString &code) const;

  // The user-name screen's Submit. Offline: the operator is told to use offline sign-in and, `offlineRedirectMs`
  // later (while `context` lives), the offline sign-in replaces the top screen. Online: a login id opens the
  // passcode screen for it; without one nothing opens.
  enum class LoginIdStep { Offline, Passcode, Missing };
  QCoro::Task<LoginIdStep> submitLoginId(QObject *context, int offlineRedirectMs);

  // The picker's "Login as Other": the login id is cleared; offline, the operator is told to use offline
  // sign-in and stays; online, the user-name screen replaces every screen. True when it moved on.
  QCoro::Task<bool> loginAsOther(QObject *context);

  // Sign-out: forgets the signed-in user in memory (token, user, permissions, administrator flag, typed texts).
  void onSignOut();

  // Counts the offline-record saves started by sign-ins that have ended (saved or not).
  RxInt offlineSavesFinished{0};

  // How many offline invoices wait to be sent (the invoice store plugs in its own counter).
  static void setPendingInvoiceCounter(std::function<int()> counter);
  static int pendingInvoiceCount();

  // Route names of the screens these operations open.
  static constexpr const char *kLoginPickerRoute = "/login_users";
  static constexpr const char *kRegisterDeviceRoute = "/device_registration";
  static constexpr const char *kHomeRoute = "/home";
  static constexpr const char *kFirstSyncRoute = "/first_sync";

private:
  bool m_toldSyncUnfinished = false; // the unfinished synchronisation is told once per run of the terminal

Q_SIGNALS:
  // Emitted after every successful sign-in (online or offline), before navigating.
  void signedIn(bool offlineMode);
};

// The permission gate rule (pure): administrator passes every code; the empty code is held by nobody;
// otherwise exact, case-sensitive membership.
bool permissionGranted(bool isAdmin, const QStringList &permissions, const QString &code);
