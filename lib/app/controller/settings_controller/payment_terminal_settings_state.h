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

  // Lists the terminals (a failure leaves the list empty; the repository has shown its toast).
  QCoro::Task<void> loadTerminals();
  // Saves the record as this store's terminal, as the back office sent it.
  void choose(const PaymentTerminalRecord &terminal);
  // Saves the host and port typed (trimmed); the reason when refused (nothing is saved then).
  std::optional<QString> saveAddress(const QString &host, const QString &port);
  // Forgets the saved host and port.
  void resetAddress();
  // Reads the saved host and port (saved only when both are).
  void readSavedAddress();
};
