#pragma once
// One visit of the Payment Terminal settings tab: the store's card terminals as the back office lists them (a
// tap marks one as this store's terminal), and the host and port at which card payments reach the terminal
// (refused here, with the reason, when they cannot be reached as typed). Made by the tab for its life, not
// registered.
#include "app/model/settings/payment_terminal_record.h"
#include "core/observable.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

class PaymentTerminalSettingsState : public QObject {
  Q_OBJECT
public:
  explicit PaymentTerminalSettingsState(QObject *parent = nullptr);

  Rx<QList<PaymentTerminalRecord>> terminals;
  // The chosen terminal's id (JSON text); none: none chosen in this visit.
  Rx<std::optional<QByteArray>> chosenId;
  // The host and port saved (the form shows them read-only with Reset).
  Rx<bool> addressSaved{false};
  Rx<QString> savedHost;
  Rx<QString> savedPort;

  // Why the last listing gave no list ("No payment method initiated" and the cause); empty after a listing
  // that gave one, and while none has ended.
  Rx<QString> listFailure;

  // Lists the terminals. A failure leaves the list empty and says why in listFailure.
  QCoro::Task<void> loadTerminals();
  // Saves the record as this store's terminal, as the back office sent it.
  void choose(const PaymentTerminalRecord &terminal);
  // Saves the host and port typed (trimmed); the reason when refused or not written (nothing changes then: the
  // values saved before stay, on disk and here).
  std::optional<QString> saveAddress(const QString &host, const QString &port);
  // Forgets the saved host and port; the reason when that could not be written (the saved ones stay).
  std::optional<QString> resetAddress();
  // Reads the saved host and port (saved only when both are).
  void readSavedAddress();
};
