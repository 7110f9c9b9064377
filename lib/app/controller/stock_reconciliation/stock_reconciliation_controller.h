#pragma once
// The state and rules of the stock reconciliation page: the back office's inventory rows of the current
// warehouse a page at a time (search text, item group), the rows counted by scanning, and the creation of one
// reconciliation for the front or back room. Owned by the page; it lives as long as the page does.
//
// Fetches are not queued, but each one carries a generation: only the reply of the newest fetch is shown, so
// a slow reply for an older search or page never overwrites a newer one.
#include "app/model/stock/stock_values.h"
#include "core/observable.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class ProductGridController;

class StockReconciliationController : public QObject {
  Q_OBJECT
public:
  static constexpr int kMaxNameLength = 40;

  // `context` is the page (busy overlay and toasts of the creation); may be nullptr.
  explicit StockReconciliationController(QObject *context = nullptr, QObject *parent = nullptr);

  RxString searchText;
  RxString room{QStringLiteral("0")}; // "0" front room, "1" back room, "" none chosen
  RxInt totalPages{0};
  RxInt page{1};
  RxString group; // item group name, "" for all groups
  RxBool busy{false};
  Rx<QList<InventoryRow>> rows;        // inventory rows of the current page
  Rx<QList<InventoryRow>> countedList; // rows with their count, in the order counted

  // --- fetching the current page ---
  // The current page with the current group and search text. A reply overtaken by a newer fetch is
  // dropped; a failed or unreadable reply (stock_replies::readInventoryPage) leaves rows and pages as they were.
  QCoro::Task<void> getStockReconciliationData();
  void setSearchText(const QString &text); // page 1, fetch
  void setGroup(const QString &groupName); // page 1, fetch
  void setRoom(const QString &value);      // no fetch
  void handlePageChange(int pageNumber);   // fetch
  quint64 fetchGeneration() const { return m_fetchGeneration; }

  // --- what the tables show ---
  // Rows of the current page that are not counted, in reply order.
  QList<InventoryRow> uncountedRows() const;
  // The room's stock of a row: "totalBackRoomStock" for the back room, "totalFrontRoomStock" otherwise.
  QString roomStock(const InventoryRow &row) const { return row.roomStock(room.value()); }
  // A name longer than 40 characters: its first 40 and "...".
  static QString shortName(const QString &name);
  static bool containsId(const QList<InventoryRow> &list, const QString &id);
  // The group choice: "All Groups" (value "") and one entry per item group of the product grid with a
  // non-empty id, labelled and valued with its name.
  static QList<QPair<QString, QString>> groupChoices(const ProductGridController *grid);

  // --- counting ---
  // The scanned code through the scan parser, then looked up. The row to count, or nothing when none is to
  // be counted (each reason toasted).
  QCoro::Task<std::optional<InventoryRow>> handleScannedValue(QString code);
  // Looks `code` up in the current group (page 1 of a search). The whole code first; when nothing matches and
  // the embedded-barcode rule splits a SKU out of it, the SKU. Toasts "No match found in this category!" or
  // "Item already added to scanned list!".
  QCoro::Task<std::optional<InventoryRow>> addItemToScannedList(QString code);
  // The count dialog's "Confirm": a whole number counts the row (appended when not counted yet). True when
  // the row was added.
  bool confirmCount(InventoryRow row, const QString &countedText);
  // Removes every counted row with this id ("Item removed!").
  void removeCounted(const QString &id);

  // --- creation ---
  // The saved warehouse and the chosen room (the back room for "1").
  ReconciliationHeader reconciliationHeader() const;
  // Sends the counted rows as one reconciliation. A press while one is running does nothing. True on 200; then
  // the counted list is emptied (the next press, with nothing counted, posts nothing).
  QCoro::Task<bool> handleCreateReconciliation();

Q_SIGNALS:
  // A fetch's reply was applied to rows / totalPages.
  void pageLoaded();
  // A creation succeeded (the page's after-creation action).
  void created();

private:
  void startFetch();
  QPointer<QObject> m_context;
  quint64 m_fetchGeneration = 0;
};
