#include "app/controller/settings_controller/payment_terminal_settings_state.h"

#include "app/model/customer/get_all_store_model.h"
#include "utils/local_preferences/preferences.h"
#include "utils/repository/settings_repository.h"
#include "utils/validators/validators.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcTerminalSettings, "pos.settings.terminal", QtInfoMsg)

PaymentTerminalSettingsState::PaymentTerminalSettingsState(QObject *parent) : QObject(parent) {}

QCoro::Task<void> PaymentTerminalSettingsState::loadTerminals() {
  qCInfo(lcTerminalSettings) << "Fetching payment terminals...";
  QPointer<PaymentTerminalSettingsState> self(this);
  try {
    const Reply<QList<PaymentTerminalRecord>> reply = co_await SettingsRepository::paymentTerminals(nullptr);
    if (!self) co_return;
    terminals = reply ? *reply : QList<PaymentTerminalRecord>();
  } catch (const std::exception &e) {
    qCWarning(lcTerminalSettings).noquote() << "Error fetching payment terminals: " + QString::fromUtf8(e.what());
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
  if (std::optional<QString> why = Validators::validateTerminalHost(host)) return why;
  if (std::optional<QString> why = Validators::validatePort(port)) return why;
  Preferences::setTerminalHost(host);
  Preferences::setPortNo(port);
  savedHost = host;
  savedPort = port;
  addressSaved = true;
  return std::nullopt;
}

void PaymentTerminalSettingsState::resetAddress() {
  Preferences::setTerminalHost(QString());
  Preferences::setPortNo(QString());
  savedHost = QString();
  savedPort = QString();
  addressSaved = false;
}

void PaymentTerminalSettingsState::readSavedAddress() {
  const std::optional<QString> host = Preferences::getTerminalHost();
  const std::optional<QString> port = Preferences::getPortNo();
  if (!host || host->isEmpty() || !port || port->isEmpty()) return;
  savedHost = *host;
  savedPort = *port;
  addressSaved = true;
}
