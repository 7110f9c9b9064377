#pragma once
// The store the back office names for this terminal, taken once it can be. The start-up's device check may name
// another store than the one the terminal sells from; that store becomes the terminal's only when no drawer of
// this terminal is open (a drawer is cashed out in the store it was opened in) and its catalogue has been
// downloaded. Until then the terminal sells from its own store and says which store is named and why it is not
// in use yet. The named store is kept on disk (the vendor details' "namedStore"), so a restart keeps it.
//
// The change is tried at each online sign-in, after a cash-out that leaves no drawer of this terminal open, and
// when the cashier asks (the home screen's notice). It runs on the store-change screen, which holds the counter
// while the catalogue downloads, so no drawer of the old store is opened meanwhile.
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
  // While a store is named: which one, and why the terminal's store is still in use; empty otherwise.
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

  enum class Outcome {
    NothingNamed,   // no store is named, or the named one is the terminal's: nothing to do
    Busy,           // a change or a synchronisation runs already
    Offline,        // the back office cannot be asked now
    DrawersUnknown, // the drawer list of the terminal's store did not come: nothing changes
    DrawerOpen,     // a drawer of this terminal is open: the change waits for its cash-out
    Failed,         // the named store's catalogue was not downloaded: the terminal's store stays in use
    Stopped,        // the cashier kept the terminal's store for now
    Changed,        // the named store is the terminal's, with its catalogue in use
  };
  // The change: the drawer list of the terminal's store; with a drawer of this terminal open it waits; otherwise
  // the named store's catalogue is downloaded, and the moment it is in use the named store becomes the
  // terminal's (the device's, the signed-in user's and the preferences' store), and the drawer names kept for the
  // old store (all cashed out) are forgotten. The cashier is told what came of it. Never throws.
  QCoro::Task<Outcome> change(QObject *context);
  // Stops a change under way; the terminal's store stays in use.
  void stop();

  // The download under way is a store change (the screen shows whose catalogue).
  std::optional<GetStoreData> changingTo() const { return m_changingTo; }

private:
  void reload();
  void refreshNotice();
  void onDrawerList();
  void take(const GetStoreData &store, const GetStoreData &before);
  QStringList openDrawerNames() const;

  CashController *m_cash = nullptr;
  QString m_failure;            // why the last change did not happen (the back office's reason included)
  bool m_stopRequested = false;
  bool m_hadOpenDrawer = false; // the last drawer list held a drawer of this terminal open
  std::optional<GetStoreData> m_changingTo;
};
