/*
 * Warehouse choice screen. The dropdown lists the stores in the controller's allStores. rebuild
 * works out the title, dropdown, waiting note, error, Try Again, Back and Save/Next visibility
 * from allStores, storeListError, isLoadingStores and m_loaded, and runs on every change of those
 * observables. The constructor only builds widgets and defers open. open starts the store fetch,
 * restores a saved warehouse and, in the sign-in flow, moves on by itself after g_autoMoveMs.
 * Choosing a name sets the controller's selectedStore. The button saves through
 * saveWarehouseChoice, which can refuse while a drawer is open.
 */
#include "app/pages/login_module/warehouse_selection_screen.h"
#include "core/log.h"

#include "app/components/app_text_style.h"
#include "app/components/confirmation_dialog.h"
#include "app/components/custom_dropdown.h"
#include "app/components/modal_dialog.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/widget/my_buttom.h"
#include "app/components/app_style.h"
#include "app/components/colors.h"
#include "core/common_method.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/task.h"

#include <QDebug>
#include <QPointer>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Wait before a saved warehouse leads to goHome automatically. It is shared by all instances.
int g_autoMoveMs = 2000;
} // namespace

void WareHoueseSelectionScreen::setAutoMoveMs(int ms) { g_autoMoveMs = ms; }

QCoro::Task<void> showOpenDrawerRefusal(QObject *context) {
  // The dialog's callback closes the topmost dialog before opening cash management.
  co_await showConfirmationDialog(
      context, QStringLiteral("Please close existing drawer to change warehouse!"),
      [] {
        closeTopDialog();
        AuthenticationController::showCashManagement();
      },
      QStringLiteral("Open Drawer Exists!"), QStringLiteral("Cancel"), QStringLiteral("Ok"));
}

