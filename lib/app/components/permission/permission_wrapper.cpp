/*
 * Builds the wrapper's whole content once, in the constructor. The permission is checked there and
 * never again. Either the child is laid out edge to edge, or it is dropped and replaced by the
 * message or an empty stretch.
 */
#include "app/components/permission/permission_wrapper.h"

#include "app/controller/auth_controller/auth_controller.h"
#include "core/registry.h"

#include <QLabel>
#include <QVBoxLayout>

PermissionWrapper::PermissionWrapper(QWidget *child, bool showMessage, const QString &permission,
                                     AuthenticationController *auth, QWidget *parent)
    : QWidget(parent), m_permission(permission) {
  setObjectName(QStringLiteral("PermissionWrapper"));
  // When no controller is passed and none is registered, auth stays null and the wrapper refuses.
  if (!auth) auth = Get::tryFind<AuthenticationController>();
  m_allowed = auth && auth->checkHasPermission(permission);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (m_allowed) {
    if (child) {
      layout->addWidget(child);
      m_child = child;
    }
    return;
  }
  // The refused content is never shown, not even for a frame.
  if (child) {
    child->hide();
    child->deleteLater();
  }
  if (showMessage) {
    m_message = new QLabel(QStringLiteral("No Permission"), this);
    m_message->setObjectName(QStringLiteral("NoPermissionLabel"));
    m_message->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_message);
  } else {
    layout->addStretch(1);
  }
}
