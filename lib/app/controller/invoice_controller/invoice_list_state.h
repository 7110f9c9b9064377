#pragma once
// One visit of the Invoice page's list: which list it shows (the back office's invoices of the store, at most
// 100, or the invoices kept on this terminal, listed while signed in offline or when the cashier switches to
// them), the search text and the two date bounds, the rows of the newest load, and the page of 10 rows in
// view. Every change of the search, a date or the switch starts a load; loads are not cancelled, and only the
// newest one started sets the rows. A load of the back office that gives no list is a failure with its cause
// (loadFailure), never an empty list: the page says so in place of the rows, with a way to try again. Made by
// the list page for its life, not registered.
#include "app/model/order_model/invoice_list_row.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class OfflineController;

class InvoiceListState : public QObject {
  Q_OBJECT
public:
  static constexpr int kLimit = 100;
  static constexpr int kRowsPerPage = 10;

  explicit InvoiceListState(QObject *parent = nullptr);

  QString searchText() const { return m_search; }
  QString startDate() const { return m_startDate; }
  QString endDate() const { return m_endDate; }
  // The cashier switched to the invoices kept on this terminal.
  bool showsOfflineList() const { return m_offlineList; }
  // Signed in offline: the list has no header and shows the kept invoices only.
  bool offlineMode() const;
  // The kept invoices are listed: signed in offline, or switched to them.
  bool listsOfflineStore() const;

  // Each sets its value and starts a load.
  void setSearchText(const QString &text);
  void setStartDate(const QString &date);
  void setEndDate(const QString &date);
  void toggleOfflineList();
  // Starts one load with the current search, dates and list.
  void reload();

  // The header's texts.
  QString title() const;
  QString switchCaption() const;

  // The rows of the newest load that gave a list, in the order given.
  const QList<InvoiceListRow> &rows() const { return m_rows; }
  // Why the newest load that ended gave no list ("The invoices could not be loaded. " and the cause); empty
  // when it gave one.
  QString loadFailure() const { return m_failure; }
  // The invoice has a refund that is not finished (kept on this terminal), as of the newest load.
  bool refundUnfinished(const QString &name) const { return m_unfinishedRefunds.contains(name); }
  // The rows of that load left out because they could not be read, and the line that says so ("1 row could
  // not be read"; empty when none was).
  int unreadableRows() const { return m_unreadable; }
  QString unreadableText() const;
  // The page in view (from 0) and the number of pages of kRowsPerPage rows.
  int page() const { return m_page; }
  int pageCount() const;
  // Shows `page`, kept within the pages there are.
  void setPage(int page);
  bool hasPreviousPage() const { return m_page > 0; }
  bool hasNextPage() const { return m_page + 1 < pageCount(); }
  // "11–20 of 23"; empty without rows.
  QString pageSummary() const;

Q_SIGNALS:
  // New rows are in (the first page in view).
  void rowsChanged();
  void pageChanged();
  // The offline mode changed (a load has started).
  void offlineModeChanged();
  // A load ended; `applied` is false when a newer load had started meanwhile (its rows were dropped) or the
  // back office gave no list (loadFailure says why).
  void loadFinished(bool applied);

private:
  QCoro::Task<void> load(quint64 generation, bool kept, QString search, QString start, QString end);

  QPointer<OfflineController> m_offline;
  QString m_search;
  QString m_startDate;
  QString m_endDate;
  bool m_offlineList = false;
  QList<InvoiceListRow> m_rows;
  QSet<QString> m_unfinishedRefunds;
  int m_unreadable = 0;
  QString m_failure;
  int m_page = 0;
  // Bumped by every load started: a load that finds another started after it drops its rows.
  quint64 m_generation = 0;
};
