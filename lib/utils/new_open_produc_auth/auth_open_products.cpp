/*
 * Builds and reads the supervisor dialog's result map, and asks the back office to approve an
 * open-price item. verifyOpenProduct awaits SignInRepository and tells the cashier of any failure
 * by toast.
 */
#include "utils/new_open_produc_auth/auth_open_products.h"
#include "core/log.h"
#include "core/json.h"

#include "core/common_method.h"
#include "utils/repository/sign_in_repository.h"

#include <QDebug>

namespace open_product_auth {

Json resultMap(bool authenticated, const QString &enteredMrp) {
  Json out = Json::object();
  out["isAuthenticated"] = authenticated;
  // A refused result drops the typed price, so approvalOf then finds no price even when one was
  // passed in.
  out["enteredMRP"] = authenticated ? Json(enteredMrp.toStdString()) : Json(nullptr);
  return out;
}

Approval approvalOf(const Json &result) {
  Approval a;
  if (!result.is_object()) return a;
  a.isAuthenticated = json::boolean(result, "isAuthenticated", false);
  const Json &entered = json::at(result, "enteredMRP");
  // An empty price text counts as none and leaves enteredMrp unset.
  if (entered.is_string() && !entered.get_ref<const std::string &>().empty())
    a.enteredMrp = json::toQ(entered.get_ref<const std::string &>());
  return a;
}

QCoro::Task<bool> verifyOpenProduct(QObject *context, QString productId, QString userName, QString password) {
  qCInfo(lcBackOffice).noquote() << "Verifying product: " + productId + " - Username: " + userName;
  std::optional<Reply<Accepted>> reply;
  try {
    reply = co_await SignInRepository::verifyOpenProduct(context, password, productId, userName);
  } catch (const std::exception &e) {
    qCWarning(lcBackOffice).noquote() << "Open product verification failed:" << e.what();
  }
  // A thrown exception leaves reply empty, so that case ends with the generic toast and false.
  if (!reply) {
    CommonMethod::showToast(context, QStringLiteral("Something went wrong. Please try again."), QStringLiteral("Error"),
                            QStringLiteral("error"));
    co_return false;
  }
  if (reply->ok()) co_return true;
  // A reply that is not ok shows its failure message, or the fallback text when that message is
  // empty.
  CommonMethod::showToast(context, reply->failure().message.isEmpty() ? QStringLiteral("Product verification failed")
                                                                      : reply->failure().message,
                          QStringLiteral("Error"), QStringLiteral("error"));
  co_return false;
}

} // namespace open_product_auth
