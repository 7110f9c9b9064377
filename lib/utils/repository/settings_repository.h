#pragma once
// The settings calls as the tabs and the synchronisation use them: the requests of the network repositories
// unchanged, the replies read by settings_replies.h.
#include "utils/repository/settings_replies.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

class SettingsRepository {
public:
  // GET payment-hardware/formatted?is_printer=false&warehouse_id=. Raises RepositoryError (after its toast)
  // when it cannot be sent (no warehouse included).
  static QCoro::Task<Reply<QList<PaymentTerminalRecord>>> paymentTerminals(QObject *context);
  // GET embedded-barcode: the rule of price-embedded barcodes, stored (box/key "embeddedBarcode") only when the
  // back office answers it; a failure is logged and keeps what is stored.
  static QCoro::Task<void> refreshEmbeddedBarcode();
  // GET invoice-configuration: the invoice configuration stored as received (box/key "invoiceConfiguration");
  // a failure is logged and keeps what is stored.
  static QCoro::Task<void> refreshInvoiceConfiguration();
};
