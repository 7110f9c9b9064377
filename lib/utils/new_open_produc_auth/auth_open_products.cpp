#include "utils/new_open_produc_auth/auth_open_products.h"
#include "core/log.h"
#include "core/json.h"

#include "core/common_method.h"
#include "utils/repository/rudido_network_repository.h"

#include <QDebug>

namespace open_product_auth {

Json resultMap(bool authenticated, const QString &enteredMrp) {
  Json out = Json::object();
  out["isAuthenticated"] = authenticated;
  out["enteredMRP"] = authenticated ? Json(enteredMrp.toStdString()) : Json(nullptr);
  return out;
}

QCoro::Task<std::optional<Json>> verifyOpenProduct(QObject *context, QString productId, QString userName,
                                                   QString password) {
  qCInfo(lcBackOffice).noquote() << "Verifying product: " + productId + " - Username: " + userName;
  bool failed = false;
  Json reply;
  try {
    reply = co_await RudIdoNetworkRepository::verifyOpenProducts(context, password, productId, userName);
  } catch (const std::exception &e) {
    qCWarning(lcBackOffice).noquote() << "Open product verification failed:" << e.what();
    failed = true;
  }
  if (failed) {
    CommonMethod::showToast(context, QStringLiteral("Something went wrong. Please try again."), QStringLiteral("Error"),
                            QStringLiteral("error"));
    co_return std::nullopt;
  }
  if (reply.is_object() && json::integer(reply, "statusCode", -1) == 200) co_return reply;
  const Json &message = json::at(json::at(reply, "body"), "message");
  const QString text = message.is_string() && !message.get<std::string>().empty()
                           ? QString::fromStdString(message.get<std::string>())
                           : QStringLiteral("Product verification failed");
  CommonMethod::showToast(context, text, QStringLiteral("Error"), QStringLiteral("error"));
  co_return std::nullopt;
}

} // namespace open_product_auth
