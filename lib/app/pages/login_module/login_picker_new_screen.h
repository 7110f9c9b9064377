#pragma once
// The user picker ("/login_users"): users who signed in online on this terminal, as tiles. Online it offers
// "Login as Other"; offline only "Offline Login" and a refresh icon.
#include <QCoro/QCoroTask>
#include <QGridLayout>
#include <QStringList>
#include <QWidget>

class AuthenticationController;
class CommonButton;
class QToolButton;

inline constexpr const char *kUserNameRoute = "/login";
inline constexpr const char *kPasscodeRoute = "/passcode";
inline constexpr const char *kOfflineLoginRoute = "/offline_login";

class LoginPickerNewScreen : public QWidget {
  Q_OBJECT
public:
  explicit LoginPickerNewScreen(QWidget *parent = nullptr);

  QStringList userNames() const { return m_users; }
  bool isOffline() const { return m_offline; }
  CommonButton *otherButton() const { return m_other; }
  CommonButton *offlineButton() const { return m_offlineButton; }
  QToolButton *refreshButton() const { return m_refresh; }

  void initUserList();
  QCoro::Task<void> checkConnectivity();

Q_SIGNALS:
  // After every connectivity check (tests wait for it).
  void connectivityChecked();

private:
  QCoro::Task<void> loginAsOther();
  QCoro::Task<void> refreshAll();
  void rebuild();

  AuthenticationController *m_auth;
  QStringList m_users;
  bool m_offline = false;
  QWidget *m_tiles;
  QGridLayout *m_grid;
  CommonButton *m_other;
  CommonButton *m_offlineButton;
  QToolButton *m_refresh;
};
