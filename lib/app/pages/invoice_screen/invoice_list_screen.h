#pragma once
// The invoice list of the Invoice page: the back office's invoices of the store (at most 100), or the invoices
// waiting in the offline store, searched by invoice id, bounded by two dates, and opened by a tap on a row or
// by a scanned invoice id. Which list, the loads and the page in view are the visit's (InvoiceListState); the
// page shows them.
#include "app/model/order_model/invoice_list_row.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>
#include <QVector>
#include <QWidget>
#include <functional>

class BarcodeScannerToggle;
class CustomDatePicker;
class InvoiceListState;
class InvoiceSyncBtn;
class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;
class UnfinishedRefundsBanner;

namespace invoice_list {
// The table's row source: the cell texts of the visit's rows, ten columns, the visit's page of 10 rows. No row
// is ever selected. (In a namespace: the reconciliation page has a table source of the same name.)
class InvoiceDataTable : public QAbstractTableModel {
  Q_OBJECT
public:
  static constexpr int kRowsPerPage = 10;
  static constexpr int kColumns = 10;

  explicit InvoiceDataTable(InvoiceListState *visit, QObject *parent = nullptr);

  int totalRows() const { return int(m_cells.size()); }
  int page() const;
  int pageCount() const;
  // Shows that page of the visit (kept within the pages there are).
  void setPage(int page);
  // The invoice name of a shown row ("" when none).
  QString nameAt(int row) const;
  // The cell texts of a shown row.
  QStringList cellsAt(int row) const;

  // The ten cell texts of one row, in column order. An invoice with a refund that is not finished says so
  // under its type.
  static QStringList cellsOf(const InvoiceListRow &row, bool refundUnfinished = false);
  static QString refundUnfinishedText() { return QStringLiteral("Refund not finished"); }
  static QString headerOf(int column);

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
  void takeRows();

  InvoiceListState *m_visit;
  QVector<QStringList> m_cells;
  QStringList m_names;
  QList<bool> m_unfinished;
};
} // namespace invoice_list

class InvoiceListScreen : public QWidget {
  Q_OBJECT
public:
  explicit InvoiceListScreen(std::function<void(const QString &)> onSelect, QWidget *parent = nullptr);
  ~InvoiceListScreen() override;

  // Delay of the first load after the list is made (tests lengthen it).
  static void setFirstLoadDelayMs(int ms);

  // Starts one load with the current search text, dates and switch (getSalesInvoiceList).
  void getSalesInvoiceList();

  QString searchText() const;
  QString startDate() const;
  QString endDate() const;
  bool showsOfflineList() const;
  // The offline store is listed: the user signed in offline, or the switch is on.
  bool listsOfflineStore() const;
  InvoiceListState *visit() const { return m_visit; }

  // What the cashier sees.
  QLineEdit *searchField() const { return m_searchField; }
  CustomDatePicker *startDatePicker() const { return m_startPicker; }
  CustomDatePicker *endDatePicker() const { return m_endPicker; }
  BarcodeScannerToggle *scanner() const { return m_scanner; }
  QWidget *headerRow() const { return m_header; }
  QLabel *titleLabel() const { return m_title; }
  QAbstractButton *switchListButton() const { return m_switchButton; }
  // The header's upload button ("Sync Offline Invoices").
  InvoiceSyncBtn *syncButton() const { return m_syncButton; }
  QTableView *table() const { return m_table; }
  invoice_list::InvoiceDataTable *tableModel() const { return m_model; }
  QToolButton *previousPageButton() const { return m_previous; }
  QToolButton *nextPageButton() const { return m_next; }
  QLabel *pageLabel() const { return m_pageLabel; }
  // The line for refunds that are not finished, above the list.
  UnfinishedRefundsBanner *unfinishedRefundsBanner() const { return m_unfinishedRefunds; }
  // "1 row could not be read" under the table while the last load left rows out; hidden otherwise.
  QLabel *unreadableLabel() const { return m_unreadable; }
  // In place of the table while the last load gave no list: what failed and why, and "Try again".
  QWidget *failurePanel() const { return m_failure; }
  QLabel *failureLabel() const { return m_failureText; }
  QAbstractButton *retryButton() const { return m_retry; }

Q_SIGNALS:
  // A load ended; `applied` is false when a newer load had started meanwhile (its rows were dropped) or the
  // back office gave no list.
  void loadFinished(bool applied);

protected:
  void mousePressEvent(QMouseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QWidget *buildSearchRow();
  QWidget *buildHeaderRow();
  QWidget *buildTable();
  QWidget *buildFailurePanel();
  void refreshHeader();
  void refreshPager();
  void onScanned(const QString &code);
  void onSearchFocus(bool focused);

  std::function<void(const QString &)> m_onSelect;
  InvoiceListState *m_visit = nullptr;
  bool m_searchFocused = false;

  QLineEdit *m_searchField = nullptr;
  CustomDatePicker *m_startPicker = nullptr;
  CustomDatePicker *m_endPicker = nullptr;
  BarcodeScannerToggle *m_scanner = nullptr;
  QWidget *m_header = nullptr;
  QHBoxLayout *m_headerLayout = nullptr;
  InvoiceSyncBtn *m_syncButton = nullptr;
  QLabel *m_title = nullptr;
  QAbstractButton *m_switchButton = nullptr;
  QTableView *m_table = nullptr;
  invoice_list::InvoiceDataTable *m_model = nullptr;
  QToolButton *m_previous = nullptr;
  QToolButton *m_next = nullptr;
  QLabel *m_pageLabel = nullptr;
  QLabel *m_unreadable = nullptr;
  QWidget *m_failure = nullptr;
  QLabel *m_failureText = nullptr;
  QAbstractButton *m_retry = nullptr;
  UnfinishedRefundsBanner *m_unfinishedRefunds = nullptr;
};
