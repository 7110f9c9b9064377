/*
 * Builds the offline sign-in form with four fields bound to the public RxString members and signs
 * in through the offline controller. After the first frame, initialize fills the vendor and store
 * code from the last saved sign-in data. It emits initialized even when no data could be read.
 * handleLogin checks the two fields the operator types and holds m_busy while the controller
 * works, which keeps a second press or Enter from starting a second sign-in. Cancel replaces this
 * screen with the user picker.
 */
#include "app/pages/login_module/offline_login_screen.h"
#include "core/shown_text.h"
#include "core/log.h"

#include "app/components/colors.h"
#include "app/widget/sign_in_form_rows.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/pages/login_module/sign_in_frame.h"
#include "app/widget/common_button.h"
#include "app/widget/form_input.h"
#include "core/common_method.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/task.h"
#include "utils/local_storage/auth_hive_storage.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>

OfflineLoginScreen::OfflineLoginScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("/offline_login"));
  m_offline = Get::find<OfflineController>();
  auto *frame = SignInFrame::fill(this, QStringLiteral("assets/images/png/login_image.png"));
  QWidget *form = frame->formPane();
  QVBoxLayout *l = frame->formLayout();
  l->addStretch();
  addSignInHeading(l, form, QStringLiteral("Welcome to Veltora POS"));
  // Each field gets a muted caption above it and an object name by which it can be found.
  auto addField = [&](const QString &label, LoginFormInput *input, const char *name) {
    l->addWidget(makeSignInLabel(label, 16, 500, form, mutedText()));
    input->setObjectName(QString::fromLatin1(name));
    l->addWidget(input);
  };
  addField(QStringLiteral("Vendor Code"),
           new LoginFormInput(QStringLiteral("Vendor"), KeyboardKind::Number, false, &vendor, true, {}, form), "vendor");
  addField(QStringLiteral("Store Code"),
           new LoginFormInput(QStringLiteral("Store Code"), KeyboardKind::Text, false, &storeCode, true, {}, form),
           "storeCode");
  m_userInput = new LoginFormInput(QStringLiteral("UserName"), KeyboardKind::Text, false, &userName, false, {}, form);
  addField(QStringLiteral("username"), m_userInput, "username");
  m_passInput = new LoginFormInput(QStringLiteral("Passcode"), KeyboardKind::Number, true, &passcode, false, {}, form);
  addField(QStringLiteral("Passcode"), m_passInput, "passcode");
  // Enter in the passcode field signs in as the Login button does.
  m_passInput->setOnSubmit([this] { startTask(handleLogin(), "offline sign-in"); });
  const SignInButtonRow buttons = addSignInButtonRow(
      l, form,
      [] {
        // replaceThis swaps this screen for the picker instead of stacking the picker on top.
        if (Navigator *nav = Navigator::instance()) nav->replaceThis(QStringLiteral("/login_users"));
      },
      QStringLiteral("Login"), QStringLiteral("login"), [this] { startTask(handleLogin(), "offline sign-in"); },
      appColor());
  m_cancel = buttons.cancel;
  m_login = buttons.confirm;
  l->addStretch();
  QTimer::singleShot(0, this, [this] { startTask(initialize(), "offline sign-in screen"); });
}

QCoro::Task<void> OfflineLoginScreen::initialize() {
  QPointer<OfflineLoginScreen> self(this);
  std::optional<OfflineAuthData> last;
  try {
    // A failure to open the storage or to read from it leaves last empty, so the fields stay blank
    // and the screen still reports initialized.
    AuthHiveStorage storage = co_await AuthHiveStorage::init();
    last = co_await storage.getAuthData();
  } catch (const std::exception &e) {
    qCWarning(lcUi).noquote() << "Offline users unavailable:" << e.what();
  }
  if (!self) co_return;
  if (last) {
    vendor.set(last->tenantId);
    // The store name passes through shown_text::neutralised before it is shown; the tenant id is
    // set as stored.
    storeCode.set(shown_text::neutralised(last->storeName));
  }
  m_initialized = true;
  Q_EMIT initialized();
}

QCoro::Task<void> OfflineLoginScreen::handleLogin() {
  if (m_busy) co_return; // a double click signs in once
  // Vendor and store code are not checked here; only the user name and passcode must be non-empty.
  if (userName.value().isEmpty() || passcode.value().isEmpty()) {
    CommonMethod::showToast(this, QStringLiteral("Please fillup all the fields!"),
                            QStringLiteral("Authentication Error!"), QStringLiteral("error"));
    co_return;
  }
  QPointer<OfflineLoginScreen> self(this);
  m_busy = true;
  m_login->setLabel(QStringLiteral("Logging.."));
  try {
    co_await m_offline->loginOffline(this, passcode.value(), userName.value());
  } catch (const std::exception &e) {
    qCWarning(lcUi).noquote() << "some error occured while offline login " << e.what();
  }
  // If the screen was destroyed while the controller worked, the flag and label are left alone.
  if (!self) co_return;
  m_busy = false;
  m_login->setLabel(QStringLiteral("Login"));
}
