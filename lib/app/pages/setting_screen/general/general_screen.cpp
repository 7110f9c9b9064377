/*
 * Shows the General settings tab: four GeneralListTile rows for version, device id, device name
 * and store, followed by an update section. refresh() recomputes that section's visibility,
 * spinner, button text, colour and enabled state from the flags m_online, m_checking,
 * m_checkFailed, m_updateAvailable and m_updating. The constructor fills the rows, starts a
 * one-off connectivity check and an update check as coroutine tasks, and then follows connectivity
 * changes; each task holds a guarded pointer and drops its result if the screen is gone. The
 * enabled button opens a modal dialog, marks the tab as updating and, on the next event-loop turn,
 * runs the update, closing the dialog after a delay taken from a shared Timing.
 */
#include "app/pages/setting_screen/general/general_screen.h"
#include "core/shown_text.h"
#include "core/log.h"

#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/modal_dialog.h"
#include "app/components/app_style.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/pages/setting_screen/general/general_list_tile.h"
#include "core/registry.h"
#include "core/task.h"
#include "utils/auto_update_functions/auto_update_methods.h"
#include "utils/network_connectivity/network_connectivity.h"

#include <QDebug>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A function-local static gives one Timing shared by every GeneralScreen, created on first use;
// setTiming() and timing() write and read it, so a change applies to any update started
// afterwards.
GeneralScreen::Timing &timingRef() {
  static GeneralScreen::Timing t;
  return t;
}

// A circular progress indicator in the application's main colour.
class UpdateSpinner : public QWidget {
public:
  explicit UpdateSpinner(int size, QWidget *parent = nullptr) : QWidget(parent) {
    setFixedSize(size, size);
    m_turn.setInterval(40);
    QObject::connect(&m_turn, &QTimer::timeout, this, [this] {
      // Adds 12 degrees every 40 ms, so one full turn takes 30 ticks, or 1.2 s; the modulo keeps
      // the angle within 0 to 359.
      m_angle = (m_angle + 12) % 360;
      update();
    });
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(appColor(), 4);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
    // Qt arc angles are in sixteenths of a degree and run counter-clockwise, so the negated angle
    // turns the 270-degree arc clockwise; the 4-pixel inset keeps the 4-pixel pen inside the
    // widget.
    p.drawArc(r, -m_angle * 16, 270 * 16);
  }
  // The timer runs only while the spinner is visible, so a hidden spinner triggers no repaints.
  void showEvent(QShowEvent *) override { m_turn.start(); }
  void hideEvent(QHideEvent *) override { m_turn.stop(); }

private:
  QTimer m_turn;
  int m_angle = 0;
};

// Falls back to "Not Selected" when no store is saved, its name is absent or empty, or reading it
// throws; a name that is found passes through neutralised() before it is shown.
QString warehouseName() {
  try {
    const auto store = getSavedWareHouse();
    if (store && store->name && !store->name->isEmpty()) return shown_text::neutralised(*store->name);
  } catch (const std::exception &e) {
    qCWarning(lcUi).noquote() << "Saved warehouse unreadable:" << e.what();
  }
  return QStringLiteral("Not Selected");
}

// An empty id, which initialize() also leaves behind after a read failure, is shown as "Not
// Found".
QString deviceIdText(const QString &id) { return id.isEmpty() ? QStringLiteral("Not Found") : id; }

} // namespace

