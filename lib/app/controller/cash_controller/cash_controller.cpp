/*
 * Holds the terminal's cash-management state and the calls that fill it. initDrawerListData reads
 * the store's drawer list, keeps this device's open drawers apart from every other drawer, and
 * lets only one load run at a time: later callers wait on drawerListLoadFinished. reloadDrawerList
 * compares m_answeredLoads before and after to learn whether the back office answered whole.
 * saveDrawerState relies on drawerListAnswered, so the stored profile name is cleared only on a
 * complete answer. Count rows come from the payment modes controller, and the denomination counts
 * are copied into the cash mode's row by index, so both arrays must list the denominations in the
 * same order.
 */
#include "app/controller/cash_controller/cash_controller.h"

#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/sales_controller/payment_modes_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/money.h"
#include "core/sale/cents.h"
#include "core/registry.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/repository/cash_repository.h"

#include <QCoroSignal>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcCash, "pos.cash", QtInfoMsg)

CashController::CashController(QObject *parent) : QObject(parent) {
  // The payment modes, authentication and home controllers are registered before this one.
  m_payments = Get::find<PaymentModesController>();
  Get::find<AuthenticationController>();
  m_home = Get::find<HomeScreenController>();
}

// This order is the index order that wholeCounts and saveCashInputsCents use for row.counts, so a
// denomination added or moved here must be moved in both.
std::array<RxDouble *, sale::kDenominationCount> CashController::denominationCounts() {
  return {&cash_100_bill_count, &cash_50_bill_count, &cash_20_bill_count, &cash_10_bill_count,
          &cash_5_bill_count,   &cash_2_bill_count,  &cash_1_bill_count,  &cash_25_cent_count,
          &cash_10_cent_count,  &cash_5_cent_count,  &cash_1_cent_count};
}

// The first count that sale::isWholeCount rejects makes the whole result nullopt, so a partly
// filled array is never returned: counts of 3 and 2.5 give nullopt, not 3 and 0.
std::optional<sale::DenominationCounts> CashController::wholeCounts() const {
  const std::array<const RxDouble *, sale::kDenominationCount> counts{
      &cash_100_bill_count, &cash_50_bill_count, &cash_20_bill_count, &cash_10_bill_count,
      &cash_5_bill_count,   &cash_2_bill_count,  &cash_1_bill_count,  &cash_25_cent_count,
      &cash_10_cent_count,  &cash_5_cent_count,  &cash_1_cent_count};
  sale::DenominationCounts out{};
  for (size_t i = 0; i < counts.size(); ++i) {
    const double c = counts[i]->value();
    if (!sale::isWholeCount(c)) return std::nullopt;
    // The cast cannot truncate here, because the count has already passed the whole-number check.
    out[i] = qint64(c);
  }
  return out;
}

QCoro::Task<void> CashController::initDrawerListData(QObject *context) {
  QPointer<CashController> self(this);
  // A second caller waits for the signal instead of starting its own request, so two replies can
  // never interleave their writes to the lists.
  if (isDrawerListLoading.value()) {
    // A second caller waits for the running load instead of starting one or returning before it ends.
    co_await qCoro(this, &CashController::drawerListLoadFinished);
    co_return;
  }
  isDrawerListLoading.set(true);
  try {
    const Reply<DrawerList> reply = co_await CashRepository::drawerList(context);
    // The controller may have been destroyed while the request ran, so no member is touched after
    // that.
    if (!self) co_return;
    if (!reply) throw std::runtime_error("the drawer list was not read");
    // Built aside: the lists change only once the whole reply has been read.
    QList<DrawerModelData> mine;
    QList<DrawerModelData> others;
    std::optional<QString> profileName;
    const QString deviceId = getDeviceId();
    for (const DrawerModelData &drawer : reply->drawers) {
      // A drawer counts as this device's only when the device id is known (not empty and not the
      // literal "null"), matches the drawer's opener and the drawer is open; a closed drawer this
      // device opened goes to others.
      if (!deviceId.isEmpty() && deviceId != QLatin1String("null") && deviceId == drawer.openedByDeviceId &&
          drawer.isOpen.value_or(false)) {
        mine.append(drawer);
        // With several matching drawers, the last one's name is saved; a drawer with no name saves
        // an empty profile name.
        profileName = drawer.name.value_or(QString());
      } else {
        others.append(drawer);
      }
    }
    safe.set(reply->safe);
    myDrawers.set(mine);
    otherDrawers.set(others);
    // Both the flag and the counter change only after the whole reply has been read, so a failed
    // load leaves reloadDrawerList's counter unchanged.
    drawerListAnswered.set(true);
    ++m_answeredLoads;
    if (profileName) saveSelectedPOSProfileName(*profileName);
  } catch (const std::exception &e) {
    // On failure the lists and drawerListAnswered stay as they were, but the load still ends below
    // and is marked loaded.
    qCWarning(lcCash).noquote() << "the error in fetching pos profile list is" << e.what();
  }
  if (!self) co_return;
  isDrawerListLoading.set(false);
  // This is set after failures too, so checkDrawerOpened treats a failed load as a loaded list.
  isDrawerListLoaded.set(true);
  Q_EMIT drawerListLoadFinished();
}

