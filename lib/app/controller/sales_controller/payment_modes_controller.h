#pragma once
// The payment modes the checkout, the refund and the cash pages offer, the cash mode among them, and the last
// reply of the payment terminal in the sale or refund under way.
#include "app/model/payment_model/payment_mode.h"
#include "app/model/payment_model/payment_model.h"
#include "core/observable.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

class PaymentModesController : public QObject {
  Q_OBJECT
public:
  explicit PaymentModesController(QObject *parent = nullptr);

  Rx<QList<PaymentMode>> paymentModes;
  Rx<QString> cashModeId;
  // The last reply of the payment terminal in this sale (none when no exchange ran); cleared when an
  // exchange starts and when the checkout opens, so a receipt never shows another sale's card.
  std::optional<PaymentTerminal> paymentTerminal;

  // Loads the payment modes into paymentModes/cashModeId: from the back office online (sorted, cash mode
  // kept in the local store, the redeem mode first while the sale has a customer), from the local store
  // offline. The newest of overlapping loads wins; a failed load leaves the list as it was.
  QCoro::Task<QList<PaymentMode>> getModeOfPayments();

  // The mode with this id among the loaded ones (none when it is not listed).
  std::optional<PaymentMode> mode(const QString &id) const;
  // A mode of the card terminal is listed.
  bool hasIntegrated() const;

private:
  quint64 m_latestLoad = 0;
};
