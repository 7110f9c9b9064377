#pragma once
// The catalogue's calls as the synchronisation, scan-to-cart, the product grid and the details panel use
// them: the requests of the network repositories unchanged, the replies read by catalogue_replies.h.
#include "utils/repository/catalogue_replies.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

class CatalogueGeneration;

// A catalogue page asked for ahead of its turn by CatalogueRepository::writePage: while one page is checked and
// written on a worker, the next one is on its way and parsed. Dropped unread, its request is stopped.
class CataloguePageAhead {
public:
  CataloguePageAhead();
  ~CataloguePageAhead();
  CataloguePageAhead(const CataloguePageAhead &) = delete;
  CataloguePageAhead &operator=(const CataloguePageAhead &) = delete;

private:
  friend class CatalogueRepository;
  struct Request;
  std::unique_ptr<Request> m_request;
};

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
  // items/mobile-app from `start` for the store `warehouseId` (without one nothing is sent). Unless `stopped`
  // says so once the page has come, each row whose "id" is not in `seenIds` (it is added: the first row of an id
  // wins) is checked and put in its stored form (main_item_records::storedFormOf), and the readable ones are
  // written into `generation`: on a worker thread, which alone uses `seenIds` and `generation` until the task
  // ends. Throws when the call fails as the repositories do. With `ahead`: the page is taken from it when it was
  // asked for there, and once this page has come holding rows, the page from `aheadStart` is asked for into it
  // before this one is written.
  static QCoro::Task<Reply<CataloguePageWritten>> writePage(QObject *context, int start, QString warehouseId,
                                                            QSet<QString> *seenIds,
                                                            std::shared_ptr<CatalogueGeneration> generation,
                                                            std::function<bool()> stopped,
                                                            CataloguePageAhead *ahead = nullptr, int aheadStart = -1);
  // items/mobile-app from `start`: the page as the back office sent it (catalogue_replies::readPage), nothing
  // checked or written. Throws when the call fails as the repositories do.
  static QCoro::Task<Reply<FetchedCataloguePage>> page(QObject *context, int start);
  // taxes: the tax table (catalogue_replies::readTaxTable).
  static QCoro::Task<Reply<QList<TaxModal>>> taxTable(QObject *context);
  // tax-assignments: the table of tax assignments (catalogue_replies::readTaxAssignmentTable).
  static QCoro::Task<Reply<QList<TaxAssignmentModal>>> taxAssignmentTable(QObject *context);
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
