#pragma once
// One tab of the reconciliation page: the page buttons of the inventory (items tab, two pages or more) and a
// table of ten rows a page, either the inventory rows not counted yet or the counted rows with their counts
// and a delete action.
#include "app/model/stock/stock_values.h"

#include <QLabel>
#include <QList>
#include <QTableWidget>
#include <QToolButton>
#include <QWidget>
#include <functional>

class QHBoxLayout;

// The rows and cells of the table.
class InvoiceDataTable {
public:
  InvoiceDataTable(QList<InventoryRow> rows, bool countedTab, QString room);
  int rowCount() const { return int(m_rows.size()); }
  const InventoryRow &row(int i) const { return m_rows[i]; }
  QStringList columns() const;
  // The text of a cell ("" for the image and action columns).
  QString cellText(int row, int column) const;
  // Index of the image column / the actions column (-1 when none).
  int imageColumn() const { return m_counted ? 1 : 2; }
  int actionsColumn() const { return m_counted ? 6 : -1; }

private:
  QList<InventoryRow> m_rows;
  bool m_counted;
  QString m_room;
};

class StockReconciliationTable : public QWidget {
  Q_OBJECT
public:
  static constexpr int kRowsPerPage = 10;

  struct Fields {
    int totalPages = 0;
    int currentPage = 1;
    std::function<void(int)> onPageChange;
    std::function<void(QList<InventoryRow>)> onCountedListChange;
    QList<InventoryRow> countedList;
    QList<InventoryRow> rows;
    bool countedTab = false;
    QString room = QStringLiteral("0");
  };

  explicit StockReconciliationTable(Fields fields, QWidget *parent = nullptr);
  void setFields(Fields fields);

  QList<QToolButton *> pageButtons() const { return m_pageButtons; }
  QTableWidget *table() const { return m_table; }
  QToolButton *previousButton() const { return m_previous; }
  QToolButton *nextButton() const { return m_next; }
  // The delete icon of a shown row (counted tab).
  QToolButton *deleteButton(int shownRow) const;
  int tablePage() const { return m_tablePage; }
  void showTablePage(int page);

private:
  void rebuildPageStrip();
  Fields m_fields;
  int m_tablePage = 0;
  QWidget *m_strip;
  QHBoxLayout *m_stripLayout;
  QList<QToolButton *> m_pageButtons;
  QTableWidget *m_table;
  QToolButton *m_previous;
  QToolButton *m_next;
  QLabel *m_pageLabel;
};
