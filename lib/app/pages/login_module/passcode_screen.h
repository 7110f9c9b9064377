#pragma once
// The passcode screen ("/passcode", argument {"username"}): four digit cells, then the online sign-in.
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QWidget>

class AuthenticationController;
class CommonButton;
class SignInMessageLine;
class PinCodeInput;

class PasscodeScreen : public QWidget {
  Q_OBJECT
public:
  explicit PasscodeScreen(const QString &userName, QWidget *parent = nullptr);
  ~PasscodeScreen() override;

  QString userName() const { return m_userName; }
  QString errorText() const { return m_error; }
  bool isBusy() const { return m_busy; }
  PinCodeInput *passcodeInput() const { return m_code; }
  CommonButton *submitButton() const { return m_submit; }
  CommonButton *cancelButton() const { return m_cancel; }
  // The validation message of the cells ("" when valid or not yet validated).
  QString validationText() const { return m_validation; }

  QCoro::Task<void> handleLogin();

private:
  void refresh();
  void setError(const QString &e);
  bool validate();

  AuthenticationController *m_auth;
  QString m_userName;
  QString m_error;
  QString m_validation;
  bool m_busy = false;
  PinCodeInput *m_code;
  SignInMessageLine *m_validationLabel;
  SignInMessageLine *m_errorLabel;
  CommonButton *m_cancel;
  CommonButton *m_submit;
};
