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
// taxes: "result" a list of tax records, every one readable. The status is not read (a reply with a list is
// the table, whatever its status); no list, or a record the tax table cannot read, is unreadable.
Reply<QList<TaxModal>> readTaxTable(const Json &reply);

// items by code: 200 with "data" the item's map, readable as a catalogue item.
Reply<MainItemData> readItemByCode(const Json &reply);
// items by code for the detail panel: 200 with the body readable as an item's detail; "stockData" gives the
// stock rows (maps only).
Reply<ItemDetailLookup> readItemDetail(const Json &reply);
// product notes: 200 means saved; the body is not read.
Reply<Accepted> readNotesSaved(const Json &reply);

// The cashier's sentence for a call that gave no status: the certificate refusal when that is why, else
// "The back office did not answer.".
QString noAnswerText(const BackOfficeFailure &failure);

} // namespace catalogue_replies

class CatalogueGeneration;

// One page of the catalogue download, read and written into the catalogue generation being built.
struct CataloguePageWritten {
  std::optional<int> total; // "totalResults" when the back office gave a number
  bool empty = false;       // the page held no rows
  bool stopped = false;     // the download was stopped while the page was on its way: nothing written
  bool newId = false;       // a row brought an id not met before in this download
  bool stored = true;       // false: the store could not write the page's rows
  QStringList names;        // the names of the rows written, in order ("Unnamed Product" for none)
  // Rows with an id that could not be read as items: "<item code or id> (<key>)", in page order.
  QStringList unreadable;
  // Rows without an id: "<item code, else (no id)> (id)".
  QStringList withoutId;
};

// The catalogue's calls as the synchronisation, scan-to-cart, the product grid and the details panel use them:
// the requests of the network repositories unchanged, the replies read by catalogue_replies.
class CatalogueRepository {
public:
  // items/mobile-app from `start`. Unless `stopped` says so once the page has come, each row whose "id" is
  // not in `seenIds` (it is added: the first row of an id wins) is checked and put in its stored form
  // (main_item_records::storedFormOf), and the readable ones are written into `generation`: on a worker
  // thread, which alone uses `seenIds` and `generation` until the task ends. Throws when the call fails as the
  // repositories do.
  static QCoro::Task<Reply<CataloguePageWritten>> writePage(QObject *context, int start, QSet<QString> *seenIds,
                                                            std::shared_ptr<CatalogueGeneration> generation,
                                                            std::function<bool()> stopped);
  // taxes: the tax table (catalogue_replies::readTaxTable).
  static QCoro::Task<Reply<QList<TaxModal>>> taxTable(QObject *context);
  // items by code, read as a catalogue item; `group` names the request for NetworkHttp::abortGroup.
  static QCoro::Task<Reply<MainItemData>> itemByCode(QString itemCode, QString upc, QString group);
  // items by code, read as the details panel's item detail and stock rows.
  static QCoro::Task<Reply<ItemDetailLookup>> itemDetail(QString itemCode);
  // product notes saved.
  static QCoro::Task<Reply<Accepted>> saveNotes(QString itemCode, QString notes);
  // item-groups (sale_replies::readItemGroups).
  static QCoro::Task<Reply<QList<ItemGroupData>>> itemGroups();
  // Stops the requests of `group` in flight (their calls end as not answered).
  static void abortRequests(const QString &group);
  // The group of the catalogue download's requests.
  static QString downloadGroup();
};
