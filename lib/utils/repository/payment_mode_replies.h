#pragma once
// The reader of the mode-of-payments reply (the call: payment_mode_repository.h). Nothing else looks into it.
#include "app/model/back_office_reply.h"
#include "app/model/payment_model/payment_mode.h"
#include "core/json_fwd.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace payment_mode_replies {

// mode-of-payments: "result" the list of modes, whatever the status (entries that are no mode are left out:
// payment_mode_records::read). Without a list: NoReply when no status came, Unreadable for a 200, Refused for
// another status. A list that holds no mode is Unreadable.
Reply<QList<PaymentMode>> readPaymentModes(const Json &reply);

} // namespace payment_mode_replies
