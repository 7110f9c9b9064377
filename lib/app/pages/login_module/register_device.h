#pragma once
// Device registration: the choice screen ("/device_registration", by device code or manually), the device
// code screen ("/device_code") and manual registration ("/register_device_manual"). Both ways end, on success,
// with the user picker replacing every screen.
#include "app/model/customer/get_store_data.h"
#include "app/model/sign_in/sign_in_values.h"

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QStackedWidget>
#include <QWidget>
#include <optional>

class AuthenticationController;
class CommonButton;
class SignInMessageLine;
class DropdownFormInput;
class ClientIdFormInput;
class PinCodeInput;
class QAbstractButton;

// Route names of the two registration ways.
inline constexpr const char *kDeviceCodeRoute = "/device_code";
inline constexpr const char *kRegisterDeviceManualRoute = "/register_device_manual";

// An option tile of the choice screen: 54 high, white, a purple border and check mark when chosen.
class RegisterOptionTile;

class RegisterDevice : public QWidget {
  Q_OBJECT
public:
  // The tenant the verification accepted; only its name is shown.
  explicit RegisterDevice(const TenantInfo &tenant, QWidget *parent = nullptr);
  // "", "device" or "manual".
  QString selectedOption() const { return m_option; }
  void selectOption(const QString &option);
  void navigateBasedOnSelection();
  QString tenantName() const { return m_name; }

private:
  QString m_name;
  QString m_option;
  QList<RegisterOptionTile *> m_tiles;
};

class DeviceIdScreen : public QWidget {
  Q_OBJECT
public:
  explicit DeviceIdScreen(const QString &tenantName, QWidget *parent = nullptr);
  ~DeviceIdScreen() override;

  // Delay between reading the identifier and leaving the loading state (tests shorten it).
  static void setOpeningDelayMs(int ms);

  bool isLoading() const { return m_loading; }
  bool isVerifying() const { return m_verifying; }
  bool isCodeComplete() const { return m_codeComplete; }
  QString errorMessage() const { return m_error; }
  PinCodeInput *codeInput() const { return m_code; }
  CommonButton *submitButton() const { return m_submit; }

  // The Submit action.
  QCoro::Task<void> verifyDeviceCode();

private:
  QCoro::Task<void> initialize();
  std::optional<QString> readPlatformId();
  void setError(const QString &e);
  void refresh();

  AuthenticationController *m_auth;
  QString m_error;
  bool m_verifying = false;
  bool m_loading = true;
  bool m_codeComplete = false;
  std::optional<QString> m_platformId;
  QStackedWidget *m_pages;
  PinCodeInput *m_code = nullptr;
  SignInMessageLine *m_errorLabel = nullptr;
  CommonButton *m_submit = nullptr;
};

class RegisterDeviceManual : public QWidget {
  Q_OBJECT
public:
  explicit RegisterDeviceManual(const QString &tenantName, QWidget *parent = nullptr);

  QString deviceId() const { return m_deviceId; }
  QList<GetStoreData> stores() const { return m_stores; }
  std::optional<QString> selectedStoreName() const { return m_selectedName; }
  std::optional<QString> selectedStoreId() const { return m_selectedId; }
  DropdownFormInput *storeDropdown() const { return m_dropdown; }
  ClientIdFormInput *deviceNameInput() const { return m_name; }
  CommonButton *nextButton() const { return m_next; }
  bool isOpened() const { return m_opened; }

  void chooseStore(const QString &name);
  void cancelSelection();
  QCoro::Task<void> registerDevice();

Q_SIGNALS:
  void openingFinished();

private:
  QCoro::Task<void> open();
  QCoro::Task<void> checkDeviceID();
  QCoro::Task<void> getStore();

  AuthenticationController *m_auth;
  QString m_deviceId;
  QList<GetStoreData> m_stores;
  QList<GetStoreData> m_allStores;
  std::optional<QString> m_selectedName;
  std::optional<QString> m_selectedId;
  bool m_opened = false;
  DropdownFormInput *m_dropdown;
  ClientIdFormInput *m_name;
  CommonButton *m_next;
};
