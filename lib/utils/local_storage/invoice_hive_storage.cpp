/*
 * Stores invoices as rows of the record store's "invoiceList" box and keeps a journal of
 * card-terminal requests in its "cardRequests" box, each read only for the tenant stored in the
 * preferences. addInvoice stamps an invoice, appends its row and settles the sale's record in one
 * transaction; later calls change one key of a row through editRow or remove it. Journal rows are
 * keyed "clientReference#uuid", so a prefix scan finds every request of one sale, and each answer
 * rewrites the row through journalAnswered. The static *Within helpers write inside a transaction
 * their caller has opened. init and pendingCount first move a list left under the box's own key
 * into rows.
 */
#include "utils/local_storage/invoice_hive_storage.h"
#include "core/json.h"

#include "app/model/order_model/checkout_records.h"
#include "core/clock.h"
#include "core/money.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/record_store.h"
#include "utils/local_storage/sale_record.h"
#include "utils/local_storage/sql_statement.h"
#include "utils/local_storage/uploaded_invoice_names.h"

#include <QDateTime>
#include <QLocale>
#include <QLoggingCategory>
#include <QUuid>
#include <algorithm>

// Messages of this category are shown from info level upwards unless the logging rules say
// otherwise.
Q_LOGGING_CATEGORY(lcInvoiceStore, "pos.store.invoices", QtInfoMsg)

namespace {
const QString kBox = QStringLiteral("invoiceList");
// The key of a whole list kept as one value inside the box of the same name; moveStoredList turns
// it into rows and removes it.
const QString kListKey = QStringLiteral("invoiceList");
// The journal box; its keys are the sale's client reference, a '#', then a UUID.
const QString kRequests = QStringLiteral("cardRequests");

// UTC with milliseconds, the same format journalRowFrom parses back, so sentAt values from
// different zones compare correctly.
QString journalNow() { return Clock::instance()->now().toUTC().toString(Qt::ISODateWithMs); }

// Settles the approved journal rows of a sale with `outcome`, inside the caller's transaction. False when a row
// could not be written.
bool settleApprovedRequests(const QString &clientReference, const QString &outcome) {
  // Without a reference there is no sale to match: nothing is settled and the caller's transaction
  // goes on.
  if (clientReference.isEmpty()) return true;
  RecordBox box = RecordStore::box(kRequests);
  // The '#' ends the reference, so the prefix "S1#" does not also pick up the keys of sale "S10".
  const QString prefix = clientReference + QLatin1Char('#');
  for (const QString &key : box.keys()) {
    if (!key.startsWith(prefix)) continue;
    const RecordRead read = box.read(key);
    // Unreadable rows and rows in any state other than approved are left as they are.
    if (!read.ok() || json::str(read.value, "state") != CardRequest::kApproved) continue;
    Json next = read.value;
    next["state"] = CardRequest::kSettled.toStdString();
    next["outcome"] = outcome.toStdString();
    next["answered_at"] = journalNow().toStdString();
    next["document"] = nullptr; // the sale has its own record now; the row keeps the outcome only
    // Returns at the first failed put; the caller's transaction decides whether the rows rewritten
    // before it are kept.
    if (!box.put(key, next)) return false;
  }
  return true;
}

// Only an "invoice" object is required; lineCount is 0 when "items" is not an array, and a
// non-array card_transactions leaves the list empty.
std::optional<StoredInvoice> fromRow(const RecordRow &row) {
  if (!row.value.is_object() || !row.value.contains("invoice") || !row.value["invoice"].is_object()) return std::nullopt;
  StoredInvoice s;
  s.id = row.id;
  const Json &invoice = row.value["invoice"];
  s.invoice = KeptValue(invoice);
  const Json &items = json::at(invoice, "items");
  s.lineCount = items.is_array() ? int(items.size()) : 0;
  s.clientReference = json::str(row.value, "client_reference");
  s.tenant = json::str(row.value, "tenant");
  s.uploadState = json::str(row.value, "upload_state");
  const Json &cards = json::at(row.value, "card_transactions");
  if (cards.is_array())
    for (const Json &card : cards) s.cardTransactions.append(KeptValue(card));
  return s;
}

// Keeps the order of the list, so a replaced card_transactions stores the payments in the order
// given.
Json listOf(const QList<KeptValue> &values) {
  Json list = Json::array();
  for (const KeptValue &v : values) list.push_back(Json(v));
  return list;
}

// The row layout shared by addInvoice and moveStoredList; every new row starts as kWaiting.
Json newRow(const Json &invoice, const QString &clientReference, const QString &tenant, const Json &cards) {
  Json row = Json::object();
  row["invoice"] = invoice;
  // A fresh UUID gives the row a reference of its own when the caller has none.
  row["client_reference"] = (clientReference.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces)
                                                       : clientReference).toStdString();
  row["tenant"] = tenant.toStdString();
  row["upload_state"] = InvoiceHiveStorage::kWaiting.toStdString();
  // Anything but an array (null by default) is stored as an empty list.
  row["card_transactions"] = cards.is_array() ? cards : Json::array();
  return row;
}
} // namespace

