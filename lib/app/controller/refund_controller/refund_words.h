#pragma once
// What is left to do of a refund kept unfinished on this terminal, in the cashier's words: read by the invoice's
// page ("This refund is not finished: …") and by the refund's payment step.
#include <QString>
#include <functional>

struct KeptRefund;

namespace refund_words {

// "Credit Card $25.00 is still owed to the customer (on its card again, or in cash)", the cash still to hand
// back, a card whose terminal answer is not known, a record still to send; joined by "; ". `modeName` names a
// mode by its id (empty: the id is shown).
QString leftToDo(const KeptRefund &kept, const std::function<QString(const QString &)> &modeName);

// "This refund is not finished: " and what is left to do, ending with a stop.
QString notFinished(const KeptRefund &kept, const std::function<QString(const QString &)> &modeName);

} // namespace refund_words
