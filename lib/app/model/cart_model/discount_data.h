#pragma once
// The saved-cart snapshot attached to a cart line.
#include "app/model/cart_model/kept_number.h"
#include "app/model/record_read_error.h"

#include <QString>
#include <optional>

struct DiscountData {
  std::optional<QString> itemCode;
  KeptNumber basePrice;         // as written
  KeptNumber discountBasePrice; // as written
  std::optional<double> subtotal;
  std::optional<double> invoiceDiscount;
  std::optional<double> totalTax;
  std::optional<double> finalTotal;
  std::optional<QString> cartName;
  std::optional<QString> createdAt;
  std::optional<QString> cartId;

  // Throws RecordReadError when a key breaks its rule.
  static DiscountData fromJson(const Json &j);
  Json toJson() const;
  bool operator==(const DiscountData &) const = default;
};
