/*
 * Builds the two-step open-price authorisation dialog on a white rounded card. A stacked widget
 * holds the price step and the supervisor step, and goToStep switches between them, keeping the
 * title, back button, read-only price line and focus in step. Each field edit copies its text into
 * m_form and reruns validateForm, which enables Submit only while the credentials are filled and
 * no submission runs. submit awaits the back-office check and closes the dialog with an Approval.
 * showAuthDialog opens the dialog, waits for it, restores the scanner switch to its earlier state
 * and turns a dismissal into a default Approval.
 */
#include "app/widget/auth_dialog.h"

#include "app/components/rounded_panel.h"
#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/confirmation_dialog.h"
#include "app/components/modal_dialog.h"
#include "app/components/app_style.h"
#include "app/controller/switch_controller/switch_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/widget/user_account.h"
#include "core/task.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

namespace {
QLineEdit *dialogInput(const QString &hint, QWidget *parent) {
  auto *e = new QLineEdit(parent);
  e->setPlaceholderText(hint);
  e->setFont(appFont(16));
  e->setMinimumHeight(44);
  e->setStyleSheet(style::sheet(QStringLiteral("QLineEdit { border: 1px solid @sandBorder; border-radius: 10px; padding: 6px 12px; }")));
  return e;
}

QPushButton *actionButton(const QString &label, QWidget *parent) {
  auto *b = new QPushButton(label, parent);
  b->setMinimumHeight(48);
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(appFont(16, 600));
  b->setStyleSheet(style::sheet(QStringLiteral("QPushButton { background: @appColor; color: @pureWhite; border: none; border-radius: 10px; }"
                                  " QPushButton:disabled { background: @inactiveGrey; }")));
  return b;
}

} // namespace

AuthDialog::AuthDialog(const QString &productId, QWidget *parent) : QWidget(parent), m_productId(productId) {
  setObjectName(QStringLiteral("AuthDialog"));
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedWidth(640);
  // The widget itself is translucent and only the card paints, so the card's 20 px rounded corners
  // show; the outer layout has no margins, so the card fills the whole 640 px width.
  auto *card = new RoundedPanel(20, pureWhite(), this);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(card);
  auto *l = new QVBoxLayout(card);
  l->setContentsMargins(30, 24, 30, 30);
  l->setSpacing(14);

  l->addLayout(buildHeader(card));
  m_steps = new QStackedWidget(card);
  l->addWidget(m_steps);
  // Index 0 is the price step and index 1 the supervisor step; goToStep selects them by these
  // indexes, so the order of these two calls matters.
  m_steps->addWidget(buildPriceStep());
  m_steps->addWidget(buildSupervisorStep());

  connect(m_mrp, &QLineEdit::textChanged, this, [this](const QString &t) {
    m_form.mrp = t;
    // Typing removes the error at once.
    if (!t.isEmpty() && !m_form.mrpValid) {
      m_form.mrpValid = true;
      m_mrpError->hide();
    }
    validateForm();
  });
  // Enter in the price field hands the keyboard back to the scanner through the switch controller,
  // when one exists; it does not move on to step 2.
  connect(m_mrp, &QLineEdit::returnPressed, this, [] {
    if (SwitchController *s = switchController()) s->turnSwitchOn();
  });
  connect(m_user, &QLineEdit::textChanged, this, [this](const QString &t) {
    m_form.userName = t;
    validateForm();
  });
  connect(m_password, &QLineEdit::textChanged, this, [this](const QString &t) {
    m_form.password = t;
    validateForm();
  });
  connect(m_next, &QPushButton::clicked, this, [this] {
    // Next moves on only when m_form.validateMrp() passes; afterwards the error line follows
    // m_form.mrpValid either way, so a failed press shows it and a passing one hides it.
    if (m_form.validateMrp()) goToStep(true);
    m_mrpError->setVisible(!m_form.mrpValid);
  });
  connect(m_back, &QToolButton::clicked, this, [this] { goToStep(false); });
  // Close answers with a default Approval, the same answer a dismissal gets in showAuthDialog.
  connect(m_close, &QToolButton::clicked, this, [this] { closeWith(open_product_auth::Approval{}); });
  // submit runs as a detached task, and a failure is reported under this name.
  connect(m_submit, &QPushButton::clicked, this, [this] { startTask(submit(), "open product authorisation"); });

  // The dialog starts on step 1 with the focus in the price field, and Submit's state is computed
  // once from the still-empty form.
  goToStep(false);
  validateForm();
  // The dialog is the context of this call, so nothing runs if it is gone before the next loop
  // turn. The switch is turned off so the keys reach the fields, and the tiles are filled once the
  // dialog is built.
  QTimer::singleShot(0, this, [this] {
    if (SwitchController *s = switchController()) s->turnSwitchOff();
    initUserList();
  });
}

