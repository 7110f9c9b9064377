/*
 * Each cash call awaits one RudIdoNetworkRepository request and passes the reply map to its
 * cash_replies reader, which returns the typed value or a typed failure. No state is shared
 * between calls, and none depends on another having run first. Only moveCash shapes its payload
 * here: it chooses between a skim's amount line and the denomination counts before the single
 * request goes out.
 */
#include "utils/repository/cash_repository.h"
#include "core/json.h"

#include "utils/repository/rudido_network_repository.h"

QCoro::Task<Reply<DrawerList>> CashRepository::drawerList(QObject *context) {
  const Json reply = co_await RudIdoNetworkRepository::getSafeList(context);
  co_return cash_replies::readDrawerList(reply);
}

QCoro::Task<Reply<SafeDrawerDetails>> CashRepository::details(QObject *context, QString id) {
  const Json reply = co_await RudIdoNetworkRepository::getDrawerDetails(context, id);
  co_return cash_replies::readDetails(reply);
}

QCoro::Task<Reply<SafeDrawerTransactions>> CashRepository::transactions(QObject *context, QString id) {
  const Json reply = co_await RudIdoNetworkRepository::getSafeDrawerTransactions(context, id);
  co_return cash_replies::readTransactions(reply);
}

QCoro::Task<Reply<QList<BookedCashMove>>> CashRepository::bookedMoves(QObject *context, QString id) {
  // This sends the same request as transactions, but the reply is read as the list of booked cash
  // moves instead.
  const Json reply = co_await RudIdoNetworkRepository::getSafeDrawerTransactions(context, id);
  co_return cash_replies::readBookedMoves(reply);
}

QCoro::Task<Reply<ExpectedAmounts>> CashRepository::expectedAmounts(QObject *context, QString id) {
  const Json reply = co_await RudIdoNetworkRepository::getDrawerCloseExpectedAmounts(context, id);
  co_return cash_replies::readExpectedAmounts(reply);
}

QCoro::Task<Reply<LastCashOut>> CashRepository::lastCashOut(QObject *context, QString id) {
  const Json reply = co_await RudIdoNetworkRepository::fetchLastDrawerTransaction(context, id);
  co_return cash_replies::readLastCashOut(reply);
}

QCoro::Task<Reply<Accepted>> CashRepository::cashIn(QObject *context, QList<CashCountRow> rows, QString id) {
  // Unlike cashOut, the drawer id goes to the request wrapped as a Json string.
  const Json reply = co_await RudIdoNetworkRepository::openDrawerEntry(context, std::move(rows), Json(json::toStd(id)));
  co_return cash_replies::readCashRequest(reply);
}

QCoro::Task<Reply<Accepted>> CashRepository::cashOut(QObject *context, QList<CashCountRow> rows, QString id,
                                                     QString notes) {
  const Json reply = co_await RudIdoNetworkRepository::closeDrawerEntry(context, std::move(rows), id, notes);
  // All the POST calls share readCashRequest, so each one returns only Accepted or a failure.
  co_return cash_replies::readCashRequest(reply);
}

QCoro::Task<Reply<Accepted>> CashRepository::linkDevice(QObject *context, QString id) {
  const Json reply = co_await RudIdoNetworkRepository::linkDeviceToDrawer(context, id);
  co_return cash_replies::readCashRequest(reply);
}

QCoro::Task<Reply<Accepted>> CashRepository::moveCash(QObject *context, CashMove move, QString amount,
                                                      CashCountRow skimRow, sale::DenominationCounts counts) {
  Json denominations = Json::array();
  // With no amount typed in, the move is a skim, so only the cash amount line of skimRow is sent.
  if (!move.amountInput) {
    denominations = RudIdoNetworkRepository::formatDrawerAmountsForServer({skimRow});
  } else {
    // Otherwise the eleven counts travel as one map inside a one-element list.
    Json object = Json::object();
    // Bills first, then coins, each from the smallest.
    for (const char *key : {"cash_1_bill_count", "cash_2_bill_count", "cash_5_bill_count", "cash_10_bill_count",
                            "cash_20_bill_count", "cash_50_bill_count", "cash_100_bill_count", "cash_1_cent_count",
                            "cash_5_cent_count", "cash_10_cent_count", "cash_25_cent_count"}) {
      // This matches the key to its slot in sale::denominations(). For example, if
      // "cash_5_bill_count" sits at index 2, the map gets counts[2] as a double. A key with no
      // matching denomination is left out of the map.
      for (size_t i = 0; i < sale::denominations().size(); ++i)
        if (QLatin1String(sale::denominations()[i].key) == QLatin1String(key)) object[key] = double(counts[i]);
    }
    denominations.push_back(object);
  }
  // The mode flags and ids come from `move` unchanged, and `amount` is sent as given.
  const Json reply = co_await RudIdoNetworkRepository::cashSkimOrTransferOrAddRemove(
      context, move.addRemoveMode, amount, denominations, move.drawerId, move.removeMode, move.safeId, move.transferMode);
  co_return cash_replies::readCashRequest(reply);
}

QCoro::Task<Reply<Accepted>> CashRepository::audit(QObject *context, QList<CashCountRow> rows, QString id) {
  const Json reply = co_await RudIdoNetworkRepository::cashAudit(context, std::move(rows), id);
  co_return cash_replies::readCashRequest(reply);
}
