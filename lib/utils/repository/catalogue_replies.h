#pragma once
// The readers of the catalogue's replies (a page of items/mobile-app, the tax table) and of the product
// look-ups (an item by its code or UPC, an item's detail, a product's notes). Each takes the transport's result
// map of one call ({"statusCode", "body", "error_description"}, or null when the call gave nothing) and returns
// the call's typed value or a typed failure. Nothing else looks into these maps.
#include "app/model/back_office_reply.h"
#include "app/model/items_model/item_detail_data.h"
#include "app/model/items_model/item_group_data.h"
#include "app/model/items_model/main_item_data.h"
#include "app/model/tax_modal/tax_modal.h"
#include "core/json_fwd.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One page of the catalogue as the back office sent it.
struct FetchedCataloguePage {
  std::optional<int> total; // "totalResults" (0 .. 1e9) when the back office gave a number
  std::vector<Json> rows;   // the page's rows as sent (an empty page ends the download)
};

namespace catalogue_replies {

// items/mobile-app: 200 with "result" a list (even an empty one) and an optional number "totalResults". The
// reply is taken apart: its rows are moved into the page.
Reply<FetchedCataloguePage> readPage(Json reply);
// A page readPage reads with at least one row: the catalogue goes on after it.
bool pageHoldsRows(const Json &reply);
// taxes: "result" a list of tax records, every one readable. The status is not read (a reply with a list is
// the table, whatever its status); no list, or a record the tax table cannot read, is unreadable.
Reply<QList<TaxModal>> readTaxTable(const Json &reply);
// tax-assignments: the same rules for the table of tax assignments.
Reply<QList<TaxAssignmentModal>> readTaxAssignmentTable(const Json &reply);

// items by code: 200 with "data" the item's map, readable as a catalogue item.
Reply<MainItemData> readItemByCode(const Json &reply);
// items by code for the detail panel: 200 with the body readable as an item's detail; "stockData" gives the
// stock rows (maps only).
Reply<ItemDetailLookup> readItemDetail(const Json &reply);
// product notes: 200 or 201 means saved; the body is not read.
Reply<Accepted> readNotesSaved(const Json &reply);

// The cashier's sentence for a catalogue page that gave no status: the certificate refused, plain HTTP, a page
// over its size cap, a page not whole by its deadline; else "The back office did not answer.".
QString noAnswerText(const BackOfficeFailure &failure);

} // namespace catalogue_replies
