#include "app/controller/cash_controller/safe_drawer_state.h"

#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/common_method.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/task.h"
#include "utils/local_storage/disk_space.h"
#include "utils/repository/cash_amount_line.h"
#include "utils/repository/cash_repository.h"

#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcSafeVisit, "pos.cash.safe", QtInfoMsg)

namespace {
void visitToast(QObject *context, const QString &message, const QString &title, bool success) {
  CommonMethod::showToastUsingDefaultSystem(context, message, title,
                                            success ? QStringLiteral("success") : QStringLiteral("error"));
}
void visitBack() {
  if (Navigator *nav = Navigator::instance()) nav->back();
}
BackOfficeFailure noReplyFailure() { return BackOfficeFailure{}; }

// What a count the back office took writes on this terminal is the drawer's state (which drawer this device
// holds). A disk found full since `fullBefore` is named with what to do: the count itself is at the back
// office, but this terminal would not remember the drawer after a restart.
void saveDrawerStateAfterCount(CashController &cash, int fullBefore) {
  if (cash.saveDrawerState()) return;
  qCWarning(lcSafeVisit) << "the drawer's state was not saved on this terminal";
  if (disk_space::fullCount() == fullBefore) return;
  visitToast(nullptr, disk_space::explained(QStringLiteral("This terminal could not save the drawer's state"), fullBefore),
             QStringLiteral("Not saved on this terminal"), false);
}

// Reloads the drawer list after a count the back office took, saves the drawer's state, and after a drawer's
// cash-in opens the home screen on Sales.
QCoro::Task<void> reloadAfterCount(QPointer<CashController> cash, QPointer<HomeScreenController> home, bool toSales,
                                   int fullBefore) {
  co_await cash->initDrawerListData(nullptr);
  if (!cash) co_return;
  saveDrawerStateAfterCount(*cash, fullBefore);
  if (!toSales) co_return;
  if (home) home->pageIndex = 0;
  if (Navigator *nav = Navigator::instance()) nav->replaceAll(QStringLiteral("/home"));
}
} // namespace

SafeDrawerState::SafeDrawerState(bool isSafe, QString id, QObject *context, QObject *parent)
    : QObject(parent), m_cash(Get::find<CashController>()), m_home(Get::find<HomeScreenController>()),
      m_context(context), m_isSafe(isSafe), m_id(std::move(id)) {}

QCoro::Task<void> SafeDrawerState::loadDetails() {
  QPointer<SafeDrawerState> self(this);
  try {
    const Reply<SafeDrawerDetails> reply = co_await CashRepository::details(context(), m_id);
    if (!self) co_return;
    if (!reply) throw std::runtime_error("the reply has no safe or drawer");
    m_details = *reply;
    if (m_cash && m_cash->anyMyDrawerOpen()) m_deviceHasOpen = true;
    const QString openedBy = m_details->openedByDeviceId;
    m_actionsAllowed = m_deviceHasOpen ? (openedBy.isEmpty() || openedBy == getDeviceId()) : !isOpen();
    Q_EMIT detailsLoaded();
  } catch (const std::exception &e) {
    qCWarning(lcSafeVisit) << "safe drawer details loading error" << e.what();
  }
}

