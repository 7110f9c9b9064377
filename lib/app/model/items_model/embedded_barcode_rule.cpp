#include "app/model/items_model/embedded_barcode_rule.h"
#include "core/json.h"

#include "app/model/common/record_fields.h"

namespace {

using record::Field;
using record::Rule;

const Field<EmbeddedBarcodeRule> kBarcodeRuleFields[] = {
    {"total_digits", Rule::WholeNumber, &EmbeddedBarcodeRule::totalDigits},     {"sku_starting", Rule::WholeNumber, &EmbeddedBarcodeRule::skuStarting},
    {"sku_length", Rule::WholeNumber, &EmbeddedBarcodeRule::skuLength},         {"price_starting", Rule::WholeNumber, &EmbeddedBarcodeRule::priceStarting},
    {"price_length", Rule::WholeNumber, &EmbeddedBarcodeRule::priceLength},
};

const Field<EmbeddedBarcodeSplit> kBarcodeSplitFields[] = {
    {"sku", Rule::TextEmpty, &EmbeddedBarcodeSplit::sku},
    {"price", Rule::ConvertedReal, &EmbeddedBarcodeSplit::price},
    {"upc", Rule::TextEmpty, &EmbeddedBarcodeSplit::upc},
    {"batchNo", Rule::TextEmpty, &EmbeddedBarcodeSplit::batchNo},
};

// Cuts [start, start + length) out of `code`; std::nullopt when that range is not inside the code.
std::optional<QString> cut(const QString &code, int start, int length) {
  if (start < 0 || length < 0 || qint64(start) + length > code.size()) return std::nullopt;
  return code.mid(start, length).trimmed();
}

bool allDigits(const QString &s) {
  for (QChar c : s)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

} // namespace

std::optional<EmbeddedBarcodeRule> EmbeddedBarcodeRule::tryFromJson(const Json &obj, QString *error) {
  if (!obj.is_object()) {
    if (error) *error = QStringLiteral("embedded barcode rule is not a map");
    return std::nullopt;
  }
  EmbeddedBarcodeRule r;
  try {
    record::readFields(r, kBarcodeRuleFields, obj);
  } catch (const RecordReadError &e) {
    if (error) *error = QStringLiteral("embedded barcode rule: ") + QString::fromUtf8(e.what()); // names the key
    return std::nullopt;
  }
  return r;
}

Json EmbeddedBarcodeRule::toJson() const { return record::writeTable(*this, kBarcodeRuleFields); }

Json EmbeddedBarcodeSplit::toJson() const { return record::writeTable(*this, kBarcodeSplitFields); }

EmbeddedBarcodeSplit splitScannedCode(const QString &code, const std::optional<EmbeddedBarcodeRule> &rule) {
  EmbeddedBarcodeSplit s;
  s.upc = code;
  if (!rule) {
    s.outcome = EmbeddedBarcodeSplit::Outcome::NoRule;
    return s;
  }
  // A scanner set to EAN-13 sends a UPC-A label as "0" + its 12 digits: it is split as the UPC-A it is.
  QString label = code;
  if (rule->totalDigits == 12 && code.size() == 13 && code.startsWith(QLatin1Char('0')) && allDigits(code))
    label = code.mid(1);
  if (label.size() != rule->totalDigits) {
    s.outcome = EmbeddedBarcodeSplit::Outcome::LengthMismatch;
    return s;
  }
  // Only GS1 variable-measure codes carry an SKU and a price: a 12-digit UPC-A of number system 2 or a
  // 13-digit EAN of prefix 20-29. Any other code (an ordinary UPC that was not found) is never split.
  if ((label.size() != 12 && label.size() != 13) || !label.startsWith(QLatin1Char('2'))) {
    s.outcome = EmbeddedBarcodeSplit::Outcome::NotVariableMeasure;
    return s;
  }
  auto sku = cut(label, rule->skuStarting - 1, rule->skuLength);
  if (!sku) {
    s.outcome = EmbeddedBarcodeSplit::Outcome::SkuOutOfRange;
    s.error = QStringLiteral("SKU positions outside the code");
    return s;
  }
  s.sku = *sku;
  s.labelCode = label;
  auto priceText = cut(label, rule->priceStarting - 1, rule->priceLength);
  if (!priceText) {
    s.outcome = EmbeddedBarcodeSplit::Outcome::PriceUnreadable;
    s.error = QStringLiteral("price positions outside the code");
    return s;
  }
  // Price digits are cents; only digits count as a price (no sign, point or exponent from a label).
  if (!allDigits(*priceText)) {
    s.outcome = EmbeddedBarcodeSplit::Outcome::PriceUnreadable;
    s.error = QStringLiteral("price part is not a number");
    return s;
  }
  // Whole cents from the digits themselves; no label price reaches a million dollars.
  if (priceText->size() > 8) {
    s.outcome = EmbeddedBarcodeSplit::Outcome::PriceUnreadable;
    s.error = QStringLiteral("price part is too long");
    return s;
  }
  s.outcome = EmbeddedBarcodeSplit::Outcome::Split;
  if (!priceText->isEmpty()) {
    s.priceCents = priceText->toLongLong();
    s.price = double(s.priceCents) / EmbeddedBarcodeSplit::kPriceDivisor;
  }
  return s;
}

EmbeddedBarcodeSplit splitScannedCode(const QString &code, const Json &storedRule) {
  if (storedRule.is_null()) return splitScannedCode(code, std::optional<EmbeddedBarcodeRule>());
  QString error;
  auto rule = EmbeddedBarcodeRule::tryFromJson(storedRule, &error);
  if (!rule) {
    EmbeddedBarcodeSplit s;
    s.upc = code;
    s.outcome = EmbeddedBarcodeSplit::Outcome::BadRule;
    s.error = error;
    return s;
  }
  return splitScannedCode(code, rule);
}
