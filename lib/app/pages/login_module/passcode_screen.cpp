/*
 * Builds the passcode screen for one user and signs in online through the authentication
 * controller. The digit cells write into the controller's passcodeController, and each change asks
 * the controller to recompute passCodeStatus. Each change of that status recolours Submit. The
 * fourth digit only validates the entry. Submit, Return and Enter start handleLogin when the
 * status allows it or a sign-in is already running; in the second case handleLogin just shows a
 * wait toast. After the first frame the screen puts the user name into the controller's login id
 * and resets the status.
 */
#include "app/pages/login_module/passcode_screen.h"
#include "core/log.h"

#include "app/components/colors.h"
#include "app/components/app_style.h"
#include "app/widget/sign_in_form_rows.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/pages/login_module/sign_in_frame.h"
#include "app/widget/common_button.h"
#include "app/widget/pin_code_input.h"
#include "core/common_method.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/task.h"
#include "utils/validators/validators.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

PasscodeScreen::PasscodeScreen(const QString &userName, QWidget *parent)
    : QWidget(parent), m_auth(Get::find<AuthenticationController>()), m_userName(userName) {
  setObjectName(QStringLiteral("/passcode"));
  auto *frame = SignInFrame::fill(this, QStringLiteral("assets/images/png/pass_sImage.png"));
  QWidget *form = frame->formPane();
  QVBoxLayout *l = frame->formLayout();
  auto *top = new QHBoxLayout();
  auto *back = new QToolButton(form);
  back->setObjectName(QStringLiteral("back"));
  back->setText(QStringLiteral("←"));
  back->setAutoRaise(true);
  back->setStyleSheet(style::sheet(QStringLiteral("QToolButton { color: @mutedText; font-size: 26px; border: none; }")));
  connect(back, &QToolButton::clicked, this, [] {
    if (Navigator *nav = Navigator::instance()) nav->back();
  });
  top->addWidget(back);
  top->addStretch();
  l->addLayout(top);
  l->addStretch();
  addSignInHeading(l, form, QStringLiteral("Hi, ") + userName, QStringLiteral("Please enter the passcode"));
  m_code = new PinCodeInput(&m_auth->passcodeController, true, QString(), 4, form);
  m_code->setObjectName(QStringLiteral("passcode"));
  l->addWidget(m_code);
  m_validationLabel = new SignInMessageLine(QStringLiteral("validation"), 14, form);
  l->addWidget(m_validationLabel);
  m_errorLabel = new SignInMessageLine(QStringLiteral("error"), 16, form);
  l->addWidget(m_errorLabel);
  const SignInButtonRow buttons = addPickerReturnRow(l, form, [this] {
    // The busy case is let through so that handleLogin can answer with its wait toast.
    if (m_auth->passCodeStatus.value() || m_busy) startTask(handleLogin(), "passcode sign-in");
  });
  m_cancel = buttons.cancel;
  m_submit = buttons.confirm;
  auto *forgot = new QPushButton(QStringLiteral("Forgot passcode?"), form);
  forgot->setObjectName(QStringLiteral("forgot"));
  forgot->setFlat(true);
  l->addWidget(forgot, 0, Qt::AlignLeft);
  l->addStretch();

  connect(&m_auth->passcodeController, &ObservableBase::changed, this,
          [this] { m_auth->updatePassCodeStatus(m_auth->passcodeController.value()); });
  connect(&m_auth->passCodeStatus, &ObservableBase::changed, this, [this] { refresh(); });
  // The fourth digit validates the entry and gives up the keyboard; nothing is sent until Submit.
  connect(m_code, &PinCodeInput::completed, this, [this] {
    validate();
    m_code->clearFocus();
  });
  // Return (or Enter on the keypad) submits as the button does, also after the fourth digit gave up the focus.
  for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
    auto *shortcut = new QShortcut(QKeySequence(key), this);
    // WindowShortcut keeps the keys working when no child of the screen holds the focus.
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] {
      // An invalid entry shows its validation message and goes no further.
      if (!validate()) return;
      if (m_auth->passCodeStatus.value() || m_busy) startTask(handleLogin(), "passcode sign-in");
    });
  }
  refresh();
  QTimer::singleShot(0, this, [this] {
    m_code->setFocus();
    // The status is forced false first, then recomputed from whatever passcode the controller
    // already holds, once loginId names this user.
    m_auth->passCodeStatus.set(false);
    m_auth->loginIdController.set(m_userName);
    m_auth->updatePassCodeStatus(m_auth->passcodeController.value());
  });
}

// The passcode does not stay in the shared controller once the screen is gone.
PasscodeScreen::~PasscodeScreen() { m_auth->passcodeController.set(QString()); }

void PasscodeScreen::refresh() {
  m_submit->setLabel(m_busy ? QStringLiteral("Logging..") : QStringLiteral("Submit"));
  m_submit->setFillColor(m_auth->passCodeStatus.value() ? appColor() : disabledFill());
}

void PasscodeScreen::setError(const QString &e) {
  m_error = e;
  m_errorLabel->say(e);
}

bool PasscodeScreen::validate() {
  const auto v = Validators::validateDigits(m_auth->passcodeController.value());
  m_validation = v.value_or(QString());
  m_validationLabel->say(m_validation);
  // validateDigits returns a message for an invalid entry and nothing for a valid one, so true
  // means valid; the label shows the message or clears.
  return !v;
}

QCoro::Task<void> PasscodeScreen::handleLogin() {
  if (m_busy) {
    CommonMethod::showToast(this, QStringLiteral("Please wait...!"), QStringLiteral("Logging in"),
                            QStringLiteral("error"));
    co_return;
  }
  QPointer<PasscodeScreen> self(this);
  // The previous error is cleared and the button shows Logging.. before any check runs.
  setError(QString());
  m_busy = true;
  refresh();
  try {
    // The checks run in this order and stop at the first failure, so only a complete, valid entry
    // reaches the controller. A failed validate shows its own message rather than an error.
    if (m_auth->loginIdController.value().isEmpty()) {
      setError(QStringLiteral("Login Id is required!"));
    } else if (m_auth->passcodeController.value().isEmpty()) {
      setError(QStringLiteral("Passcode is required!"));
    } else if (validate()) {
      co_await m_auth->userLogin(this);
    }
  } catch (const std::exception &e) {
    qCWarning(lcUi).noquote() << "error in logging in" << e.what();
  }
  if (!self) co_return;
  m_busy = false;
  refresh();
}
