#pragma once
// The store change notice across the top of the home screen, shown while a store the terminal does not sell
// from yet is to come (StoreChangeController::notice): the store the back office names or the cashier chose, and
// why the terminal's own is still in use (a drawer to cash out, the back office's reason for a catalogue it did
// not send). "Try again" opens the store-change screen; it is hidden while a drawer of this terminal holds the
// change to a named store (a chosen store is refused then, with the reason). "Keep <store>" drops a store the
// cashier chose: the terminal's store stays.
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

class StoreChangeController;

class StoreChangeBanner : public QWidget {
  Q_OBJECT
public:
  explicit StoreChangeBanner(StoreChangeController *change, QWidget *parent = nullptr);

  QLabel *messageLabel() const { return m_message; }
  QPushButton *tryAgainButton() const { return m_tryAgain; }
  QPushButton *keepButton() const { return m_keep; }

private:
  void refresh();

  QPointer<StoreChangeController> m_change;
  QLabel *m_message = nullptr;
  QPushButton *m_tryAgain = nullptr;
  QPushButton *m_keep = nullptr;
};
