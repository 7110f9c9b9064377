/*
 * Holds the invoice list page's filters, its rows and paging, and reloads whenever a filter, the
 * list switch or the offline mode changes. Each reload bumps m_generation and starts load with
 * copies of the current filters. A load that ends after a newer one started reports
 * loadFinished(false) and changes nothing. The newest load either sets m_failure and keeps the
 * previous rows, or it replaces the rows, the unreadable count and the unfinished-refund set and
 * goes back to page 0.
 */
#include "app/controller/invoice_controller/invoice_list_state.h"

#include "app/controller/offline_controller/offline_controller.h"
#include "core/log.h"
#include "core/registry.h"
#include "core/task.h"
#include "utils/local_storage/refund_reference_store.h"
#include "utils/repository/invoice_replies.h"
#include "utils/repository/invoice_repository.h"
#include "utils/repository/repository_calls.h"

#include <algorithm>
#include <optional>

// Without an OfflineController, offline mode is always false and nothing reloads on its account.
InvoiceListState::InvoiceListState(QObject *parent) : QObject(parent), m_offline(Get::tryFind<OfflineController>()) {
  if (m_offline)
    connect(&m_offline->isOfflineMode, &ObservableBase::changed, this, [this] {
      Q_EMIT offlineModeChanged();
      reload();
    });
}

bool InvoiceListState::offlineMode() const { return m_offline && m_offline->isOfflineMode.value(); }

bool InvoiceListState::listsOfflineStore() const { return m_offlineList || offlineMode(); }

void InvoiceListState::setSearchText(const QString &text) {
  m_search = text;
  reload();
}

void InvoiceListState::setStartDate(const QString &date) {
  m_startDate = date;
  reload();
}

void InvoiceListState::setEndDate(const QString &date) {
  m_endDate = date;
  reload();
}

void InvoiceListState::toggleOfflineList() {
  m_offlineList = !m_offlineList;
  reload();
}

QString InvoiceListState::title() const {
  return m_offlineList ? QStringLiteral("Offline Invoice List") : QStringLiteral("Invoice List");
}

QString InvoiceListState::switchCaption() const {
  return m_offlineList ? QStringLiteral("View Online Invoices") : QStringLiteral("View Offline Invoices");
}

// This is ceiling division: 23 rows give (23 + 9) / 10 = 3 pages, and 0 rows give 0.
int InvoiceListState::pageCount() const { return (int(m_rows.size()) + kRowsPerPage - 1) / kRowsPerPage; }

void InvoiceListState::setPage(int page) {
  // The upper bound is kept at least 0, so with no rows the page is 0. With 3 pages, asking for
  // page 5 gives page 2.
  m_page = std::clamp(page, 0, std::max(0, pageCount() - 1));
  Q_EMIT pageChanged();
}

QString InvoiceListState::pageSummary() const {
  const int total = int(m_rows.size());
  if (total == 0) return QString();
  const int first = m_page * kRowsPerPage;
  const int last = std::min(total, first + kRowsPerPage);
  // For page 1 of 23 rows, first is 10 and last is 20, shown as "11–20 of 23".
  return QStringLiteral("%1\u2013%2 of %3").arg(first + 1).arg(last).arg(total);
}

QString InvoiceListState::unreadableText() const {
  if (m_unreadable <= 0) return QString();
  return m_unreadable == 1 ? QStringLiteral("1 row could not be read")
                           : QStringLiteral("%1 rows could not be read").arg(m_unreadable);
}

void InvoiceListState::reload() {
  const quint64 generation = ++m_generation;
  // The filters are passed by value, so a later setter call cannot change a load already running.
  startTask(load(generation, listsOfflineStore(), m_search, m_startDate, m_endDate), "invoice list");
}

QCoro::Task<void> InvoiceListState::load(quint64 generation, bool kept, QString search, QString start, QString end) {
  QPointer<InvoiceListState> self(this);
  std::optional<InvoiceListRow::Listing> rows;
  QString failure;
  if (kept) {
    // The kept listing is outside the try, so its exceptions are not turned into a failure text.
    rows = co_await InvoiceRepository::keptListing(search);
  } else {
    try {
      QCoro::Task<Reply<InvoiceListRow::Listing>> asking = InvoiceRepository::listing(this, end, kLimit, search, start);
      Reply<InvoiceListRow::Listing> reply = co_await std::move(asking);
      if (reply) rows = std::move(reply).take();
      else failure = repo::failureCause(reply.failure());
    } catch (...) {
      // Any exception from the back office call becomes the failure cause, so it is reported like
      // a refused reply.
      failure = repo::errorText(std::current_exception());
    }
  }
  if (!self) co_return;
  // Only the load started last may touch the state. Older ones still emit loadFinished so a
  // waiting caller is released.
  const bool newest = generation == m_generation;
  if (!newest) {
    Q_EMIT loadFinished(false);
    co_return;
  }
  if (!rows) {
    // The previous rows and the unreadable count stay as they were, and only m_failure changes.
    m_failure = QStringLiteral("The invoices could not be loaded. ") + failure;
    qCWarning(lcControllers).noquote() << m_failure;
    Q_EMIT rowsChanged();
    Q_EMIT loadFinished(false);
    co_return;
  }
  m_failure.clear();
  m_unreadable = rows->unreadable;
  m_rows = std::move(rows->rows);
  // The set of unfinished refunds is read again with each applied load, so it matches the rows it
  // marks.
  const QStringList unfinished = RefundReferenceStore::unfinished();
  m_unfinishedRefunds = QSet<QString>(unfinished.begin(), unfinished.end());
  m_page = 0;
  Q_EMIT rowsChanged();
  Q_EMIT loadFinished(true);
}