GeneralScreen::GeneralScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("GeneralScreen"));
  m_home = Get::find<HomeScreenController>();

  m_layout = new QVBoxLayout(this);
  m_layout->setSpacing(4);
  // The 45-pixel inset applies only while the settings tab bar is shown; the connection below
  // recomputes it whenever that flag changes.
  const int inset = m_home->settingsTabBarShown() ? 45 : 0;
  m_layout->setContentsMargins(inset, inset, inset, inset);

  m_rows.append(new GeneralListTile(QStringLiteral("assets/icons/svg/app_version_icon.svg"), QStringLiteral("App Version:"),
                                    m_home->appVersionText(), this));
  // m_deviceId is still empty at this point, so this row reads "Not Found" until initialize()
  // below fills it in.
  m_rows.append(new GeneralListTile(QStringLiteral("assets/icons/svg/device_id_icon.svg"), QStringLiteral("Device Id:"),
                                    deviceIdText(m_deviceId), this));
  m_rows.append(new GeneralListTile(QStringLiteral("assets/icons/svg/device_name_icon.svg"), QStringLiteral("Device Name:"),
                                    QStringLiteral("Unknown"), this));
  m_rows.append(new GeneralListTile(QStringLiteral("assets/icons/svg/location_icon.svg"), QStringLiteral("Store Location"),
                                    warehouseName(), this));
  for (auto *row : m_rows) m_layout->addWidget(row);
  connect(&m_home->appVersionText, &ObservableBase::changed, this,
          [this] { m_rows[0]->setValue(m_home->appVersionText()); });
  connect(&m_home->settingsTabBarShown, &ObservableBase::changed, this, [this] {
    const int inset = m_home->settingsTabBarShown() ? 45 : 0;
    m_layout->setContentsMargins(inset, inset, inset, inset);
  });

  m_updateSection = new QWidget(this);
  m_updateSection->setObjectName(QStringLiteral("updateSection"));
  auto *section = new QVBoxLayout(m_updateSection);
  section->setContentsMargins(0, 24, 0, 0);
  m_progress = new UpdateSpinner(40, m_updateSection);
  m_progress->setObjectName(QStringLiteral("updateProgress"));
  section->addWidget(m_progress, 0, Qt::AlignHCenter);
  m_updateButton = new QPushButton(m_updateSection);
  m_updateButton->setObjectName(QStringLiteral("updateButton"));
  m_updateButton->setMinimumHeight(48);
  m_updateButton->setFont(appFont(16, 600));
  m_updateButton->setCursor(Qt::PointingHandCursor);
  section->addWidget(m_updateButton);
  connect(m_updateButton, &QPushButton::clicked, this, [this] {
    // Rechecks the conditions refresh() uses for the enabled state, so a click arriving while the
    // button state is stale opens nothing.
    if (m_updateAvailable && m_online && !m_updating) openUpdateDialog();
  });
  m_layout->addWidget(m_updateSection);
  m_layout->addStretch(1);

  // Each started without waiting for the others.
  initialize();
  QPointer<GeneralScreen> self(this);
  // The guarded pointer is a coroutine parameter, so it lives in the coroutine frame and can still
  // be tested after the suspension; a lambda capture would die with the temporary lambda.
  startTask([](QPointer<GeneralScreen> self) -> QCoro::Task<void> {
    const bool online = co_await NetworkConnectivity::check();
    if (self) self->setOnline(online);
  }(self), "connectivity check of the General tab");
  // This returns as soon as the task has started, so both checks run together and refresh() below
  // shows the checking state at once.
  checkIsUpdateAvailable();
  connect(&NetworkConnectivity::instance(), &NetworkConnectivity::connectivityChanged, this,
          [this](const QList<engine::ConnectionKind> &kinds) { setOnline(NetworkConnectivity::anyRealConnection(kinds)); });
  refresh();
}

GeneralListTile *GeneralScreen::row(int index) const { return m_rows.value(index); }

void GeneralScreen::initialize() {
  try {
    m_deviceId = getDeviceId();
  } catch (const std::exception &e) {
    qCWarning(lcUi).noquote() << "Device id unreadable:" << e.what();
    m_deviceId.clear();
  }
  qCInfo(lcUi).noquote() << "device id is==>" + m_deviceId;
  // Row 1 is the device id row.
  m_rows[1]->setValue(deviceIdText(m_deviceId));
}

void GeneralScreen::checkIsUpdateAvailable() {
  qCInfo(lcUi).noquote() << QStringLiteral("isNewUpdateAvailable::INITIAL:==>> %1").arg(m_updateAvailable ? "true" : "false");
  // Setting m_checking before refresh() keeps the button hidden behind the spinner for the whole
  // check.
  m_checking = true;
  refresh();
  startTask([](QPointer<GeneralScreen> self) -> QCoro::Task<void> {
    bool available = false;
    bool failed = false;
    try {
      // Any exception counts as a failed check: available stays false, and m_checkFailed makes the
      // button read "Update check failed".
      available = co_await AutoUpdate::isUpdateAvailable();
    } catch (const std::exception &e) {
      failed = true;
      qCWarning(lcUi).noquote() << "Update check failed: " + QString::fromUtf8(e.what());
    }
    // The screen may have been destroyed while the check ran; nothing after this line may touch it
    // then.
    if (!self) co_return;
    self->m_updateAvailable = available;
    self->m_checkFailed = failed;
    self->m_checking = false;
    self->refresh();
    qCInfo(lcUi).noquote() << QStringLiteral("isNewUpdateAvailable::LATEST VALUE:==>> %1").arg(available ? "true" : "false");
    Q_EMIT self->updateCheckFinished();
  }(QPointer<GeneralScreen>(this)), "update check of the General tab");
}

