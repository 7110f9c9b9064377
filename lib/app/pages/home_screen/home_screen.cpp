#include "app/pages/home_screen/home_screen.h"
#include "core/common_method.h"
#include "core/log.h"

#include "app/components/colors.h"
#include "app/components/confirmation_dialog.h"
#include "app/components/permission/permission_wrapper.h"
#include "app/components/toast_overlay.h"
#include "app/controller/auth_controller/store_change_controller.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/sales_controller/product_grid_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/pages/custom_drawer/custom_drawer.h"
#include "app/pages/home_screen/home_registration.h"
#include "app/pages/home_screen/placeholder_page.h"
#include "app/pages/home_screen/store_change_banner.h"
#include "app/pages/profile_page/profile_page.h"
#include "app/pages/setting_screen/setting_screen.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/task.h"
#include "utils/local_storage/taxes/tax_hive_storage.h"
#include "utils/network_connectivity/network_connectivity.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QInputEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {
int g_liveHomeScreens = 0;

struct PlaceholderInfo {
  const char *title;
  const char *holds;
  const char *permission; // "" : the page gates itself
};

// What each page shows until its area registers it.
PlaceholderInfo placeholderOf(int index) {
  switch (index) {
  case HomePages::Sales:
    return {"Sales", "The product list and the cart.", ""};
  case HomePages::Customer:
    return {"Customer", "Customer list, details, loyalty points and order history.", "POS_VIEW_CUSTOMER"};
  case HomePages::CashManagement:
    return {"Cash Management", "Cash drawers and the store safe.", "POS_VIEW_CASH_MANAGEMENT"};
  case HomePages::Invoice:
    return {"Invoice", "Invoice list, invoice details, refunds and offline invoices.", "POS_VIEW_INVOICE"};
  case HomePages::Reconciliation:
    return {"Reconciliation", "Stock reconciliation of the store.", "VIEW_RECONCILIATION"};
  default:
    return {"", "", ""};
  }
}

QWidget *buildPage(int index) {
  if (index == HomePages::Setting) return new SettingScreen();
  if (index == HomePages::Profile) return new ProfilePage();
  if (auto factory = HomePages::pageFactory(index)) {
    if (QWidget *page = factory()) return page;
    qCWarning(lcUi).noquote() << "Home page" << index << "made no widget";
  }
  const PlaceholderInfo info = placeholderOf(index);
  QWidget *page = new PlaceholderPage(QString::fromUtf8(info.title), QString::fromUtf8(info.holds));
  const QString permission = QString::fromLatin1(info.permission);
  if (!permission.isEmpty()) return new PermissionWrapper(page, true, permission);
  return page;
}
} // namespace

int HomeScreen::liveCount() { return g_liveHomeScreens; }

QWidget *HomeScreen::makePage(int index) { return buildPage(index); }

HomeScreen::HomeScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("HomeScreen"));
  ++g_liveHomeScreens;
  qCInfo(lcUi).noquote() << "home screen mounted";

  m_home = Get::find<HomeScreenController>();

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  m_offlineBar = new QWidget(this);
  m_offlineBar->setObjectName(QStringLiteral("offlineBar"));
  m_offlineBar->setFixedHeight(kOfflineBarHeight);
  m_offlineBar->setAutoFillBackground(true);
  QPalette barPalette = m_offlineBar->palette();
  barPalette.setColor(QPalette::Window, offlineRed());
  m_offlineBar->setPalette(barPalette);
  m_offlineBar->setVisible(false);
  column->addWidget(m_offlineBar);

  // While the back office names a store the terminal does not sell from yet: which, and why.
  if (auto *change = Get::tryFind<StoreChangeController>()) {
    m_storeChange = new StoreChangeBanner(change, this);
    column->addWidget(m_storeChange);
  }

  auto *row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  column->addLayout(row, 1);

  m_drawer = new CustomDrawer(m_home->pageIndex(), this);
  row->addWidget(m_drawer);
  connect(m_drawer, &CustomDrawer::entryTapped, this, &HomeScreen::onEntryTapped);

  m_pageArea = new QWidget(this);
  m_pageArea->setObjectName(QStringLiteral("homePageArea"));
  m_pageLayout = new QVBoxLayout(m_pageArea);
  m_pageLayout->setContentsMargins(0, 0, 0, 0);
  row->addWidget(m_pageArea, 1);

  showPage(m_home->pageIndex());
  connect(&m_home->pageIndex, &ObservableBase::changed, this, [this] {
    if (m_home) showPage(m_home->pageIndex());
  });
  connect(m_home, &HomeScreenController::pageReopened, this, [this](int index) { showPage(index, true); });

  // Pointer events anywhere in this window restart the inactivity timer; they still reach their controls.
  qApp->installEventFilter(this);

  QPointer<HomeScreen> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    startTask(self->initialize(), "home screen start-up loads");
    startTask(self->checkConnectivity(), "home screen connectivity check");
  });

  m_home->startSession();
}

HomeScreen::~HomeScreen() {
  --g_liveHomeScreens;
  if (qApp) qApp->removeEventFilter(this);
  // Sign-out by any path replaces this screen: the last home screen to go ends the session's watches.
  if (g_liveHomeScreens == 0) {
    if (auto *home = Get::tryFind<HomeScreenController>()) home->endSession();
  }
}

