/*
 * Backs the payment terminal settings tab: loadTerminals fills terminals or sets listFailure from
 * the repository reply, choose saves a record and marks its id as chosen, and the address methods
 * check, persist and mirror the host and port in the observable fields. saveAddress and
 * resetAddress write Preferences first and change savedHost, savedPort and addressSaved only when
 * that write succeeds, so the fields match what is on disk. readSavedAddress fills the same fields
 * from Preferences.
 */
#include "app/controller/settings_controller/payment_terminal_settings_state.h"

#include "app/model/customer/get_all_store_model.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/disk_space.h"
#include "utils/repository/repository_calls.h"
#include "utils/repository/settings_repository.h"
#include "utils/validators/validators.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcTerminalSettings, "pos.settings.terminal", QtInfoMsg)

PaymentTerminalSettingsState::PaymentTerminalSettingsState(QObject *parent) : QObject(parent) {}

QCoro::Task<void> PaymentTerminalSettingsState::loadTerminals() {
  qCInfo(lcTerminalSettings) << "Fetching payment terminals...";
  // The state may be destroyed while the request is awaited; self is checked before any field is
  // touched afterwards.
  QPointer<PaymentTerminalSettingsState> self(this);
  const QString none = QStringLiteral("No payment method initiated");
  try {
    const Reply<QList<PaymentTerminalRecord>> reply = co_await SettingsRepository::paymentTerminals(nullptr);
    if (!self) co_return;
    // A successful reply clears listFailure; a failed one empties the list, so terminals from an
    // earlier listing do not stay shown beside the failure.
    terminals = reply ? *reply : QList<PaymentTerminalRecord>();
    listFailure = reply ? QString() : none + QStringLiteral(": the payment terminals could not be loaded. ") +
                                          repo::failureCause(reply.failure());
  } catch (const std::exception &e) {
    // The exception is logged even when the object is gone; listFailure is set only while it still
    // exists.
    const QString why = QString::fromUtf8(e.what());
    qCWarning(lcTerminalSettings).noquote() << "Error fetching payment terminals: " + why;
    if (self) listFailure = none + QStringLiteral(": the payment terminals could not be loaded. ") + why;
  }
}

void PaymentTerminalSettingsState::choose(const PaymentTerminalRecord &terminal) {
  savePaymentTerminalText(terminal.record);
  chosenId = std::optional<QByteArray>(terminal.idJson);
}

std::optional<QString> PaymentTerminalSettingsState::saveAddress(const QString &typedHost, const QString &typedPort) {
  const QString host = typedHost.trimmed();
  const QString port = typedPort.trimmed();
  // A terminal that cannot be reached at what was typed is refused here, with the reason, not at the sale.
  if (host.isEmpty() || port.isEmpty()) return QStringLiteral("Enter the terminal's host and port.");
  // Each validator returns the reason when it refuses, and that reason is passed back unchanged.
  if (std::optional<QString> why = Validators::validateTerminalHost(host)) return why;
  if (std::optional<QString> why = Validators::validatePort(port)) return why;
  // The count is taken before the write, so explained gets it as it stood when the save was
  // attempted.
  const int full = disk_space::fullCount();
  if (!Preferences::saveTerminalAddress(host, port))
    return disk_space::explained(QStringLiteral("The terminal's host and port could not be saved"), full);
  // Reached only after a successful write.
  savedHost = host;
  savedPort = port;
  addressSaved = true;
  return std::nullopt;
}

std::optional<QString> PaymentTerminalSettingsState::resetAddress() {
  const int full = disk_space::fullCount();
  // Clearing writes empty strings, which readSavedAddress treats as nothing saved.
  if (!Preferences::saveTerminalAddress(QString(), QString()))
    return disk_space::explained(QStringLiteral("The terminal's host and port could not be cleared"), full);
  savedHost = QString();
  savedPort = QString();
  addressSaved = false;
  return std::nullopt;
}

void PaymentTerminalSettingsState::readSavedAddress() {
  const std::optional<QString> host = Preferences::getTerminalHost();
  const std::optional<QString> port = Preferences::getPortNo();
  // A missing or empty value on either side leaves all three fields as they were.
  if (!host || host->isEmpty() || !port || port->isEmpty()) return;
  savedHost = *host;
  savedPort = *port;
  addressSaved = true;
}
