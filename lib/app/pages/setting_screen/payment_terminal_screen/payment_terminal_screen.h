#pragma once
// The Payment Terminal settings tab: the store's card terminals as the back office lists them (a tap marks
// one as this store's terminal) and the host and port at which card payments reach the terminal.
#include "app/model/settings/payment_terminal_record.h"

class PaymentTerminalSettingsState;

#include <QCoro/QCoroTask>
#include <QGridLayout>
#include <QList>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

// One terminal tile: picture, title, subtitle and a check mark when selected.
class PaymentContainer : public QPushButton {
  Q_OBJECT
public:
  PaymentContainer(const QString &title, const QString &subtitle, bool selected, QWidget *parent = nullptr);
  bool isSelectedTerminal() const { return m_selected; }

private:
  bool m_selected;
};

class PaymentTerminalScreen : public QWidget {
  Q_OBJECT
public:
  explicit PaymentTerminalScreen(QWidget *parent = nullptr);

  QLineEdit *hostField() const { return m_host; }
  QLineEdit *portField() const { return m_port; }
  QPushButton *saveButton() const { return m_save; }
  // Why the typed host or port was refused or could not be saved (empty while nothing is), under the button in
  // room kept for it.
  QLabel *errorLabel() const { return m_error; }
  // "No payment method initiated", and why when the list could not be loaded; "Try again" then.
  QLabel *emptyLabel() const { return m_empty; }
  QPushButton *retryButton() const { return m_retry; }
  PaymentTerminalSettingsState *settings() const { return m_settings; }

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void rebuildTiles();
  void refreshForm();
  void showError(const QString &why);

  PaymentTerminalSettingsState *m_settings = nullptr;
  int m_columns = 0;
  QLineEdit *m_host = nullptr;
  QLineEdit *m_port = nullptr;
  QLabel *m_hostLabel = nullptr;
  QLabel *m_portLabel = nullptr;
  QPushButton *m_save = nullptr;
  QLabel *m_error = nullptr;
  QLabel *m_empty = nullptr;
  QPushButton *m_retry = nullptr;
  QWidget *m_grid = nullptr;
};
