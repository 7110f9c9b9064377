/*
 * Turns raw back-office replies (a map with "statusCode" and "body") into typed sale data or a
 * BackOfficeFailure: item groups, promotions, tax rows and discount presets. Each reader sorts the
 * reply by status through the anonymous-namespace helpers, then checks the body's shape before
 * building anything. Failures carry a kind: NoReply when no integer status came, Refused for a
 * status the reader will not take, and Unreadable, also logged, when the body's shape is wrong.
 * readDiscountPresets differs: it skips entries it cannot use instead of failing.
 */
#include "utils/repository/sale_replies.h"
#include "core/json.h"
#include "utils/local_storage/taxes/tax_hive_storage.h"
#include "utils/repository/network_repository.h"
#include "core/log.h"

#include "core/sale/cart/discount_math.h"
#include "core/sale/cents.h"
#include "utils/repository/sign_in_replies.h"

#include <QDebug>
#include <optional>

namespace {

using SaleReplyKind = BackOfficeFailure::Kind;

// A status that is missing, text or a fraction counts as none, so "200" given as text ends up as
// NoReply downstream.
std::optional<int> saleReplyStatus(const Json &reply) {
  const Json &s = json::at(reply, "statusCode");
  if (s.is_number_integer()) return int(s.get<qint64>());
  return std::nullopt;
}

// The failure of a reply whose status is not 200 (or that has none); std::nullopt for a 200.
std::optional<BackOfficeFailure> saleReplyNotOk(const Json &reply) {
  // Only exactly 200 passes here; any other status, 201 and 404 alike, is Refused, and no status
  // is NoReply.
  const std::optional<int> status = saleReplyStatus(reply);
  if (status == 200) return std::nullopt;
  return sign_in_replies::failureOf(reply, status ? SaleReplyKind::Refused : SaleReplyKind::NoReply);
}

BackOfficeFailure saleReplyUnreadable(const Json &reply, const char *what) {
  qCWarning(lcBackOffice).noquote() << "Unreadable reply:" << what;
  return sign_in_replies::failureOf(reply, SaleReplyKind::Unreadable);
}

const Json &saleReplyResult(const Json &reply) { return json::at(json::at(reply, "body"), "result"); }

} // namespace