// With no tenant in the preferences this is "", which then matches only rows stored with an empty
// tenant.
QString InvoiceHiveStorage::currentTenant() { return Preferences::getTenant().value_or(QString()); }

void InvoiceHiveStorage::moveStoredList() {
  RecordBox box = RecordStore::box(kBox);
  // Returns before opening a transaction when no list is stored.
  if (!box.contains(kListKey)) return;
  const QString tenant = currentTenant();
  // The list names no tenant: it is given the signed-in one, so it waits until there is one.
  if (tenant.isEmpty()) return;
  // Every append and the removal of the key share this transaction, so any failure leaves the list
  // under its key and no copied rows behind.
  sql::Transaction tx(RecordStore::handle());
  if (!tx.ok()) {
    qCWarning(lcInvoiceStore) << "Error in getting invoices: the stored list could not be moved (no transaction)";
    return;
  }
  const RecordRead read = box.read(kListKey);
  // A non-array value stays under the key and is checked again on every later call.
  if (!read.ok() || !read.value.is_array()) {
    qCWarning(lcInvoiceStore) << "Error in getting invoices: the value under the key is not a list; left in place";
    return;
  }
  // The list is newest first; rows are read newest first by id, so the oldest is appended first.
  const Json &list = read.value;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    const Json &entry = *it;
    // Entries that are not objects carry no reference, so newRow gives them a UUID.
    const QString reference = entry.is_object() ? json::str(entry, "client_reference") : QString();
    Json invoice = entry;
    // The reference moves beside the invoice in the row, never inside it.
    if (invoice.is_object()) invoice.erase("client_reference");
    // appendRow reports failure with a negative id.
    if (box.appendRow(newRow(invoice, reference, tenant, Json::array())) < 0) {
      qCWarning(lcInvoiceStore) << "Error in getting invoices: the stored list could not be moved; left in place";
      return; // rolled back
    }
  }
  // The key goes only together with the commit; if either fails, the rows appended above are not
  // kept.
  if (!box.remove(kListKey) || !tx.commit()) {
    qCWarning(lcInvoiceStore) << "Error in getting invoices: the stored list could not be moved; left in place";
    return;
  }
  qCInfo(lcInvoiceStore) << "moved" << list.size() << "stored invoices into rows";
}

// Exceptions from initHive or moveStoredList are not caught here and reach whoever awaits the
// task.
QCoro::Task<InvoiceHiveStorage> InvoiceHiveStorage::init() {
  initHive();
  moveStoredList();
  co_return InvoiceHiveStorage();
}

QList<StoredInvoice> InvoiceHiveStorage::rows() const {
  QList<StoredInvoice> out;
  try {
    const QString tenant = currentTenant();
    // The box's rows are walked from the end, so the result lists the newest row first.
    const QList<RecordRow> all = RecordStore::rows(kBox);
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
      std::optional<StoredInvoice> s = fromRow(*it);
      if (!s) {
        qCWarning(lcInvoiceStore) << "Error in getting invoices: row" << it->id << "is not an invoice row; left in place";
        continue;
      }
      // Rows of other tenants are skipped without a log line.
      if (s->tenant == tenant) out.append(std::move(*s));
    }
  } catch (const std::exception &e) {
    // Any throw discards the partial list: the caller gets an empty list, as with no invoices.
    qCWarning(lcInvoiceStore).noquote() << "Error in getting invoices: " + QString::fromUtf8(e.what());
    return {};
  }
  return out;
}

int InvoiceHiveStorage::pendingCount() const {
  try {
    // Opening the store and moving an old list first means the count includes invoices still held
    // in that list.
    initHive();
    moveStoredList();
  } catch (const std::exception &e) {
    qCWarning(lcInvoiceStore).noquote() << "Error in getting invoices: " + QString::fromUtf8(e.what());
    return 0;
  }
  // rows() catches its own read failures, so a failed read counts 0 here.
  return int(uploadable().size());
}

