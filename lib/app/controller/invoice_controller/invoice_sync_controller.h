#pragma once
// The one upload of the invoices kept on this terminal, for the whole process: the sync button and the sync
// dialogs only watch it and ask it to start, so a second tap, a second dialog or a dialog opened again during
// a run never starts a second run.
//
// Each invoice is made on the back office exactly once: the row is marked "sending" (committed) before its
// POST, which carries the row's client_reference; a row still marked "sending" is sent again with the same
// reference, and a 409 naming that reference means the back office already holds it. 200 with an invoice that
// names itself, or that 409, removes the row (after posting the card payments kept with it); another status leaves
// it for a later run; no reply, a removal that fails, or an answer about the session (401, 403: the back office
// judged nothing, and the cashier must sign in again) stops the run with every row waiting. Only the back office's
// judgement of a sale (another 4xx) refuses it: a sale whose record the upload holds (a card to pay back) then
// waits on the unfinished sales list again, its row beside it marked refused and no longer sent; a cash sale's
// row stays to be sent again. A 409 whose invoice took other
// payments (or another total) than the kept one is a mismatch: nothing is attached to it, the row stays, and
// the run says so. A card payment is marked on the row before its record goes; one marked so is looked for in
// the invoice's payments first and not sent twice.
//
// While the invoice call is silent (CheckoutRepository) its check is the upload of the oldest kept invoice,
// alone and within the invoice call's deadline, as a run uploads it: a post safe to repeat under its reference.
// A run started meanwhile leaves that invoice to the check.
#include "core/observable.h"
#include "utils/repository/checkout_repository.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>

struct StoredInvoice;
class InvoiceHiveStorage;

class InvoiceSyncController : public QObject {
  Q_OBJECT
public:
  // How the last run ended.
  enum class Outcome { None, Completed, Stopped, Cancelled };
  Q_ENUM(Outcome)

  explicit InvoiceSyncController(QObject *parent = nullptr);
  ~InvoiceSyncController() override;

  // The run under way (or the last one): flags, counts and progress (position ÷ the run list's length).
  RxBool isSyncing{false};
  RxInt runLength{0};
  RxInt processedCount{0};
  RxInt successCount{0};
  RxInt failedCount{0};
  RxDouble progress{0.0};
  // Why the last run stopped before its end ("" unless it stopped): the invoices not yet sent stay on this
  // terminal for the next run.
  RxString stopReason;
  // The kept invoices of the last run that were not made, one a line ("" when none): each held with other
  // payments, answered without the invoice, or refused, with the back office's words.
  RxString mismatches;
  // Grows by one at the start of each run, so a watcher can tell runs apart.
  RxInt runNumber{0};
  Outcome lastOutcome = Outcome::None;

  // The upload gate: a drawer of this user open on this device (a POS profile name is stored).
  static bool drawerOpen();
  // True while the user signed in offline (nothing is uploaded then).
  static bool offlineMode();
  // Invoices of the signed-in tenant waiting on this terminal.
  static int pendingCount();

  // The toast of a closed upload gate: "No open drawer found!" / "You must open a drawer to sync invoices!".
  static void showNoDrawer();

  // Starts a run unless one is under way or the user works offline (no drawer open: the gate's toast). False
  // when nothing was started. The run shows its own toasts at its end.
  bool startSync();
  // Runs one upload (same conditions) and returns when it ends; returns at once when a run is under way.
  QCoro::Task<void> sync();
  // The check of the silent invoice call: the oldest kept invoice of this tenant uploaded within the invoice
  // call's deadline. Answered when its post got any status back; nothing is sent (no answer then) while a run
  // is under way, offline or without an open drawer.
  QCoro::Task<CheckoutRepository::SilenceCheck> uploadOldestAsCheck();
  // The run under way ends before its next invoice is sent, without a toast.
  void requestStop();

  // "Syncing invoices 1/4 (25% completed)": the percentage rounded to a whole number, halves up.
  static QString progressText(int processed, int total, double progress);

Q_SIGNALS:
  // A run ended (its outcome is lastOutcome).
  void runFinished(InvoiceSyncController::Outcome outcome);

private:
  enum class Sent { Created, Refused };
  // One upload: its deadline (none: the transport's), and what came of it beyond Sent.
  struct Upload {
    std::optional<std::chrono::milliseconds> deadline;
    bool answered = false; // the post got a status back
    QString mismatch;      // the line naming an invoice held with other payments ("" when none)
    QString said;          // the line naming an invoice not made, with the back office's words ("" when none)
  };
  // Takes the run: resets the counts and sets the syncing flag.
  void beginRun();
  // The run itself, once taken.
  QCoro::Task<void> runList();
  static QCoro::Task<Sent> uploadOne(InvoiceHiveStorage &store, const StoredInvoice &row, Upload &upload);
  static QCoro::Task<bool> postCardTransactions(InvoiceHiveStorage &store, const StoredInvoice &row,
                                                const QString &invoiceId);
  void finish(Outcome outcome);

  bool m_stop = false;
  qint64 m_checkedRow = 0; // the row the silence check is uploading (0: none)
  // The invoice call's silence check, registered for exactly this controller's life.
  CheckoutRepository::SilenceCheckRegistration m_silenceCheck;
};
