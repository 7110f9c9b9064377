#pragma once
// The store's embedded-barcode rule: a scale label whose code carries an item's SKU and its price in cents.
// Splitting a code is pure; the caller looks the whole code up as UPC / additional UPC / item code first and
// falls back to the split SKU only when nothing matches. Only GS1 variable-measure codes (first digit "2") are
// split, so an ordinary UPC that misses never gets a price read out of its digits.
#include "core/json_fwd.h"

#include <QString>
#include <optional>

struct EmbeddedBarcodeRule {
  int totalDigits = 0;   // "total_digits": length of a code that carries SKU and price
  int skuStarting = 0;   // "sku_starting": first SKU character, counted from 1
  int skuLength = 0;     // "sku_length"
  int priceStarting = 0; // "price_starting": first price character, counted from 1
  int priceLength = 0;   // "price_length": the price digits are cents

  // Each key holds a whole number (an integer, an integral real, or a text of an integer); an absent or
  // null key counts as 0; other keys are ignored. Not a map, or a value that is not a whole number:
  // std::nullopt with `error`.
  static std::optional<EmbeddedBarcodeRule> tryFromJson(const Json &obj, QString *error = nullptr);
  Json toJson() const; // the five keys
  bool operator==(const EmbeddedBarcodeRule &) const = default;
};

// Result of splitting one scanned code.
struct EmbeddedBarcodeSplit {
  // Only a code of this length may replace the found item's price with its embedded price.
  static constexpr int kPriceCodeLength = 12;
  static constexpr double kPriceDivisor = 100.0;

  QString sku;        // the embedded SKU (trimmed), empty when the code was not split
  double price = 0.0; // the embedded price in dollars, 0 when none (priceCents / 100)
  qint64 priceCents = 0; // the embedded price as the label's digits say it, in cents
  QString upc;        // the code exactly as scanned
  // The code that was split: the scanned code, or the 12-digit UPC-A of its EAN-13 form ("0" + UPC-A, as a
  // scanner set to EAN-13 sends a UPC-A label). Empty when the code was not split.
  QString labelCode;
  QString batchNo;    // always empty

  enum class Outcome {
    NoRule,         // no rule stored: the code is a UPC only
    BadRule,        // the stored rule could not be read
    LengthMismatch, // the code's length is not the rule's total: not split
    NotVariableMeasure, // not a GS1 variable-measure code (12 or 13 characters, first "2"): not split
    Split,          // SKU and price cut
    SkuOutOfRange,  // the SKU positions run outside the code: nothing split
    PriceUnreadable // SKU cut; the price positions run outside the code or are not all digits: price 0
  };
  Outcome outcome = Outcome::NoRule;
  QString error; // why the rule, the SKU or the price could not be used (no code content)

  bool hasSku() const { return !sku.isEmpty(); }
  // The embedded price may replace the price of an item found by `sku`: the label is 12 characters long
  // (a UPC-A, or its EAN-13 form) and the price is above 0.
  bool priceApplies() const { return labelCode.size() == kPriceCodeLength && priceCents > 0; }
  // {"sku", "price", "upc", "batchNo"}
  Json toJson() const;
};

// Splits `code` by `rule` (std::nullopt: no rule stored). Never fails.
EmbeddedBarcodeSplit splitScannedCode(const QString &code, const std::optional<EmbeddedBarcodeRule> &rule);
// Same, from the stored rule map as the record store returns it (null Json: no rule stored).
EmbeddedBarcodeSplit splitScannedCode(const QString &code, const Json &storedRule);