QList<StoredInvoice> InvoiceHiveStorage::uploadable() const {
  QList<StoredInvoice> out = rows();
  // Refused rows stay stored but are not sent; removeRefusedWithin deletes them along with the
  // sale's record.
  out.removeIf([](const StoredInvoice &row) { return row.uploadState == kRefused; });
  return out;
}

bool InvoiceHiveStorage::removeRefusedWithin(const QString &clientReference) {
  // An empty reference matches nothing, so nothing is scanned.
  if (clientReference.isEmpty()) return true;
  // Reads the box directly rather than rows(), so matching rows of every tenant are removed.
  for (const RecordRow &row : RecordStore::rows(kBox)) {
    if (!row.value.is_object() || json::str(row.value, "client_reference") != clientReference ||
        json::str(row.value, "upload_state") != kRefused)
      continue;
    // Stops at the first failure; the caller's transaction decides what happens to rows removed
    // before it.
    if (!RecordStore::removeRow(kBox, row.id)) {
      qCWarning(lcInvoiceStore) << "Error in removing invoice: row" << row.id;
      return false;
    }
  }
  return true;
}

// No error handling of its own: rows() already turns a failure into an empty list.
Json InvoiceHiveStorage::getInvoices() const {
  Json list = Json::array();
  for (const StoredInvoice &s : rows()) list.push_back(Json(s.invoice));
  return list;
}

QCoro::Task<std::optional<KeptValue>> InvoiceHiveStorage::keepInvoice(KeptValue invoice, QString clientReference,
                                                                      QList<KeptValue> cardTransactions, qint64 *rowId) {
  // The caller's KeptValue is a copy, so the stamps reach only the returned value. The sale's
  // record is removed as addInvoice does by default.
  Json map(invoice);
  const std::optional<Json> stored = co_await addInvoice(map, clientReference, listOf(cardTransactions), rowId);
  if (!stored) co_return std::nullopt;
  co_return KeptValue(*stored);
}

QCoro::Task<std::optional<Json>> InvoiceHiveStorage::addInvoice(Json &invoice, QString clientReference,
                                                                const Json &cardTransactions, qint64 *rowId,
                                                                std::function<bool()> settleSale) {
  qCInfo(lcInvoiceStore) << "Entered Invoice detail save!";
  try {
    // Every failure throws into the single catch below, which logs it and yields nullopt.
    if (!invoice.is_object()) throw std::runtime_error("the invoice is not a map");
    // The stamps go on a copy; the caller's map is replaced only after the commit.
    Json stamped = invoice;
    // A fixed English locale keeps the "MMM" month abbreviation in English whatever the system
    // language.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // The store's time, whatever zone this computer is set to: the local invoice number and the time the
    // lists and the receipt show.
    const QDateTime local = Clock::instance()->now().toTimeZone(storeTimeZone());
    // Two invoices stamped within the same second get the same name; their rows still differ by
    // id.
    stamped["name"] = local.toString(QStringLiteral("yyyyMMddHHmmss")).toStdString();
    stamped["creation"] = english.toString(local, QStringLiteral("MMM dd, yyyy | HH:mm:ss")).toStdString();
    // now() is read a second time, so createdAt can lag name by the time between the two calls.
    const QDateTime utc = Clock::instance()->now().toUTC();
    // The UTC time with milliseconds and a literal trailing Z.
    const std::string stamp = utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString() + "Z";
    stamped["createdAt"] = stamp;
    stamped["updatedAt"] = stamp;

    // The row and the sale's settlement commit together or not at all; a throw leaves tx without a
    // commit.
    sql::Transaction tx(RecordStore::handle());
    if (!tx.ok()) throw std::runtime_error("no transaction");
    const qint64 id = RecordStore::appendRow(kBox, newRow(stamped, clientReference, currentTenant(), cardTransactions));
    if (id < 0) throw std::runtime_error("the row could not be written");
    // The sale's record goes with it, unless the caller settles it otherwise (in this same transaction).
    if (!(settleSale ? settleSale() : SaleRecord::removeWithin(clientReference, QStringLiteral("invoiced on this terminal"))))
      throw std::runtime_error("the sale's record could not be settled");
    if (!tx.commit()) throw std::runtime_error("the row could not be committed");
    invoice = stamped; // the caller's map carries the stamps only once they are stored
    // rowId is written only when the row is committed.
    if (rowId) *rowId = id;
    qCInfo(lcInvoiceStore).noquote() << "Invoice details saved successfully! " + json::str(invoice, "name");
    co_return Json(invoice); // a copy: the caller keeps its stamped map
  } catch (const std::exception &e) {
    qCWarning(lcInvoiceStore).noquote() << "Error saving invoice details: " + QString::fromUtf8(e.what());
    co_return std::nullopt;
  }
}

