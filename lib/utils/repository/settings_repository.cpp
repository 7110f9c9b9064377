/*
 * These are thin coroutine wrappers. The terminal list awaits the transport and hands its result
 * map to settings_replies, while the two refreshes only await the network repository's own
 * fetch-and-store calls and return nothing.
 */
#include "utils/repository/settings_repository.h"
#include "core/json.h"
#include "core/log.h"

#include "app/model/common/record_fields.h"
#include "utils/repository/network_repository.h"
#include "utils/repository/rudido_network_repository.h"
#include "utils/repository/sign_in_replies.h"

#include <QDebug>

QCoro::Task<Reply<QList<PaymentTerminalRecord>>> SettingsRepository::paymentTerminals(QObject *context) {
  const Json reply = co_await RudIdoNetworkRepository::getPaymentTerminals(context);
  co_return settings_replies::readPaymentTerminals(reply);
}

QCoro::Task<void> SettingsRepository::refreshEmbeddedBarcode() { co_await NetworkRepository::fetchAndUpdateEmbeddedBarcodeData(); }

QCoro::Task<void> SettingsRepository::refreshInvoiceConfiguration() { co_await NetworkRepository::saveInvoiceConfiguration(); }
