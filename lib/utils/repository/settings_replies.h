#pragma once
// The readers of the settings tabs' replies: each takes the transport's result map of one call and returns
// the call's typed value or a typed failure. Nothing else looks into these maps.
#include "app/model/back_office_reply.h"
#include "app/model/settings/payment_terminal_record.h"
#include "core/json_fwd.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>

namespace settings_replies {

// payment-hardware/formatted: the store's terminals under "result" (a list of maps).
Reply<QList<PaymentTerminalRecord>> readPaymentTerminals(const Json &reply);

} // namespace settings_replies
