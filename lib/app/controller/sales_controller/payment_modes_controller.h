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
  // offline. The newest of overlapping loads wins; a failed load leaves the list as it was. A list in which no
  // mode can be offered (no row with an id and a readable name) leaves the modes this terminal holds (the
  // stored ones when none was loaded) and says so in a notice (unreadableListText). The back office has
  // call_deadlines::paymentModes to answer.
  QCoro::Task<QList<PaymentMode>> getModeOfPayments();
  // The same load, handing back the list it made; none when it made none (no answer in time, a refusal, an
  // unreadable list, or a newer load under way).
  QCoro::Task<std::optional<QList<PaymentMode>>> loadModes();
  // The modes this terminal holds now, for a page to offer at once while the back office is asked: the list
  // loaded last (without another sale's redeem mode), else the cash mode kept for offline sign-ins; online,
  // the redeem mode first while the sale has a customer, as a load adds it. Offline: the stored modes.
  QCoro::Task<QList<PaymentMode>> heldModes() const;

  // The notice of a list in which no mode can be offered; `held`: this terminal holds modes to offer instead.
  static QString unreadableListText(bool held);

  // The mode with this id among the loaded ones (none when it is not listed).
  std::optional<PaymentMode> mode(const QString &id) const;
  // A mode of the card terminal is listed.
  bool hasIntegrated() const;

private:
  quint64 m_latestLoad = 0;
};
