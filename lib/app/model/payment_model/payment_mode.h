#pragma once
// A mode of payment of the tenant as the checkout, the refund and the cash pages offer it. A plain struct
// without JSON: one reader makes it from the back office's map (payment_mode_records.h), for the reply of
// mode-of-payments and for the cash mode this terminal keeps for offline sign-ins.
#include <QByteArray>
#include <QList>
#include <QString>

struct PaymentMode {
  // Each a text as it came, a number or a boolean written out; "" when absent or null.
  QString id;   // "id"
  // "name" as the screens and the log show it (shown_text::neutralised: one line, no controls, no direction
  // marks, nothing invisible); the name as sent stays in `record`, which the invoice names.
  QString name;
  QString type; // "type": "Integrated" for the card terminal, "redeem" for the loyalty points
  bool idIsText = false; // "id" came as a text (the cash mode is kept for offline sign-ins only then)
  QByteArray record;     // the map as it came (compact JSON text): kept and named in invoices as sent

  // The name "cash" in any case.
  bool isCash() const { return name.toLower() == QLatin1String("cash"); }
  // The card terminal's mode.
  bool isIntegrated() const { return type == QLatin1String("Integrated"); }
  bool operator==(const PaymentMode &) const = default;
};

// The first mode with this id, or nullptr.
inline const PaymentMode *findMode(const QList<PaymentMode> &modes, const QString &id) {
  for (const PaymentMode &m : modes)
    if (m.id == id) return &m;
  return nullptr;
}
