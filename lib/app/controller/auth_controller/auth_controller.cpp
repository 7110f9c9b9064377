#include "app/controller/auth_controller/auth_controller.h"

#include "core/navigator.h"
#include "utils/local_preferences/preferences.h"
#include "utils/network_connectivity/network_connectivity.h"

#include <QDebug>

AuthenticationController::AuthenticationController(QObject *parent) : QObject(parent) {}

QCoro::Task<void> AuthenticationController::verifyTenant(QObject *context, QString clientId,
                                                         std::optional<QString> tenantDefault) {
  Q_UNUSED(context);
  Q_UNUSED(clientId);
  QString tenant = (tenantDefault && !tenantDefault->isEmpty()) ? *tenantDefault : tenantController.value();
  if (tenant == QLatin1String("null")) tenant.clear();

  const bool offline = co_await isOffline();
  if (offline && !tenant.isEmpty()) {
    Preferences::setTenant(tenant);
    if (Navigator *nav = Navigator::instance()) nav->replaceAll(QString::fromLatin1(kLoginPickerRoute));
    co_return;
  }
  // The online verification (tenant-info, device check, registration) is not built yet: the terminal
  // stays where it is.
  qWarning().noquote() << "Online tenant verification is not available in this build";
}
