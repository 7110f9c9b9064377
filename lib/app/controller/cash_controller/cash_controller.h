#pragma once
// Long-lived state of cash management: the store's safe and drawer list, the drawer-open gate read by the
// sale, checkout and invoice screens, the count rows, denomination counts and notes that the count dialogs
// fill, the transactions of one safe or drawer, and the drawer kick.
#include "app/model/back_office_reply.h"
#include "app/model/cash/cash_values.h"
#include "core/observable.h"
#include "core/sale/cash/cash_count.h"
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <array>
#include <optional>

class PaymentModesController;
class HomeScreenController;

class CashController : public QObject {
  Q_OBJECT
public:
  explicit CashController(QObject *parent = nullptr);

  // True after every initDrawerListData (success or failure); the cash page clears it when it reloads.
  RxBool isDrawerListLoaded{false};
  // True once a load has read the back office's whole answer: the lists are its word, not only what this
  // terminal started with. Only then may the lists say that no drawer is open here (the stored open drawer is
  // cleared); a failed load changes nothing.
  RxBool drawerListAnswered{false};
  // Set by sign-out; cleared by the cash pages.
  RxBool drawerSelectPending{false};
  RxBool isSafeDimmed{false};
  RxBool isFavourite{false};
  // The eleven denomination counts, named after their keys in the cash amount line. Whole and not negative:
  // the denomination form sets only such counts. The checkout copies them into its cash tender line.
  RxDouble cash_100_bill_count{0.0};
  RxDouble cash_50_bill_count{0.0};
  RxDouble cash_20_bill_count{0.0};
  RxDouble cash_10_bill_count{0.0};
  RxDouble cash_5_bill_count{0.0};
  RxDouble cash_2_bill_count{0.0};
  RxDouble cash_1_bill_count{0.0};
  RxDouble cash_25_cent_count{0.0};
  RxDouble cash_10_cent_count{0.0};
  RxDouble cash_5_cent_count{0.0};
  RxDouble cash_1_cent_count{0.0};
  // The count rows of the open count dialog, one per payment mode.
  Rx<QList<DrawerAmount>> countRows;
  // The expected amount per payment mode of the item about to be counted out or audited.
  Rx<QList<DrawerAmount>> expectedRows;
  // The drawer-open gate, recomputed by checkDrawerOpened.
  RxBool isDrawerOpened{false};
  RxString notes;
  // The store safe as last reported (none: the back office named none).
  Rx<std::optional<SafeRecord>> safe;
  // Drawers open and opened by this device / every other drawer of the store.
  Rx<QList<DrawerModelData>> myDrawers;
  Rx<QList<DrawerModelData>> otherDrawers;
  RxBool isDrawerListLoading{false};
  // The transaction rows of one safe or drawer (every row the back office returns).
  Rx<QList<TransactionData>> transactions;
  RxBool isTransactionsLoading{false};

  // The eleven counts in display order ($100 ... 1c), for the denomination form and the checkout.
  std::array<RxDouble *, sale::kDenominationCount> denominationCounts();
  // The counts as whole numbers; std::nullopt when one is negative or not whole.
  std::optional<sale::DenominationCounts> wholeCounts() const;

  // Reloads safe, myDrawers and otherDrawers for the saved warehouse; a drawer open on this device stores its
  // name as this user's POS profile name. The new lists replace the old ones in one step, and only after a
  // complete, readable reply: a failed or partial load keeps the previous lists. A call while a load runs
  // waits for that load. Never fails outward.
  QCoro::Task<void> initDrawerListData(QObject *context);
  // The same load, then whether the back office answered it whole (false: the lists are the ones before).
  QCoro::Task<bool> reloadDrawerList(QObject *context);

  // The gate is false exactly when a token is stored, this user has no POS profile name, the home page is
  // Sales (0) and the drawer list has been loaded; true otherwise. Writes isDrawerOpened and returns it.
  bool checkDrawerOpened();

  // True when any drawer of myDrawers is open (a warehouse change is refused then).
  bool anyMyDrawerOpen() const;

  // After a count the back office took and the drawer list reloaded: this user's POS profile name is cleared
  // when this device holds no open drawer (as the home screen's check would, later), and the session store is
  // written now rather than on its timer, so a write that fails is known while the cashier is at the count.
  // False when the store could not be written.
  bool saveDrawerState();

  // Reloads transactions for a safe or drawer; returns at once while a load runs. Rows read before a
  // failure stay. Never fails outward.
  QCoro::Task<void> loadSafeDrawerTransactions(QObject *context, QString id);
  // Reloads expectedRows from the expected amounts of a safe or drawer (the reply that arrives last wins).
  QCoro::Task<void> updateDrawerInfoToClose(QObject *context, QString id);

  // Clears notes, rebuilds countRows (one row per payment mode, amount "0") and resets the counts.
  void resetCashInputs();
  // Sets the eleven counts to 0.
  void resetCashDenominations();
  // The drawer kick after a sale: ::openDrawerAndPrint (drawer_print.h). Never fails outward.
  QCoro::Task<void> openDrawerAndPrint();
  // Writes the total (two decimals) and the eleven counts into the cash mode's count row. Nothing changes
  // without a cash mode or its row, or when a count is negative or not whole.
  void saveCashInputs(double total);
  void saveCashInputsCents(sale::Cents total);
  // The amount of a mode in the rows as a number: no row, an empty text or a text that is not a number give 0.
  static double getDrawerAmount(const QList<DrawerAmount> &rows, const QString &modeOfPaymentId);
  // The same in cents.
  static sale::Cents drawerAmountCents(const QList<DrawerAmount> &rows, const QString &modeOfPaymentId);

  // The id of the cash mode of the sale controller's payment modes (the first named "cash" in any case); none
  // when there is no such mode.
  std::optional<QString> cashModeId() const;
  // The count row of a payment mode; std::nullopt when there is none.
  std::optional<DrawerAmount> countRow(const QString &modeOfPaymentId) const;

  // Cash-out of a safe or drawer with the current notes: done, or why not (no reply when the request failed
  // before a reply, an amount or count that cannot be sent included: then nothing is sent).
  QCoro::Task<Reply<Accepted>> closeDrawer(QObject *context, QList<DrawerAmount> rows, QString id);
  QCoro::Task<Reply<Accepted>> closeDrawerAtOnce(QObject *context, QList<DrawerAmount> rows, QString id, QString notes);

  // The drawer kick through the first Star receipt printer (after cash-in, cash-out and cash moves). With no
  // Star printer it ends quietly; a Star queue that is stopped or not taking jobs gets no kick and the cashier is
  // told. CUPS is reached off the UI thread. Never fails outward.
  QCoro::Task<void> openCashDrawer(QObject *context);
  // The drawer kick from the settings tab: ESC @ ESC p 0 50 50 as one raw job to the default printer. With no
  // default printer, or a refused job, only a log line is written; a stopped default gets no kick and the cashier
  // is told. Never fails outward.
  QCoro::Task<void> initializePrinterAndOpenDrawer();

  // The rows in the repository's form.
  static QList<CashCountRow> toCountRows(const QList<DrawerAmount> &rows);

Q_SIGNALS:
  // Emitted when a drawer list load ends (every caller waiting for it resumes).
  void drawerListLoadFinished();

private:
  quint64 m_answeredLoads = 0; // loads the back office answered whole, for reloadDrawerList
  PaymentModesController *m_payments = nullptr;
  HomeScreenController *m_home = nullptr;
};
