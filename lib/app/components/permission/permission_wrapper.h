#pragma once
// Shows its content only to a user who holds the permission code (AuthenticationController::checkHasPermission,
// evaluated once when the wrapper is built); otherwise the centred text "No Permission" when showMessage is
// set, or an empty area. The wrapper takes ownership of the content either way.
#include <QPointer>
#include <QString>
#include <QWidget>

class AuthenticationController;
class QLabel;

class PermissionWrapper : public QWidget {
  Q_OBJECT
public:
  // `auth` nullptr: the registered controller (none registered: refused).
  PermissionWrapper(QWidget *child, bool showMessage, const QString &permission,
                    AuthenticationController *auth = nullptr, QWidget *parent = nullptr);

  bool isAllowed() const { return m_allowed; }
  QString permission() const { return m_permission; }
  // The content when allowed, else nullptr (a refused content is deleted).
  QWidget *child() const { return m_child; }
  // The "No Permission" label when refused with the message, else nullptr.
  QLabel *messageLabel() const { return m_message; }

private:
  QString m_permission;
  bool m_allowed = false;
  QPointer<QWidget> m_child;
  QLabel *m_message = nullptr;
};
