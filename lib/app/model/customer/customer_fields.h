#pragma once
// Reading helpers shared by the customer records.
#include <nlohmann/json_fwd.hpp>

#include <QString>
#include <functional>
#include <optional>

using Json = nlohmann::ordered_json;

namespace customer_fields {

// Reads every element of a page of customer rows with `read`. A row that `read` rejects is skipped and
// logged with its id (its position when the id cannot be read), so one bad row never hides the others.
void forEachReadableRow(const Json &rows, const char *what, const std::function<void(const Json &)> &read);
// The log line of such a skipped row.
void logSkippedRow(const char *what, const Json &row, qsizetype position, const char *why);

// gram_limit: a number or a numeric text; absent or null gives none; anything else is rejected.
std::optional<double> readGramLimit(const Json &v);

} // namespace customer_fields