// Reads the whole row, replaces one top-level key and writes the row back; the other keys,
// including the invoice, are written as they were read. A missing or non-object row gives false.
bool InvoiceHiveStorage::editRow(qint64 rowId, const char *key, const Json &value) {
  RecordBox box = RecordStore::box(kBox);
  std::optional<Json> row = box.row(rowId);
  if (!row || !row->is_object()) {
    qCWarning(lcInvoiceStore) << "Error in updating invoice: row" << rowId << "cannot be read";
    return false;
  }
  (*row)[key] = value;
  if (!box.replaceRow(rowId, *row)) {
    qCWarning(lcInvoiceStore) << "Error in updating invoice: row" << rowId << "could not be written";
    return false;
  }
  return true;
}

bool InvoiceHiveStorage::setUploadState(qint64 rowId, const QString &state) {
  // The state string is stored as given; only kRefused is filtered out by uploadable().
  return editRow(rowId, "upload_state", Json(state.toStdString()));
}

bool InvoiceHiveStorage::setCardTransactions(qint64 rowId, const QList<KeptValue> &cardTransactions) {
  // The new list replaces the old one entirely; an empty list leaves no payments to post.
  return editRow(rowId, "card_transactions", listOf(cardTransactions));
}

bool InvoiceHiveStorage::rememberUploadedName(const StoredInvoice &row, const QString &backOfficeName) {
  // Works from the row's invoice alone and does not touch the box.
  return uploaded_invoices::remember(Json(row.invoice), backOfficeName);
}

bool InvoiceHiveStorage::removeInvoice(qint64 rowId) {
  // Only this id is removed; rows holding an invoice of the same name stay.
  if (!RecordStore::removeRow(kBox, rowId)) {
    qCWarning(lcInvoiceStore) << "Error in removing invoice: row" << rowId;
    return false;
  }
  return true;
}

Json InvoiceHiveStorage::getFormattedInvoicesForListing(const QString &search) const {
  qCInfo(lcInvoiceStore) << "search text for invoice local listing";
  qCInfo(lcInvoiceStore).noquote() << search;
  Json list = Json::array();
  // Both sides are lowercased, so "inv" matches a name holding "INV"; an empty search keeps every
  // row.
  const QString needle = search.toLower();
  for (const StoredInvoice &s : rows()) {
    const Json inv(s.invoice);
    const QString name = json::str(inv, "name");
    if (!needle.isEmpty() && !name.toLower().contains(needle)) continue;
    Json row = Json::object();
    row["name"] = json::at(inv, "name");
    // customer_name and is_refund are fixed values, not read from the invoice.
    row["customer_name"] = "guest";
    row["formatted_date"] = json::at(inv, "creation");
    row["is_refund"] = false;
    row["total_qty"] = json::at(inv, "total_qty");
    row["base_total"] = json::at(inv, "base_total");
    row["reward_redeem_amount"] = json::at(inv, "reward_redeem_amount");
    row["discount_amount"] = json::at(inv, "discount_amount");
    row["total_taxes_and_charges"] = json::at(inv, "total_taxes_and_charges");
    // The sale's deposit, as the kept invoice carries it.
    const Json &deposit = json::at(inv, "deposit");
    // A missing or non-numeric deposit lists as 0.0; the other fields are copied as found.
    row["all_deposits"] = deposit.is_number() ? deposit : Json(0.0);
    row["grand_total"] = json::at(inv, "grand_total");
    list.push_back(row);
  }
  return list;
}

// ---------------------------------------------------------------- the journal of card requests