void HomeScreen::showPage(int index, bool again) {
  if (index < 0 || index >= HomePages::kPageCount) {
    qCWarning(lcUi).noquote() << "Home page index out of range:" << index;
    return;
  }
  m_drawer->setSelectedIndex(index);
  if (index == m_pageIndex && m_page && !again) return;
  // The page shown is rebuilt from its factory each time it is selected: pages keep no state across a change.
  if (m_page) {
    m_pageLayout->removeWidget(m_page);
    m_page->hide();
    m_page->deleteLater();
  }
  m_pageIndex = index;
  QWidget *page = nullptr;
  try {
    page = buildPage(index);
  } catch (...) {
    task_detail::reportFailure("opening a home page", task_detail::describe(std::current_exception()));
    const PlaceholderInfo info = placeholderOf(index);
    page = new PlaceholderPage(QString::fromUtf8(info.title), QStringLiteral("This page could not be opened."));
  }
  page->setParent(m_pageArea);
  m_pageLayout->addWidget(page);
  page->show();
  m_page = page;
  fadeIn(page);
}

void HomeScreen::fadeIn(QWidget *page) {
  // The new page fades in over 100 ms; the effect is removed afterwards so the page paints directly again.
  auto *effect = new QGraphicsOpacityEffect(page);
  effect->setOpacity(0.0);
  page->setGraphicsEffect(effect);
  auto *animation = new QPropertyAnimation(effect, "opacity", effect);
  animation->setDuration(kPageFadeMs);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  QPointer<QWidget> target(page);
  connect(animation, &QPropertyAnimation::finished, page, [target] {
    if (target) target->setGraphicsEffect(nullptr);
  });
  animation->start();
}

void HomeScreen::onEntryTapped(int index) {
  if (m_home && m_home->navigationHeld()) {
    // Leaving now would drop the answer the page waits for.
    qCInfo(lcUi) << "side bar entry" << index << "waits: the page waits for the payment terminal";
    CommonMethod::showToastUsingDefaultSystem(this, QStringLiteral("Waiting for the payment terminal…"),
                                              QStringLiteral("Please wait"), QStringLiteral("error"));
    return;
  }
  if (index == CustomDrawer::kLogoutEntry) {
    confirmLogout();
    return;
  }
  if (!m_home) return;
  // The entry of the page already shown opens it afresh (the Invoice entry leads back to the list from a
  // finished refund), as it does from any other page.
  m_home->openPage(index);
}

void HomeScreen::confirmLogout() {
  QPointer<HomeScreenController> home(m_home);
  // A cart that is a sale holding money: the question says what becomes of that money.
  const SalesController *sale = Get::tryFind<SalesController>();
  startTask(showConfirmationDialog(
                this, sale ? sale->logoutQuestion() : QStringLiteral("Are you sure you want to Log out?"),
                [home] {
                  // The sign-out replaces the whole stack, the dialog included.
                  if (home) home->signOut(true);
                },
                QStringLiteral("Confirm")),
            "logout confirmation");
}

QCoro::Task<void> HomeScreen::checkConnectivity() {
  QPointer<HomeScreen> self(this);
  const bool offline = co_await isOffline();
  if (!self) co_return;
  // A cashier signed in offline because the back office failed works offline although the network is up.
  const OfflineController *mode = Get::tryFind<OfflineController>();
  setOffline(offline || (mode && mode->isOfflineMode.value()));
}

void HomeScreen::setOffline(bool offline) {
  m_offline = offline;
  m_offlineBar->setVisible(offline);
}

QCoro::Task<void> HomeScreen::initialize() {
  QPointer<HomeScreen> self(this);
  const bool online = co_await isOnline();
  if (!self) co_return;
  if (online) {
    if (auto *cash = Get::tryFind<CashController>()) startTask(cash->initDrawerListData(this), "drawer list load");
    for (const auto &load : HomeStartup::onlineLoads()) startTask(load.second(this), "home screen online load");
    TaxHiveStorage tax = co_await TaxHiveStorage::init();
    if (!self) co_return;
    co_await tax.loadAllTaxRelatedDataFromApi(this);
    if (!self) co_return;
  }
  if (auto *grid = Get::tryFind<ProductGridController>()) startTask(grid->getAllItemsGroup(), "item group load");
  m_initialized = true;
  Q_EMIT initialized();
}

bool HomeScreen::eventFilter(QObject *watched, QEvent *event) {
  const QEvent::Type type = event->type();
  const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
                     type == QEvent::TouchBegin || type == QEvent::TabletPress;
  const bool release = type == QEvent::MouseButtonRelease || type == QEvent::TouchEnd ||
                       type == QEvent::TabletRelease;
  if ((press || release) && watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == window()) {
    // A pointer event not taken by its widget travels up the parent chain: handle it once.
    const auto *input = static_cast<QInputEvent *>(event);
    if (input->timestamp() == m_lastPointerTimestamp && type == m_lastPointerType) return false;
    m_lastPointerTimestamp = input->timestamp();
    m_lastPointerType = type;
    if (press) {
      if (auto *toasts = dynamic_cast<ToastOverlay *>(Notifier::instance())) toasts->hideCurrent();
    }
    if (m_home) m_home->startOrRestartLogoutTimer();
  }
  return QWidget::eventFilter(watched, event);
}