// The header: back (step 2 only), the step's title, close.
QHBoxLayout *AuthDialog::buildHeader(QWidget *card) {
  auto *header = new QHBoxLayout();
  m_back = new QToolButton(card);
  m_back->setObjectName(QStringLiteral("back"));
  m_back->setText(QStringLiteral("←"));
  m_back->setAutoRaise(true);
  m_title = new QLabel(QStringLiteral("Set MRP"), card);
  m_title->setObjectName(QStringLiteral("title"));
  m_title->setFont(appFont(24, 700));
  m_close = new QToolButton(card);
  m_close->setObjectName(QStringLiteral("close"));
  m_close->setText(QStringLiteral("×"));
  m_close->setAutoRaise(true);
  m_close->setStyleSheet(QStringLiteral("QToolButton { font-size: 24px; border: none; }"));
  header->addWidget(m_back);
  header->addWidget(m_title);
  header->addStretch();
  header->addWidget(m_close);
  return header;
}

// Step 1: the price.
QWidget *AuthDialog::buildPriceStep() {
  auto *step1 = new QWidget(m_steps);
  auto *s1 = new QVBoxLayout(step1);
  s1->setContentsMargins(0, 0, 0, 0);
  s1->addWidget(new QLabel(QStringLiteral("Enter MRP"), step1));
  m_mrp = dialogInput(QStringLiteral("Enter MRP"), step1);
  m_mrp->setObjectName(QStringLiteral("mrp"));
  m_mrp->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  s1->addWidget(m_mrp);
  m_mrpError = new QLabel(QStringLiteral("MRP cannot be empty"), step1);
  m_mrpError->setObjectName(QStringLiteral("mrpError"));
  m_mrpError->setStyleSheet(style::text(dangerRed()));
  m_mrpError->hide();
  s1->addWidget(m_mrpError);
  m_next = actionButton(QStringLiteral("Next"), step1);
  m_next->setObjectName(QStringLiteral("next"));
  s1->addWidget(m_next);
  return step1;
}

// Step 2: the supervisor.
QWidget *AuthDialog::buildSupervisorStep() {
  auto *step2 = new QWidget(m_steps);
  auto *s2 = new QVBoxLayout(step2);
  s2->setContentsMargins(0, 0, 0, 0);
  m_price = new QLabel(step2);
  m_price->setObjectName(QStringLiteral("price"));
  m_price->setFont(appFont(18, 600));
  m_price->setTextInteractionFlags(Qt::NoTextInteraction);
  s2->addWidget(m_price);
  m_tiles = new QWidget(step2);
  m_tiles->setObjectName(QStringLiteral("tiles"));
  new QGridLayout(m_tiles);
  s2->addWidget(m_tiles);
  s2->addWidget(new QLabel(QStringLiteral("Username"), step2));
  m_user = dialogInput(QStringLiteral("Username"), step2);
  m_user->setObjectName(QStringLiteral("username"));
  s2->addWidget(m_user);
  s2->addWidget(new QLabel(QStringLiteral("Password"), step2));
  m_password = dialogInput(QStringLiteral("Password"), step2);
  m_password->setObjectName(QStringLiteral("password"));
  m_password->setEchoMode(QLineEdit::Password);
  s2->addWidget(m_password);
  m_submit = actionButton(QStringLiteral("Submit"), step2);
  m_submit->setObjectName(QStringLiteral("submit"));
  s2->addWidget(m_submit);
  return step2;
}