QCoro::Task<bool> CashController::reloadDrawerList(QObject *context) {
  const QPointer<CashController> self(this);
  // For example, with the counter at 4, a load that answers whole moves it to 5 and gives true,
  // while a failed load leaves 4 and gives false. A call that only waited on another caller's load
  // also sees that load's result.
  const quint64 before = m_answeredLoads;
  co_await initDrawerListData(context);
  co_return self && m_answeredLoads != before;
}

bool CashController::checkDrawerOpened() {
  const bool signedIn = !getSessionText(session_keys::token).isEmpty();
  const std::optional<QString> profile = getSelectedPOSProfileName();
  const bool noProfile = !profile || profile->isEmpty();
  // With no home controller, the page counts as Sales.
  const bool onSales = !m_home || m_home->pageIndex.value() == 0;
  // Signed in, no profile name, on Sales and loaded gives false; if any one of the four is
  // missing, the gate is true.
  const bool gate = !(signedIn && noProfile && onSales && isDrawerListLoaded.value());
  isDrawerOpened.set(gate);
  return gate;
}

bool CashController::anyMyDrawerOpen() const {
  for (const DrawerModelData &d : myDrawers.value())
    if (d.isOpen.value_or(false)) return true;
  return false;
}

bool CashController::saveDrawerState() {
  if (drawerListAnswered.value() && !anyMyDrawerOpen()) {
    const std::optional<QString> current = getSelectedPOSProfileName();
    // The empty name is written when none is stored or a non-empty one is, and skipped when the
    // stored name is already empty.
    if (!current || !current->isEmpty()) saveSelectedPOSProfileName(QString());
  }
  return dataStorages().flush();
}

QCoro::Task<void> CashController::loadSafeDrawerTransactions(QObject *context, QString id) {
  // Unlike drawer list loads, a second call here does not wait: it returns before the first load's
  // rows arrive.
  if (isTransactionsLoading.value()) co_return;
  QPointer<CashController> self(this);
  isTransactionsLoading.set(true);
  // Cleared before the request, so rows of a previous id are never shown under a new one.
  transactions.set({});
  try {
    const Reply<SafeDrawerTransactions> reply = co_await CashRepository::transactions(context, id);
    if (!self) co_return;
    if (!reply) throw std::runtime_error("the transaction list was not read");
    // Rows read before one that cannot be read stay.
    transactions.set(reply->rows);
    if (!reply->complete) throw std::runtime_error("a transaction row cannot be read");
  } catch (const std::exception &e) {
    qCWarning(lcCash).noquote() << "the error in fetching drawer transactions" << e.what();
  }
  if (!self) co_return;
  isTransactionsLoading.set(false);
}

