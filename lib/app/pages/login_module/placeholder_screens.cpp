/*
 * Provides a plain white screen with a centred title in the app colour and registers it for the
 * tenant entry, user picker and device registration routes. Each screen carries its route as its
 * object name.
 */
#include "app/pages/login_module/placeholder_screens.h"

#include "app/components/app_navigator.h"
#include "app/components/app_text_style.h"
#include "app/components/colors.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderScreen::PlaceholderScreen(const QString &route, const QString &title, QWidget *parent)
    : QWidget(parent), m_title(title) {
  // The object name is the route string, as on the real sign-in screens.
  setObjectName(route);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  auto *label = new QLabel(title, this);
  label->setObjectName(QStringLiteral("title"));
  label->setAlignment(Qt::AlignCenter);
  label->setFont(appFont(28, 700));
  label->setStyleSheet(QStringLiteral("color: %1;").arg(appColor().name()));
  auto *layout = new QVBoxLayout(this);
  layout->addStretch();
  layout->addWidget(label);
  layout->addStretch();
}

void registerPlaceholderSignInRoutes(AppNavigator &navigator) {
  // Each call of a factory makes a new screen; the Json route arguments are not read.
  navigator.registerRoute(QStringLiteral("/client_id"), [](const Json &) {
    return new PlaceholderScreen(QStringLiteral("/client_id"), QStringLiteral("Enter your client ID"));
  });
  navigator.registerRoute(QStringLiteral("/login_users"), [](const Json &) {
    return new PlaceholderScreen(QStringLiteral("/login_users"), QStringLiteral("Choose your user"));
  });
  navigator.registerRoute(QStringLiteral("/device_registration"), [](const Json &) {
    return new PlaceholderScreen(QStringLiteral("/device_registration"), QStringLiteral("Register this device"));
  });
}
