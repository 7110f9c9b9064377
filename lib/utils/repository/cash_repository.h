#pragma once
// The cash management calls as their callers use them: each sends the request of RudIdoNetworkRepository
// unchanged and hands back the typed value its reader (cash_replies.h) found in the reply, or the typed
// failure. The failure rules of the underlying calls stay as they are (a list, details, transactions or
// expected amounts that cannot be fetched raise RepositoryError after their toast).
#include "app/model/back_office_reply.h"
#include "app/model/cash/cash_values.h"
#include "core/sale/cash/cash_count.h"
#include "utils/repository/cash_replies.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

class CashRepository {
public:
  // GET safe-drawers?warehouseId=: the safe and drawers of the saved warehouse.
  static QCoro::Task<Reply<DrawerList>> drawerList(QObject *context);
  // GET safe-drawers/{id}.
  static QCoro::Task<Reply<SafeDrawerDetails>> details(QObject *context, QString id);
  // GET safe-drawer-transactions?safe_drawer_id=.
  static QCoro::Task<Reply<SafeDrawerTransactions>> transactions(QObject *context, QString id);
  // The same transactions read for the look-up of a cash move sent without an answer (readBookedMoves).
  static QCoro::Task<Reply<QList<BookedCashMove>>> bookedMoves(QObject *context, QString id);
  // GET safe-drawers/{id}/expected-amounts.
  static QCoro::Task<Reply<ExpectedAmounts>> expectedAmounts(QObject *context, QString id);
  // GET safe-drawers/{id}/last-transaction (a failed fetch is toasted by the call and comes back as no reply).
  static QCoro::Task<Reply<LastCashOut>> lastCashOut(QObject *context, QString id);
  // POST safe-drawers/cash-in / cash-out with the count rows (those with an amount). A row that cannot be
  // sent is no reply, and nothing is sent.
  static QCoro::Task<Reply<Accepted>> cashIn(QObject *context, QList<CashCountRow> rows, QString id);
  static QCoro::Task<Reply<Accepted>> cashOut(QObject *context, QList<CashCountRow> rows, QString id, QString notes);
  // POST safe-drawers/{id}/link-device with this device's id.
  static QCoro::Task<Reply<Accepted>> linkDevice(QObject *context, QString id);
  // POST safe-drawers/cash-skim, cash-transfer or add-or-remove with `amount`. A skim (no amount typed in
  // `move`) sends the cash amount line of `skimRow`; the others send the eleven counts as one map, bills
  // first, each kind from the smallest.
  static QCoro::Task<Reply<Accepted>> moveCash(QObject *context, CashMove move, QString amount, CashCountRow skimRow,
                                               sale::DenominationCounts counts);
  // POST safe-drawers/{id}/cash-audit with the count rows.
  static QCoro::Task<Reply<Accepted>> audit(QObject *context, QList<CashCountRow> rows, QString id);
};
