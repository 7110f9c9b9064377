/*
 * Login-id screen. The text field is bound to the controller's loginIdController, and each edit
 * updates textStatus. refresh reads textStatus for the Submit colour and m_busy for its label.
 * handleLogin passes the id to submitLoginId and shows any resulting message. The destructor
 * clears the controller's login id and passcode, so they are not carried into later screens.
 */
#include "app/pages/login_module/user_name_screen.h"
#include "core/log.h"

#include "app/components/colors.h"
#include "app/widget/sign_in_form_rows.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/pages/login_module/login_picker_new_screen.h"
#include "app/pages/login_module/sign_in_frame.h"
#include "app/widget/common_button.h"
#include "app/widget/form_input.h"
#include "core/common_method.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/task.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>

namespace {
// Delay passed to submitLoginId for offline terminals. It is shared by every instance.
int g_offlineRedirectMs = 1000;
}

void UserNameScreen::setOfflineRedirectMs(int ms) { g_offlineRedirectMs = ms; }

UserNameScreen::UserNameScreen(QWidget *parent) : QWidget(parent), m_auth(Get::find<AuthenticationController>()) {
  setObjectName(QString::fromLatin1(kUserNameRoute));
  // textStatus is forced false first, so Submit starts grey. Further down, updateTextStatus
  // recomputes it from whatever the field already holds.
  m_auth->textStatus.set(false);
  auto *frame = SignInFrame::fill(this, QStringLiteral("assets/images/png/login_image.png"));
  QWidget *form = frame->formPane();
  QVBoxLayout *l = frame->formLayout();
  l->addStretch();
  addSignInHeading(l, form, QStringLiteral("Welcome to Veltora POS"), QStringLiteral("Usernames"));
  m_input = new LoginFormInput(QStringLiteral("enter your username here"), KeyboardKind::Text, false,
                               &m_auth->loginIdController, false,
                               [this](const QString &t) { m_auth->updateTextStatus(t); }, form);
  m_input->setObjectName(QStringLiteral("username"));
  // Enter starts a sign-in without the textStatus check that the Submit button makes, leaving an
  // empty id for submitLoginId to judge.
  m_input->setOnSubmit([this] { startTask(handleLogin(), "user name sign-in"); });
  l->addWidget(m_input);
  m_errorLabel = new SignInMessageLine(QStringLiteral("error"), 16, form);
  l->addWidget(m_errorLabel);
  const SignInButtonRow buttons = addPickerReturnRow(l, form, [this] {
    if (m_auth->textStatus.value()) startTask(handleLogin(), "user name sign-in");
  });
  m_cancel = buttons.cancel;
  m_submit = buttons.confirm;
  l->addStretch();
  // The field may already hold a login id (a picker tile, say).
  m_auth->updateTextStatus(m_auth->loginIdController.value());
  // Any textStatus change repaints Submit. The refresh call below covers the state at
  // construction.
  connect(&m_auth->textStatus, &ObservableBase::changed, this, [this] { refresh(); });
  refresh();
  m_input->setFocus();
}

UserNameScreen::~UserNameScreen() {
  m_auth->loginIdController.set(QString());
  m_auth->passcodeController.set(QString());
}

void UserNameScreen::refresh() {
  m_submit->setLabel(m_busy ? QStringLiteral("Logging..") : QStringLiteral("Submit"));
  m_submit->setFillColor(m_auth->textStatus.value() ? appColor() : disabledFill());
}

void UserNameScreen::setError(const QString &e) {
  m_error = e;
  m_errorLabel->say(e);
}

QCoro::Task<void> UserNameScreen::handleLogin() {
  // The guard lets the coroutine stop touching members if the screen is destroyed while
  // submitLoginId is pending.
  QPointer<UserNameScreen> self(this);
  // A second submit while one is running only shows a toast; it does not start another sign-in.
  if (m_busy) {
    CommonMethod::showToast(this, QStringLiteral("Please wait...!"), QStringLiteral("Logging in"),
                            QStringLiteral("error"));
    co_return;
  }
  m_busy = true;
  refresh();
  try {
    using Step = AuthenticationController::LoginIdStep;
    const Step step = co_await m_auth->submitLoginId(this, g_offlineRedirectMs);
    if (!self) co_return;
    // Offline leaves the message as it is. Missing shows the required-id message, and any other
    // step clears it.
    if (step != Step::Offline) setError(step == Step::Missing ? QStringLiteral("Login Id is required!") : QString());
  } catch (const std::exception &e) {
    qCWarning(lcUi).noquote() << "error in logging in" << e.what();
  }
  if (!self) co_return;
  m_busy = false;
  refresh();
}
