#pragma once
// Warehouse selection ("/select_warehouse", argument {"fromSettings", "thenFirstSync"}): the signed-in user
// chooses the store this terminal sells from. First run: "Next" leads to the home screen, or back to the
// first-sync screen that opened it before its download (and a saved warehouse moves on by itself after 2
// seconds). Settings (the Warehouse tab embeds it): "Save"; a drawer open on this device
// refuses the change ("Please close existing drawer to change warehouse!"); another store than the terminal's
// opens the store-change screen, which takes it once its catalogue is downloaded (then Cash Management), and
// keeps the terminal's store when it is not. While the store list is on its way and no store is shown, the
// screen says it is asking the back office (a silent one is named after the look-up deadline), with "Back to
// Sign In" on the first run. A store list that did not come, or lists no store with a readable name, names why,
// with "Try Again" (the list is asked again) and, on the first run, "Back to Sign In".
#include "app/model/customer/get_store_data.h"

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <optional>

class AuthenticationController;

// The refusal of a store change in settings while a drawer of this terminal is open: "Please close existing
// drawer to change warehouse!" titled "Open Drawer Exists!"; "Ok" opens Cash Management, "Cancel" only closes it.
// Ends when the dialog closes.
QCoro::Task<void> showOpenDrawerRefusal(QObject *context);
class CustomDropdown;
class MyButtom;

class WareHoueseSelectionScreen : public QWidget {
  Q_OBJECT
public:
  explicit WareHoueseSelectionScreen(bool fromSettings, QWidget *parent = nullptr, bool thenFirstSync = false);

  // Wait before a first-run screen with a saved warehouse moves on (tests shorten it).
  static void setAutoMoveMs(int ms);

  bool fromSettings() const { return m_fromSettings; }
  bool isLoaded() const { return m_loaded; }
  QString selectedName() const { return m_selectedName; }
  QLabel *titleLabel() const { return m_title; }
  CustomDropdown *dropdown() const { return m_dropdown; }
  MyButtom *button() const { return m_button; }
  QLabel *errorLabel() const { return m_error; }
  QLabel *waitingLabel() const { return m_waiting; }
  QPushButton *retryButton() const { return m_retry; }
  QPushButton *backButton() const { return m_back; }

  void handleWarehouseSelection(const std::optional<QString> &name);
  QCoro::Task<void> handleWarehouseSelectionAsync(std::optional<QString> name);
  QCoro::Task<void> moveToPosProfileSelection(std::optional<GetStoreData> store);

Q_SIGNALS:
  void loadedChanged();

private:
  QCoro::Task<void> open();
  void rebuild();
  void goHome();

  AuthenticationController *m_auth;
  bool m_fromSettings;
  bool m_thenFirstSync;
  bool m_loaded = false;
  bool m_saving = false;
  bool m_movedHome = false;
  QString m_selectedName;
  QLabel *m_title;
  CustomDropdown *m_dropdown;
  QLabel *m_waiting;
  QLabel *m_error;
  QPushButton *m_retry;
  QPushButton *m_back;
  MyButtom *m_button;
};
