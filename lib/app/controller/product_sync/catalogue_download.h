#pragma once
// The catalogue download of a synchronisation and its tax step.
//
// Pages of 200 are requested one after another from the back office (items/mobile-app for the saved
// warehouse) and each page is written at once into a new catalogue generation; the generation becomes the
// catalogue only when the last page has been read. Rows are counted once by their "id" (the first one wins);
// a row the item record cannot read (a value of the wrong kind, a price, stock or weight out of range) costs
// that one item: it is left out, counted as seen and named in the result, and the rest of the catalogue with
// its new prices is stored. The loop ends on an empty page and on a page that brings no new id (a back office
// that ignores "start"). A failed page, a reply of another shape, a page without a product list, fewer
// rows seen than the back office's "totalResults" (when it gave one) or a failure of the store drops the
// generation: the previous catalogue stays as it was, and the error says what happened with the counts of
// the run.
#include "app/model/customer/get_store_data.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct CatalogueDownloadResult {
  bool completed = false; // the new catalogue is in place
  QString error;          // why not
  int storedCount = 0;    // distinct products stored
  int skippedRows = 0;    // rows that could not be read
  int pages = 0;          // pages read
  int totalCount = 0;     // the back office's "totalResults" of the last page (0 when none was given)
  bool totalGiven = false;
  // The rows left out, each as "<item code or id> (<key>)" ("(no id)" for a row without one), in page order.
  QStringList unreadable;

  // "199 of 200 products stored; 1 row could not be read: ITEM-0042 (standard_rate)" (the first rows named,
  // the rest counted).
  QString summary() const;
};

// After every page: the percentage (fetched / total x 100, clamped to 0..100; a total of 0 gives 100), the
// names of the products the page added, in order ("Unnamed Product" for an item without one), the number
// of distinct products and the back office's total ("totalResults", 0 when absent).
using CatalogueProgress =
    std::function<void(double percent, const QStringList &pageNames, int fetchedCount, int totalCount)>;

// `cancelled` is asked before every page and before the switch; true stops the download as failed (nothing
// switched). `store`: the store whose catalogue is downloaded; none: the terminal's (the signed-in user's
// warehouse). Either way a change of the terminal's store during the run fails it. `switchedIn` runs right
// after the new catalogue is in use and recorded as the store's, before this thread serves anything else.
QCoro::Task<CatalogueDownloadResult> downloadCatalogue(QObject *context, CatalogueProgress onProgress,
                                                       std::function<bool()> cancelled = {},
                                                       std::optional<GetStoreData> store = std::nullopt,
                                                       std::function<void()> switchedIn = {});

// The percentage shown for `fetched` of `total`.
double catalogueProgressPercent(int fetched, int total);

// Fetches the tax table and stores it in place of the stored one. A reply without a tax list, or with an
// element the tax record cannot read, leaves the stored table as it was. Never throws; true when stored.
QCoro::Task<bool> downloadTaxTable(QObject *context);