QCoro::Task<void> SafeDrawerState::submitCount(bool closing) {
  if (busy()) co_return;
  busy = true; // before the first wait: a second tap finds it set
  QPointer<SafeDrawerState> self(this);
  QPointer<CashController> cash = m_cash;
  QPointer<HomeScreenController> home = m_home; // the page and this visit may be gone once the reply is in
  const QString kind = m_isSafe ? QStringLiteral("Safe") : QStringLiteral("Drawer");
  const bool safe = m_isSafe;
  const int fullBefore = disk_space::fullCount();
  Reply<Accepted> reply = noReplyFailure();
  try {
    if (closing) reply = co_await cash->closeDrawer(context(), cash->countRows(), m_id);
    else reply = co_await CashRepository::cashIn(context(), CashController::toCountRows(cash->countRows()), m_id);
  } catch (const std::exception &e) {
    qCWarning(lcSafeVisit) << "the count request failed:" << e.what();
  }
  if (cash) cash->resetCashInputs();
  visitBack();
  if (reply) {
    visitToast(nullptr, kind + QLatin1Char(' ') + (closing ? QStringLiteral("closed") : QStringLiteral("opened")) +
                            QStringLiteral(" successfully"),
               QStringLiteral("Success!"), true);
    visitBack();
    QTimer::singleShot(kReloadDelayMs, cash, [cash, home, safe, closing, fullBefore] {
      if (!cash) return;
      const bool toSales = !(safe || closing);
      startTask(reloadAfterCount(cash, home, toSales, fullBefore), toSales ? "drawer opened" : "drawer list load");
      if (!toSales) visitBack();
    });
    if (cash) startTask(cash->openCashDrawer(nullptr), "drawer kick");
  } else if (!reply.failure().message.isEmpty()) {
    visitToast(nullptr, reply.failure().message,
               closing ? QStringLiteral("Could not close drawer") : QStringLiteral("Could not open drawer"), false);
  } else {
    visitToast(nullptr, closing ? QStringLiteral("Could not close drawer") : QStringLiteral("Could not open drawer"),
               closing ? QStringLiteral("Error in closing drawer!") : QStringLiteral("Error in open drawer!"), false);
  }
  if (self) {
    self->busy = false;
    Q_EMIT self->requestFinished();
  }
}

QCoro::Task<void> SafeDrawerState::linkDevice() {
  QPointer<SafeDrawerState> self(this);
  const Reply<Accepted> reply = co_await CashRepository::linkDevice(context(), m_id);
  if (!self) co_return;
  if (reply) {
    m_linked = true;
    Q_EMIT changed();
    visitToast(context(), QStringLiteral("Drawer linked successfully"), QStringLiteral("Success!"), true);
    co_await loadDetails();
  } else if (!reply.failure().message.isEmpty()) {
    visitToast(context(), reply.failure().message, QStringLiteral("Could not link drawer"), false);
  } else {
    visitToast(context(), QStringLiteral("Failed to link drawer"), QStringLiteral("Error Occured!"), false);
  }
  if (self) Q_EMIT self->requestFinished();
}

