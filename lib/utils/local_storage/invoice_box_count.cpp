/*
 * Sums the box's rows and the length of any list under "invoiceList"; a non-array value counts
 * zero.
 */
#include "utils/local_storage/invoice_box_count.h"

#include "core/json.h"
#include "utils/local_storage/record_store.h"

int invoiceBoxCount() {
  RecordBox box = RecordStore::box(QStringLiteral("invoiceList"));
  const Json list = box.get(QStringLiteral("invoiceList"));
  return box.rowCount() + (list.is_array() ? int(list.size()) : 0);
}
