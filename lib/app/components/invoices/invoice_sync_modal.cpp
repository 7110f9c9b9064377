/*
 * Builds a two-page stacked layout: page 0 serves both the Found and Syncing views, and page 1 is
 * the completion view. Each change of the controller's watched fields, and each runFinished, calls
 * rebuild. rebuild derives m_view from isSyncing and m_watching and fills only the page it shows.
 * m_watching is set by handleSync or by seeing isSyncing true, and nothing clears it, so once a
 * watched run ends the dialog stays on the completion page. open wraps the content in a fixed-size
 * frame and asks the controller to stop when the dialog closes during a watched run.
 */
#include "app/components/invoices/invoice_sync_modal.h"

#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/modal_dialog.h"
#include "app/components/simple_modal_wrapper.h"
#include "app/components/app_style.h"
#include "app/controller/invoice_controller/invoice_sync_controller.h"
#include "core/registry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The frame size handed to SimpleModalWrapper in open; the content lays out inside it.
constexpr int kSyncModalWidth = 560;
constexpr int kSyncModalHeight = 370;

// Every text of the dialog is centred, word-wrapped plain text, so an invoice count or stop reason
// is shown as written and never read as markup.
QLabel *syncTextLabel(const QString &text, double size, int weight, const QColor &colour, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setFont(appFont(size, weight));
  l->setWordWrap(true);
  l->setAlignment(Qt::AlignCenter);
  l->setTextFormat(Qt::PlainText);
  l->setStyleSheet(style::text(colour));
  return l;
}

// Both dialog buttons share one fixed 170×46 size; `primary` picks the filled style, otherwise
// white with a bordered outline.
QPushButton *syncDialogButton(const QString &title, bool primary, QWidget *parent) {
  auto *b = new QPushButton(title, parent);
  b->setFixedSize(170, 46);
  b->setFont(appFont(14, 700));
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(primary ? style::sheet(QStringLiteral("QPushButton { background: @appColor; color: @pureWhite; border-radius: 10px; }"))
                           : style::sheet(QStringLiteral("QPushButton { background: @pureWhite; color: @captionText; border: 1px solid "
                                            "@fieldBorder; border-radius: 10px; }")));
  return b;
}
} // namespace

InvoiceSyncProgressBar::InvoiceSyncProgressBar(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("InvoiceSyncProgressBar"));
  setFixedHeight(10);
  setMinimumWidth(200);
}

// Out-of-range values are clamped: 1.3 draws a full bar and -0.2 an empty one.
void InvoiceSyncProgressBar::setProgress(double fraction) {
  m_progress = std::clamp(fraction, 0.0, 1.0);
  update();
}

void InvoiceSyncProgressBar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath track;
  track.addRoundedRect(QRectF(rect()), 5, 5);
  p.fillPath(track, hairline());
  // At zero only the grey track is drawn.
  if (m_progress <= 0.0) return;
  QPainterPath fill;
  // The fill is proportional to width: at 0.25 on a 400-px bar it is 100 px wide, rounded like the
  // track.
  fill.addRoundedRect(QRectF(0, 0, width() * m_progress, height()), 5, 5);
  p.fillPath(fill, appColor());
}

