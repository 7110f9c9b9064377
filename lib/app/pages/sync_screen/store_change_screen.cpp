/*
 * Builds the store-change screen and drives the change through StoreChangeController. The
 * constructor looks up the controller and the sync manager in the registry; either may be absent.
 * It words the title, message and keep button from the target store, the terminal's store and
 * whether the cashier chose the target. It then hands the progress block, refreshProgress and run
 * to startSyncScreen. run awaits the change, shows the open-drawer refusal when it applies, emits
 * finished and replaces the navigation stack with the home screen.
 */
#include "app/pages/sync_screen/store_change_screen.h"

#include "app/components/app_assets.h"
#include "app/components/app_style.h"
#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/product_sync/product_sync_manager.h"
#include "app/pages/home_screen/home_registration.h"
#include "app/pages/login_module/warehouse_selection_screen.h"
#include "app/pages/sync_screen/sync_progress_block.h"
#include "app/pages/sync_screen/sync_screen_start.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/shown_text.h"

#include <QHBoxLayout>
#include <QPixmap>
#include <QVBoxLayout>

namespace {
// No store, no name, or a name that brief() turns empty all fall back to the generic wording, e.g.
// "Changing to this terminal's store".
QString shownStoreName(const std::optional<GetStoreData> &store) {
  const QString name = store ? shown_text::brief(store->name.value_or(QString())) : QString();
  return name.isEmpty() ? QStringLiteral("this terminal's store") : name;
}
} // namespace

StoreChangeScreen::StoreChangeScreen(QWidget *parent)
    : QWidget(parent), m_change(Get::tryFind<StoreChangeController>()), m_sync(Get::tryFind<ProductSyncManager>()) {
  setObjectName(QStringLiteral("StoreChangeScreen"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, syncCream());
  setPalette(pal);

  // With no controller there is no target and m_byCashier stays false, so the back-office wording
  // is used.
  const std::optional<GetStoreData> target = m_change ? m_change->target() : std::nullopt;
  m_byCashier = m_change && m_change->chosen.value().has_value();
  const QString to = shownStoreName(target);
  const QString in = shownStoreName(AuthenticationController::deviceWarehouse());

  auto *column = new QVBoxLayout(this);
  column->addStretch();
  auto *logo = new QLabel(this);
  const QPixmap pix(assetFile(QStringLiteral("assets/images/png/Short_logo_Receipt.png")));
  // A missing image leaves the logo label empty; a found one is shown at a third of its size.
  if (!pix.isNull()) logo->setPixmap(pix.scaled(pix.size() / 3, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  column->addWidget(logo, 0, Qt::AlignHCenter);
  column->addSpacing(24);
  m_title = new QLabel(QStringLiteral("Changing to %1").arg(to), this);
  m_title->setObjectName(QStringLiteral("storeChangeTitle"));
  m_title->setTextFormat(Qt::PlainText);
  m_title->setFont(appFont(28, 700));
  m_title->setStyleSheet(style::text(inkText()));
  m_title->setAlignment(Qt::AlignCenter);
  // In a row of its own between stretches, at a width a long store name can wrap in.
  m_title->setWordWrap(true);
  m_title->setMinimumWidth(600);
  m_title->setMaximumWidth(900);
  auto *titleRow = new QHBoxLayout;
  titleRow->addStretch();
  titleRow->addWidget(m_title);
  titleRow->addStretch();
  column->addLayout(titleRow);
  column->addSpacing(12);
  const QString said = m_byCashier ? QStringLiteral("%1 was chosen for this terminal.").arg(to)
                                   : QStringLiteral("The back office names %1 for this terminal.").arg(to);
  m_message = new QLabel(said + QStringLiteral(" Its catalogue is downloaded now; %1 stays in use until it is.").arg(in), this);
  m_message->setObjectName(QStringLiteral("storeChangeMessage"));
  m_message->setTextFormat(Qt::PlainText);
  m_message->setFont(appFont(SyncProgressBlock::kBodyTextPx, 500));
  m_message->setStyleSheet(style::text(captionText()));
  m_message->setAlignment(Qt::AlignCenter);
  m_message->setWordWrap(true);
  m_message->setMinimumWidth(480);
  m_message->setMaximumWidth(720);
  auto *messageRow = new QHBoxLayout;
  messageRow->addStretch();
  messageRow->addWidget(m_message);
  messageRow->addStretch();
  column->addLayout(messageRow);
  column->addSpacing(32);
  m_progress = new SyncProgressBlock(400, this);
  column->addWidget(m_progress, 0, Qt::AlignHCenter);
  column->addSpacing(32);
  // A store the back office names is tried again later; one the cashier chose is dropped.
  m_keep = new QPushButton((m_byCashier ? QStringLiteral("Keep %1") : QStringLiteral("Keep %1 for now")).arg(in), this);
  m_keep->setObjectName(QStringLiteral("storeChangeKeepButton"));
  m_keep->setCursor(Qt::PointingHandCursor);
  m_keep->setStyleSheet(style::sheet(QStringLiteral("QPushButton { background: @pureWhite; color: @appColor; border: 1px solid "
                                                    "@appColor; border-radius: 8px; padding: 10px 24px; }")));
  column->addWidget(m_keep, 0, Qt::AlignHCenter);
  column->addStretch();

  // Without a controller the keep button does nothing.
  connect(m_keep, &QPushButton::clicked, this, [this] {
    if (m_change) m_change->keep();
  });
  startSyncScreen(this, m_progress, m_sync, [this] { refreshProgress(); }, [this] { return run(); }, "store change");
}

// For example 300 fetched of 400 gives 0.75; a total of 0 gives 0 through syncFraction, and a
// count above the total is capped at 1.0.
void StoreChangeScreen::refreshProgress() {
  // Only the store change's own download moves the bar.
  const bool ours = m_change && m_sync && m_change->changingTo() && m_sync->isSyncing.value();
  m_progress->setFraction(ours ? std::min(1.0, syncFraction(m_sync->fetchedCount.value(), m_sync->totalCount.value())) : 0.0);
}

QCoro::Task<void> StoreChangeScreen::run() {
  QPointer<StoreChangeScreen> self(this);
  // NothingNamed is the outcome used when there is no controller to run a change.
  StoreChangeController::Outcome outcome = StoreChangeController::Outcome::NothingNamed;
  if (m_change) {
    QCoro::Task<StoreChangeController::Outcome> changing = m_change->change(this);
    outcome = co_await std::move(changing);
  }
  // The screen may have been closed while the change ran; past this point every step uses its
  // members.
  if (!self) co_return;
  // The cashier's own change is refused while a drawer of this terminal is open, in the words the Warehouse tab
  // uses ("Ok" opens Cash Management).
  if (outcome == StoreChangeController::Outcome::DrawerOpen && m_byCashier) {
    // The bar stops and the keep button goes before the refusal is shown, as there is no change
    // left to keep or follow.
    m_progress->stopAnimation();
    m_keep->hide();
    co_await showOpenDrawerRefusal(this);
    // Checked again because the screen can go while the refusal dialog is open.
    if (!self) co_return;
  }
  // finished is emitted for every outcome, the refused one included, before the home screen opens.
  Q_EMIT finished(outcome);
  // The new store's drawer is opened on Cash Management before anything is sold there.
  if (outcome == StoreChangeController::Outcome::Changed)
    if (auto *home = Get::tryFind<HomeScreenController>()) home->pageIndex.set(HomePages::CashManagement);
  // replaceAll leaves nothing behind to return to this screen.
  if (Navigator *nav = Navigator::instance()) nav->replaceAll(QStringLiteral("/home"));
}
