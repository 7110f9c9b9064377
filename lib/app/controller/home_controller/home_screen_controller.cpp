#include "app/controller/home_controller/home_screen_controller.h"
#include "core/log.h"

#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/customer_controller/customer_controller.h"
#include "app/controller/sales_controller/product_grid_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/registry.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/repository/sign_in_repository.h"

#include <QDebug>

#ifndef POS_VERSION
#define POS_VERSION "0.0.0"
#endif

namespace {
HomeScreenController::Timing &timingRef() {
  static HomeScreenController::Timing t;
  return t;
}
std::function<QString()> &versionSource() {
  static std::function<QString()> source = [] { return QStringLiteral(POS_VERSION); };
  return source;
}

bool tokenStored() {
  try {
    const QString token = QStringLiteral("token");
    if (const std::optional<QString> text = dataStorages().readText(token)) return !text->isEmpty();
    // Any other stored value counts as a token only when it is not null (a stored token is always text).
    return dataStorages().holdsValue(token);
  } catch (const std::exception &e) {
    qCWarning(lcControllers).noquote() << "Session token unreadable:" << e.what();
    return false;
  }
}
} // namespace

HomeScreenController::HomeScreenController(QObject *parent) : QObject(parent) {
  m_inactivity.setSingleShot(true);
  m_inactivity.setTimerType(Qt::PreciseTimer);
  connect(&m_inactivity, &QTimer::timeout, this, &HomeScreenController::onInactivityTimeout);
  connect(&m_drawerTick, &QTimer::timeout, this, &HomeScreenController::checkPosProfile);

  QString version;
  try {
    version = versionSource() ? versionSource()() : QString();
  } catch (const std::exception &e) {
    qCWarning(lcControllers).noquote() << "Application version unavailable:" << e.what();
  }
  appVersionText = version;
  qCInfo(lcControllers).noquote() << "Current App Version: " + version;
}

void HomeScreenController::openPage(int index) {
  if (pageIndex() == index) Q_EMIT pageReopened(index);
  else pageIndex = index;
}

HomeScreenController::~HomeScreenController() { endSession(); }

void HomeScreenController::setTiming(const Timing &timing) { timingRef() = timing; }
HomeScreenController::Timing HomeScreenController::timing() { return timingRef(); }
void HomeScreenController::setVersionSource(std::function<QString()> source) { versionSource() = std::move(source); }

void HomeScreenController::startSession() {
  if (!m_sessionActive) {
    m_sessionActive = true;
    ++m_sessionGeneration;
    m_pendingChecks = 0;
    m_drawerTick.setInterval(int(timingRef().drawerTick.count()));
    startOrRestartLogoutTimer();
    checkPosProfile();
    m_drawerTick.start();
    return;
  }
  startOrRestartLogoutTimer();
}

void HomeScreenController::endSession() {
  m_inactivity.stop();
  m_drawerTick.stop();
  if (m_sessionActive) ++m_sessionGeneration;
  m_sessionActive = false;
  m_pendingChecks = 0;
}

void HomeScreenController::startOrRestartLogoutTimer() {
  m_inactivity.stop();
  if (!m_sessionActive) return;
  if (!tokenStored()) return;
  m_inactivity.start(int(timingRef().inactivity.count()));
}

void HomeScreenController::onInactivityTimeout() {
  qCInfo(lcControllers).noquote() << "sec passed --";
  Q_EMIT inactivityTimedOut();
  signOut(false);
}

void HomeScreenController::checkPosProfile() {
  auto *cash = Get::tryFind<CashController>();
  // Only the back office's own answer says that no drawer is open here: a failed load keeps the stored one.
  if (cash && cash->isDrawerListLoaded() && cash->drawerListAnswered()) {
    bool allClosed = true;
    for (const DrawerModelData &drawer : cash->myDrawers()) {
      if (drawer.buttonName.value_or(QString()) != QStringLiteral("Open")) {
        allClosed = false;
        break;
      }
    }
    // Written only when it changes: the tick runs every 300 ms and each write rewrites the session file.
    if (allClosed) {
      const std::optional<QString> current = getSelectedPOSProfileName();
      if (!current || !current->isEmpty()) saveSelectedPOSProfileName(QString());
    }
  }

  // Each tick's recomputation runs on its own; a later tick does not cancel an earlier one. The end of the
  // session drops them all (generation check).
  const quint64 generation = m_sessionGeneration;
  ++m_pendingChecks;
  QTimer::singleShot(int(timingRef().drawerRecheck.count()), this, [this, generation] {
    if (generation != m_sessionGeneration) return;
    --m_pendingChecks;
    if (auto *c = Get::tryFind<CashController>()) c->checkDrawerOpened();
  });
}

void HomeScreenController::signOut(bool fromLogoutEntry) {
  endSession();
  pageIndex = 0;
  settingsTabIndex = 0;
  invoiceDetailsShown = false;
  invoiceRefundShown = false;
  invoiceDetailsToggled = false;
  if (fromLogoutEntry) {
    if (auto *cash = Get::tryFind<CashController>()) cash->drawerSelectPending = true;
  }
  if (auto *auth = Get::tryFind<AuthenticationController>()) auth->onSignOut();
  // The next cashier starts with no cart, no customer and no discount or reward of this sale.
  if (auto *sale = Get::tryFind<SalesController>()) sale->onSignOut();
  // Nor the customers, the search or the form values of the previous one.
  if (auto *customers = Get::tryFind<CustomerController>()) customers->onSignOut();
  // Nor the product list's group and search.
  if (auto *grid = Get::tryFind<ProductGridController>()) grid->onSignOut();
  SignInRepository::signOut();
  Q_EMIT signedOut();
}
