/*
 * Signs a user in without the back office, from the users stored on this terminal, and flips the
 * offline drawer flag. Both sign-ins go through storedUser, which picks the first stored user of
 * the current tenant whose user name matches exactly and whose passcode hash verifies. That user
 * is handed to AuthenticationController::handleLoginSuccess with an empty token and the offline
 * flag. loginOffline toasts its failures and sets offline mode after the sign-in;
 * loginOfflineAfterFailure stays silent, reports NoRecord, and sets offline mode before it.
 */
#include "app/controller/offline_controller/offline_controller.h"
#include "core/log.h"

#include "app/controller/auth_controller/auth_controller.h"
#include "core/common_method.h"
#include "core/registry.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/auth_hive_storage.h"
#include "utils/local_storage/passcode_hash.h"

#include <QDebug>
#include <QPointer>

OfflineController::OfflineController(QObject *parent) : QObject(parent) {}

bool OfflineController::toggleOfflineDrawerStatus() {
  qCInfo(lcAuth).noquote() << "toggle offline drawer status" << (offlineDrawerStatus.value() ? "true" : "false");
  offlineDrawerStatus.set(!offlineDrawerStatus.value());
  return offlineDrawerStatus.value();
}

namespace {

// The first stored user of this terminal's tenant with that user name whose passcode hash matches.
QCoro::Task<std::optional<OfflineAuthData>> storedUser(QString passcode, QString userName) {
  AuthHiveStorage storage = co_await AuthHiveStorage::init();
  const QList<OfflineAuthData> users = co_await storage.getAuthDataList();
  // Only users of this terminal's tenant may sign in here.
  const QString tenant = Preferences::getTenant().value_or(QString());
  // With no tenant stored every user is skipped, so nobody matches; the hash is checked only for
  // users whose tenant and name already match.
  for (const OfflineAuthData &user : users) {
    if (tenant.isEmpty() || user.tenantId != tenant || user.username != userName) continue;
    if (co_await passcode_hash::verify(user.passcode, passcode)) co_return user;
  }
  co_return std::nullopt;
}

} // namespace

QCoro::Task<bool> OfflineController::loginOffline(QObject *context, QString passcode, QString userName) {
  // The controller can be destroyed during the awaits below; the offline flag is set only if it
  // still exists.
  QPointer<OfflineController> self(this);
  try {
    AuthenticationController *auth = Get::find<AuthenticationController>();
    AuthHiveStorage storage = co_await AuthHiveStorage::init();
    // No stored users at all: false without a toast, unlike a failed match.
    if ((co_await storage.getAuthDataList()).isEmpty()) co_return false;
    const std::optional<OfflineAuthData> match = co_await storedUser(passcode, userName);
    if (!match) {
      CommonMethod::showToast(context, QStringLiteral("Invalid credentails"), QStringLiteral("Authentication Error!"),
                              QStringLiteral("error"));
      co_return false;
    }
    // No token: a token kept from an earlier online session is not this session's credential.
    const SignedInUser user = match->signedInUser();
    co_await auth->handleLoginSuccess(context, user, QStringLiteral("Offline Login Success!"), passcode, QString(), true);
    if (self) self->isOfflineMode = true;
    co_return true;
  } catch (const std::exception &e) {
    qCWarning(lcAuth).noquote() << "some error occured while offline login " + QString::fromUtf8(e.what());
    CommonMethod::showToast(context, QStringLiteral("Invalid credentails"), QStringLiteral("Authentication Error!"),
                            QStringLiteral("error"));
    co_return false;
  }
}

QCoro::Task<OfflineController::Fallback> OfflineController::loginOfflineAfterFailure(QObject *context, QString passcode,
                                                                                     QString userName) {
  QPointer<OfflineController> self(this);
  std::optional<OfflineAuthData> match;
  try {
    match = co_await storedUser(passcode, userName);
  } catch (const std::exception &e) {
    qCWarning(lcAuth).noquote() << "some error occured while offline login " + QString::fromUtf8(e.what());
  }
  // A controller destroyed during the lookup does not sign in either.
  if (!match || !self) co_return Fallback::NoRecord;
  AuthenticationController *auth = Get::find<AuthenticationController>();
  // The flag is set first: the sign-in's first screen already works offline and shows the offline bar.
  isOfflineMode = true;
  co_await auth->handleLoginSuccess(context, match->signedInUser(), QStringLiteral("Offline Login Success!"), passcode,
                                    QString(), true);
  co_return Fallback::SignedIn;
}