namespace {
// A non-object value gives nullopt. Missing fields take defaults: amountCents is 0 unless an
// integer is stored, and modeName falls back to "Card".
std::optional<CardRequest> journalRowFrom(const QString &key, const Json &v) {
  if (!v.is_object()) return std::nullopt;
  CardRequest r;
  r.key = key;
  r.kind = json::str(v, "kind");
  r.tenant = json::str(v, "tenant");
  r.clientReference = json::str(v, "client_reference");
  r.modeOfPaymentId = json::str(v, "mode_of_payment_id");
  r.modeName = json::str(v, "mode_name", QStringLiteral("Card"));
  const Json &cents = json::at(v, "amount_cents");
  r.amountCents = cents.is_number_integer() ? cents.get<qint64>() : 0;
  // An empty or malformed time gives an invalid QDateTime.
  r.sentAt = QDateTime::fromString(json::str(v, "sent_at"), Qt::ISODateWithMs);
  r.state = json::str(v, "state");
  r.outcome = json::str(v, "outcome");
  r.answeredAt = QDateTime::fromString(json::str(v, "answered_at"), Qt::ISODateWithMs);
  r.cardSuffix = json::str(v, "card_suffix");
  r.document = KeptValue(json::at(v, "document"));
  return r;
}

// Copies the row and overwrites state, outcome and answer time; an empty cardSuffix keeps any
// suffix already stored.
Json journalAnswered(const Json &current, const QString &state, const QString &outcome, const QString &cardSuffix) {
  Json next = current;
  next["state"] = state.toStdString();
  next["outcome"] = outcome.toStdString();
  next["answered_at"] = journalNow().toStdString();
  if (!cardSuffix.isEmpty()) next["card_suffix"] = cardSuffix.toStdString();
  // A closed request keeps its outcome, not the sale's copy: the journal stays small however long it grows.
  if (state == CardRequest::kDeclined || state == CardRequest::kSettled) next["document"] = nullptr;
  return next;
}
} // namespace

std::optional<QString> InvoiceHiveStorage::journalCardRequest(const QString &kind, const QString &clientReference,
                                                              const QString &modeOfPaymentId, const QString &modeName,
                                                              qint64 amountCents, const KeptValue &document,
                                                              const std::function<bool(const QString &key)> &alongside) {
  try {
    initHive();
    // The prefix lets the *Within helpers find a sale's rows, and the UUID keeps several requests
    // of one sale apart.
    const QString key = clientReference + QLatin1Char('#') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    Json row = Json::object();
    row["kind"] = kind.toStdString();
    row["tenant"] = currentTenant().toStdString();
    row["client_reference"] = clientReference.toStdString();
    row["mode_of_payment_id"] = modeOfPaymentId.toStdString();
    row["mode_name"] = modeName.toStdString();
    row["amount_cents"] = amountCents;
    row["sent_at"] = journalNow().toStdString();
    // The answer fields start empty; journalAnswered fills them later.
    row["state"] = CardRequest::kSent.toStdString();
    row["outcome"] = "";
    row["answered_at"] = "";
    row["card_suffix"] = "";
    row["document"] = Json(document);
    // Committed (WAL, synchronous=FULL) before it returns: one statement, or one transaction with what goes along.
    bool written = false;
    // The row and alongside's write commit together; the chain stops at the first false and
    // nothing is committed.
    if (alongside) {
      sql::Transaction tx(RecordStore::handle());
      written = tx.ok() && RecordStore::box(kRequests).put(key, row) && alongside(key) && tx.commit();
    } else {
      // Without alongside, the single put is the whole write.
      written = RecordStore::box(kRequests).put(key, row);
    }
    if (!written) {
      qCWarning(lcInvoiceStore).noquote() << "the card request of" << clientReference << "could not be written; nothing is sent";
      // nullopt tells the caller not to send the request to the card terminal.
      return std::nullopt;
    }
    qCInfo(lcInvoiceStore).noquote() << "card request" << kind << "of" << clientReference << "written before it is sent";
    return key;
  } catch (const std::exception &e) {
    qCWarning(lcInvoiceStore).noquote() << "the card request could not be written: " + QString::fromUtf8(e.what());
    return std::nullopt;
  }
}

bool InvoiceHiveStorage::answerCardRequest(const QString &key, const QString &state, const QString &outcome,
                                           const QString &cardSuffix, const std::function<bool()> &alongside) {
  try {
    initHive();
    bool found = false;
    bool ok = false;
    if (alongside) {
      sql::Transaction tx(RecordStore::handle());
      RecordBox requests = RecordStore::box(kRequests);
      // When the transaction fails to open, the read is skipped and the row counts as not found.
      const RecordRead read = tx.ok() ? requests.read(key) : RecordRead();
      found = read.ok() && read.value.is_object();
      // A missing row never reaches alongside(); the answer and alongside's write commit together.
      ok = found && requests.put(key, journalAnswered(read.value, state, outcome, cardSuffix)) && alongside() && tx.commit();
    } else {
      // A non-object value makes the lambda give nullopt and leaves found false, so the call
      // returns false even if update itself succeeds.
      ok = RecordStore::box(kRequests).update(key, [&](const Json &current) -> std::optional<Json> {
        if (!current.is_object()) return std::nullopt;
        found = true;
        return journalAnswered(current, state, outcome, cardSuffix);
      });
    }
    if (!ok || !found) qCWarning(lcInvoiceStore).noquote() << "the card request" << key << "could not be moved to" << state;
    return ok && found;
  } catch (const std::exception &e) {
    qCWarning(lcInvoiceStore).noquote() << "the card request could not be answered: " + QString::fromUtf8(e.what());
    return false;
  }
}

