/*
 * Resolves a scanned code through the two look-ups passed in: the whole code first, then the
 * cut-out SKU.
 */
#include "app/model/items_model/scanned_code_match.h"

std::optional<ScannedCodeMatch>
matchScannedCode(const EmbeddedBarcodeSplit &split,
                 const std::function<std::optional<MainItemData>(const QString &code)> &findByWholeCode,
                 const std::function<std::optional<MainItemData>(const QString &sku)> &findBySku) {
  if (!split.upc.isEmpty() && findByWholeCode) {
    // A whole-code hit returns at once with foundBySku false, so no embedded price applies to it.
    if (auto item = findByWholeCode(split.upc)) return ScannedCodeMatch{std::move(*item), false, false};
  }
  if (!split.hasSku() || !findBySku) return std::nullopt;
  auto item = findBySku(split.sku);
  if (!item) return std::nullopt;
  ScannedCodeMatch m{std::move(*item), true, false};
  // The flag reports what setPrice returned, so a refused price leaves it false.
  if (split.priceApplies()) m.embeddedPriceApplied = m.item.setPrice(split.price);
  return m;
}
