#pragma once
// Readers and writers of the loyalty reward and the customer group, each driven by one table of keys
// (cart_model/cart_fields.h). A value of the wrong kind throws RecordReadError naming the key.
#include "app/model/customer/customer_values.h"
#include "core/json_fwd.h"

namespace customer_records {

// A reward: "name", "discount_type", "discount_amount", "item_value" in their text form (absent or null:
// empty); the points needed and the discount as numbers when they read as numbers. The record is kept as sent.
RewardRecord readReward(const Json &json);
// The reward as it was sent (null when none was kept).
Json rewardDocument(const RewardRecord &reward);

// A customer group: "id" and "name" in their text form (absent or null: empty), "discountPercent" when it is a
// number.
CustomerGroupRecord readGroup(const Json &json);

} // namespace customer_records
