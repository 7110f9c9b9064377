#pragma once
// The typed values of the stock reconciliation: one row of the warehouse's inventory (as the tables show it and
// as the cashier counts it) and one page of rows. Plain structs without JSON; the reader and the writer of the
// reconciliation's lines are in utils/repository/stock_replies.h.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// One inventory row. The shown values are the text forms of what was sent (a text as it is, a number written
// out, absent or null as the empty text).
struct InventoryRow {
  QString id;                          // "id" as its JSON text: rows are told apart by it, whatever its kind
  QString itemCode;                    // "item_code"
  QString name;                        // "name"
  QString image;                       // "image": the picture's address
  QString itemGroup;                   // "item_group"
  std::optional<QString> sellingPrice; // "selling_price"; none when absent or null
  QString frontRoomStock;              // "totalFrontRoomStock"
  QString backRoomStock;               // "totalBackRoomStock"
  std::optional<qint64> counted;       // the count the cashier entered ("scanned_qty"); none until counted
  // The row as sent (compact JSON text): the reconciliation's lines carry its values back exactly as they came.
  QByteArray sent;

  // The room's stock: the back room's for "1", the front room's otherwise.
  const QString &roomStock(const QString &room) const {
    return room == QLatin1String("1") ? backRoomStock : frontRoomStock;
  }
  bool operator==(const InventoryRow &) const = default;
};

// One page of the warehouse's inventory: its rows and the number of pages.
struct InventoryPage {
  QList<InventoryRow> rows;
  int totalPages = 0;
};

// What the reconciliation is made for: the warehouse and the room counted.
struct ReconciliationHeader {
  QString warehouseId;
  bool isBackRoom = false;
};