void AuthDialog::initUserList() {
  m_users = getLoggedInUsers();
  // Existing tiles are removed first, each widget together with its layout item, so a second call
  // does not duplicate them.
  auto *grid = static_cast<QGridLayout *>(m_tiles->layout());
  while (QLayoutItem *item = grid->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (int i = 0; i < m_users.size(); ++i) {
    const QString name = m_users.at(i);
    auto *tile = new UserAccount(name, UserAccount::colourAt(i), m_tiles);
    tile->setFixedSize(96, 116);
    // The name is captured by value, so each tile fills in its own user.
    connect(tile, &QAbstractButton::clicked, this, [this, name] { onUserSelected(name); });
    // The grid holds five tiles per row: the seventh user (i = 6) lands at row 1, column 1.
    grid->addWidget(tile, i / 5, i % 5);
  }
  // With no signed-in users the tile area is hidden, and adjustSize shrinks the dialog to what
  // remains.
  m_tiles->setVisible(!m_users.isEmpty());
  adjustSize();
}

void AuthDialog::onUserSelected(const QString &name) {
  m_user->setText(name);
  // The name is filled in, so the focus goes straight to the password.
  m_password->setFocus();
}

void AuthDialog::validateForm() {
  m_form.validateForm();
  // Both conditions are needed: filled credentials alone would let a second press start another
  // check while one is running.
  m_submit->setEnabled(m_form.credentialsFilled && !m_submitting);
}

void AuthDialog::goToStep(bool second) {
  m_step2 = second;
  m_steps->setCurrentIndex(second ? 1 : 0);
  m_title->setText(second ? QStringLiteral("Authentication Required") : QStringLiteral("Set MRP"));
  m_back->setVisible(second);
  // The price being approved, shown but not editable here.
  m_price->setText(QStringLiteral("MRP: ") + m_form.mrp);
  if (second) m_user->setFocus();
  else m_mrp->setFocus();
  // The two steps differ in height, so the dialog resizes to the step now shown.
  adjustSize();
}

void AuthDialog::closeWith(const open_product_auth::Approval &approval) {
  closeAppDialog(this, QVariant::fromValue(approval));
}

QCoro::Task<void> AuthDialog::submit() {
  if (m_submitting || !m_form.credentialsFilled) co_return; // one attempt per opening
  // The dialog can be closed and deleted while the check is awaited; this guard lets the coroutine
  // see that after it resumes.
  QPointer<AuthDialog> self(this);
  // m_submitting is set before validateForm, so Submit turns disabled at once, and it is never
  // cleared, so it stays disabled for this opening.
  m_submitting = true;
  validateForm();
  // The price is copied before the await, so the answer carries the price as it was when Submit
  // was pressed.
  const QString mrp = m_form.mrp;
  const bool approved = co_await open_product_auth::verifyOpenProduct(this, m_productId, m_form.userName, m_form.password);
  if (!self) co_return;
  open_product_auth::Approval approval;
  approval.isAuthenticated = approved;
  // A price is attached only to an approval, and only when one was typed; a refused check closes
  // with isAuthenticated false and no price.
  if (approved && !mrp.isEmpty()) approval.enteredMrp = mrp;
  closeWith(approval);
}

QCoro::Task<open_product_auth::Approval> showAuthDialog(QObject *context, QString productId) {
  SwitchController *sw = switchController();
  // Without a switch controller the earlier state counts as on; nothing is restored in that case
  // anyway.
  const bool switchWasOn = sw ? sw->isSwitchOn.value() : true;
  // This suspends until the dialog closes; the result is whatever QVariant the dialog was closed
  // with.
  const QVariant result = co_await waitForDialog(openAppDialog(context, new AuthDialog(productId)));
  // However the dialog ended, the scanner gets back the keyboard it had before.
  if (SwitchController *s = switchController()) {
    if (switchWasOn) s->turnSwitchOn();
    else s->turnSwitchOff();
  }
  // Dismissed (a null result): not authorised.
  if (!result.canConvert<open_product_auth::Approval>()) co_return open_product_auth::Approval{};
  co_return result.value<open_product_auth::Approval>();
}