WareHoueseSelectionScreen::WareHoueseSelectionScreen(bool fromSettings, QWidget *parent, bool thenFirstSync)
    : QWidget(parent), m_auth(Get::find<AuthenticationController>()), m_fromSettings(fromSettings),
      m_thenFirstSync(thenFirstSync && !fromSettings) {
  setObjectName(QStringLiteral("/select_warehouse"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  // The background is white when opened from settings and sand in the sign-in flow.
  pal.setColor(QPalette::Window, fromSettings ? pureWhite() : signInSand());
  setPalette(pal);
  auto *l = new QVBoxLayout(this);
  l->setAlignment(Qt::AlignHCenter);
  l->addStretch();
  m_title = new QLabel(QStringLiteral("Please wait..."), this);
  m_title->setObjectName(QStringLiteral("title"));
  m_title->setFont(appFont(35, 700));
  m_title->setAlignment(Qt::AlignCenter);
  l->addWidget(m_title, 0, Qt::AlignHCenter);
  m_dropdown = new CustomDropdown(false, [this](const QVariant &v) {
    // The "Select an option" entry carries a null QVariant, which becomes nullopt.
    handleWarehouseSelection(v.isNull() ? std::nullopt : std::optional<QString>(v.toString()));
  }, {}, QVariant(), this);
  m_dropdown->setObjectName(QStringLiteral("warehouses"));
  m_dropdown->setMinimumWidth(420);
  l->addWidget(m_dropdown, 0, Qt::AlignHCenter);
  // While the store list is on its way and none is shown: that it is asked for.
  m_waiting = new QLabel(QStringLiteral("Asking the back office for its stores\u2026"), this);
  m_waiting->setObjectName(QStringLiteral("storeListWaiting"));
  m_waiting->setTextFormat(Qt::PlainText);
  m_waiting->setAlignment(Qt::AlignCenter);
  m_waiting->setFont(appFont(14, 500));
  m_waiting->setStyleSheet(style::text(captionText()));
  l->addWidget(m_waiting, 0, Qt::AlignHCenter);
  // A store list that did not come, or has no store to choose: why, and the ways on.
  m_error = new QLabel(this);
  m_error->setObjectName(QStringLiteral("storeListError"));
  m_error->setTextFormat(Qt::PlainText);
  m_error->setWordWrap(true);
  m_error->setAlignment(Qt::AlignCenter);
  m_error->setFont(appFont(14, 500));
  m_error->setStyleSheet(style::text(dangerRed()));
  m_error->setMinimumWidth(480);
  m_error->setMaximumWidth(720);
  l->addSpacing(12);
  // In a row of its own between stretches: laid out at its own width, a cause that wraps gets its lines.
  auto *errorRow = new QHBoxLayout;
  errorRow->addStretch();
  errorRow->addWidget(m_error);
  errorRow->addStretch();
  l->addLayout(errorRow);
  auto *ways = new QHBoxLayout;
  ways->setSpacing(12);
  ways->addStretch();
  m_retry = new QPushButton(QStringLiteral("Try Again"), this);
  m_retry->setObjectName(QStringLiteral("storeListRetry"));
  m_retry->setCursor(Qt::PointingHandCursor);
  m_retry->setStyleSheet(style::sheet(QStringLiteral("QPushButton { background: @appColor; color: @pureWhite; border-radius: 8px; "
                                                     "padding: 10px 24px; }")));
  ways->addWidget(m_retry);
  m_back = new QPushButton(QStringLiteral("Back to Sign In"), this);
  m_back->setObjectName(QStringLiteral("storeListBack"));
  m_back->setCursor(Qt::PointingHandCursor);
  m_back->setStyleSheet(style::sheet(QStringLiteral("QPushButton { background: @pureWhite; color: @appColor; border: 1px solid "
                                                    "@appColor; border-radius: 8px; padding: 10px 24px; }")));
  ways->addWidget(m_back);
  ways->addStretch();
  l->addSpacing(12);
  l->addLayout(ways);
  // Try Again only re-runs the controller's getStore. The observables' change signals then rebuild
  // the screen.
  connect(m_retry, &QPushButton::clicked, this, [this] { startTask(m_auth->getStore(), "warehouse list"); });
  connect(m_back, &QPushButton::clicked, this, [] {
    if (Navigator *nav = Navigator::instance()) nav->replaceAll(QStringLiteral("/login_users"));
  });
  l->addSpacing(200);
  m_button = new MyButtom(fromSettings ? QStringLiteral("Save") : QStringLiteral("Next"),
                          [this] { startTask(moveToPosProfileSelection(m_auth->selectedStore), "warehouse save"); },
                          this);
  m_button->setObjectName(QStringLiteral("button"));
  l->addWidget(m_button, 0, Qt::AlignHCenter);
  l->addStretch();
  // Any of the three observables changing rebuilds the entire state, so rebuild must work out
  // everything from scratch.
  connect(&m_auth->allStores, &ObservableBase::changed, this, [this] { rebuild(); });
  connect(&m_auth->storeListError, &ObservableBase::changed, this, [this] { rebuild(); });
  connect(&m_auth->isLoadingStores, &ObservableBase::changed, this, [this] { rebuild(); });
  rebuild();
  // Deferring open to the event loop lets connections made after the constructor returns, such as
  // to loadedChanged, receive what open emits.
  QTimer::singleShot(0, this, [this] { startTask(open(), "warehouse selection"); });
}

QCoro::Task<void> WareHoueseSelectionScreen::open() {
  QPointer<WareHoueseSelectionScreen> self(this);
  // The store fetch is started, not awaited. open carries on while the list is still loading.
  startTask(m_auth->getStore(), "warehouse list");
  if (!self) co_return;
  if (const auto saved = getSavedWareHouse()) {
    qCInfo(lcUi).noquote() << "found saved warehouse";
    // The saved warehouse goes straight into selectedStore, which makes the button visible on the
    // next rebuild.
    m_auth->selectedStore = GetStoreData{saved->id, saved->name};
    m_selectedName = saved->name.value_or(QString());
    if (!m_fromSettings) {
      // The automatic move and a press on Next may both reach goHome; its m_movedHome flag lets
      // only the first navigate.
      QTimer::singleShot(g_autoMoveMs, this, [this] { goHome(); });
    }
  } else if (!m_fromSettings) {
    // A warehouse picked on an earlier screen belongs to whoever signed in before.
    m_auth->selectedStore.reset();
  }
  // Until m_loaded is set, rebuild keeps the title at "Please wait..." and hides the dropdown,
  // note, error and buttons.
  m_loaded = true;
  rebuild();
  Q_EMIT loadedChanged();
}

void WareHoueseSelectionScreen::rebuild() {
  m_title->setText(m_loaded ? QStringLiteral("Select Warehouse") : QStringLiteral("Please wait..."));
  QStringList names;
  // Names are de-duplicated, keeping first-seen order. For example, stores A, B, A give the
  // entries "Select an option", A, B. A store without a name appears as an empty entry.
  for (const GetStoreData &s : m_auth->allStores.value().data) {
    const QString n = s.name.value_or(QString());
    if (!names.contains(n)) names << n;
  }
  QList<DropdownEntry> entries{{QStringLiteral("Select an option"), QVariant()}};
  for (const QString &n : names) entries.append({n, QVariant(n)});
  // The current choice stays selected only while its name is still in the list; otherwise the
  // placeholder is shown.
  const QVariant value = (!m_selectedName.isEmpty() && names.contains(m_selectedName)) ? QVariant(m_selectedName)
                                                                                        : QVariant();
  m_dropdown->setEntries(entries, value);
  m_dropdown->setVisible(m_loaded && !names.isEmpty());
  const bool loading = m_auth->isLoadingStores.value();
  // A list on its way with none shown yet: the screen says it is asked for (the look-up deadline names a
  // silent back office), and the first run keeps its way back meanwhile.
  const bool waiting = m_loaded && loading && names.isEmpty();
  m_waiting->setVisible(waiting);
  // A failed list, or one without a store to choose, says why until the next one comes; the question goes out
  // again on "Try Again".
  const QString error = m_auth->storeListError.value();
  const bool failed = m_loaded && !error.isEmpty();
  m_error->setText(error);
  // While a retry is loading, the error text is hidden, but Try Again stays visible, disabled,
  // reading "Please wait...".
  m_error->setVisible(failed && !loading);
  m_retry->setVisible(failed);
  m_retry->setEnabled(!loading);
  m_retry->setText(loading ? QStringLiteral("Please wait...") : QStringLiteral("Try Again"));
  // From settings there is no Back button; in the sign-in flow it appears on failure and while
  // waiting.
  m_back->setVisible((failed || waiting) && !m_fromSettings);
  // From settings, selectedStore is never reset by open, so a store chosen earlier shows Save at
  // once.
  m_button->setVisible(m_loaded && m_auth->selectedStore.has_value());
}

void WareHoueseSelectionScreen::handleWarehouseSelection(const std::optional<QString> &name) {
  startTask(handleWarehouseSelectionAsync(name), "warehouse choice");
}

QCoro::Task<void> WareHoueseSelectionScreen::handleWarehouseSelectionAsync(std::optional<QString> name) {
  QPointer<WareHoueseSelectionScreen> self(this);
  // A nullopt choice becomes an empty m_selectedName, which rebuild treats as no selection.
  m_selectedName = name.value_or(QString());
  std::optional<GetStoreData> match;
  if (name) {
    for (const GetStoreData &s : m_auth->allStores.value().data) {
      // The first store with a matching name wins. Stores sharing a name all resolve to that first
      // one.
      if (s.name.value_or(QString()) == *name) {
        match = s;
        break;
      }
    }
  }
  // With no match, such as the placeholder, selectedStore keeps its previous value and only the
  // screen is rebuilt.
  if (!match) {
    rebuild();
    co_return;
  }
  m_auth->selectedStore = match;
  if (self) rebuild();
}

void WareHoueseSelectionScreen::goHome() {
  // goHome navigates at most once per screen. The flag is set even if no Navigator exists.
  if (m_movedHome) return;
  m_movedHome = true;
  // The first catalogue download waits for the warehouse: it runs now, with the warehouse's stock. So does the
  // download of a store whose catalogue is not the one in use.
  const bool download = m_thenFirstSync || AuthenticationController::catalogueOfOtherStore();
  if (Navigator *nav = Navigator::instance())
    nav->replaceAll(download ? QStringLiteral("/first_sync") : QStringLiteral("/home"));
}

QCoro::Task<void> WareHoueseSelectionScreen::moveToPosProfileSelection(std::optional<GetStoreData> store) {
  if (m_saving) co_return; // a double click saves once
  m_saving = true;
  const auto outcome = m_auth->saveWarehouseChoice(m_selectedName, store, m_fromSettings);
  m_saving = false;
  using Save = AuthenticationController::WarehouseSave;
  // DrawerOpen shows the refusal dialog and stays on this screen.
  if (outcome == Save::DrawerOpen) {
    co_await showOpenDrawerRefusal(this);
    co_return;
  }
  // Only a successful save in the sign-in flow leaves the screen. From settings, or after any
  // other outcome, it stays.
  if (outcome == Save::Saved && !m_fromSettings) goHome();
}