void GeneralScreen::setOnline(bool online) {
  // An unchanged value returns early, so repeated connectivity signals cause no redraw.
  if (m_online == online) return;
  m_online = online;
  refresh();
}

void GeneralScreen::refresh() {
  // Being offline hides the whole update section, whatever the other flags say.
  m_updateSection->setVisible(m_online);
  m_progress->setVisible(m_checking);
  m_updateButton->setVisible(!m_checking);
  // An offered update outranks a failure. For example, available false with failed true reads
  // "Update check failed", and both false reads "No updates available".
  m_updateButton->setText(m_updateAvailable ? QStringLiteral("Update available")
                          : m_checkFailed   ? QStringLiteral("Update check failed")
                                            : QStringLiteral("No updates available"));
  // Example: an update that is available while online, but with m_updating true, gives a disabled
  // grey button, so no second update can start while the dialog is open.
  const bool enabled = m_updateAvailable && m_online && !m_updating;
  m_updateButton->setEnabled(enabled);
  const QColor background = enabled ? appColor() : inactiveGrey();
  m_updateButton->setStyleSheet(style::sheet(QStringLiteral("QPushButton { background: %1; color: @pureWhite; border: none; border-radius: 8px; }"))
                                    .arg(background.name()));
}

void GeneralScreen::openUpdateDialog() {
  auto *card = new DialogCard(nullptr, 20, 24);
  card->setObjectName(QStringLiteral("updateDialog"));
  card->setFixedSize(360, 220);
  auto *column = new QVBoxLayout(card);
  auto *title = new QLabel(QStringLiteral("Update"), card);
  title->setObjectName(QStringLiteral("updateDialogTitle"));
  AppTextStyle::normalBold20().applyTo(title);
  column->addWidget(title);
  column->addStretch(1);
  column->addWidget(new UpdateSpinner(40, card), 0, Qt::AlignHCenter);
  auto *text = new QLabel(QStringLiteral("Checking for updates..."), card);
  text->setObjectName(QStringLiteral("updateDialogText"));
  text->setAlignment(Qt::AlignCenter);
  column->addWidget(text);
  column->addStretch(1);

  // m_updating stays true from here until the dialog's closed signal clears it and refreshes the
  // button.
  m_dialog = openAppDialog(this, card, false);
  m_updating = true;
  refresh();
  if (m_dialog) {
    connect(m_dialog, &DialogBarrier::closed, this, [this] {
      m_updating = false;
      refresh();
      Q_EMIT updateDialogClosed();
    });
  }
  // Runs once the dialog has shown its first frame.
  QPointer<GeneralScreen> self(this);
  QTimer::singleShot(0, this, [self] {
    // The guard covers the screen being destroyed before the queued call runs.
    if (self) self->startUpdateProcess();
  });
}

void GeneralScreen::startUpdateProcess() {
  // The task holds only a guarded dialog pointer, so it never touches the screen and skips the
  // close if the dialog is already gone.
  QPointer<DialogBarrier> dialog = m_dialog;
  startTask([](QPointer<DialogBarrier> dialog) -> QCoro::Task<void> {
    const AutoUpdate::UpdateOutcome outcome = co_await AutoUpdate::runUpdate();
    // Example with the default Timing: a Failed outcome waits 3000 ms before closing, and any
    // other outcome waits 2000 ms.
    const auto wait = outcome == AutoUpdate::UpdateOutcome::Failed ? timingRef().afterFailure : timingRef().afterUpdate;
    co_await delay(int(wait.count()));
    if (dialog) dialog->closeWith();
  }(dialog), "update of the application");
}

// Static: replaces the Timing shared by all screens.
void GeneralScreen::setTiming(const Timing &timing) { timingRef() = timing; }
GeneralScreen::Timing GeneralScreen::timing() { return timingRef(); }
