#include "app/model/customer/customer_fields.h"

#include "app/model/record_read_error.h"
#include "app/model/customer/customer_log.h"
#include "core/json.h"
#include "core/money.h"

#include <cmath>

Q_LOGGING_CATEGORY(lcCustomer, "pos.customer", QtInfoMsg)

namespace customer_fields {

void logSkippedRow(const char *what, const Json &row, qsizetype position, const char *why) {
  const Json &id = json::at(row, "id");
  if (id.is_string() || id.is_number())
    qCWarning(lcCustomer).noquote() << what << "row skipped, id" << json::text(id) << ":" << why;
  else
    qCWarning(lcCustomer).noquote() << what << "row skipped at position" << position << ":" << why;
}

void forEachReadableRow(const Json &rows, const char *what, const std::function<void(const Json &)> &read) {
  qsizetype position = 0;
  for (const auto &row : rows) {
    try {
      read(row);
    } catch (const RecordReadError &e) {
      logSkippedRow(what, row, position, e.what());
    }
    ++position;
  }
}

std::optional<double> readGramLimit(const Json &v) {
  if (v.is_null()) return std::nullopt;
  if (v.is_number()) {
    const double d = v.get<double>();
    if (std::isfinite(d)) return d;
  } else if (v.is_string()) {
    const QString text = json::toQ(v.get_ref<const std::string &>()).trimmed();
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (ok && std::isfinite(d)) return d;
  }
  throw RecordReadError("gram_limit: a number is required");
}

} // namespace customer_fields
