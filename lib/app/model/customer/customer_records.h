#pragma once
// Readers and writers of the customer documents: the search row and the customer detail (one table of keys
// each, strict per key; the written record is kept as text), the loyalty reward and the customer group (key
// tables of common/record_fields.h), and a row of the customer's orders. A value of the wrong kind throws
// RecordReadError naming the key.
#include "app/model/customer/customer_values.h"
#include "app/model/customer/filter_customer_model.h"
#include "core/json_fwd.h"

#include <QList>

namespace customer_records {

// A row of the customer search: the 80 keys in writer order (idx 0, so_required null, name composed from
// first_name and last_name); keys not in the table are dropped.
FilterCustomerData readSearchRow(const Json &json);
// The row as written ({} for a placeholder row).
Json searchRowDocument(const FilterCustomerData &row);
// The rows of a page: null gives none, another kind than a list throws. A row that cannot be read is skipped
// and logged with its id (its position when the id cannot be read).
QList<FilterCustomerData> readSearchRows(const Json &rows);

// The customer of the details page and the edit form: the 40 written keys in writer order, then the keys read
// and not written (email_id and the loyalty figures).
Data readCustomerDetail(const Json &json);
// The 40 written keys as written.
Json customerDetailDocument(const Data &customer);

// A reward: "name", "discount_type", "discount_amount", "item_value" in their text form (absent or null:
// empty); the points needed and the discount as numbers when they read as numbers. The record is kept as sent.
RewardRecord readReward(const Json &json);
// The reward as it was sent (null when none was kept).
Json rewardDocument(const RewardRecord &reward);

// A customer group: "id" and "name" in their text form (absent or null: empty), "discountPercent" when it is a
// number.
CustomerGroupRecord readGroup(const Json &json);

// One of the customer's invoices as the order table shows it (never refused: what cannot be read shows "-").
OrderHistoryModel readOrderRow(const Json &invoice);

// A row of a customer search or of a page of customers left out because it cannot be read: logged with its id
// (its position when the id cannot be read), so one bad row never hides the others (record::SkippedRow).
void skippedSearchRow(const Json &row, qsizetype position, const char *why);
void skippedPageRow(const Json &row, qsizetype position, const char *why);

} // namespace customer_records