namespace sale_replies {

Reply<QList<ItemGroupData>> readItemGroups(const Json &reply) {
  if (auto failure = saleReplyNotOk(reply)) return *failure;
  const Json &result = saleReplyResult(reply);
  // The list is checked before the whole body goes to tryFromJson, so a body without a list is
  // reported apart from one holding a bad group.
  if (!result.is_array()) return saleReplyUnreadable(reply, "item-groups without a list");
  QString error;
  auto model = GetAllItemsGroupModel::tryFromJson(json::at(reply, "body"), &error);
  if (!model) return saleReplyUnreadable(reply, "item-groups with an unreadable group");
  return model->result;
}

Reply<CartPromotions> readPromotions(const Json &reply) {
  if (reply.is_null()) return sign_in_replies::failureOf(reply, SaleReplyKind::NoReply);
  const Json &body = json::at(reply, "body");
  // No answer (no status, no body), or the back office failing (a 5xx, 408 or 429): the promotions could not
  // be checked. Any other status is the back office's own answer.
  const std::optional<int> status = saleReplyStatus(reply);
  // A status with no body, or a body with no status, is still read; a 404 with an empty body gives
  // empty promotions, since both lists are then absent.
  if (!status && body.is_null()) return sign_in_replies::failureOf(reply, SaleReplyKind::NoReply);
  if (status && (*status >= 500 || *status == 408 || *status == 429))
    return sign_in_replies::failureOf(reply, SaleReplyKind::Refused);
  const Json &discounted = json::at(body, "discountedItems");
  const Json &applied = json::at(body, "appliedPromotions");
  // A missing list leaves that part of the result empty, but a value that is not a list fails the
  // whole reply.
  if (!discounted.is_null() && !discounted.is_array()) return saleReplyUnreadable(reply, "discountedItems is not a list");
  if (!applied.is_null() && !applied.is_array()) return saleReplyUnreadable(reply, "appliedPromotions is not a list");
  CartPromotions out;
  if (discounted.is_array()) {
    for (const Json &entry : discounted) {
      const Json &code = json::at(entry, "itemCode");
      const Json &price = json::at(entry, "discountedSellingPrice");
      const Json &id = json::at(entry, "promotionId");
      // Missing fields take defaults: code "Unknown", price 0 and no promotion id.
      out.prices.append({code.is_null() ? QStringLiteral("Unknown") : json::text(code), KeptValue(price.is_null() ? Json(0) : price),
                         id.is_null() ? std::nullopt : std::optional<QString>(json::text(id))});
    }
  }
  if (applied.is_array()) {
    for (const Json &entry : applied) {
      const Json &name = json::at(entry, "name");
      const QString n = name.is_null() ? QStringLiteral("Unknown") : json::text(name);
      // Each name is kept once, in first-seen order; namesById takes only entries whose name is a
      // real string, so "Unknown" never enters it.
      if (!out.applied.contains(n)) out.applied.append(n);
      const Json &id = json::at(entry, "id");
      if (!id.is_null() && name.is_string()) out.namesById.insert(json::text(id), json::text(name));
    }
  }
  return out;
}

Reply<CartTaxRows> readTax(const Json &reply) {
  // Only a success answers: a failing status whose body happens to hold a "result" list is no tax.
  const std::optional<int> status = saleReplyStatus(reply);
  if (!status) return sign_in_replies::failureOf(reply, SaleReplyKind::NoReply);
  // Unlike readItemGroups, any 2xx is accepted here.
  if (*status < 200 || *status > 299) return sign_in_replies::failureOf(reply, SaleReplyKind::Refused);
  const Json &result = saleReplyResult(reply);
  if (!result.is_array()) return saleReplyUnreadable(reply, "the tax reply holds no result list");
  CartTaxRows out;
  for (const Json &row : result) {
    const Json &amount = json::at(row, "taxAmount");
    if (!amount.is_number()) return saleReplyUnreadable(reply, "a tax row has no numeric taxAmount");
    sale::TaxRowInput in;
    // One row whose amount cannot be made a decimal fails the whole reply, and the rows already
    // read are dropped.
    try {
      in.amount = sale::decimal(amount.get<double>(), "a tax row's taxAmount");
    } catch (const std::exception &) {
      return saleReplyUnreadable(reply, "a tax row's taxAmount is out of range");
    }
    const Json &display = json::at(row, "display_name");
    const Json &name = json::at(row, "name");
    // The name prefers a non-blank display_name and falls back to name; head prefers a non-blank
    // name. With display_name "State Tax" and name "ST": name "State Tax", head "ST".
    in.name = display.is_string() && !json::text(display).trimmed().isEmpty() ? json::text(display)
              : name.is_string()                                              ? json::text(name)
                                                                              : QString();
    in.head = name.is_string() && !json::text(name).trimmed().isEmpty() ? json::text(name) : in.name;
    const Json &percent = json::at(row, "isPercentType");
    const Json &value = json::at(row, "value");
    // A rate is set only on percent rows with a numeric value; a value out of range leaves the
    // rate unset but keeps the row.
    if (percent.is_boolean() && percent.get<bool>() && value.is_number()) {
      try {
        in.rate = money::decimalOf(value.get<double>());
      } catch (const money::OutOfRange &) {
      }
    }
    out.rows << in;
  }
  const Json &body = json::at(reply, "body");
  const Json &missing = json::at(body, "notWorkedOut");
  if (missing.is_array())
    for (const Json &code : missing) out.notWorkedOut << json::text(code);
  const Json &unreadable = json::at(body, "unreadable");
  // Only a literal true marks the tax as unreadable.
  out.unreadable = unreadable.is_boolean() && unreadable.get<bool>();
  return out;
}

Reply<QList<DiscountPreset>> readDiscountPresets(const Json &reply) {
  // No status check here: the shape of the body alone decides.
  const Json &list = json::at(json::at(reply, "body"), "result_discount");
  if (!list.is_array()) return saleReplyUnreadable(reply, "the customer groups reply has no list");
  QList<DiscountPreset> out;
  for (const Json &entry : list) {
    const Json &pct = json::at(entry, "discountPercent");
    std::optional<double> percent;
    if (pct.is_number()) percent = pct.get<double>();
    else if (pct.is_string() && pct.get<std::string>().empty()) percent = 0.0;
    std::optional<money::Decimal> exactPercent;
    try {
      if (percent) exactPercent = money::decimalOf(*percent);
    } catch (const money::OutOfRange &) {
    }
    if (!sale::validPresetPercent(exactPercent)) {
      qCWarning(lcBackOffice).noquote() << "Preset discount left out, its percentage is not from 0 to 100:"
                                        << QString::fromUtf8(json::dump(pct));
      continue;
    }
    // The percent kept is the double as read, not the decimal that was checked.
    out.append(DiscountPreset{json::text(json::at(entry, "id")), json::text(json::at(entry, "name")), *percent});
  }
  return out;
}

} // namespace sale_replies