QCoro::Task<void> CashController::updateDrawerInfoToClose(QObject *context, QString id) {
  QPointer<CashController> self(this);
  try {
    const Reply<ExpectedAmounts> reply = co_await CashRepository::expectedAmounts(context, id);
    if (!self) co_return;
    // Once a reply is in, the rows are what it holds: none when it holds none.
    expectedRows.set(reply ? reply->rows : QList<DrawerAmount>());
    if (!reply) throw std::runtime_error("the expected amounts were not read");
    if (!reply->complete) throw std::runtime_error("an expected amount cannot be read");
  } catch (const std::exception &e) {
    qCWarning(lcCash).noquote() << "error in getting drawer expected details " << e.what();
  }
}

void CashController::resetCashInputs() {
  notes.set(QString());
  resetCashDenominations();
  QList<DrawerAmount> rows;
  // With no payment modes controller, or no modes, countRows becomes empty, and
  // saveCashInputsCents then has no row to write.
  if (m_payments)
    for (const PaymentMode &mode : m_payments->paymentModes.value()) {
      DrawerAmount row;
      row.modeOfPaymentId = mode.id;
      row.amount = QStringLiteral("0");
      rows.append(row);
    }
  countRows.set(rows);
}

void CashController::resetCashDenominations() {
  for (RxDouble *count : denominationCounts()) count->set(0.0);
}

std::optional<QString> CashController::cashModeId() const {
  if (!m_payments) return std::nullopt;
  // The first cash mode in list order wins.
  for (const PaymentMode &mode : m_payments->paymentModes.value())
    if (mode.isCash()) return mode.id;
  return std::nullopt;
}

std::optional<DrawerAmount> CashController::countRow(const QString &modeOfPaymentId) const {
  for (const DrawerAmount &row : countRows.value())
    if (row.modeOfPaymentId == modeOfPaymentId) return row;
  return std::nullopt;
}

// The total is converted to cents before anything is written, so the row gets sale::formatAmount's
// two-decimal text.
void CashController::saveCashInputs(double total) { saveCashInputsCents(sale::toCents(total)); }

void CashController::saveCashInputsCents(sale::Cents total) {
  const std::optional<QString> id = cashModeId();
  if (!id) return;
  const std::optional<sale::DenominationCounts> counts = wholeCounts();
  if (!counts) {
    qCWarning(lcCash) << "a denomination count is negative or not whole; the cash row is left as it was";
    return;
  }
  QList<DrawerAmount> rows = countRows.value();
  // Only the first row of the cash mode is written, and the list is set once; with no such row
  // nothing changes.
  for (DrawerAmount &row : rows) {
    if (row.modeOfPaymentId != *id) continue;
    row.amount = sale::formatAmount(total);
    // The copy is bounded by the row's own count array, indexed in denominationCounts order.
    for (size_t i = 0; i < row.counts.size(); ++i) row.counts[i] = double((*counts)[i]);
    countRows.set(rows);
    return;
  }
}

double CashController::getDrawerAmount(const QList<DrawerAmount> &rows, const QString &modeOfPaymentId) {
  return money::fromCents(drawerAmountCents(rows, modeOfPaymentId));
}

sale::Cents CashController::drawerAmountCents(const QList<DrawerAmount> &rows, const QString &modeOfPaymentId) {
  for (const DrawerAmount &row : rows) {
    if (row.modeOfPaymentId != modeOfPaymentId) continue;
    // The first row of the mode decides: text that sale::parseAmount cannot read gives 0, and
    // later rows of the same mode are not looked at.
    return sale::parseAmount(row.amount).value_or(0);
  }
  return 0;
}

QList<CashCountRow> CashController::toCountRows(const QList<DrawerAmount> &rows) {
  QList<CashCountRow> out;
  for (const DrawerAmount &row : rows) out.append(row.toCashCountRow());
  return out;
}

QCoro::Task<Reply<Accepted>> CashController::closeDrawer(QObject *context, QList<DrawerAmount> rows, QString id) {
  // The notes are read when the call starts, not when the cash-out is sent.
  co_return co_await closeDrawerAtOnce(context, std::move(rows), std::move(id), notes.value());
}

QCoro::Task<Reply<Accepted>> CashController::closeDrawerAtOnce(QObject *context, QList<DrawerAmount> rows, QString id,
                                                                QString notesText) {
  co_return co_await CashRepository::cashOut(context, toCountRows(rows), id, notesText);
}