QCoro::Task<void> SafeDrawerState::moveCash(CashMove move) {
  QPointer<SafeDrawerState> self(this);
  QPointer<CashController> cash = m_cash;
  const QString action = move.transferMode    ? QStringLiteral("cash transfer")
                         : move.addRemoveMode ? (move.removeMode ? QStringLiteral("cash remove") : QStringLiteral("cash add"))
                                              : QStringLiteral("cash skim");
  const QString past = move.transferMode    ? QStringLiteral("transferred")
                       : move.addRemoveMode ? (move.removeMode ? QStringLiteral("removed") : QStringLiteral("added"))
                                            : QStringLiteral("skimmed");
  QString amount;
  CashCountRow skimRow;
  sale::DenominationCounts counts{};
  try {
    if (!cash) throw std::runtime_error("no cash controller");
    if (!move.amountInput) {
      // A skim: the cash row and its one amount line.
      const std::optional<QString> cashId = cash->cashModeId();
      const std::optional<DrawerAmount> row = cashId ? cash->countRow(*cashId) : std::nullopt;
      if (row) {
        amount = row->amount;
        skimRow = row->toCashCountRow();
        checkCashAmountLines({skimRow});
      }
    } else {
      amount = *move.amountInput;
      const std::optional<sale::DenominationCounts> whole = cash->wholeCounts();
      if (!whole) throw std::invalid_argument("Invalid count");
      counts = *whole;
    }
  } catch (const std::exception &e) {
    qCWarning(lcSafeVisit) << "the cash amounts cannot be sent:" << e.what();
    visitBack();
    if (cash) cash->resetCashInputs();
    visitToast(context(), QStringLiteral("Failed to perform ") + action, QStringLiteral("Error Occured!"), false);
    co_return;
  }
  if (amount.isEmpty()) {
    visitBack();
    cash->resetCashInputs();
    visitToast(context(), QStringLiteral("Please enter cash amount!"), QStringLiteral("Error!"), false);
    co_return;
  }
  // Moving $0.00 moves nothing: the dialog stays open with its counts so the cashier can count.
  if (sale::parseAmount(amount).value_or(0) <= 0) {
    visitToast(context(), QStringLiteral("Please enter cash amount!"),
               QStringLiteral("Nothing to ") + action.section(QLatin1Char(' '), 1), false);
    co_return;
  }
  if (move.transferMode && move.drawerId.isEmpty()) {
    visitBack();
    cash->resetCashInputs();
    visitToast(context(), QStringLiteral("Please select a drawer!"), QStringLiteral("Error!"), false);
    co_return;
  }
  if (busy()) co_return;
  busy = true;
  Reply<Accepted> reply = noReplyFailure();
  try {
    reply = co_await CashRepository::moveCash(context(), move, amount, skimRow, counts);
  } catch (const std::exception &e) {
    qCWarning(lcSafeVisit) << "the cash move failed:" << e.what();
  }
  visitBack();
  if (cash) cash->resetCashInputs();
  if (reply || reply.failure().answered()) {
    if (reply) {
      visitToast(nullptr, QStringLiteral("Cash ") + past + QStringLiteral(" successfully"), QStringLiteral("Success!"), true);
      if (self) co_await self->loadDetails();
    } else {
      visitToast(nullptr, reply.failure().message, QStringLiteral("Could not perform ") + action, false);
    }
    if (cash) startTask(cash->openCashDrawer(nullptr), "drawer kick");
  } else {
    visitToast(nullptr, QStringLiteral("Failed to perform ") + action, QStringLiteral("Error Occured!"), false);
  }
  if (self) {
    self->busy = false;
    Q_EMIT self->requestFinished();
  }
}

QCoro::Task<void> SafeDrawerState::submitAudit() {
  if (busy()) co_return;
  busy = true;
  QPointer<SafeDrawerState> self(this);
  QPointer<CashController> cash = m_cash;
  const QString kind = m_isSafe ? QStringLiteral("Safe") : QStringLiteral("Drawer");
  Reply<Accepted> reply = noReplyFailure();
  try {
    reply = co_await CashRepository::audit(context(), CashController::toCountRows(cash->countRows()), m_id);
  } catch (const std::exception &e) {
    qCWarning(lcSafeVisit) << "the audit failed:" << e.what();
  }
  visitBack();
  if (cash) cash->resetCashInputs();
  if (reply || reply.failure().answered()) {
    if (reply) {
      visitToast(nullptr, kind + QStringLiteral(" Cash audit created successfully"), QStringLiteral("Success!"), true);
      if (self) co_await self->loadDetails();
    } else {
      visitToast(nullptr, reply.failure().message, QStringLiteral("Could not create audit"), false);
    }
  } else {
    visitToast(nullptr, QStringLiteral("Failed to create audit"), QStringLiteral("Error Occured!"), false);
  }
  if (self) {
    self->busy = false;
    Q_EMIT self->requestFinished();
  }
}

void SafeDrawerState::printAfterSignOut() {
  if (!m_cash) return;
  m_cash->isSafeDimmed = true;
  m_cash->drawerSelectPending = false;
  if (!m_cash->myDrawers().isEmpty())
    m_cash->myDrawers.update([](QList<DrawerModelData> &list) { list.first().buttonName = QStringLiteral("Close"); });
  if (m_home) m_home->pageIndex = 2;
  if (Navigator *nav = Navigator::instance()) nav->replaceAll(QStringLiteral("/home"));
}
