#include "app/model/items_model/embedded_barcode_rule.h"
#include "core/json.h"

#include <cmath>
#include <limits>

namespace {

// A whole number, or std::nullopt.
std::optional<int> wholeNumber(const Json &v) {
  if (v.is_null()) return 0;
  if (v.is_number_integer() || v.is_number_unsigned()) {
    const qint64 n = v.is_number_unsigned() ? qint64(std::min<quint64>(v.get<quint64>(), quint64(INT32_MAX) + 1))
                                            : v.get<qint64>();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) return std::nullopt;
    return int(n);
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > std::numeric_limits<int>::max()) return std::nullopt;
    return int(d);
  }
  if (v.is_string()) {
    bool ok = false;
    const int n = QString::fromStdString(v.get_ref<const std::string &>()).trimmed().toInt(&ok);
    if (ok) return n;
  }
  return std::nullopt;
}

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
  const std::pair<const char *, int EmbeddedBarcodeRule::*> keys[] = {
      {"total_digits", &EmbeddedBarcodeRule::totalDigits},     {"sku_starting", &EmbeddedBarcodeRule::skuStarting},
      {"sku_length", &EmbeddedBarcodeRule::skuLength},         {"price_starting", &EmbeddedBarcodeRule::priceStarting},
      {"price_length", &EmbeddedBarcodeRule::priceLength}};
  for (const auto &[key, member] : keys) {
    auto n = wholeNumber(json::at(obj, key));
    if (!n) {
      if (error) *error = QStringLiteral("embedded barcode rule: \"%1\" is not a whole number").arg(QLatin1String(key));
      return std::nullopt;
    }
    r.*member = *n;
  }
  return r;
}

Json EmbeddedBarcodeRule::toJson() const {
  return Json{{"total_digits", totalDigits}, {"sku_starting", skuStarting}, {"sku_length", skuLength},
              {"price_starting", priceStarting}, {"price_length", priceLength}};
}

Json EmbeddedBarcodeSplit::toJson() const {
  return Json{{"sku", sku.toStdString()}, {"price", price}, {"upc", upc.toStdString()}, {"batchNo", batchNo.toStdString()}};
}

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
