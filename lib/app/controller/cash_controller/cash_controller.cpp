#include "app/controller/cash_controller/cash_controller.h"
#include "core/json.h"

#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/money.h"
#include "core/registry.h"
#include "utils/repository/rudido_network_repository.h"

#include <QCoroSignal>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcCash, "pos.cash", QtInfoMsg)

CashController::CashController(QObject *parent) : QObject(parent) {
  // The sale, authentication and home controllers are registered before this one.
  m_sales = Get::find<SalesController>();
  Get::find<AuthenticationController>();
  m_home = Get::find<HomeScreenController>();
}

std::array<RxDouble *, sale::kDenominationCount> CashController::denominationCounts() {
  return {&cash_100_bill_count, &cash_50_bill_count, &cash_20_bill_count, &cash_10_bill_count,
          &cash_5_bill_count,   &cash_2_bill_count,  &cash_1_bill_count,  &cash_25_cent_count,
          &cash_10_cent_count,  &cash_5_cent_count,  &cash_1_cent_count};
}

std::optional<sale::DenominationCounts> CashController::wholeCounts() const {
  const std::array<const RxDouble *, sale::kDenominationCount> counts{
      &cash_100_bill_count, &cash_50_bill_count, &cash_20_bill_count, &cash_10_bill_count,
      &cash_5_bill_count,   &cash_2_bill_count,  &cash_1_bill_count,  &cash_25_cent_count,
      &cash_10_cent_count,  &cash_5_cent_count,  &cash_1_cent_count};
  sale::DenominationCounts out{};
  for (size_t i = 0; i < counts.size(); ++i) {
    const double c = counts[i]->value();
    if (!sale::isWholeCount(c)) return std::nullopt;
    out[i] = qint64(c);
  }
  return out;
}

QCoro::Task<void> CashController::initDrawerListData(QObject *context) {
  QPointer<CashController> self(this);
  if (isDrawerListLoading.value()) {
    // A second caller waits for the running load instead of starting one or returning before it ends.
    co_await qCoro(this, &CashController::drawerListLoadFinished);
    co_return;
  }
  isDrawerListLoading.set(true);
  try {
    const Json reply = co_await RudIdoNetworkRepository::getSafeList(context);
    if (!self) co_return;
    const Json &body = json::at(reply, "body");
    const Json &children = json::at(body, "childDrawers");
    if (!children.is_array()) throw std::runtime_error("the drawer list reply has no drawer list");
    const Json &safeJson = json::at(body, "safe");
    // Built aside: the lists change only once the whole reply has been read.
    QList<DrawerModelData> mine;
    QList<DrawerModelData> others;
    std::optional<QString> profileName;
    const QString deviceId = getDeviceId();
    for (Json element : children) {
      if (element.is_object()) {
        element["pos_profile_name"] = json::at(element, "name");
        const Json &open = json::at(element, "isOpen");
        element["button_name"] = (open.is_boolean() && open.get<bool>()) ? "Close" : "Open";
      }
      const DrawerModelData drawer = DrawerModelData::fromJson(element);
      if (!deviceId.isEmpty() && deviceId != QLatin1String("null") && deviceId == drawer.openedByDeviceId &&
          drawer.isOpen.value_or(false)) {
        mine.append(drawer);
        profileName = drawer.name.value_or(QString());
      } else {
        others.append(drawer);
      }
    }
    safe.set(safeJson.is_object() ? safeJson : Json());
    myDrawers.set(mine);
    otherDrawers.set(others);
    if (profileName) saveSelectedPOSProfileName(*profileName);
  } catch (const std::exception &e) {
    qCWarning(lcCash).noquote() << "the error in fetching pos profile list is" << e.what();
  }
  if (!self) co_return;
  isDrawerListLoading.set(false);
  isDrawerListLoaded.set(true);
  Q_EMIT drawerListLoadFinished();
}

bool CashController::checkDrawerOpened() {
  const bool signedIn = !getSessionText(session_keys::token).isEmpty();
  const std::optional<QString> profile = getSelectedPOSProfileName();
  const bool noProfile = !profile || profile->isEmpty();
  const bool onSales = !m_home || m_home->pageIndex.value() == 0;
  const bool gate = !(signedIn && noProfile && onSales && isDrawerListLoaded.value());
  isDrawerOpened.set(gate);
  return gate;
}

bool CashController::anyMyDrawerOpen() const {
  for (const DrawerModelData &d : myDrawers.value())
    if (d.isOpen.value_or(false)) return true;
  return false;
}

