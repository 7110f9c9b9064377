/*
 * Builds the tenant entry screen as a two-page stack, with a busy bar first and the form second,
 * and drives tenant verification through the authentication controller. After the first frame it
 * starts two tasks side by side: the automatic verification of the tenant kept in preferences and
 * the device id lookup. The form appears once the automatic step ends, whatever its outcome.
 * Submit and Enter both start _verifyTenant, whose m_submitting flag blocks a second request and
 * drives the button label. Every coroutine holds a QPointer to the screen because the screen can
 * be destroyed while a request is pending.
 */
#include "app/pages/login_module/client_id_screen.h"
#include "core/log.h"
#include "app/components/app_assets.h"

#include "app/components/colors.h"
#include "app/widget/sign_in_form_rows.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/auth_controller/device_id_provider.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/pages/login_module/sign_in_frame.h"
#include "app/widget/common_button.h"
#include "app/widget/form_input.h"
#include "core/common_method.h"
#include "core/registry.h"
#include "core/task.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/product_storage.h"
#include "utils/validators/validators.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QDebug>
#include <QHBoxLayout>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

ClientIdScreen::ClientIdScreen(const QString &message, QWidget *parent)
    : QWidget(parent), m_auth(Get::find<AuthenticationController>()) {
  setObjectName(QStringLiteral("/client_id"));
  auto *frame = SignInFrame::fill(this, QStringLiteral("assets/images/png/welcomePage.png"), pureWhite());

  // The busy page is added first, so it is current until setLoading(false) switches to page 1, the
  // form.
  m_pages = new QStackedWidget(frame->formPane());
  frame->formLayout()->addWidget(m_pages);
  auto *spinner = new QProgressBar(m_pages);
  spinner->setObjectName(QStringLiteral("loading"));
  // A range of 0 to 0 turns the bar into an endless busy indicator.
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setMaximumHeight(6);
  auto *loadingPage = new QWidget(m_pages);
  auto *ll = new QVBoxLayout(loadingPage);
  ll->addStretch();
  ll->addWidget(spinner);
  ll->addStretch();
  m_pages->addWidget(loadingPage);

  auto *form = new QWidget(m_pages);
  auto *fl = new QVBoxLayout(form);
  fl->setSpacing(14);
  fl->addStretch();
  fl->addWidget(makeSignInLabel(QStringLiteral("Client Id"), 28, 700, form));
  m_input = new TenantFormInput(QStringLiteral("Enter your Client ID"), KeyboardKind::Text, false,
                                &m_auth->tenantController, [this] { startTask(_verifyTenant(), "tenant entry"); },
                                form);
  m_input->setObjectName(QStringLiteral("tenant"));
  fl->addWidget(m_input);
  m_messageLabel = new SignInMessageLine(QStringLiteral("message"), 21, form);
  fl->addWidget(m_messageLabel);
  auto *infoRow = new QHBoxLayout();
  infoRow->addStretch();
  auto *info = new QToolButton(form);
  info->setObjectName(QStringLiteral("info"));
  // The information icon; the text sign only when the icon file cannot be drawn (the fonts have no such sign).
  QSvgRenderer infoIcon(assetFile(QStringLiteral("assets/icons/svg/info.svg")));
  if (infoIcon.isValid()) {
    // The pixmap is drawn at the screen's pixel ratio so the 24-pixel icon stays sharp; at ratio 2
    // it is 48 by 48 physical pixels.
    QPixmap pm(QSize(24, 24) * devicePixelRatioF());
    pm.setDevicePixelRatio(devicePixelRatioF());
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    infoIcon.render(&painter, QRectF(0, 0, 24, 24));
    painter.end();
    info->setIcon(QIcon(pm));
    info->setIconSize(QSize(24, 24));
  } else {
    info->setText(QStringLiteral("i"));
  }
  info->setAutoRaise(true);
  info->setToolTip(QStringLiteral("Please enter your Vendor number. This will be used to verify your account."));
  infoRow->addWidget(info);
  fl->addLayout(infoRow);

  const SignInButtonRow buttons =
      addSignInButtonRow(fl, form, {}, QStringLiteral("Submit"), QStringLiteral("submit"),
                         [this] { startTask(_verifyTenant(), "tenant entry"); }, disabledFill());
  m_cancel = buttons.cancel;
  m_submit = buttons.confirm;
  fl->addStretch();
  m_pages->addWidget(form);

  // Every edit of the tenant recolours Submit. The call after the connection sets the state before
  // any edit is made.
  connect(&m_auth->tenantController, &ObservableBase::changed, this, [this] { refreshSubmit(); });
  refreshSubmit();
  setMessage(message);

  // The opening step and the device id step run after the first frame, side by side.
  QTimer::singleShot(0, this, [this] {
    startTask(_initiallyVerifyTenant(), "initial tenant verification");
    startTask(getDeviceId1(), "device id");
  });
}

// Leaves the shared controller's login id and passcode empty when this screen goes away.
ClientIdScreen::~ClientIdScreen() {
  m_auth->loginIdController.set(QString());
  m_auth->passcodeController.set(QString());
}

