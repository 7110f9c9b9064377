#include "app/pages/sync_screen/auto_sync_product.h"
#include "app/model/route_args.h"

#include "app/components/app_assets.h"
#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/confirmation_dialog.h"
#include "app/components/modal_dialog.h"
#include "app/components/app_style.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/pages/sync_screen/sync_progress_block.h"
#include "app/pages/sync_screen/sync_screen_start.h"
#include "core/navigator.h"
#include "core/shown_text.h"
#include "core/task.h"
#include "utils/local_storage/key_value_store.h"

#include <QCoroSignal>
#include <QPixmap>
#include <QPointer>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
bool storedSyncCompleted() {
  return dataStorages().readFlag(QString::fromLatin1(ProductSyncManager::kSyncCompletedKey)).value_or(false);
}

// Waits for the synchronisation that is already running to end.
QCoro::Task<SyncOutcome> runningSyncOutcome(ProductSyncManager &manager) {
  const auto outcome = co_await qCoro(&manager, &ProductSyncManager::syncFinished);
  co_return outcome;
}
} // namespace

AutoSyncProduct::AutoSyncProduct(QWidget *parent) : QWidget(parent), m_manager(ProductSyncManager::instance()) {
  setObjectName(QStringLiteral("AutoSyncProduct"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, syncCream());
  setPalette(pal);

  auto *column = new QVBoxLayout(this);
  column->addStretch();
  auto *logo = new QLabel(this);
  const QPixmap pix(assetFile(QStringLiteral("assets/images/png/Short_logo_Receipt.png")));
  if (!pix.isNull()) logo->setPixmap(pix.scaled(pix.size() / 3, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  column->addWidget(logo, 0, Qt::AlignHCenter);
  column->addSpacing(40);
  m_progress = new SyncProgressBlock(400, this);
  column->addWidget(m_progress, 0, Qt::AlignHCenter);

  m_error = new QLabel(this);
  m_error->setObjectName(QStringLiteral("syncErrorLabel"));
  m_error->setTextFormat(Qt::PlainText);
  m_error->setWordWrap(true);
  m_error->setAlignment(Qt::AlignCenter);
  m_error->setStyleSheet(style::text(dangerRed()));
  m_error->setFont(appFont(14, 500));
  m_error->hide();
  column->addSpacing(20);
  // In a row of its own between stretches: a centred label is laid out at its own width, and a reason that
  // wraps gets the lines it needs.
  m_error->setMinimumWidth(480);
  m_error->setMaximumWidth(720);
  auto *errorRow = new QHBoxLayout;
  errorRow->addStretch();
  errorRow->addWidget(m_error);
  errorRow->addStretch();
  column->addLayout(errorRow);
  m_retry = new QPushButton(QStringLiteral("Try Again"), this);
  m_retry->setObjectName(QStringLiteral("syncRetryButton"));
  m_retry->setCursor(Qt::PointingHandCursor);
  m_retry->setStyleSheet(style::sheet(QStringLiteral("QPushButton { background: @appColor; color: @pureWhite; border-radius: 8px; padding: 10px 24px; }")));
  m_retry->hide();
  column->addWidget(m_retry, 0, Qt::AlignHCenter);
  // The way back to sign-in, also while a synchronisation waits on a slow back office. It is left only on
  // purpose: the button never takes the keyboard focus, so a Space or an Enter (a cashier's, or a keyboard-wedge
  // scanner's) cannot press it, and leaving a download that runs asks first.
  column->addSpacing(12);
  m_back = new QPushButton(QStringLiteral("Back to Sign In"), this);
  m_back->setObjectName(QStringLiteral("syncBackButton"));
  m_back->setFocusPolicy(Qt::NoFocus);
  m_back->setCursor(Qt::PointingHandCursor);
  m_back->setStyleSheet(style::sheet(QStringLiteral("QPushButton { background: @pureWhite; color: @appColor; border: 1px solid @appColor; border-radius: 8px; "
                                       "padding: 10px 24px; }")));
  column->addWidget(m_back, 0, Qt::AlignHCenter);
  column->addStretch();

  connect(m_back, &QPushButton::clicked, this, [this] { startTask(_leaveToSignIn(), "leave the first synchronisation"); });
  connect(m_retry, &QPushButton::clicked, this, [this] {
    if (!m_running) startTask(_handleSyncPress(), "first synchronisation");
  });
  // The check runs once, after the screen has been put in place.
  startSyncScreen(this, m_progress, &m_manager, [this] { refreshProgress(); }, [this] { return _checkAndSync(); },
                  "first synchronisation");
}

QCoro::Task<void> AutoSyncProduct::_leaveToSignIn() {
  // A question already open is the one answered.
  if (m_leaveQuestion)
    if (DialogBarrier *open = DialogBarrier::enclosing(m_leaveQuestion); open && !open->isClosed()) co_return;
  QPointer<AutoSyncProduct> self(this);
  if (m_manager.isSyncing.value()) {
    // The safe answer comes first: it holds the dialog's keyboard focus, so a stray key keeps the download.
    auto holder = std::make_shared<QPointer<ConfirmationDialogComponent>>();
    auto *card = new ConfirmationDialogComponent(
        QStringLiteral("Stop the download?"),
        QStringLiteral("The catalogue is still downloading. Going back to sign-in stops it; it starts again at the next sign-in."),
        QStringLiteral("Stay"), QStringLiteral("Go Back"), [holder] {
          if (*holder) closeAppDialog(*holder, QVariant(true));
        });
    card->setObjectName(QStringLiteral("leaveFirstSyncDialog"));
    *holder = card;
    m_leaveQuestion = card;
    const QVariant answer = co_await showAppDialog(this, card);
    if (!self) co_return; // the synchronisation ended and the screen moved on meanwhile
    if (!answer.isValid() || !answer.toBool()) co_return;
  }
  // The running synchronisation stops (the catalogue in use stays whole) and the user picker opens; the stopped
  // run is no failure to report.
  m_left = true;
  m_manager.cancel();
  if (Navigator *nav = Navigator::instance()) nav->replaceAll(QStringLiteral("/login_users"));
}

void AutoSyncProduct::refreshProgress() {
  m_progress->setFraction(std::min(1.0, syncFraction(m_manager.fetchedCount.value(), m_manager.totalCount.value())));
}

QCoro::Task<void> AutoSyncProduct::_checkAndSync() {
  // The catalogue's stock is the warehouse's own: without a chosen warehouse the download would ask for none.
  // The warehouse is chosen first, and its selection leads back here.
  if (!AuthenticationController::hasStore()) {
    if (Navigator *nav = Navigator::instance())
      nav->replaceAll(QStringLiteral("/select_warehouse"), QVariant::fromValue(WarehouseSelectionArgs{false, true}));
    co_return;
  }
  // A completed synchronisation of another store's catalogue is not this terminal's: its store's is downloaded.
  m_otherStore = AuthenticationController::catalogueOfOtherStore().has_value();
  if (storedSyncCompleted() && !m_otherStore) {
    _navigateToNextScreen();
    co_return;
  }
  co_await _handleSyncPress();
}

QCoro::Task<void> AutoSyncProduct::_handleSyncPress() {
  QPointer<AutoSyncProduct> self(this);
  m_running = true;
  m_error->hide();
  m_retry->hide();
  ProductSyncManager &manager = m_manager;
  SyncOutcome outcome;
  if (manager.isSyncing.value()) {
    outcome = co_await runningSyncOutcome(manager);
  } else {
    // This screen is reached because the store does not hold a completed synchronisation for this tenant:
    // it synchronises without the repeat question, even when the manager still remembers an older one.
    if (manager.isSyncCompleted.value()) manager.isSyncCompleted = false;
    outcome = co_await manager.syncProducts();
    if (outcome.kind == SyncOutcome::Kind::AlreadyRunning && manager.isSyncing.value())
      outcome = co_await runningSyncOutcome(manager);
  }
  if (!self) co_return;
  m_running = false;
  if (m_left) co_return; // the cashier went back to sign-in
  if (outcome.completed()) {
    dataStorages().writeFlag(QString::fromLatin1(ProductSyncManager::kSyncCompletedKey), true);
    // The catalogue of the terminal's store came in place of another store's: the notice says what is so now.
    const std::optional<GetStoreData> store = getSavedWareHouse();
    if (m_otherStore && store && !AuthenticationController::catalogueOfOtherStore())
      if (Notifier *n = Notifier::instance())
        n->showToast(QStringLiteral("This terminal now sells from %1: its catalogue is in use.")
                         .arg(shown_text::brief(store->name.value_or(QString()))),
                     QStringLiteral("Store changed"), QStringLiteral("success"));
    _navigateToNextScreen();
    co_return;
  }
  showFailure(outcome.error.isEmpty() ? QStringLiteral("The synchronisation did not complete") : outcome.error);
}

void AutoSyncProduct::showFailure(const QString &error) {
  if (Notifier *n = Notifier::instance())
    n->showToast(QStringLiteral("Sync failed: ") + error, QStringLiteral("Error"), QStringLiteral("error"));
  m_error->setText(QStringLiteral("Sync failed: ") + error);
  m_error->show();
  m_retry->show();
}

void AutoSyncProduct::_navigateToNextScreen() {
  Navigator *nav = Navigator::instance();
  if (!nav) return;
  if (!AuthenticationController::hasStore())
    nav->replaceAll(QStringLiteral("/select_warehouse"), QVariant::fromValue(WarehouseSelectionArgs{false, true}));
  else nav->replaceAll(QStringLiteral("/home"));
}
