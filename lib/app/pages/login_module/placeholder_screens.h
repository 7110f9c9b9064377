#pragma once
// Minimal screens for tenant entry, the user picker and device registration, so that the start-up path
// can be followed end to end until the sign-in screens themselves register these routes.
#include <QWidget>

class AppNavigator;

// A plain screen titled with its purpose.
class PlaceholderScreen : public QWidget {
  Q_OBJECT
public:
  PlaceholderScreen(const QString &route, const QString &title, QWidget *parent = nullptr);
  QString title() const { return m_title; }

private:
  QString m_title;
};

// Registers "/client_id", "/login_users" and "/device_registration" with these screens.
void registerPlaceholderSignInRoutes(AppNavigator &navigator);
