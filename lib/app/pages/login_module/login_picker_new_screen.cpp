/*
 * Shows the users kept as signed in on this terminal as a grid of tiles and switches the screen
 * between an online and an offline form. After the first frame it loads the user list and checks
 * connectivity. When the list is empty, the operator is sent to the user name screen. Each
 * connectivity check stores its result, rebuilds the grid and emits connectivityChecked. rebuild
 * alone decides what is visible, so every change of m_users or m_offline goes through it. A tile
 * opens the passcode screen for its user.
 */
#include "app/pages/login_module/login_picker_new_screen.h"
#include "app/model/route_args.h"
#include "core/log.h"

#include "app/components/colors.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/pages/login_module/sign_in_frame.h"
#include "app/widget/common_button.h"
#include "app/widget/user_account.h"
#include "core/common_method.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/task.h"
#include "utils/network_connectivity/network_connectivity.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

LoginPickerNewScreen::LoginPickerNewScreen(QWidget *parent)
    : QWidget(parent), m_auth(Get::find<AuthenticationController>()) {
  setObjectName(QStringLiteral("/login_users"));
  auto *frame = SignInFrame::fill(this, QStringLiteral("assets/images/png/login_image.png"));
  QWidget *form = frame->formPane();
  QVBoxLayout *l = frame->formLayout();

  auto *top = new QHBoxLayout();
  top->addStretch();
  m_refresh = new QToolButton(form);
  m_refresh->setObjectName(QStringLiteral("refresh"));
  m_refresh->setText(QStringLiteral("⟳"));
  m_refresh->setAutoRaise(true);
  m_refresh->setStyleSheet(QStringLiteral("QToolButton { font-size: 24px; border: none; }"));
  // The refresh icon reloads the users and checks connectivity again; it is visible only offline.
  connect(m_refresh, &QToolButton::clicked, this, [this] { startTask(refreshAll(), "user picker refresh"); });
  top->addWidget(m_refresh);
  l->addLayout(top);
  addSignInHeading(l, form, QStringLiteral("Veltora POS"), QStringLiteral("Login as Profile"), 18);
  m_tiles = new QWidget(form);
  m_grid = new QGridLayout(m_tiles);
  m_grid->setContentsMargins(0, 0, 0, 0);
  m_grid->setSpacing(12);
  l->addWidget(m_tiles);
  m_other = new CommonButton(QStringLiteral("Login as Other"), [this] { startTask(loginAsOther(), "login as other"); },
                             220, 51, std::nullopt, pureWhite(), appColor(), false, true, form);
  m_other->setObjectName(QStringLiteral("other"));
  m_offlineButton = new CommonButton(QStringLiteral("Offline Login"), [] {
    if (Navigator *nav = Navigator::instance()) nav->push(QString::fromLatin1(kOfflineLoginRoute));
  }, 220, 51, std::nullopt, pureWhite(), appColor(), false, true, form);
  m_offlineButton->setObjectName(QStringLiteral("offline"));
  l->addWidget(m_other);
  l->addWidget(m_offlineButton);
  l->addStretch();
  // This first rebuild runs with no users and m_offline false, so the screen starts in its online
  // form until the check says otherwise.
  rebuild();

  QTimer::singleShot(0, this, [this] {
    initUserList();
    startTask(checkConnectivity(), "user picker connectivity");
  });
}

void LoginPickerNewScreen::initUserList() {
  qCInfo(lcUi).noquote() << "my device id is " + getDeviceId();
  const QStringList users = getLoggedInUsers();
  // With no users there is nothing to pick: the whole stack is replaced by the user name screen,
  // and m_users is left as it was.
  if (users.isEmpty()) {
    if (Navigator *nav = Navigator::instance()) nav->replaceAll(QString::fromLatin1(kUserNameRoute));
    return;
  }
  m_users = users;
  rebuild();
}

QCoro::Task<void> LoginPickerNewScreen::checkConnectivity() {
  QPointer<LoginPickerNewScreen> self(this);
  // The screen may be destroyed during the await, hence the check before any member is touched.
  const bool offline = co_await ::isOffline();
  if (!self) co_return;
  m_offline = offline;
  rebuild();
  Q_EMIT connectivityChecked();
}

QCoro::Task<void> LoginPickerNewScreen::refreshAll() {
  QPointer<LoginPickerNewScreen> self(this);
  // initUserList can replace the whole navigation stack and take this screen with it, so self is
  // checked before awaiting.
  initUserList();
  if (!self) co_return;
  co_await checkConnectivity();
}

QCoro::Task<void> LoginPickerNewScreen::loginAsOther() { co_await m_auth->loginAsOther(this); }

void LoginPickerNewScreen::rebuild() {
  // deleteLater keeps the old tiles alive until control returns to the event loop, while their
  // layout items are deleted at once.
  while (QLayoutItem *item = m_grid->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  if (!m_offline) {
    for (int i = 0; i < m_users.size(); ++i) {
      const QString name = m_users.at(i);
      auto *tile = new UserAccount(name, UserAccount::colourAt(i), m_tiles);
      // The name is captured by value, so the handler does not depend on m_users after a later
      // rebuild.
      connect(tile, &QAbstractButton::clicked, this, [name] {
        if (Navigator *nav = Navigator::instance())
          nav->push(QString::fromLatin1(kPasscodeRoute), QVariant::fromValue(PasscodeArgs{name}));
      });
      // Four tiles per row: the sixth user, i = 5, goes to row 1, column 1.
      m_grid->addWidget(tile, i / 4, i % 4);
    }
  }
  // Online shows the tiles and Login as Other; offline shows only Offline Login and the refresh
  // icon.
  m_tiles->setVisible(!m_offline);
  m_other->setVisible(!m_offline);
  m_offlineButton->setVisible(m_offline);
  m_refresh->setVisible(m_offline);
}
