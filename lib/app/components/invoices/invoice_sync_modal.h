#pragma once
// The sync dialog's content: how many invoices wait, the progress of the upload, and its result. It watches
// the process's one invoice upload (InvoiceSyncController): "Sync Invoices" asks it to run, a dialog opened
// during a run shows that run, and closing the dialog during a run lets the run end before its next invoice.
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QStackedLayout;
class DialogBarrier;
class InvoiceSyncController;

// The progress bar of the dialog: a grey track filled in the application colour.
class InvoiceSyncProgressBar : public QWidget {
  Q_OBJECT
public:
  explicit InvoiceSyncProgressBar(QWidget *parent = nullptr);
  void setProgress(double fraction);
  double progress() const { return m_progress; }
  QSize sizeHint() const override { return {400, 10}; }

protected:
  void paintEvent(QPaintEvent *) override;

private:
  double m_progress = 0.0;
};

class InvoiceSyncModal : public QWidget {
  Q_OBJECT
public:
  enum class View { Found, Syncing, Completed };

  explicit InvoiceSyncModal(std::function<void()> onCompleted, QWidget *parent = nullptr);

  // Opens the dialog (in its frame) over the window of `context`; a tap outside closes it.
  static DialogBarrier *open(QObject *context, std::function<void()> onCompleted);

  View view() const { return m_view; }
  int foundCount() const { return m_found; }
  QLabel *headingLabel() const { return m_heading; }
  QLabel *statusLabel() const { return m_status; }
  QPushButton *syncButton() const { return m_sync; }
  QPushButton *cancelButton() const { return m_cancel; }
  QPushButton *doneButton() const { return m_done; }
  InvoiceSyncProgressBar *progressBar() const { return m_bar; }

  // Reads the waiting invoices of this tenant into the found count and rebuilds.
  void reloadOfflineInvoices();
  // "Sync Invoices": starts one upload unless one is under way.
  void handleSync();

private:
  void rebuild();
  void close();

  std::function<void()> m_onCompleted;
  InvoiceSyncController *m_sync_controller = nullptr;
  View m_view = View::Found;
  int m_found = 0;
  // Set once this dialog started or saw a run: its end then shows the completion view.
  bool m_watching = false;
  QStackedLayout *m_pages = nullptr;
  QLabel *m_heading = nullptr;
  QLabel *m_status = nullptr;
  InvoiceSyncProgressBar *m_bar = nullptr;
  QPushButton *m_cancel = nullptr;
  QPushButton *m_sync = nullptr;
  QLabel *m_successLabel = nullptr;
  QLabel *m_failedLabel = nullptr;
  QLabel *m_keptLabel = nullptr;
  QPushButton *m_done = nullptr;
};
