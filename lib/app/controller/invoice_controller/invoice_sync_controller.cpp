#include "app/controller/invoice_controller/invoice_sync_controller.h"
#include "app/controller/order_controller/sale_posting.h"
#include "app/controller/order_controller/sale_words.h"

#include "app/controller/offline_controller/offline_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/common_method.h"
#include "core/registry.h"
#include "core/shown_text.h"
#include "core/task.h"
#include "app/model/order_model/checkout_records.h"
#include "utils/local_storage/invoice_hive_storage.h"
#include "utils/local_storage/record_store.h"
#include "utils/local_storage/sale_record.h"
#include "utils/local_storage/sql_statement.h"
#include "utils/network_http/call_deadlines.h"
#include "utils/repository/invoice_sync_repository.h"

#include <QLoggingCategory>
#include <QPointer>
#include <cmath>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcInvoiceSync, "pos.invoices.sync", QtInfoMsg)

namespace {
// A failure that ends the run ("Some error occurred.").
struct UploadRunStop : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An answer about the session (the sign-in lapsed, or is not this user's to use): the back office judged no
// invoice, and judges none of the others before the cashier signs in again, so the run ends with every invoice
// left waiting.
struct UploadSignedOut : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void syncToast(const QString &message, const QString &title, const QString &kind) {
  CommonMethod::showToastUsingDefaultSystem(nullptr, message, title, kind);
}
} // namespace

InvoiceSyncController::InvoiceSyncController(QObject *parent)
    : QObject(parent), m_silenceCheck([self = QPointer<InvoiceSyncController>(this)] {
        return [](QPointer<InvoiceSyncController> self) -> QCoro::Task<CheckoutRepository::SilenceCheck> {
          if (!self) co_return CheckoutRepository::SilenceCheck::NoAnswer;
          co_return co_await self->uploadOldestAsCheck();
        }(self);
      }) {}

InvoiceSyncController::~InvoiceSyncController() = default;

bool InvoiceSyncController::drawerOpen() { return !getSelectedPOSProfileName().value_or(QString()).isEmpty(); }

bool InvoiceSyncController::offlineMode() {
  const OfflineController *offline = Get::tryFind<OfflineController>();
  return offline && offline->isOfflineMode.value();
}

int InvoiceSyncController::pendingCount() { return InvoiceHiveStorage().pendingCount(); }

QString InvoiceSyncController::progressText(int processed, int total, double progress) {
  const int percent = int(std::floor(progress * 100.0 + 0.5 + 1e-9));
  return QStringLiteral("Syncing invoices %1/%2 (%3% completed)").arg(processed).arg(total).arg(percent);
}

void InvoiceSyncController::showNoDrawer() {
  syncToast(QStringLiteral("You must open a drawer to sync invoices!"), QStringLiteral("No open drawer found!"),
        QStringLiteral("error"));
}

bool InvoiceSyncController::startSync() {
  if (isSyncing.value() || offlineMode()) return false;
  if (!drawerOpen()) {
    showNoDrawer();
    return false;
  }
  beginRun();
  startTask(runList(), "invoice upload");
  return true;
}

QCoro::Task<void> InvoiceSyncController::sync() {
  if (isSyncing.value() || offlineMode()) co_return;
  if (!drawerOpen()) {
    showNoDrawer();
    co_return;
  }
  beginRun();
  co_await runList();
}

void InvoiceSyncController::beginRun() {
  m_stop = false;
  processedCount = 0;
  successCount = 0;
  failedCount = 0;
  progress = 0.0;
  runLength = 0;
  lastOutcome = Outcome::None;
  stopReason = QString();
  mismatches = QString();
  runNumber = runNumber.value() + 1;
  isSyncing = true;
}

void InvoiceSyncController::requestStop() {
  if (isSyncing.value()) m_stop = true;
}

void InvoiceSyncController::finish(Outcome outcome) {
  lastOutcome = outcome;
  isSyncing = false;
  Q_EMIT runFinished(outcome);
}

QCoro::Task<void> InvoiceSyncController::runList() {
  QPointer<InvoiceSyncController> self(this);
  try {
    InvoiceHiveStorage store = co_await InvoiceHiveStorage::init();
    if (!self) co_return;
    QList<StoredInvoice> entries = store.uploadable();
    // The invoice the silence check is uploading is its own: this run leaves it.
    entries.removeIf([this](const StoredInvoice &row) { return m_checkedRow && row.id == m_checkedRow; });
    runLength = int(entries.size());
    int position = 0;
    for (const StoredInvoice &row : entries) {
      if (m_stop) {
        qCInfo(lcInvoiceSync) << "upload stopped before invoice" << position + 1 << "of" << entries.size();
        finish(Outcome::Cancelled);
        co_return;
      }
      ++position;
      Upload upload;
      const Sent sent = co_await uploadOne(store, row, upload);
      if (!self) co_return;
      for (const QString &line : {upload.mismatch, upload.said})
        if (!line.isEmpty())
          mismatches = mismatches.value().isEmpty() ? line : mismatches.value() + QLatin1Char('\n') + line;
      progress = double(position) / double(entries.size());
      if (sent == Sent::Created) successCount = successCount.value() + 1;
      else failedCount = failedCount.value() + 1;
      processedCount = processedCount.value() + 1;
    }
    if (failedCount.value() == 0)
      syncToast(QStringLiteral("Total %1 Invoices Processed!").arg(entries.size()), QStringLiteral("Invoice Sync Completed"),
            QStringLiteral("success"));
    else
      syncToast(QStringLiteral("Failed to sync all invoices ") + mismatches.value(), QStringLiteral("Invoice Sync Failed"),
                QStringLiteral("error"));
    finish(Outcome::Completed);
  } catch (const UploadSignedOut &e) {
    qCWarning(lcInvoiceSync).noquote() << "Error in syncing invoices: " + QString::fromUtf8(e.what());
    if (!self) co_return;
    stopReason = QString::fromUtf8(e.what());
    syncToast(stopReason.value(), QStringLiteral("Sign In Again"), QStringLiteral("error"));
    finish(Outcome::Stopped);
  } catch (const std::exception &e) {
    qCWarning(lcInvoiceSync).noquote() << "Error in syncing invoices: " + QString::fromUtf8(e.what());
    if (!self) co_return;
    stopReason = QString::fromUtf8(e.what());
    syncToast(QStringLiteral("Some error occurred."), QStringLiteral("Invoice Sync Failed"), QStringLiteral("error"));
    finish(Outcome::Stopped);
  }
}

QCoro::Task<CheckoutRepository::SilenceCheck> InvoiceSyncController::uploadOldestAsCheck() {
  using Found = CheckoutRepository::SilenceCheck;
  // Nothing is uploaded offline or without an open drawer, as for a run; a run under way is uploading, and this
  // check waits for the next turn.
  if (isSyncing.value() || m_checkedRow || offlineMode() || !drawerOpen()) co_return Found::NoAnswer;
  QPointer<InvoiceSyncController> self(this);
  InvoiceHiveStorage store = co_await InvoiceHiveStorage::init();
  if (!self || isSyncing.value() || m_checkedRow) co_return Found::NoAnswer;
  const QList<StoredInvoice> rows = store.uploadable(); // newest first
  if (rows.isEmpty()) co_return Found::NothingKept;
  const StoredInvoice oldest = rows.last();
  m_checkedRow = oldest.id;
  Upload upload;
  upload.deadline = call_deadlines::invoice;
  try {
    const Sent sent = co_await uploadOne(store, oldest, upload);
    qCInfo(lcInvoiceSync).noquote() << "the check uploaded reference" << oldest.clientReference
                                    << (sent == Sent::Created ? "(made)" : "(left for a later upload)");
  } catch (const std::exception &e) {
    qCInfo(lcInvoiceSync).noquote() << "the check's upload of reference" << oldest.clientReference
                                    << "ended:" << QString::fromUtf8(e.what());
  }
  if (!upload.mismatch.isEmpty()) qCWarning(lcInvoiceSync).noquote() << shown_text::logged(upload.mismatch);
  if (!upload.said.isEmpty()) qCWarning(lcInvoiceSync).noquote() << shown_text::logged(upload.said);
  if (self) m_checkedRow = 0;
  co_return upload.answered ? Found::Answered : Found::NoAnswer;
}

QCoro::Task<InvoiceSyncController::Sent> InvoiceSyncController::uploadOne(InvoiceHiveStorage &store,
                                                                          const StoredInvoice &row, Upload &upload) {
  // Committed before the POST: if this process ends before the answer, the next run knows the back office
  // may hold the invoice and relies on the reference.
  if (row.uploadState != InvoiceHiveStorage::kSending && !store.setUploadState(row.id, InvoiceHiveStorage::kSending))
    throw UploadRunStop("the upload mark could not be written");
  const Reply<UploadedInvoice> reply = co_await InvoiceSyncRepository::upload(row, upload.deadline);
  upload.answered = reply || reply.failure().answered();
  // The invoice names the customer: only its reference and its line count go to the log.
  qCInfo(lcInvoiceSync) << "data printing here";
  qCInfo(lcInvoiceSync).noquote() << "reference" << row.clientReference << "lines" << row.lineCount;
  qCInfo(lcInvoiceSync) << "data printing completes here";

  const QString localName = json::str(Json(row.invoice), "name");
  if (!reply) {
    const BackOfficeFailure &failure = reply.failure();
    if (failure.kind == BackOfficeFailure::Kind::NoReply) throw UploadRunStop("no reply from the back office");
    if (failure.kind == BackOfficeFailure::Kind::Unreadable) {
      // An answer without the invoice (a success status, its words perhaps a failure): this sale stays kept with
      // what the back office said, and the run goes on with the others.
      upload.said = sale_words::uploadWithoutInvoice(localName, failure.bodyIsMap, failure.message);
      qCWarning(lcInvoiceSync).noquote() << "reference" << row.clientReference << "answered"
                                         << failure.status.value_or(0) << "without the invoice:"
                                         << shown_text::logged(failure.message);
      co_return Sent::Refused;
    }
    if (failure.aboutSession()) {
      qCWarning(lcInvoiceSync).noquote() << "reference" << row.clientReference << "answered about the session with status"
                                         << failure.status.value_or(0) << ": the run ends, every invoice waits";
      throw UploadSignedOut(sale_words::uploadSignedOut(*failure.status).toStdString());
    }
    qCWarning(lcInvoiceSync).noquote() << "reference" << row.clientReference << "refused with status"
                                       << failure.status.value_or(0);
    const QString reason = sale_posting::failureReason(failure, QString());
    upload.said = sale_words::uploadRefused(localName, reason);
    // The back office's judgement of the sale (a 4xx other than a passing one or a 409): a sale whose record the
    // upload holds (a card to pay back) waits on the unfinished sales list again, its cards refundable there; its
    // invoice row stays beside it, marked refused (not sent again), and leaves with the record once the sale is
    // handed back. A sale without such a record (cash) stays kept as it is, sent again by the next run.
    const std::optional<int> status = failure.status;
    if (status && *status >= 400 && *status < 500 && *status != 408 && *status != 409 && *status != 429 &&
        !row.clientReference.isEmpty()) {
      sql::Transaction tx(RecordStore::handle());
      const std::optional<bool> held =
          tx.ok() ? SaleRecord::uploadAnsweredWithin(row.clientReference, reason) : std::optional<bool>();
      if (!held) throw UploadRunStop("the refused sale could not be noted on this terminal");
      if (*held) {
        if (!store.setUploadState(row.id, InvoiceHiveStorage::kRefused) || !tx.commit())
          throw UploadRunStop("the refused sale could not be noted on this terminal");
        SaleRecord::announce();
        upload.said = sale_words::uploadRefusedBackOnList(localName, reason);
      }
    }
    co_return Sent::Refused;
  }
  if (reply->alreadyHeld) {
    // The back office already made this invoice (an earlier POST whose answer was lost). It is this sale only if
    // it took the same payments: a card is never attached to an invoice of other payments.
    qCInfo(lcInvoiceSync).noquote() << "reference" << row.clientReference << "already made as" << shown_text::logged(reply->name);
    if (const std::optional<QString> differs = checkout_records::invoiceDiffers(row.invoice, reply->held)) {
      qCWarning(lcInvoiceSync).noquote() << "reference" << row.clientReference << "is held as" << shown_text::logged(reply->name)
                                         << "with other payments: nothing attached";
      upload.mismatch = QStringLiteral("Invoice ") + shown_text::brief(reply->name) +
                        QStringLiteral(" on the back office holds other payments than this terminal kept for the"
                                       " sale (") +
                        *differs + QStringLiteral("): nothing was attached to it, and the sale stays here.");
      co_return Sent::Refused;
    }
  }

  if (!co_await postCardTransactions(store, row, reply->id)) co_return Sent::Refused;
  // A receipt of this sale printed from now on carries the back office's name.
  if (!InvoiceHiveStorage::rememberUploadedName(row, reply->name))
    qCWarning(lcInvoiceSync).noquote() << "the back office's name of" << row.clientReference << "could not be kept";
  {
    // The invoice row and the sale's record the upload held (if any) leave together.
    sql::Transaction tx(RecordStore::handle());
    const std::optional<bool> held =
        tx.ok() ? SaleRecord::uploadAnsweredWithin(row.clientReference, std::nullopt) : std::optional<bool>();
    if (!held || !store.removeInvoice(row.id) || !tx.commit())
      throw UploadRunStop("the uploaded invoice could not be removed from this terminal");
    if (*held) SaleRecord::announce();
  }
  co_return Sent::Created;
}

QCoro::Task<bool> InvoiceSyncController::postCardTransactions(InvoiceHiveStorage &store, const StoredInvoice &row,
                                                              const QString &invoiceId) {
  QList<KeptValue> remaining = row.cardTransactions;
  if (remaining.isEmpty()) co_return true;
  if (invoiceId.isEmpty()) {
    qCWarning(lcInvoiceSync).noquote() << "reference" << row.clientReference << "made without an id: card payments wait";
    co_return false;
  }
  while (!remaining.isEmpty()) {
    const KeptValue card = remaining.front();
    // The same step as a sale in flight's: a record sent before is looked for, one not sent is marked on the row
    // before it goes.
    // Named before the co_await: GCC 12 may destroy an argument temporary of one twice.
    std::function<bool()> markSent = [&] {
      remaining.front() = checkout_records::cardTransactionMarkedSent(card);
      return store.setCardTransactions(row.id, remaining);
    };
    QCoro::Task<CardRecordOutcome> step =
        sale_posting::sendCardRecord(invoiceId, checkout_records::cardTransactionMode(card),
                                     checkout_records::cardTransactionDetails(card), checkout_records::cardTransactionSent(card),
                                     markSent);
    const CardRecordOutcome out = co_await std::move(step);
    if (out.kind == CardRecordOutcome::Kind::NotWritten)
      throw UploadRunStop("the card payment could not be marked on this terminal before it is sent");
    if (!out.ok()) {
      qCWarning(lcInvoiceSync).noquote() << "card payment of" << invoiceId << "not recorded:" << shown_text::logged(out.reason);
      co_return false;
    }
    remaining.removeFirst();
    // Each recorded payment leaves the row at once, so a later run posts only the missing ones.
    if (!store.setCardTransactions(row.id, remaining))
      throw UploadRunStop("the recorded card payment could not be noted on this terminal");
    qCInfo(lcInvoiceSync).noquote() << "card payment"
                                    << (out.kind == CardRecordOutcome::Kind::AlreadyThere ? "already on" : "recorded for")
                                    << invoiceId;
  }
  co_return true;
}
