#pragma once
// The offline sign-in screen ("/offline_login"): vendor and store code of the last sign-in (read-only), the
// user name and the passcode, checked against the users stored on this terminal.
#include "core/observable.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class OfflineController;
class CommonButton;
class LoginFormInput;

class OfflineLoginScreen : public QWidget {
  Q_OBJECT
public:
  explicit OfflineLoginScreen(QWidget *parent = nullptr);

  RxString vendor, storeCode, userName, passcode;
  bool isBusy() const { return m_busy; }
  bool isInitialized() const { return m_initialized; }
  CommonButton *loginButton() const { return m_login; }
  CommonButton *cancelButton() const { return m_cancel; }
  LoginFormInput *userNameInput() const { return m_userInput; }
  LoginFormInput *passcodeInput() const { return m_passInput; }

  QCoro::Task<void> initialize();
  QCoro::Task<void> handleLogin();

Q_SIGNALS:
  void initialized();

private:
  OfflineController *m_offline;
  bool m_busy = false;
  bool m_initialized = false;
  LoginFormInput *m_userInput;
  LoginFormInput *m_passInput;
  CommonButton *m_cancel;
  CommonButton *m_login;
};
