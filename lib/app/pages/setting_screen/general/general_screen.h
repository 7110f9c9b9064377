#pragma once
// The General tab of the settings page: the application version, this terminal's device identifier, its
// name and the store it works in, and, while online, the application update.
//
// When the tab starts it reads the device identifier, checks connectivity once, checks for an update and
// then follows connectivity changes. A failed update check is logged and says so: the spinner goes away and
// the button reads "Update check failed" (never "No updates available", which only an answer can say). The
// update button (enabled only while an update
// is offered and the terminal is online) opens the "Update" dialog, which runs the whole update and closes
// itself 2 s after it ends (3 s after a failure); the switch script then restarts the terminal.
#include "app/components/modal_dialog.h"

#include <QPointer>
#include <QWidget>
#include <chrono>

class GeneralListTile;
class HomeScreenController;
class QPushButton;
class QVBoxLayout;

class GeneralScreen : public QWidget {
  Q_OBJECT
public:
  struct Timing {
    std::chrono::milliseconds afterUpdate{2000};
    std::chrono::milliseconds afterFailure{3000};
  };

  explicit GeneralScreen(QWidget *parent = nullptr);

  // The state of the tab.
  QString deviceId() const { return m_deviceId; }
  bool isNewUpdateAvailable() const { return m_updateAvailable; }
  bool isChecking() const { return m_checking; }
  bool isOnline() const { return m_online; }

  // Rows and update section (tests).
  GeneralListTile *row(int index) const;
  QWidget *updateSection() const { return m_updateSection; }
  QWidget *progressIndicator() const { return m_progress; }
  QPushButton *updateButton() const { return m_updateButton; }
  DialogBarrier *updateDialog() const { return m_dialog; }

  // Operations of the tab.
  void initialize();
  void checkIsUpdateAvailable();
  void startUpdateProcess();

  static void setTiming(const Timing &timing);
  static Timing timing();

Q_SIGNALS:
  // The update check at the tab's start ended (flag set, spinner cleared).
  void updateCheckFinished();
  // The update dialog closed.
  void updateDialogClosed();

private:
  void setOnline(bool online);
  void refresh();
  void openUpdateDialog();

  HomeScreenController *m_home = nullptr;
  QString m_deviceId;
  bool m_updateAvailable = false;
  bool m_checking = true;
  bool m_checkFailed = false;
  bool m_online = false;
  bool m_updating = false;
  QList<GeneralListTile *> m_rows;
  QWidget *m_updateSection = nullptr;
  QWidget *m_progress = nullptr;
  QPushButton *m_updateButton = nullptr;
  QVBoxLayout *m_layout = nullptr;
  QPointer<DialogBarrier> m_dialog;
};
