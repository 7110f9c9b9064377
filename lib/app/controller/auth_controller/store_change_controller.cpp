#include "app/controller/auth_controller/store_change_controller.h"
#include "core/log.h"

#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/product_sync/product_sync_manager.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/common_method.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/shown_text.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/product_storage.h"
#include "utils/network_connectivity/network_connectivity.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

namespace {

// A store's name as the cashier reads it in a notice or the banner (the one rule for every back-office name, cut
// to a line).
QString shownName(const std::optional<GetStoreData> &store) {
  const QString name = store ? shown_text::brief(store->name.value_or(QString())) : QString();
  return name.isEmpty() ? QStringLiteral("This terminal's store") : name;
}

// The same for the log: the name and its id, each on the log's one line.
QString loggedName(const GetStoreData &store) {
  return shown_text::logged(store.name.value_or(QString())) + QStringLiteral(" (") +
         shown_text::logged(store.id.value_or(QString())) + QLatin1Char(')');
}

QString idOf(const std::optional<GetStoreData> &store) { return store ? store->id.value_or(QString()) : QString(); }

// "Till 1", "Till 1 and Till 2", "Till 1, Till 2 and Till 3".
QString joinedNames(const QStringList &names) {
  if (names.size() <= 1) return names.value(0);
  return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

void notify(const QString &message, const QString &title, const char *kind) {
  CommonMethod::showToast(nullptr, message, title, QString::fromLatin1(kind));
}

// isChanging while a change runs, however it ends (the controller may be gone by then).
struct Changing {
  QPointer<StoreChangeController> owner;
  explicit Changing(StoreChangeController *o) : owner(o) { owner->isChanging.set(true); }
  ~Changing() {
    if (owner) owner->isChanging.set(false);
  }
};

} // namespace

StoreChangeController::StoreChangeController(QObject *parent) : QObject(parent) {
  // The authentication and cash controllers are registered before this one.
  auto *auth = Get::find<AuthenticationController>();
  m_cash = Get::find<CashController>();
  connect(m_cash, &CashController::drawerListLoadFinished, this, &StoreChangeController::onDrawerList);
  // A store the cashier chose belongs to the session it was chosen in: the next one starts without it.
  connect(auth, &AuthenticationController::signedIn, this, [this] { dropChoice(); });
  reload();
}

void StoreChangeController::nameStore(const GetStoreData &store) {
  try {
    ProductStorageImp::init().saveNamedStore(store);
  } catch (const std::exception &e) {
    qCWarning(lcAuth).noquote() << "The store the back office names was not kept: " + QString::fromUtf8(e.what());
  }
  if (auto *self = Get::tryFind<StoreChangeController>()) self->reload();
}

void StoreChangeController::forgetNamedStore() {
  try {
    ProductStorageImp storage = ProductStorageImp::init();
    if (storage.getNamedStore()) storage.saveNamedStore(std::nullopt);
  } catch (const std::exception &e) {
    qCWarning(lcAuth).noquote() << "The named store was not forgotten: " + QString::fromUtf8(e.what());
  }
  if (auto *self = Get::tryFind<StoreChangeController>()) self->reload();
}

std::optional<GetStoreData> StoreChangeController::namedStore() {
  try {
    const std::optional<GetStoreData> store = ProductStorageImp::init().getNamedStore();
    // A store named as the terminal's own is no change.
    if (store && store->id == idOf(AuthenticationController::deviceWarehouse())) return std::nullopt;
    return store;
  } catch (const std::exception &e) {
    qCWarning(lcAuth).noquote() << "The named store could not be read: " + QString::fromUtf8(e.what());
    return std::nullopt;
  }
}

void StoreChangeController::reload() {
  const std::optional<GetStoreData> before = target();
  named.set(namedStore());
  // Why a change did not happen is told of the store it went to only.
  if (target() != before) clearFailures();
  refreshNotice();
}

void StoreChangeController::choose(const GetStoreData &store) {
  const std::optional<GetStoreData> before = target();
  chosen.set(store);
  if (target() != before) clearFailures();
  qCInfo(lcAuth).noquote() << "The cashier chose " + loggedName(store) + " for this terminal: its catalogue is downloaded first";
  refreshNotice();
}

void StoreChangeController::clearFailures() {
  m_attemptFailure.clear();
  m_catalogueFailure.clear();
}

void StoreChangeController::dropChoice() {
  if (!chosen.value()) return;
  const std::optional<GetStoreData> before = target();
  chosen.set(std::nullopt);
  if (target() != before) clearFailures();
  refreshNotice();
}

void StoreChangeController::keep() {
  if (const std::optional<GetStoreData> store = chosen.value())
    qCInfo(lcAuth).noquote() << "The cashier keeps this terminal's store: " + loggedName(*store) + " is not taken";
  stop();
  dropChoice();
}

QStringList StoreChangeController::openDrawerNames() const {
  QStringList names;
  for (const DrawerModelData &d : m_cash->myDrawers.value())
    if (d.isOpen.value_or(false)) names << shown_text::brief(d.name.value_or(QString()));
  return names;
}

void StoreChangeController::refreshNotice() {
  const std::optional<GetStoreData> coming = target();
  if (!coming) {
    notice.set(QString());
    return;
  }
  const QString to = shownName(coming);
  const QString in = shownName(AuthenticationController::deviceWarehouse());
  const QStringList drawers = openDrawers.value();
  const QString isOrAre = drawers.size() == 1 ? QStringLiteral("is") : QStringLiteral("are");
  // Why the store did not change stands while it holds, drawers opened since or not.
  const QString failure = m_attemptFailure.isEmpty() ? m_catalogueFailure : m_attemptFailure;
  if (chosen.value()) {
    // The cashier's choice does not wait for a drawer: it is tried again when the cashier asks.
    const QString said = QStringLiteral("%1 was chosen for this terminal. ").arg(to);
    if (!failure.isEmpty())
      notice.set(said + in + QStringLiteral(" stays in use: ") + failure +
                 (drawers.isEmpty() ? QString()
                                    : QStringLiteral(" %1 %2 open on this terminal.").arg(joinedNames(drawers), isOrAre)));
    else if (!drawers.isEmpty())
      notice.set(said + QStringLiteral("%1 stays in use while %2 %3 open on this terminal.").arg(in, joinedNames(drawers), isOrAre));
    else
      notice.set(said + QStringLiteral("%1 stays in use until %2's catalogue is downloaded.").arg(in, to));
    return;
  }
  const QString said = QStringLiteral("The back office names %1 for this terminal. ").arg(to);
  if (!failure.isEmpty())
    notice.set(said + in + QStringLiteral(" stays in use: ") + failure +
               (drawers.isEmpty() ? QString()
                                  : QStringLiteral(" The change is tried again once %1 %2 cashed out.").arg(joinedNames(drawers), isOrAre)));
  else if (!drawers.isEmpty())
    notice.set(said + QStringLiteral("%1 stays in use until %2 %3 cashed out; then %4's catalogue is downloaded.")
                          .arg(in, joinedNames(drawers), isOrAre, to));
  else
    notice.set(said + QStringLiteral("%1 stays in use until %2's catalogue is downloaded.").arg(in, to));
}

void StoreChangeController::onDrawerList() {
  const bool open = m_cash->anyMyDrawerOpen();
  const bool cashedOut = m_hadOpenDrawer && !open;
  m_hadOpenDrawer = open;
  openDrawers.set(openDrawerNames());
  refreshNotice();
  // The last drawer of this terminal was cashed out: the change to the named store it waited for happens now
  // (its screen checks the drawers again and downloads the catalogue). A store the cashier chose is tried when
  // the cashier asks.
  if (!cashedOut || chosen.value() || !named.value() || isChanging.value()) return;
  if (getSessionText(session_keys::token).isEmpty()) return;
  qCInfo(lcAuth).noquote() << "No drawer of this terminal is open any more: the change to " + loggedName(*named.value()) +
                                  " is made";
  // On the next loop turn, after the cash-out's own steps: its screen runs the change.
  QTimer::singleShot(0, this, [this] {
    if (named.value() && !isChanging.value())
      if (Navigator *nav = Navigator::instance()) nav->replaceAll(QString::fromLatin1(kRoute));
  });
}

void StoreChangeController::stop() {
  if (!isChanging.value()) return;
  m_stopRequested = true;
  // Once the catalogue is in use the change is made: what the synchronisation still does is the new store's.
  if (auto *sync = Get::tryFind<ProductSyncManager>(); sync && m_changingTo && !m_taken) sync->cancel();
}

void StoreChangeController::take(const GetStoreData &store, const GetStoreData &before) {
  // Runs the moment the named store's catalogue is in use: the terminal's store changes with it.
  AuthenticationController::saveDeviceWarehouse(store);
  if (getSavedWareHouse()) saveSelectedWareHouse(store);
  Preferences::saveStore(store);
  // The drawers named for the old store are all cashed out (the change waited for it).
  clearSelectedPOSProfileNames();
  try {
    ProductStorageImp storage = ProductStorageImp::init();
    storage.saveStoreName(store.name.value_or(QString()));
    storage.saveNamedStore(std::nullopt);
  } catch (const std::exception &e) {
    qCWarning(lcAuth).noquote() << "The new store's details were not all kept: " + QString::fromUtf8(e.what());
  }
  if (auto *auth = Get::tryFind<AuthenticationController>()) auth->selectedStore = store;
  qCInfo(lcAuth).noquote() << "The terminal's store is now " + loggedName(store) + ", was " + loggedName(before) +
                                  ": its catalogue is in use";
  clearFailures();
  m_taken = true;
  named.set(std::nullopt);
  chosen.set(std::nullopt);
  openDrawers.set({});
  refreshNotice();
}

QCoro::Task<StoreChangeController::Outcome> StoreChangeController::change(QObject *context) {
  reload();
  const std::optional<GetStoreData> terminal = AuthenticationController::deviceWarehouse();
  // A choice of the store in use is no change.
  if (chosen.value() && terminal && idOf(chosen.value()) == idOf(terminal)) dropChoice();
  const std::optional<GetStoreData> target = this->target();
  const bool byCashier = chosen.value().has_value();
  if (!target || !terminal) co_return Outcome::NothingNamed;
  if (isChanging.value()) co_return Outcome::Busy;
  Changing changing(this);
  m_stopRequested = false;
  m_taken = false;
  // What kept the last attempt from reaching the catalogue is this attempt's to find again; the back office's
  // reason for a catalogue it did not send stands until the catalogue is asked for again.
  m_attemptFailure.clear();
  refreshNotice();
  QPointer<StoreChangeController> self(this);
  QPointer<QObject> guard(context);
  const QString to = shownName(target);
  const QString in = shownName(terminal);

  if (co_await isOffline()) {
    qCInfo(lcAuth).noquote() << "Offline: the change to " + loggedName(*target) + " waits";
    if (self) {
      m_attemptFailure = QStringLiteral("this terminal is offline.");
      refreshNotice();
    }
    notify(QStringLiteral("This terminal is offline: %1 stays in use.").arg(in), QStringLiteral("Store not changed"), "error");
    co_return Outcome::Offline;
  }
  if (!self) co_return Outcome::Stopped;

  // This terminal's drawers in its store: one of them open holds the change until it is cashed out there (or
  // refuses the cashier's own).
  const bool answered = co_await m_cash->reloadDrawerList(guard.data());
  if (!self) co_return Outcome::Stopped;
  if (m_stopRequested) co_return Outcome::Stopped;
  if (!answered) {
    m_attemptFailure = QStringLiteral("this terminal's drawers could not be checked.");
    refreshNotice();
    qCWarning(lcAuth).noquote() << "The change to " + loggedName(*target) + " waits: this terminal's drawers could not be checked";
    notify(QStringLiteral("This terminal's drawers could not be checked: %1 stays in use.").arg(in),
           QStringLiteral("Store not changed"), "error");
    co_return Outcome::DrawersUnknown;
  }
  const QStringList open = openDrawerNames();
  openDrawers.set(open);
  if (!open.isEmpty() && byCashier) {
    // A store the cashier chose is refused while a drawer of this terminal is open (the screen says so); it
    // stays chosen until the cashier tries again or keeps the terminal's store.
    refreshNotice();
    qCInfo(lcAuth).noquote() << "The change to " + loggedName(*target) + " is refused: a drawer of this terminal is open";
    co_return Outcome::DrawerOpen;
  }
  if (!open.isEmpty()) {
    refreshNotice();
    qCInfo(lcAuth).noquote() << "The change to " + loggedName(*target) + " waits for this terminal's open drawers";
    // A change that waits is news, not a failure.
    notify(QStringLiteral("%1 stays in use until %2 %3 cashed out; then this terminal changes to %4.")
               .arg(in, joinedNames(open), open.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"), to),
           QStringLiteral("Store change waiting"), "info");
    co_return Outcome::DrawerOpen;
  }

  // The store's catalogue: it replaces the one in use only while the change is still wanted, and the
  // terminal's store changes in the same moment.
  ProductSyncManager *sync = Get::tryFind<ProductSyncManager>();
  if (!sync) co_return Outcome::Busy;
  const QString targetId = idOf(target);
  const QString terminalId = idOf(terminal);
  std::function<bool()> wanted = [self, targetId, terminalId] {
    return self && !self->m_stopRequested && idOf(self->target()) == targetId &&
           idOf(AuthenticationController::deviceWarehouse()) == terminalId && !self->m_cash->anyMyDrawerOpen();
  };
  bool taken = false;
  bool *takenAt = &taken;
  const GetStoreData store = *target;
  const GetStoreData before = *terminal;
  std::function<void()> switched = [self, store, before, takenAt] {
    *takenAt = true;
    if (self) self->take(store, before);
  };
  m_changingTo = target;
  qCInfo(lcAuth).noquote() << "The catalogue of " + loggedName(*target) + " is downloaded for the change";
  QCoro::Task<SyncOutcome> running = sync->syncStore(store, wanted, switched);
  const SyncOutcome outcome = co_await std::move(running);
  if (!self) co_return taken ? Outcome::Changed : Outcome::Stopped;
  m_changingTo.reset();
  if (taken) {
    // The cashier's own change reads as the warehouse saved, now that it is.
    if (byCashier) notify(QStringLiteral("Warehouse Updated!"), QStringLiteral("Success"), "success");
    else
      notify(QStringLiteral("This terminal now sells from %1 (was %2): %1's catalogue is in use.").arg(to, in),
             QStringLiteral("Store changed"), "success");
    co_return Outcome::Changed;
  }
  if (outcome.kind == SyncOutcome::Kind::AlreadyRunning) {
    qCInfo(lcAuth).noquote() << "The change to " + loggedName(*target) + " waits: a synchronisation is running";
    m_attemptFailure = QStringLiteral("a synchronisation was running; try again once it has ended.");
    refreshNotice();
    co_return Outcome::Busy;
  }
  if (m_stopRequested) {
    qCInfo(lcAuth).noquote() << "The change to " + loggedName(*target) + " was stopped by the cashier";
    co_return Outcome::Stopped;
  }
  m_catalogueFailure = QStringLiteral("%1's catalogue could not be downloaded. ").arg(to) + outcome.error;
  refreshNotice();
  qCWarning(lcAuth).noquote() << "The change to " + loggedName(*target) + " waits: its catalogue was not downloaded: " +
                                     shown_text::logged(outcome.error);
  notify(QStringLiteral("%1's catalogue could not be downloaded: %2 stays in use.").arg(to, in),
         QStringLiteral("Store not changed"), "error");
  co_return Outcome::Failed;
}
