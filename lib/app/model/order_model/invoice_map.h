#pragma once
// The invoice map of a finished sale, written beside the invoice records: the body of POST "invoices" and the
// map kept offline. Its 37 keys, their order and sources are fixed; the tender lines give the payments (cash
// less the change, in cents). The checkout holds the tender lines and hands the sources over; only this
// writer and the stores it goes to see the map as JSON.
#include "app/model/kept_value.h"
#include "app/model/payment_model/payment_mode.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <optional>

// One tender line of the checkout: the amount taken in one payment mode.
struct AmountReceived {
  qint64 cents = 0; // the amount taken, in whole cents
  PaymentMode modeOfPayment; // the payment mode as the back office listed it
  // Denomination counts: 100, 50, 20, 10, 5, 2, 1 dollar bills; 25, 10, 5, 1 cent coins.
  std::array<double, 11> counts{};

  const QString &name() const { return modeOfPayment.name; }
  const QString &id() const { return modeOfPayment.id; }
};

struct InvoiceMapSources {
  KeptValue cart;                // the cart document (toJson form)
  QList<AmountReceived> lines;   // the tender lines, in mode order
  qint64 changeCents = 0;        // the change handed back, in whole cents
  bool skipOrderStatusUpdate = true;
  QString orderNumber;
  KeptValue appliedReward;       // null: none
  bool hasCustomer = false;
  KeptValue warehouse;           // {"id", "name"}; null: none (the build fails)
  std::optional<QString> posProfile;
  QString deviceId;
  QDateTime now;                 // the moment of the build
};

// Whether a line's mode is cash (name "cash" in any case).
bool isCashLine(const AmountReceived &line);

// One entry of the map's "payments": the mode's name and id as the back office listed them, the amount paid in
// it and the denomination counts (all 0 for a card).
Json invoicePaymentLine(const Json &modeName, const Json &modeId, double amount, const std::array<double, 11> &counts = {});

// Builds the map. Throws std::runtime_error when there is no saved warehouse. `containsDeliveryReceipt`
// receives true when a payment's mode name holds "dutchi".
Json buildInvoiceMap(const InvoiceMapSources &s, bool *containsDeliveryReceipt = nullptr);
// The same map as the checkout carries it.
KeptValue buildInvoiceDocument(const InvoiceMapSources &s, bool *containsDeliveryReceipt = nullptr);
