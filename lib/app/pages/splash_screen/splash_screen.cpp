/*
 * Shows the start-up splash: a background picture scaled to cover the window, with the version and
 * stage drawn at the bottom right once they are known. The constructor registers the splash-time
 * controllers and then starts three jobs: reading the version and stage, reading and saving the
 * device ID, and, after a configurable wait, checking the stored tenant and navigating on. The
 * wait length is a file-level value that all splash screens share, set through setWaitMs. The
 * tenant check goes to tenant entry when no tenant is stored and otherwise asks the authentication
 * controller to verify it; on an error it still moves on.
 */
#include "app/pages/splash_screen/splash_screen.h"
#include "core/log.h"

#include "app/components/app_assets.h"
#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/controllers.h"
#include "app/controller/auth_controller/device_id_provider.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/customer_controller/customer_controller.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/login_controller/login_controller.h"
#include "app/controller/order_controller/order_controller.h"
#include "app/controller/printer_controller/printer_controller.h"
#include "app/controller/refund_controller/refund_controller.h"
#include "app/controller/sales_controller/product_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/common_method.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/task.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/product_storage.h"

#include <QDebug>
#include <QPainter>
#include <QTimer>

namespace {
// Read only when a splash screen is constructed, so setWaitMs affects screens made after the call.
int g_waitMs = SplashScreen::kDefaultWaitMs;

} // namespace

void SplashScreen::setWaitMs(int ms) { g_waitMs = ms; }
int SplashScreen::waitMs() { return g_waitMs; }

SplashScreen::SplashScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SplashScreen"));
  // Construction of later controllers looks the earlier ones up: keep this order.
  controllers::registerSplash();
  // May be null here; checkTenantAndDevice looks again before it gives up.
  m_auth = Get::tryFind<AuthenticationController>();

  m_background.load(assetFile(QStringLiteral("assets/images/png/splashN.png")));
  // A missing picture is only logged; paintEvent then fills the screen black.
  if (m_background.isNull()) qCWarning(lcUi) << "Splash picture not found";

  startTask(getVersion(), "getVersion");
  startTask(getDeviceIdNow(), "getDeviceIdNow");
  // The wait's timer belongs to the screen: left before the wait ended (navigation from elsewhere), no check
  // runs and nothing stays waiting.
  QTimer::singleShot(g_waitMs, this, [this] { startTask(checkTenantAndDevice(this), "splash wait"); });
}

SplashScreen::~SplashScreen() = default;

QCoro::Task<void> SplashScreen::getVersion() {
  m_version = QStringLiteral(POS_VERSION);
  version.set(m_version);
  qCInfo(lcUi).noquote() << "Current App Version: " + m_version;
  // A stored staging name is preferred, with the tenant as fallback; with neither, the throw comes
  // before m_loaded is set, so no version line is ever drawn.
  std::optional<QString> stage = Preferences::getStagings();
  if (!stage) stage = Preferences::getTenant();
  if (!stage) throw std::runtime_error("neither a stage nor a tenant is stored");
  m_stage = *stage;
  m_loaded = true;
  // update() schedules a repaint, so paintEvent draws the version line that versionLine() now
  // returns.
  Q_EMIT loadedChanged();
  update();
  co_return;
}

QCoro::Task<void> SplashScreen::getDeviceIdNow() {
  std::optional<QString> id;
  // A failed read is only logged, and no device ID is saved.
  try {
    id = device_id::read();
  } catch (const std::exception &e) {
    qCWarning(lcUi).noquote() << "Error getting device ID: " + QString::fromUtf8(e.what());
    co_return;
  }
  if (!id) co_return;
  qCInfo(lcUi).noquote() << "Device ID (Windows) fetched: " + *id;
  // An empty ID is logged as fetched but saved nowhere.
  if (id->isEmpty()) co_return;
  // The ID is saved in two places: through saveDeviceId and in the product storage.
  saveDeviceId(*id);
  ProductStorageImp::init().saveDeviceId(*id);
  qCInfo(lcUi).noquote() << "Device ID saved: " + *id;
}

QCoro::Task<void> SplashScreen::checkTenantAndDevice(QObject *context) {
  // Copied first: the screen is replaced (and deleted) by the navigation below.
  AuthenticationController *auth = m_auth ? m_auth : Get::tryFind<AuthenticationController>();
  // Declared outside the try, so the catch can choose where to go depending on whether a tenant
  // was found.
  QString tenant;
  try {
    tenant = Preferences::getTenant().value_or(QString());
    if (tenant.isEmpty()) {
      qCInfo(lcUi).noquote() << "No tenant found. Navigating to ClientIdScreen";
      if (Navigator *nav = Navigator::instance()) nav->replaceAll(QStringLiteral("/client_id"));
      co_return;
    }
    qCInfo(lcUi).noquote() << "Tenant found: " + tenant + ". Verifying vendor and checking device ID...";
    // A missing controller is handled by the catch: a toast, then sign-in, because a tenant is
    // stored.
    if (!auth) throw std::logic_error("AuthenticationController is not registered");
    co_await auth->verifyTenant(context, tenant, tenant);
  } catch (const std::exception &e) {
    qCWarning(lcUi).noquote() << "Error in checkTenantAndDevice: " + QString::fromUtf8(e.what());
    CommonMethod::showToast(context, QStringLiteral("An unexpected error occurred. Please try again."),
                            QStringLiteral("Error"), QStringLiteral("error"));
    // The splash always moves on: with a tenant stored, to sign-in (the stored data is kept), else to tenant entry.
    if (Navigator *nav = Navigator::instance())
      nav->replaceAll(tenant.isEmpty() ? QStringLiteral("/client_id") : QStringLiteral("/login_users"));
  }
}

QString SplashScreen::versionLine() const {
  // Empty until loaded; a version V and stage S give " V (S)", leading space included.
  if (!m_loaded) return QString();
  return QStringLiteral(" ") + m_version + QStringLiteral(" (") + m_stage + QStringLiteral(")");
}

void SplashScreen::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!m_background.isNull()) {
    // Scaled to cover the whole screen, centred, the overflow cut.
    const QSize scaled = m_background.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
    p.drawPixmap(target, m_background);
  } else {
    p.fillRect(rect(), pureBlack());
  }
  if (m_loaded) {
    p.setFont(appFont(16, 700));
    p.setPen(pureWhite());
    // The text area keeps 24 px clear on the right and 20 px at the bottom.
    const QRect area = rect().adjusted(0, 0, -24, -20);
    p.drawText(area, Qt::AlignRight | Qt::AlignBottom, versionLine());
  }
}
