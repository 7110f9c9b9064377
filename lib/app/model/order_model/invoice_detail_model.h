#pragma once
// The totals and tax lines of an invoice as the back office sends them, read by the refund pages.
//
// Every field may be absent. Reading is strict about kinds: a value of another kind than declared raises
// RecordReadError naming the key, so an invoice that does not fit is never half read.
#include "core/json_fwd.h"

#include <QList>
#include <QString>
#include <optional>

// One tax line of an invoice. The charge type is not kept: it is always written as null.
struct Taxes {
  std::optional<QString> id;
  std::optional<QString> taxId;
  std::optional<QString> invoiceId;
  std::optional<QString> accountHead;
  std::optional<bool> isPercent;
  std::optional<double> taxAmount;
  std::optional<double> rate;
  std::optional<QString> description;
  std::optional<QString> createdAt;
  std::optional<QString> updatedAt;

  static Taxes fromJson(const Json &j);
  // Every key in the fixed order, nulls included; "charge_type" is always null.
  Json toJson() const;
  bool operator==(const Taxes &) const = default;
};

struct InvoiceDetailModel {
  std::optional<QString> id;
  std::optional<double> all_deposits;
  std::optional<double> grand_total;
  // Absent when the JSON has no "taxes".
  std::optional<QList<Taxes>> taxes;
  std::optional<QString> formatted_date;

  static InvoiceDetailModel fromJson(const Json &j);
  // "id", "taxes" (only when the list exists), "formatted_date", "all_deposits", "grand_total".
  Json toJson() const;
  bool operator==(const InvoiceDetailModel &) const = default;
};
