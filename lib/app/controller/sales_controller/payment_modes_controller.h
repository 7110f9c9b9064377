#pragma once
// The payment modes the checkout, the refund and the cash pages offer, the cash mode among them, and the last
// reply of the payment terminal in the sale or refund under way.
#include "app/model/payment_model/payment_model.h"
#include "core/json.h" // the modes are kept as the back office sent them
#include "core/observable.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

class PaymentModesController : public QObject {
  Q_OBJECT
public:
  explicit PaymentModesController(QObject *parent = nullptr);

  Rx<Json> paymentModes;
  Rx<QString> cashModeId;
  // The last reply of the payment terminal in this sale (none when no exchange ran); cleared when an
  // exchange starts and when the checkout opens, so a receipt never shows another sale's card.
  std::optional<PaymentTerminal> paymentTerminal;

  // The card details of a terminal reply (see payment_model.h), stamped with the clock's time.
  QCoro::Task<Json> getCardDetailsFromPaymentTerminal(PaymentTerminal reply);
  // Loads the payment modes into paymentModes/cashModeId: from the back office online (sorted, cash mode
  // kept in the local store, the redeem mode first while the sale has a customer), from the local store
  // offline. The newest of overlapping loads wins; a failed load leaves the list as it was.
  QCoro::Task<Json> getModeOfPayments();

private:
  quint64 m_latestLoad = 0;
};