InvoiceSyncModal::InvoiceSyncModal(std::function<void()> onCompleted, QWidget *parent)
    : QWidget(parent), m_onCompleted(std::move(onCompleted)) {
  setObjectName(QStringLiteral("InvoiceSyncModal"));
  // The controller is looked up once; every later read and request in this dialog goes through
  // this pointer.
  m_sync_controller = Get::find<InvoiceSyncController>();
  m_pages = new QStackedLayout(this);

  // Found and syncing views share one page; the completion view is the other.
  auto *main = new QWidget(this);
  auto *column = new QVBoxLayout(main);
  column->setContentsMargins(0, 10, 0, 10);
  column->setSpacing(14);
  m_heading = syncTextLabel(QString(), 22, 800, appColor(), main);
  m_heading->setObjectName(QStringLiteral("heading"));
  column->addWidget(m_heading);
  auto *note = syncTextLabel(QStringLiteral("Please Note! Syncing invoices will create invoice records under the selected "
                                        "drawer and logged in user. The invoice names will be newly generated and "
                                        "overwritten."),
                         14, 500, mutedText(), main);
  note->setObjectName(QStringLiteral("note"));
  column->addWidget(note);
  m_status = syncTextLabel(QString(), 15, 700, captionText(), main);
  m_status->setObjectName(QStringLiteral("status"));
  column->addWidget(m_status);
  m_bar = new InvoiceSyncProgressBar(main);
  column->addWidget(m_bar);
  column->addStretch(1);
  auto *buttons = new QHBoxLayout();
  buttons->setSpacing(20);
  buttons->addStretch(1);
  m_cancel = syncDialogButton(QStringLiteral("Cancel"), false, main);
  m_cancel->setObjectName(QStringLiteral("cancel"));
  m_sync = syncDialogButton(QStringLiteral("Sync Invoices"), true, main);
  m_sync->setObjectName(QStringLiteral("sync"));
  buttons->addWidget(m_cancel);
  buttons->addWidget(m_sync);
  buttons->addStretch(1);
  column->addLayout(buttons);
  m_pages->addWidget(main);

  auto *done = new QWidget(this);
  auto *doneColumn = new QVBoxLayout(done);
  doneColumn->setContentsMargins(0, 10, 0, 10);
  doneColumn->setSpacing(16);
  doneColumn->addStretch(1);
  auto *title = syncTextLabel(QStringLiteral("Invoice Sync Completed"), 22, 800, appColor(), done);
  title->setObjectName(QStringLiteral("completedTitle"));
  doneColumn->addWidget(title);
  m_successLabel = syncTextLabel(QString(), 16, 600, captionText(), done);
  m_successLabel->setObjectName(QStringLiteral("success"));
  m_failedLabel = syncTextLabel(QString(), 16, 600, captionText(), done);
  m_failedLabel->setObjectName(QStringLiteral("failed"));
  doneColumn->addWidget(m_successLabel);
  doneColumn->addWidget(m_failedLabel);
  // Stays hidden until a run that stopped leaves invoices unsent (see rebuild).
  m_keptLabel = syncTextLabel(QString(), 16, 600, dangerRed(), done);
  m_keptLabel->setObjectName(QStringLiteral("kept"));
  m_keptLabel->setWordWrap(true);
  m_keptLabel->hide();
  doneColumn->addWidget(m_keptLabel);
  doneColumn->addStretch(1);
  m_done = syncDialogButton(QStringLiteral("Done"), true, done);
  m_done->setObjectName(QStringLiteral("done"));
  doneColumn->addWidget(m_done, 0, Qt::AlignHCenter);
  m_pages->addWidget(done);

  // Cancel and Done both close through the enclosing barrier, so open's closed handler still
  // decides whether to ask for a stop.
  connect(m_cancel, &QPushButton::clicked, this, [this] { close(); });
  connect(m_done, &QPushButton::clicked, this, [this] { close(); });
  connect(m_sync, &QPushButton::clicked, this, [this] { handleSync(); });

  InvoiceSyncController *c = m_sync_controller;
  // Any of these six counters changing redraws the current view, so the status text and bar follow
  // the run as it advances.
  for (ObservableBase *field : std::initializer_list<ObservableBase *>{&c->isSyncing, &c->processedCount, &c->successCount,
                                                                       &c->failedCount, &c->progress, &c->runLength})
    connect(field, &ObservableBase::changed, this, [this] { rebuild(); });
  // A dialog that neither started nor saw the run ignores its end. Only a Completed outcome
  // re-reads the waiting count and runs the caller's callback.
  connect(c, &InvoiceSyncController::runFinished, this, [this](InvoiceSyncController::Outcome outcome) {
    if (!m_watching) return;
    rebuild();
    if (outcome == InvoiceSyncController::Outcome::Completed) {
      reloadOfflineInvoices();
      if (m_onCompleted) m_onCompleted();
    }
  });

  // The waiting invoices are read just after the dialog appears (not while the cashier works offline).
  QTimer::singleShot(10, this, [this] {
    if (!InvoiceSyncController::offlineMode()) reloadOfflineInvoices();
  });
  // This first rebuild runs before the timer above. With no run under way, m_found is still 0, so
  // the heading reads "0 Offline Invoices Found!" until the count is read 10 ms later.
  rebuild();
}

