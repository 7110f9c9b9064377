#include "utils/repository/payment_mode_replies.h"
#include "core/json.h"
#include "core/log.h"

#include "app/model/payment_model/payment_mode_records.h"
#include "utils/repository/rudido_network_repository.h"
#include "utils/repository/sign_in_replies.h"

#include <QDebug>

namespace payment_mode_replies {

Reply<QList<PaymentMode>> readPaymentModes(const Json &reply) {
  const Json &modes = json::at(json::at(reply, "body"), "result");
  if (!modes.is_array()) {
    const Json &s = json::at(reply, "statusCode");
    const std::optional<int> status = s.is_number_integer() ? std::optional<int>(int(s.get<qint64>())) : std::nullopt;
    if (status) qCWarning(lcBackOffice) << "Unreadable reply: mode-of-payments without a list";
    return sign_in_replies::failureOf(reply, !status ? BackOfficeFailure::Kind::NoReply
                                             : *status == 200 ? BackOfficeFailure::Kind::Unreadable
                                                              : BackOfficeFailure::Kind::Refused);
  }
  // A list without a mode the terminal can offer (each row no map, or without an id or a readable name) is not
  // a list of modes: the terminal keeps the modes it holds.
  QList<PaymentMode> read = payment_mode_records::readList(modes);
  if (read.isEmpty()) {
    qCWarning(lcBackOffice) << "Unreadable reply: mode-of-payments lists no mode with an id and a readable name";
    return sign_in_replies::failureOf(reply, BackOfficeFailure::Kind::Unreadable);
  }
  return read;
}

} // namespace payment_mode_replies
