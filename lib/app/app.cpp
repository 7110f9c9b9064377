/*
 * Builds the root widget of the point-of-sale UI. The constructor sets the application-wide font,
 * style sheet, palette and language. It creates the stacked widget, the navigator and the toast
 * overlay, and publishes them as the process-wide instances, then registers every route and opens
 * "/splash". runRootApplication hands engine services over first, and refuses an app whose first
 * screen failed before attaching it to the engine's window. Tests swap route factories through a
 * static table that each new app reads when it registers its routes.
 */
#include "app/app.h"
#include "core/log.h"

#include "app/components/app_assets.h"
#include "app/components/app_navigator.h"
#include "app/components/app_text_style.h"
#include "app/components/app_style.h"
#include "app/components/colors.h"
#include "app/components/overlay_layer.h"
#include "app/components/process_indicator.h"
#include "app/components/screen_scale.h"
#include "app/components/toast_overlay.h"
#include "app/components/wheel_guard.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/controllers.h"
#include "app/controller/auth_controller/device_id_provider.h"
#include "app/pages/cashmanagement_screen/register_routes.h"
#include "app/pages/home_screen/register_routes.h"
#include "app/pages/invoice_screen/register_routes.h"
#include "app/pages/login_module/register_routes.h"
#include "app/pages/sales_screen/overweight_cart_dialog.h"
#include "app/pages/setting_screen/general/register_general_tab.h"
#include "app/pages/setting_screen/printers_screen/printers_screen.h"
#include "app/pages/sales_screen/product_details/product_details.h"
#include "app/pages/sales_screen/checkout_registration.h"
#include "app/pages/customer_screen/customer_picture.h"
#include "app/pages/customer_screen/register_routes.h"
#include "app/pages/sales_screen/register_routes.h"
#include "app/pages/splash_screen/splash_screen.h"
#include "app/pages/stock_reconciliation/stock_reconciliation.h"
#include "app/pages/sync_screen/register_routes.h"
#include "core/registry.h"
#include "engine/engine.h"
#include "utils/app_localizations/app_localizations.h"
#include "utils/environment.h"
#include "utils/local_storage/key_value_store.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFontDatabase>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {
// Guarded, so instance() gives null once the app is destroyed; each newly built app overwrites it.
QPointer<VeltoraPosApp> g_app;

QHash<QString, AppNavigator::RouteFactory> &replacedRoutes() {
  // A function-local static, so the table exists before any app; its entries last across apps
  // until they are removed.
  static QHash<QString, AppNavigator::RouteFactory> routes;
  return routes;
}

QString readTitle() {
  try {
    return getAppName() + QStringLiteral(" POS");
  } catch (const std::exception &e) {
    qCWarning(lcUi).noquote() << "Application name unavailable:" << e.what();
    // When the name cannot be read, the title keeps only the suffix.
    return QStringLiteral(" POS");
  }
}

QString storedLanguage() {
  try {
    const QString language = dataStorages().readText(QStringLiteral("language")).value_or(QString());
    if (!language.isEmpty()) return language;
  } catch (const std::exception &e) {
    qCWarning(lcUi).noquote() << "Stored language unreadable:" << e.what();
  }
  // Both an empty stored value and a read error fall back to "en".
  return QStringLiteral("en");
}
} // namespace

// Every screen's route, registered by the owner of the screen's folder.
void VeltoraPosApp::registerRoutes() {
  m_navigator->registerRoute(QStringLiteral("/splash"), [](const QVariant &) { return new SplashScreen(); });
  registerLoginModuleRoutes(*m_navigator);
  registerHomeRoutes(*m_navigator);
  registerProductSyncRoutes(*m_navigator);
  registerGeneralTab();
  registerPrintersTab();
  registerSalesScreenRoutes(*m_navigator);
  registerCheckoutRoutes(*m_navigator);
  registerCustomerScreenRoutes(*m_navigator);
  registerProductDetailsPanel();
  registerStockReconciliationPage();
  registerCashManagementRoutes(*m_navigator);
  registerInvoiceScreenRoutes(*m_navigator);
  // Test replacements are registered last; QHash insert overwrites, so they win over the factory
  // registered above for the same route.
  for (auto it = replacedRoutes().cbegin(); it != replacedRoutes().cend(); ++it) m_navigator->registerRoute(it.key(), it.value());
}

void VeltoraPosApp::replaceRouteForTests(const QString &route, AppNavigator::RouteFactory factory) {
  // An empty factory removes the replacement instead of storing a factory that cannot be called.
  if (factory) replacedRoutes().insert(route, std::move(factory));
  else replacedRoutes().remove(route);
}

