/*
 * Reads the payment-hardware reply into terminal records. The status is settled first, then the
 * list under the body's "result" is read one entry at a time through the field table, and each
 * entry is also kept whole as text. Every failure is built by sign_in_replies::failureOf, so it
 * carries the same status, message and transport text as the sign-in readers' failures.
 */
#include "utils/repository/settings_replies.h"
#include "core/json.h"
#include "core/log.h"

#include "app/model/common/record_fields.h"
#include "utils/repository/rudido_network_repository.h"
#include "utils/repository/sign_in_replies.h"

#include <QDebug>

namespace {

using record::Field;
using record::Rule;

const Field<PaymentTerminalRecord> kTerminalFields[] = {
    {"name", Rule::TextOrNumber, &PaymentTerminalRecord::name},
    {"terminalId", Rule::TextOrNumber, &PaymentTerminalRecord::terminalId},
    {"processorId", Rule::TextOrNumber, &PaymentTerminalRecord::processorId},
};

BackOfficeFailure settingsUnreadable(const Json &reply, const char *what) {
  qCWarning(lcBackOffice).noquote() << "Unreadable settings reply:" << what;
  return sign_in_replies::failureOf(reply, BackOfficeFailure::Kind::Unreadable);
}

} // namespace

namespace settings_replies {

Reply<QList<PaymentTerminalRecord>> readPaymentTerminals(const Json &reply) {
  const Json &s = json::at(reply, "statusCode");
  const std::optional<int> status = s.is_number_integer() ? std::optional<int>(int(s.get<qint64>())) : std::nullopt;
  // Only 200 and 201 pass. A missing or non-integer status is NoReply and any other status is
  // Refused, so a 204 is Refused here, where notDone would call it Unreadable.
  if (status != 200 && status != 201)
    return sign_in_replies::failureOf(reply, status ? BackOfficeFailure::Kind::Refused : BackOfficeFailure::Kind::NoReply);
  const Json &result = json::at(json::at(reply, "body"), "result");
  if (!result.is_array()) return settingsUnreadable(reply, "the terminal list reply has no list");
  QList<PaymentTerminalRecord> out;
  for (const Json &t : result) {
    // One entry that is not a map fails the whole reply; no partial list is returned.
    if (!t.is_object()) return settingsUnreadable(reply, "a terminal is not a map");
    PaymentTerminalRecord r;
    record::readFields(r, kTerminalFields, t);
    r.idJson = json::dump(json::at(t, "id"));
    r.record = json::dump(t);
    out.append(r);
  }
  return out;
}

} // namespace settings_replies
