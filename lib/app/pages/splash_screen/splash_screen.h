#pragma once
// The first screen: registers the long-lived controllers, reads the version and this computer's device id,
// waits 3 seconds and then sends the user to tenant entry or, through the tenant check, onwards.
#include "core/observable.h"
#include <QCoro/QCoroTask>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class AuthenticationController;

class SplashScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr int kDefaultWaitMs = 3000;

  explicit SplashScreen(QWidget *parent = nullptr);
  ~SplashScreen() override;

  // The wait before the tenant check of splash screens made afterwards (tests make it short).
  static void setWaitMs(int ms);
  static int waitMs();

  // Reads the version and the stage; sets the loaded flag. Throws when neither a stage nor a tenant is stored.
  QCoro::Task<void> getVersion();
  // Reads this computer's device id and stores it in the session store and the record store.
  QCoro::Task<void> getDeviceIdNow();
  // Tenant entry when no tenant is stored; otherwise the authentication controller's tenant check.
  QCoro::Task<void> checkTenantAndDevice(QObject *context);

  RxString version;
  QString versionText() const { return m_version; }
  QString stageText() const { return m_stage; }
  bool isLoaded() const { return m_loaded; }
  // " 1.5.0 (prod)": shown once loaded, "" before.
  QString versionLine() const;

Q_SIGNALS:
  void loadedChanged();

protected:
  void paintEvent(QPaintEvent *) override;

private:
  QString m_version;
  QString m_stage;
  bool m_loaded = false;
  QPixmap m_background;
  AuthenticationController *m_auth = nullptr;
};