QCoro::Task<void> CashController::loadSafeDrawerTransactions(QObject *context, QString id) {
  if (isTransactionsLoading.value()) co_return;
  QPointer<CashController> self(this);
  isTransactionsLoading.set(true);
  transactions.set({});
  try {
    const Json reply = co_await RudIdoNetworkRepository::getSafeDrawerTransactions(context, id);
    if (!self) co_return;
    const Json &result = json::at(json::at(reply, "body"), "result");
    if (!result.is_array()) throw std::runtime_error("the reply has no transaction list");
    for (const Json &element : result) {
      const TransactionData row = TransactionData::fromJson(element);
      transactions.update([&](QList<TransactionData> &list) { list.append(row); });
    }
  } catch (const std::exception &e) {
    qCWarning(lcCash).noquote() << "the error in fetching drawer transactions" << e.what();
  }
  if (!self) co_return;
  isTransactionsLoading.set(false);
}

QCoro::Task<void> CashController::updateDrawerInfoToClose(QObject *context, QString id) {
  QPointer<CashController> self(this);
  try {
    const Json reply = co_await RudIdoNetworkRepository::getDrawerCloseExpectedAmounts(context, id);
    if (!self) co_return;
    expectedRows.set({});
    const Json &result = json::at(json::at(reply, "body"), "result");
    if (!result.is_array()) throw std::runtime_error("the reply has no expected amounts");
    for (const Json &element : result) {
      DrawerAmount row;
      const Json &mode = json::at(element, "modeOfPaymentId");
      if (!mode.is_string()) throw std::runtime_error("an expected amount has no payment mode id");
      row.modeOfPaymentId = QString::fromStdString(mode.get<std::string>());
      const Json &value = json::at(element, "value");
      if (value.is_string()) row.amount = QString::fromStdString(value.get<std::string>());
      else if (value.is_number()) row.amount = QString::fromStdString(value.dump());
      else throw std::runtime_error("an expected amount has no value");
      expectedRows.update([&](QList<DrawerAmount> &list) { list.append(row); });
    }
  } catch (const std::exception &e) {
    qCWarning(lcCash).noquote() << "error in getting drawer expected details " << e.what();
  }
}

void CashController::resetCashInputs() {
  notes.set(QString());
  resetCashDenominations();
  QList<DrawerAmount> rows;
  const Json modes = m_sales ? m_sales->paymentModes.value() : Json::array();
  if (modes.is_array()) {
    for (const Json &mode : modes) {
      DrawerAmount row;
      row.modeOfPaymentId = json::str(mode, "id");
      row.amount = QStringLiteral("0");
      rows.append(row);
    }
  }
  countRows.set(rows);
}

void CashController::resetCashDenominations() {
  for (RxDouble *count : denominationCounts()) count->set(0.0);
}

Json CashController::cashMode() const {
  const Json modes = m_sales ? m_sales->paymentModes.value() : Json::array();
  if (!modes.is_array()) return Json();
  for (const Json &mode : modes)
    if (json::str(mode, "name").toLower() == QLatin1String("cash")) return mode;
  return Json();
}

std::optional<DrawerAmount> CashController::countRow(const QString &modeOfPaymentId) const {
  for (const DrawerAmount &row : countRows.value())
    if (row.modeOfPaymentId == modeOfPaymentId) return row;
  return std::nullopt;
}

void CashController::saveCashInputs(double total) { saveCashInputsCents(money::toCents(total)); }

void CashController::saveCashInputsCents(sale::Cents total) {
  const Json mode = cashMode();
  if (mode.is_null()) return;
  const std::optional<sale::DenominationCounts> counts = wholeCounts();
  if (!counts) {
    qCWarning(lcCash) << "a denomination count is negative or not whole; the cash row is left as it was";
    return;
  }
  const QString id = json::str(mode, "id");
  QList<DrawerAmount> rows = countRows.value();
  for (DrawerAmount &row : rows) {
    if (row.modeOfPaymentId != id) continue;
    row.amount = sale::formatAmount(total);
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
    return sale::parseAmount(row.amount).value_or(0);
  }
  return 0;
}

QList<CashCountRow> CashController::toCountRows(const QList<DrawerAmount> &rows) {
  QList<CashCountRow> out;
  for (const DrawerAmount &row : rows) out.append(row.toCashCountRow());
  return out;
}

QCoro::Task<Json> CashController::closeDrawer(QObject *context, QList<DrawerAmount> rows, QString id) {
  co_return co_await closeDrawerAtOnce(context, std::move(rows), std::move(id), notes.value());
}

QCoro::Task<Json> CashController::closeDrawerAtOnce(QObject *context, QList<DrawerAmount> rows, QString id,
                                                    QString notesText) {
  co_return co_await RudIdoNetworkRepository::closeDrawerEntry(context, toCountRows(rows), id, notesText);
}