bool InvoiceHiveStorage::settleApprovedWithin(const QString &clientReference, const QString &outcome) {
  return settleApprovedRequests(clientReference, outcome);
}

bool InvoiceHiveStorage::approveUnknownWithin(const QString &key, const QString &cardSuffix) {
  RecordBox requests = RecordStore::box(kRequests);
  const RecordRead read = requests.read(key);
  // An unreadable row counts as nothing to move, and the caller's transaction goes on.
  if (!read.ok()) return true; // no such row: nothing to move
  const std::optional<CardRequest> r = journalRowFrom(key, read.value);
  // Rows already answered are left as they are, so a repeated call changes nothing.
  if (!r || !r->unknown()) return true;
  // The outcome stays empty, and the sale's copy is kept because the state is approved.
  return requests.put(key, journalAnswered(read.value, CardRequest::kApproved, QString(), cardSuffix));
}

bool InvoiceHiveStorage::answerUnknownWithin(const QString &clientReference, const QString &kind, const QString &state,
                                             const QString &outcome) {
  RecordBox requests = RecordStore::box(kRequests);
  const QString prefix = clientReference + QLatin1Char('#');
  // The same prefix scan as settleApprovedRequests; kind separates a sale's "Sale" rows from its
  // "Refund" rows.
  for (const QString &key : requests.keys()) {
    if (!key.startsWith(prefix)) continue;
    const RecordRead read = requests.read(key);
    if (!read.ok()) continue;
    const std::optional<CardRequest> r = journalRowFrom(key, read.value);
    if (!r || r->kind != kind || !r->unknown()) continue;
    // Stops at the first failed put, leaving the rest to the caller's transaction.
    if (!requests.put(key, journalAnswered(read.value, state, outcome, QString()))) return false;
  }
  return true;
}

QList<CardRequest> InvoiceHiveStorage::cardRequests() const {
  QList<CardRequest> out;
  try {
    initHive();
    const QString tenant = currentTenant();
    RecordBox box = RecordStore::box(kRequests);
    for (const QString &key : box.keys()) {
      const RecordRead read = box.read(key);
      if (!read.ok()) continue; // logged by the store; left in place
      std::optional<CardRequest> r = journalRowFrom(key, read.value);
      if (!r) {
        qCWarning(lcInvoiceStore).noquote() << "card request" << key << "cannot be read; left in place";
        continue;
      }
      // The journal is never pruned by tenant: rows of other tenants stay stored but are not
      // returned.
      if (r->tenant == tenant) out.append(std::move(*r));
    }
  } catch (const std::exception &e) {
    qCWarning(lcInvoiceStore).noquote() << "Error in getting card requests: " + QString::fromUtf8(e.what());
    return {};
  }
  // Orders by sentAt; stable_sort keeps the box's key order among requests sent at the same
  // instant.
  std::stable_sort(out.begin(), out.end(), [](const CardRequest &a, const CardRequest &b) { return a.sentAt < b.sentAt; });
  return out;
}

QList<CardRequest> InvoiceHiveStorage::unknownCardRequests() const {
  QList<CardRequest> out;
  // Filters cardRequests(), so the same tenant filter and oldest-first order apply.
  for (CardRequest &r : cardRequests())
    if (r.unknown()) out.append(std::move(r));
  return out;
}

std::optional<CardRequest> InvoiceHiveStorage::cardRequest(const QString &key) const {
  try {
    initHive();
    // Reads by key with no tenant filter, unlike cardRequests(); any failure, including a throw,
    // gives nullopt.
    const RecordRead read = RecordStore::box(kRequests).read(key);
    if (!read.ok()) return std::nullopt;
    return journalRowFrom(key, read.value);
  } catch (const std::exception &) {
    return std::nullopt;
  }
}
