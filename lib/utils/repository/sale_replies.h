#pragma once
// The readers of the replies the sale page's calls get: the item groups behind the product tabs, the
// promotions and the tax of the cart (the payment modes: payment_mode_replies.h). Each takes the transport's
// result map of one call ({"statusCode", "body", "error_description"}, or null when the call gave nothing) and
// returns the call's value or a typed failure. Nothing else looks into these maps.
#include "app/model/back_office_reply.h"
#include "app/model/customer/customer_values.h"
#include "app/model/items_model/item_group_data.h"
#include "app/model/kept_value.h"
#include "core/json_fwd.h"
#include "utils/network_http/call_deadlines.h"
#include "core/money.h"
#include "core/sale/cart/shown_figures.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QStringList>

// What the promotions call found for the cart's lines.
struct CartPromotions {
  struct Price {
    QString itemCode; // "Unknown" when the reply names none
    KeptValue price;  // the promotional price as sent (a number or a text; null sent as 0)
    std::optional<QString> promotionId; // the promotion that priced it, when the reply names one
  };
  QList<Price> prices;
  QStringList applied; // the applied promotions' names, each once, in reply order ("Unknown" for a nameless one)
  QHash<QString, QString> namesById; // the applied promotions that carry an id and a text name
};

// The tax of the cart's lines, a row per tax: its name (the non-blank "display_name", else "name"), its own
// name for the books (the non-blank "name", else the display name), its rate
// when "isPercentType" is true and "value" a number, and its "taxAmount" as the exact decimal it was written as.
struct CartTaxRows {
  QList<sale::TaxRowInput> rows;
  // This terminal's tables could not work the tax out: the item codes they do not hold ("notWorkedOut"), or
  // the tables themselves could not be read ("unreadable").
  QStringList notWorkedOut;
  bool unreadable = false;
};

namespace sale_replies {

// item-groups: 200 with a list under "result" (an empty list is an answer); each entry a map of text or null
// "id" and "name".
Reply<QList<ItemGroupData>> readItemGroups(const Json &reply);
// promotions: "discountedItems" and "appliedPromotions" in the body, each absent, null or a list. The status
// is not read (the back office's own rule).
Reply<CartPromotions> readPromotions(const Json &reply);
// tax (online or this terminal's tables): a success status (2xx) with a list under "result" whose rows each
// carry a numeric "taxAmount". Any other status is refused, whatever its body holds; no status is no reply.
Reply<CartTaxRows> readTax(const Json &reply);
// customer-groups/groups-for-mobile for the discount dialog: the entries under "result_discount" whose
// "discountPercent" is a number from 0 to 100 (an empty text counts as 0); the others are logged and left out.
// No list is an unreadable failure. The status is not read.
Reply<QList<DiscountPreset>> readDiscountPresets(const Json &reply);

} // namespace sale_replies