void ClientIdScreen::refreshSubmit() {
  m_submit->setLabel(m_submitting ? QStringLiteral("Submitting...") : QStringLiteral("Submit"));
  // The colour only signals; a press still reaches _verifyTenant, which refuses an empty entry
  // itself. The test uses the untrimmed value, so a field of spaces looks enabled.
  m_submit->setFillColor(m_auth->tenantController.value().isEmpty() ? disabledFill() : appColor());
}

void ClientIdScreen::setMessage(const QString &m) {
  m_message = m;
  m_messageLabel->say(m);
}

void ClientIdScreen::setLoading(bool loading) {
  m_loading = loading;
  // Index 0 is the busy page and index 1 the form. The focus moves to the field only when the form
  // is shown.
  m_pages->setCurrentIndex(loading ? 0 : 1);
  if (!loading) m_input->setFocus();
}

// With a stored tenant it verifies that tenant, and the controller may move on. Without one it
// shows the form at once. Exceptions are only logged, and the form is shown at the end whenever
// the screen still exists.
QCoro::Task<void> ClientIdScreen::_initiallyVerifyTenant() {
  QPointer<ClientIdScreen> self(this);
  try {
    [[maybe_unused]] ProductStorageImp store = ProductStorageImp::init();
    QString tenant = Preferences::getTenant().value_or(QString());
    if (!tenant.isEmpty()) {
      qCInfo(lcUi).noquote() << "Initially verifying Vendor: " + tenant;
      // The screen can be gone when this await resumes, so the code after it touches members only
      // after checking self.
      co_await m_auth->verifyTenant(this, tenant, tenant);
    } else if (self) {
      // The local data stays until a tenant other than its own is accepted (the verification clears it then):
      // a refusal of the stored tenant, or a stage change, must not cost the store its catalogue.
      setLoading(false);
    }
  } catch (const std::exception &e) {
    qCWarning(lcUi).noquote() << "Error in initial Vendor verification: " + QString::fromUtf8(e.what());
  }
  if (self) setLoading(false);
}

// Prefers the id kept locally, where the text "null" counts as none. Otherwise it reads the
// platform id and saves a non-empty one through saveDeviceId and in the product storage. A read
// that throws yields nullopt and saves nothing; an empty id is returned but not saved.
QCoro::Task<std::optional<QString>> ClientIdScreen::getDeviceId1() {
  const QString stored = getDeviceId();
  if (!stored.isEmpty() && stored != QLatin1String("null")) {
    qCInfo(lcUi).noquote() << "Returning stored Device ID: " + stored;
    co_return stored;
  }
  std::optional<QString> id;
  try {
    id = device_id::read();
    qCInfo(lcUi).noquote() << "Device ID (Windows) fetched: " + id.value_or(QStringLiteral("null"));
  } catch (const std::exception &e) {
    qCWarning(lcUi).noquote() << "Error getting device ID: " + QString::fromUtf8(e.what());
    co_return std::nullopt;
  }
  if (id && !id->isEmpty()) {
    saveDeviceId(*id);
    qCInfo(lcUi).noquote() << "Device ID saved: " + *id;
    ProductStorageImp::init().saveDeviceId(*id);
  }
  co_return id;
}

QCoro::Task<void> ClientIdScreen::_verifyTenant() {
  // A press during a pending verification only shows a toast.
  if (m_submitting) {
    CommonMethod::showToast(this, QStringLiteral("Please wait...!"), QStringLiteral("Verifying Vendor number"),
                            QStringLiteral("error"));
    co_return;
  }
  // The tenant goes into a request header: surrounding blanks are dropped and control characters refused.
  const QString clientId = m_auth->tenantController.value().trimmed();
  // For example, "  ACME " is sent as "ACME", while a value of only spaces trims to empty and gets
  // the prompt.
  if (clientId.isEmpty() || Validators::hasControlCharacters(clientId)) {
    setMessage(QStringLiteral("Please enter a Vendor number"));
    co_return;
  }
  QPointer<ClientIdScreen> self(this);
  m_submitting = true;
  setMessage(QString());
  refreshSubmit();
  try {
    // The trimmed value is written back so that the field, the preferences and the request agree.
    // It is set only when trimming changed it. It is stored in preferences before the result is
    // known.
    if (m_auth->tenantController.value() != clientId) m_auth->tenantController.set(clientId);
    Preferences::setTenant(clientId);
    const auto result = co_await m_auth->verifyTenant(this, clientId);
    using R = AuthenticationController::TenantResult;
    // These results mean the controller went on elsewhere, so no message is set. Any other result
    // shows the controller's last message, or a generic one when it has none.
    const bool movedOn = result == R::Picker || result == R::Registration || result == R::OfflinePicker ||
                         result == R::DeviceUnchecked || result == R::SignInAgain;
    if (self && !movedOn)
      setMessage(m_auth->lastTenantMessage.isEmpty() ? QStringLiteral("Verification failed") : m_auth->lastTenantMessage);
  } catch (const std::exception &e) {
    qCWarning(lcUi).noquote() << "Error during tenant verification: " + QString::fromUtf8(e.what());
    // self.data() is null here if the screen was destroyed during the request.
    CommonMethod::showToast(self.data(), QStringLiteral("An error occurred while verifying. Please try again."),
                            QStringLiteral("Verification Error"), QStringLiteral("error"));
  }
  // Without the screen there is no flag or button left to reset.
  if (!self) co_return;
  m_submitting = false;
  refreshSubmit();
}
