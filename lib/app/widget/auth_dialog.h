#pragma once
// The supervisor authorisation dialog of an open-price item. Step 1 "Set MRP": the price. Step 2
// "Authentication Required": the price shown read-only, tiles of the users who signed in on this terminal, a
// user name and a password checked by the back office; one attempt per opening. The scanner switch is off
// while it is shown and is restored to its earlier state however the dialog closes.
#include "utils/new_open_produc_auth/auth_open_products.h"

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QWidget>

class QHBoxLayout;

class AuthDialog : public QWidget {
  Q_OBJECT
public:
  explicit AuthDialog(const QString &productId, QWidget *parent = nullptr);

  bool isSecondStep() const { return m_step2; }
  QStringList userNames() const { return m_users; }
  QLineEdit *mrpInput() const { return m_mrp; }
  QLineEdit *userNameInput() const { return m_user; }
  QLineEdit *passwordInput() const { return m_password; }
  QPushButton *nextButton() const { return m_next; }
  QPushButton *submitButton() const { return m_submit; }
  QToolButton *closeButton() const { return m_close; }
  QToolButton *backButton() const { return m_back; }
  QLabel *mrpError() const { return m_mrpError; }
  // The read-only price line of step 2.
  QLabel *approvedPrice() const { return m_price; }
  QWidget *tiles() const { return m_tiles; }

  void initUserList();
  void onUserSelected(const QString &name);
  QCoro::Task<void> submit();

private:
  QHBoxLayout *buildHeader(QWidget *card);
  QWidget *buildPriceStep();
  QWidget *buildSupervisorStep();
  void validateForm();
  void goToStep(bool second);
  void closeWith(const open_product_auth::Approval &approval);

  QString m_productId;
  open_product_auth::FormState m_form;
  bool m_step2 = false;
  bool m_submitting = false;
  QStringList m_users;
  QLabel *m_title;
  QToolButton *m_back;
  QToolButton *m_close;
  QStackedWidget *m_steps;
  QLineEdit *m_mrp;
  QLabel *m_mrpError;
  QPushButton *m_next;
  QLabel *m_price;
  QWidget *m_tiles;
  QLineEdit *m_user;
  QLineEdit *m_password;
  QPushButton *m_submit;
};

// Shows the dialog and completes with its answer: authorised with the price typed, or not authorised (also
// when it is dismissed). Installed as ProductController's open-price dialog by the login module's routes.
QCoro::Task<open_product_auth::Approval> showAuthDialog(QObject *context, QString productId);

Q_DECLARE_METATYPE(open_product_auth::Approval)
