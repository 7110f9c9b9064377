#pragma once
// SIGTERM and SIGINT delivered on the event loop (self-pipe), so the program can close its window normally.
#include <QObject>

class QSocketNotifier;

class TerminationSignals : public QObject {
  Q_OBJECT
public:
  explicit TerminationSignals(QObject *parent = nullptr);
  ~TerminationSignals() override;
  // Installs the handlers; false when the pipe cannot be made.
  bool install();

Q_SIGNALS:
  void received(int signalNumber);

private:
  void readSignal();
  QSocketNotifier *notifier_ = nullptr;
};
