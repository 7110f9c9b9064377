#pragma once
// Tenant entry ("/client_id"): the operator types the retailer's tenant (client id); the authentication
// controller verifies it and moves on to the user picker or device registration. The local product data is
// cleared only when the back office accepts a tenant other than the one that data belongs to. Opened after the
// back office refused the stored tenant, it shows the back office's message.
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QStackedWidget>
#include <QWidget>
#include <optional>

class AuthenticationController;
class CommonButton;
class SignInMessageLine;
class TenantFormInput;

class ClientIdScreen : public QWidget {
  Q_OBJECT
public:
  explicit ClientIdScreen(const QString &message = QString(), QWidget *parent = nullptr);
  ~ClientIdScreen() override;

  QString message() const { return m_message; }
  bool isSubmitting() const { return m_submitting; }
  bool isLoading() const { return m_loading; }
  TenantFormInput *input() const { return m_input; }
  CommonButton *submitButton() const { return m_submit; }
  CommonButton *cancelButton() const { return m_cancel; }

  // The manual verification (Submit, or Enter in the field).
  QCoro::Task<void> _verifyTenant();

private:
  QCoro::Task<void> _initiallyVerifyTenant();
  QCoro::Task<std::optional<QString>> getDeviceId1();
  void setMessage(const QString &m);
  void setLoading(bool loading);
  void refreshSubmit();

  AuthenticationController *m_auth;
  QString m_message;
  bool m_submitting = false;
  bool m_loading = true;
  QStackedWidget *m_pages = nullptr;
  TenantFormInput *m_input = nullptr;
  SignInMessageLine *m_messageLabel = nullptr;
  CommonButton *m_cancel = nullptr;
  CommonButton *m_submit = nullptr;
};
