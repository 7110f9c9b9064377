#pragma once
// The invoice map of a finished sale: the body of POST "invoices" and the map kept offline. Its 37 keys,
// their order and sources are fixed; the tender lines give the payments (cash less the change, in cents).
#include "core/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <optional>

// One tender line of the checkout: the amount taken in one payment mode.
struct AmountReceived {
  qint64 cents = 0; // the amount taken, in whole cents
  Json modeOfPayment = Json::object();
  // Denomination counts: 100, 50, 20, 10, 5, 2, 1 dollar bills; 25, 10, 5, 1 cent coins.
  std::array<double, 11> counts{};

  QString name() const { return json::str(modeOfPayment, "name"); }
  QString id() const { return json::str(modeOfPayment, "id"); }
};

struct InvoiceMapSources {
  Json cart;                     // the cart document (toJson form)
  QList<AmountReceived> lines;   // the tender lines, in mode order
  qint64 changeCents = 0;        // the change handed back, in whole cents
  bool skipOrderStatusUpdate = true;
  QString orderNumber;
  Json appliedReward;            // null: none
  bool hasCustomer = false;
  Json warehouse;                // {"id", "name"}; null: none (the build fails)
  std::optional<QString> posProfile;
  QString deviceId;
  QDateTime now;                 // the moment of the build
};

// Whether a line's mode is cash (name "cash" in any case).
bool isCashLine(const AmountReceived &line);

// Builds the map. Throws std::runtime_error when there is no saved warehouse. `containsDeliveryReceipt`
// receives true when a payment's mode name holds "dutchi".
Json buildInvoiceMap(const InvoiceMapSources &s, bool *containsDeliveryReceipt = nullptr);