DialogBarrier *InvoiceSyncModal::open(QObject *context, std::function<void()> onCompleted) {
  auto *content = new InvoiceSyncModal(std::move(onCompleted));
  // The frame takes the fixed 560×370 size, and the barrier is opened dismissible, so a tap
  // outside or Escape closes it.
  auto *frame = new SimpleModalWrapper(content, QString(), true, QString(), {}, kSyncModalWidth, kSyncModalHeight);
  DialogBarrier *barrier = openAppDialog(context, frame, true);
  // The closed handler holds a guarded pointer, so it does nothing if the content is already gone
  // when the barrier closes.
  QPointer<InvoiceSyncModal> modal(content);
  QObject::connect(barrier, &DialogBarrier::closed, barrier, [modal] {
    // Closed during a run it watches: the run ends before its next invoice.
    if (modal && modal->m_watching && modal->m_sync_controller->isSyncing.value()) modal->m_sync_controller->requestStop();
  });
  return barrier;
}

void InvoiceSyncModal::reloadOfflineInvoices() {
  // The count is read fresh from the controller on each call; nothing is cached between calls.
  m_found = InvoiceSyncController::pendingCount();
  rebuild();
}

void InvoiceSyncModal::handleSync() {
  // A run already under way (started by another dialog, for example) is only joined: this dialog
  // becomes a watcher and no second upload starts.
  if (m_sync_controller->isSyncing.value()) {
    m_watching = true;
    rebuild();
    return;
  }
  // If startSync refuses and nothing was watched before, m_watching stays false and the dialog
  // remains on the Found view.
  m_watching = m_sync_controller->startSync() || m_watching;
  rebuild();
}

void InvoiceSyncModal::close() { closeAppDialog(this); }

void InvoiceSyncModal::rebuild() {
  const InvoiceSyncController *c = m_sync_controller;
  // Seeing a run in progress makes this dialog a watcher even when it was opened mid-run, so that
  // run's end shows the completion page.
  if (c->isSyncing.value()) m_watching = true;
  // Syncing wins over everything; Completed needs a watched run that is no longer syncing;
  // otherwise Found.
  m_view = c->isSyncing.value() ? View::Syncing : m_watching ? View::Completed : View::Found;
  if (m_view == View::Completed) {
    m_successLabel->setText(QStringLiteral("Total Success: %1").arg(c->successCount.value()));
    m_failedLabel->setText(QStringLiteral("Total Failed: %1").arg(c->failedCount.value()));
    // A run that stopped (no reply) says what is left, so one unsent invoice never reads "0 / 0".
    const int kept = c->runLength.value() - c->successCount.value() - c->failedCount.value();
    const bool stopped = !c->stopReason.value().isEmpty() && kept > 0;
    m_keptLabel->setText(stopped ? QStringLiteral("Not sent: %1 (%2). Kept on this terminal for the next upload.")
                                       .arg(kept)
                                       .arg(c->stopReason.value())
                                 : QString());
    m_keptLabel->setVisible(stopped);
    // Index 1 is the completion page, added second in the constructor.
    m_pages->setCurrentIndex(1);
    return;
  }
  m_pages->setCurrentIndex(0);
  if (m_view == View::Syncing) {
    // During a run the heading counts the run's invoices, not the count read before it started.
    m_heading->setText(QStringLiteral("%1 Offline Invoices Found!").arg(c->runLength.value()));
    m_status->setText(InvoiceSyncController::progressText(c->processedCount.value(), c->runLength.value(), c->progress.value()));
    m_bar->setProgress(c->progress.value());
    // The button keeps taking taps during a run; handleSync then only takes the already-syncing
    // path.
    m_sync->setText(QStringLiteral("Please wait..."));
  } else {
    // The Found view shows the count from the last reloadOfflineInvoices, the same number in both
    // the heading and the status.
    m_heading->setText(QStringLiteral("%1 Offline Invoices Found!").arg(m_found));
    m_status->setText(QStringLiteral("Total %1 invoices will be synced.").arg(m_found));
    m_bar->setProgress(0.0);
    m_sync->setText(QStringLiteral("Sync Invoices"));
  }
}
