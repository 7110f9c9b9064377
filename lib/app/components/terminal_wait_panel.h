#pragma once
// The wait on the card terminal, as the checkout and the refund's payment step show it: what is awaited, the time
// left ("Time left: m:ss") and "Cancel on the terminal". Hidden while nothing is awaited. Its parts are named
// "<prefix>TerminalWait", "<prefix>TerminalWaitText", "<prefix>TerminalWaitTime" and "<prefix>CancelOnTerminal"
// ("terminalWait", ... and "cancelOnTerminal" without a prefix).
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

class TerminalWaitPanel : public QWidget {
  Q_OBJECT
public:
  TerminalWaitPanel(const QString &message, const QString &prefix, std::function<void()> onCancel,
                    QWidget *parent = nullptr);

  // Shows the wait with the time left (`msLeft` < 0 reads 0:00), or hides it.
  void setWaiting(bool waiting, qint64 msLeft);
  // "Time left: m:ss", whole seconds rounded up.
  static QString timeLeftText(qint64 msLeft);

  QLabel *timeLabel() const { return m_time; }
  QPushButton *cancelButton() const { return m_cancel; }

private:
  QLabel *m_time = nullptr;
  QPushButton *m_cancel = nullptr;
};
