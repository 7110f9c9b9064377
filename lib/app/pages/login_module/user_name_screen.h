#pragma once
// The user-name screen ("/login"): the login id typed by hand, then the passcode screen.
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QWidget>

class AuthenticationController;
class CommonButton;
class SignInMessageLine;
class LoginFormInput;

class UserNameScreen : public QWidget {
  Q_OBJECT
public:
  explicit UserNameScreen(QWidget *parent = nullptr);
  ~UserNameScreen() override;

  // Wait before an offline terminal moves on to the offline sign-in (tests shorten it).
  static void setOfflineRedirectMs(int ms);

  QString errorText() const { return m_error; }
  bool isBusy() const { return m_busy; }
  LoginFormInput *input() const { return m_input; }
  CommonButton *submitButton() const { return m_submit; }
  CommonButton *cancelButton() const { return m_cancel; }

  QCoro::Task<void> handleLogin();

private:
  void refresh();
  void setError(const QString &e);

  AuthenticationController *m_auth;
  QString m_error;
  bool m_busy = false;
  LoginFormInput *m_input;
  SignInMessageLine *m_errorLabel;
  CommonButton *m_cancel;
  CommonButton *m_submit;
};