VeltoraPosApp::VeltoraPosApp(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("VeltoraPosApp"));
  // Set first, so code run during construction (controllers, routes, the splash screen) can
  // already reach this app through instance().
  g_app = this;
  controllers::registerRoot();
  wheel_guard::install();

  m_title = readTitle();
  setWindowTitle(m_title);

  // The translation module's language wins over the stored one when it already holds one.
  if (!AppTranslations::hasCurrentLanguage()) AppTranslations::setCurrentLanguage(storedLanguage());

  // The screens' family is the application's font, not only this widget's: a widget whose font is worked out
  // from the application's (a style sheet's font, an overlay, a window of its own) would otherwise fall back to
  // the system's family.
  loadFonts();
  QFont base = QApplication::font();
  base.setFamilies({appFontFamily()});
  QApplication::setFont(base);
  setFont(base);
  setStyleSheet(themeStyleSheet());
  QPalette pal = palette();
  pal.setColor(QPalette::Highlight, appColor());
  pal.setColor(QPalette::Link, appColor());
  setPalette(pal);

  m_stack = new QStackedWidget(this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_stack);

  overlay::setDefaultHost(this);
  m_navigator = new AppNavigator(m_stack, this);
  // The globals are published before registerRoutes and replaceAll, so screens built while opening
  // "/splash" can use them.
  Navigator::setInstance(m_navigator);
  m_toasts = new ToastOverlay(this, this);
  Notifier::setInstance(m_toasts);
  AppSalesDialogs::install();

  registerRoutes();
  // A failed build leaves the stack empty and records why; runRootApplication checks for that.
  m_navigator->replaceAll(QStringLiteral("/splash"));
}

VeltoraPosApp::~VeltoraPosApp() {
  // Each global is cleared only while it still points at this app's object, so destroying an older
  // app does not undo a newer one.
  if (Navigator::instance() == m_navigator) Navigator::setInstance(nullptr);
  if (Notifier::instance() == m_toasts) Notifier::setInstance(nullptr);
  if (overlay::defaultHost() == this) overlay::setDefaultHost(nullptr);
  Circle::removeOverlay();
}

VeltoraPosApp *VeltoraPosApp::instance() { return g_app; }

QString VeltoraPosApp::language() const { return AppTranslations::currentLanguage(); }

bool VeltoraPosApp::loadFonts() {
  static int loaded = -1;
  // -1 means not tried yet. After the first call the count is cached, so later calls return the
  // same answer without loading again.
  if (loaded >= 0) return loaded > 0;
  loaded = 0;
  for (const QString &family : {QStringLiteral("barlow"), QStringLiteral("montserrat")}) {
    // Fonts are looked up under assets/fonts/<family> in the asset root; a missing folder simply
    // lists no files.
    const QDir dir(assetFile(QStringLiteral("assets/fonts/") + family));
    for (const QString &file : dir.entryList({QStringLiteral("*.woff2"), QStringLiteral("*.ttf")}, QDir::Files)) {
      if (QFontDatabase::addApplicationFont(dir.filePath(file)) >= 0) ++loaded;
      else qCWarning(lcUi).noquote() << "Font not loaded:" << file;
    }
  }
  return loaded > 0;
}

QString VeltoraPosApp::themeStyleSheet() {
  // Tab bars mark the selected label in the main colour, semi-bold and underlined; the others grey.
  return style::sheet(QStringLiteral("QTabBar::tab { color: @mutedText; background: transparent; padding: 8px 16px; border: none; }"
                                     "QTabBar::tab:selected { color: @appColor; font-weight: 600; border-bottom: 2px solid @appColor; }"));
}

void VeltoraPosApp::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  // Each resize of the root reports its new size to ScreenScale.
  ScreenScale::setWindowSize(e->size());
}

VeltoraPosApp *VeltoraPosApp::createForTests(QWidget *host) {
  auto *app = new VeltoraPosApp(host);
  if (host) {
    // A host without a layout gets a vertical one with no margins, so the app fills it.
    if (!host->layout()) {
      auto *l = new QVBoxLayout(host);
      l->setContentsMargins(0, 0, 0, 0);
    }
    host->layout()->addWidget(app);
  }
  // The size is set at once, before any resize event: the host's size when there is a host,
  // otherwise the app's own.
  ScreenScale::setWindowSize(host ? host->size() : app->size());
  return app;
}

VeltoraPosApp *runRootApplication(engine::Engine *engine) {
  if (engine) {
    setAssetRoot(engine->assetsPath());
    // A device-id source set earlier, e.g. by a test, is kept.
    if (!device_id::hasSource())
      device_id::setSource(engine->service<engine::DeviceIdService>(engine::kDeviceIdService));
    CustomerImagePicker::setFileSelection(
        engine->service<engine::FileSelectionService>(engine::kFileSelectionService));
  }
  auto *app = new VeltoraPosApp();
  // The constructor has already tried to open "/splash"; no current screen means that attempt
  // failed.
  if (!app->navigator()->currentScreen()) {
    // Never a blank window: the entry sequence shows why the terminal could not start.
    const QString why = app->navigator()->lastFailure();
    // The app is deleted before the throw, and its destructor clears the globals it set.
    delete app;
    throw std::runtime_error(QStringLiteral("the first screen could not be opened: %1").arg(why).toStdString());
  }
  if (engine) {
    engine->attachRootView(app);
    if (QWidget *window = engine->hostWindow()) {
      window->setWindowTitle(app->title());
      // The scale follows the host window's size. Without an engine, the app is its own window at
      // 1280 by 800.
      ScreenScale::setWindowSize(window->size());
    }
  } else {
    app->resize(1280, 800);
    app->show();
  }
  return app;
}
