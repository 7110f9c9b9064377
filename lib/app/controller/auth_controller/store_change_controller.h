#pragma once
// The store this terminal is to sell from next, taken once it can be. It is either the store the back office
// names for this terminal (the start-up's device check may name another store than the one the terminal sells
// from) or a store the cashier chose in Settings > Warehouse. Either becomes the terminal's only when no drawer
// of this terminal is open (a drawer is cashed out in the store it was opened in) and its catalogue has been
// downloaded. Until then the terminal sells from its own store and says which store is to come and why it is
// not in use yet. The named store is kept on disk (the vendor details' "namedStore"), so a restart keeps it; a
// store the cashier chose is kept for this run of the terminal until the next sign-in.
//
// The change to a named store is tried at each online sign-in, after a cash-out that leaves no drawer of this
// terminal open, and when the cashier asks (the home screen's notice). The change to a chosen store is tried
// when the cashier saves it and when the cashier asks again; a drawer of this terminal open refuses it ("Please
// close existing drawer to change warehouse!") rather than holding it. Either runs on the store-change screen,
// which holds the counter while the catalogue downloads, so no drawer of the old store is opened meanwhile.
#include "app/model/customer/get_store_data.h"
#include "core/observable.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class CashController;

class StoreChangeController : public QObject {
  Q_OBJECT
public:
  explicit StoreChangeController(QObject *parent = nullptr);

  // The screen that runs the change.
  static constexpr const char *kRoute = "/store_change";

  // The store the back office names while the terminal sells from another; none otherwise.
  Rx<std::optional<GetStoreData>> named;
  // The store the cashier chose in Settings > Warehouse while the terminal sells from another; none otherwise.
  // While there is one, it is the store a change goes to (the named store waits behind it).
  Rx<std::optional<GetStoreData>> chosen;
  // While a store is to come: which one, and why the terminal's store is still in use; empty otherwise.
  Rx<QString> notice;
  // The drawers of this terminal open in its store, as the last drawer list said: they hold the change.
  Rx<QStringList> openDrawers;
  RxBool isChanging{false};

  // The device check names `store`, another store than the terminal's: it is kept on disk and taken when it can
  // be. Never throws (a store that cannot be written is logged).
  static void nameStore(const GetStoreData &store);
  // Nothing is named any more: the back office names the terminal's own store, or the cashier chose one.
  static void forgetNamedStore();
  // The store kept on disk; none when nothing is named.
  static std::optional<GetStoreData> namedStore();
  // True when a store is named: the change is tried (the end of an online sign-in opens its screen).
  static bool isDue() { return namedStore().has_value(); }

  // The cashier chose `store` in Settings > Warehouse, another store than the terminal's: it is the store the
  // next change goes to (the caller opens the store-change screen). Nothing of the terminal's store changes yet.
  void choose(const GetStoreData &store);
  // The store a change goes to: the cashier's choice, else the named store; none when nothing is to come.
  std::optional<GetStoreData> target() const { return chosen.value() ? chosen.value() : named.value(); }
  // The cashier keeps the terminal's store: a change under way stops, and a store the cashier chose is dropped.
  // A store the back office names stays named (it is tried again later).
  void keep();

  enum class Outcome {
    NothingNamed,   // no store is named, or the named one is the terminal's: nothing to do
    Busy,           // a change or a synchronisation runs already
    Offline,        // the back office cannot be asked now
    DrawersUnknown, // the drawer list of the terminal's store did not come: nothing changes
    DrawerOpen,     // a drawer of this terminal is open: a named store waits for its cash-out; a chosen store is
                    // refused (it stays chosen, for the cashier to try again or keep the terminal's store)
    Failed,         // the named store's catalogue was not downloaded: the terminal's store stays in use
    Stopped,        // the cashier kept the terminal's store for now
    Changed,        // the named store is the terminal's, with its catalogue in use
  };
  // The change to target(): the drawer list of the terminal's store; with a drawer of this terminal open it
  // waits (or is refused, for a chosen store: the screen says so); otherwise the store's catalogue is downloaded,
  // and the moment it is in use the store becomes the terminal's (the device's, the signed-in user's and the
  // preferences' store), the drawer names kept for the old store (all cashed out) are forgotten and nothing is
  // named or chosen any more. The cashier is told what came of it. Never throws.
  QCoro::Task<Outcome> change(QObject *context);
  // Stops a change under way; the terminal's store stays in use.
  void stop();

  // The download under way is a store change (the screen shows whose catalogue).
  std::optional<GetStoreData> changingTo() const { return m_changingTo; }

private:
  void reload();
  void dropChoice();
  void clearFailures();
  void refreshNotice();
  void onDrawerList();
  void take(const GetStoreData &store, const GetStoreData &before);
  QStringList openDrawerNames() const;

  CashController *m_cash = nullptr;
  // Why the change to target() did not happen: what kept the last attempt from asking for the catalogue (offline,
  // the drawers unchecked, a synchronisation running), and the back office's reason for the last catalogue it
  // did not send (it stands until the catalogue is asked for again). The first is told when there is one.
  QString m_attemptFailure;
  QString m_catalogueFailure;
  bool m_stopRequested = false;
  bool m_taken = false;         // the change under way has made the store the terminal's (its catalogue is in use)
  bool m_hadOpenDrawer = false; // the last drawer list held a drawer of this terminal open
  std::optional<GetStoreData> m_changingTo;
};
