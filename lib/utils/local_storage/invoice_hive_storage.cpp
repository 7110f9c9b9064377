#include "utils/local_storage/invoice_hive_storage.h"
#include "core/json.h"

#include "app/model/order_model/checkout_records.h"
#include "core/clock.h"
#include "core/money.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/record_store.h"
#include "utils/local_storage/sql_statement.h"
#include "utils/local_storage/uploaded_invoice_names.h"

#include <QDateTime>
#include <QLocale>
#include <QLoggingCategory>
#include <QUuid>
#include <algorithm>

Q_LOGGING_CATEGORY(lcInvoiceStore, "pos.store.invoices", QtInfoMsg)

namespace {
const QString kBox = QStringLiteral("invoiceList");
const QString kApprovals = QStringLiteral("cardApprovals");
const QString kListKey = QStringLiteral("invoiceList");
const QString kRequests = QStringLiteral("cardRequests");

QString journalNow() { return Clock::instance()->now().toUTC().toString(Qt::ISODateWithMs); }

// Settles the approved journal rows of a sale with `outcome`, inside the caller's transaction. False when a row
// could not be written.
bool settleApprovedRequests(const QString &clientReference, const QString &outcome) {
  if (clientReference.isEmpty()) return true;
  RecordBox box = RecordStore::box(kRequests);
  const QString prefix = clientReference + QLatin1Char('#');
  for (const QString &key : box.keys()) {
    if (!key.startsWith(prefix)) continue;
    const RecordRead read = box.read(key);
    if (!read.ok() || json::str(read.value, "state") != CardRequest::kApproved) continue;
    Json next = read.value;
    next["state"] = CardRequest::kSettled.toStdString();
    next["outcome"] = outcome.toStdString();
    next["answered_at"] = journalNow().toStdString();
    next["document"] = nullptr; // the sale has its own record now; the row keeps the outcome only
    if (!box.put(key, next)) return false;
  }
  return true;
}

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

Json listOf(const QList<KeptValue> &values) {
  Json list = Json::array();
  for (const KeptValue &v : values) list.push_back(Json(v));
  return list;
}

Json newRow(const Json &invoice, const QString &clientReference, const QString &tenant, const Json &cards) {
  Json row = Json::object();
  row["invoice"] = invoice;
  row["client_reference"] = (clientReference.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces)
                                                       : clientReference).toStdString();
  row["tenant"] = tenant.toStdString();
  row["upload_state"] = InvoiceHiveStorage::kWaiting.toStdString();
  row["card_transactions"] = cards.is_array() ? cards : Json::array();
  return row;
}
} // namespace

QString InvoiceHiveStorage::currentTenant() { return Preferences::getTenant().value_or(QString()); }

void InvoiceHiveStorage::moveStoredList() {
  RecordBox box = RecordStore::box(kBox);
  if (!box.contains(kListKey)) return;
  const QString tenant = currentTenant();
  // The list names no tenant: it is given the signed-in one, so it waits until there is one.
  if (tenant.isEmpty()) return;
  sql::Transaction tx(RecordStore::handle());
  if (!tx.ok()) {
    qCWarning(lcInvoiceStore) << "Error in getting invoices: the stored list could not be moved (no transaction)";
    return;
  }
  const RecordRead read = box.read(kListKey);
  if (!read.ok() || !read.value.is_array()) {
    qCWarning(lcInvoiceStore) << "Error in getting invoices: the value under the key is not a list; left in place";
    return;
  }
  // The list is newest first; rows are read newest first by id, so the oldest is appended first.
  const Json &list = read.value;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    const Json &entry = *it;
    const QString reference = entry.is_object() ? json::str(entry, "client_reference") : QString();
    Json invoice = entry;
    if (invoice.is_object()) invoice.erase("client_reference");
    if (box.appendRow(newRow(invoice, reference, tenant, Json::array())) < 0) {
      qCWarning(lcInvoiceStore) << "Error in getting invoices: the stored list could not be moved; left in place";
      return; // rolled back
    }
  }
  if (!box.remove(kListKey) || !tx.commit()) {
    qCWarning(lcInvoiceStore) << "Error in getting invoices: the stored list could not be moved; left in place";
    return;
  }
  qCInfo(lcInvoiceStore) << "moved" << list.size() << "stored invoices into rows";
}

QCoro::Task<InvoiceHiveStorage> InvoiceHiveStorage::init() {
  initHive();
  moveStoredList();
  co_return InvoiceHiveStorage();
}

QList<StoredInvoice> InvoiceHiveStorage::rows() const {
  QList<StoredInvoice> out;
  try {
    const QString tenant = currentTenant();
    const QList<RecordRow> all = RecordStore::rows(kBox);
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
      std::optional<StoredInvoice> s = fromRow(*it);
      if (!s) {
        qCWarning(lcInvoiceStore) << "Error in getting invoices: row" << it->id << "is not an invoice row; left in place";
        continue;
      }
      if (s->tenant == tenant) out.append(std::move(*s));
    }
  } catch (const std::exception &e) {
    qCWarning(lcInvoiceStore).noquote() << "Error in getting invoices: " + QString::fromUtf8(e.what());
    return {};
  }
  return out;
}

int InvoiceHiveStorage::pendingCount() const {
  try {
    initHive();
    moveStoredList();
  } catch (const std::exception &e) {
    qCWarning(lcInvoiceStore).noquote() << "Error in getting invoices: " + QString::fromUtf8(e.what());
    return 0;
  }
  return int(rows().size());
}

Json InvoiceHiveStorage::getInvoices() const {
  Json list = Json::array();
  for (const StoredInvoice &s : rows()) list.push_back(Json(s.invoice));
  return list;
}

QCoro::Task<std::optional<KeptValue>> InvoiceHiveStorage::keepInvoice(KeptValue invoice, QString clientReference,
                                                                      QList<KeptValue> cardTransactions, qint64 *rowId) {
  Json map(invoice);
  const std::optional<Json> stored = co_await addInvoice(map, clientReference, listOf(cardTransactions), rowId);
  if (!stored) co_return std::nullopt;
  co_return KeptValue(*stored);
}

QCoro::Task<std::optional<Json>> InvoiceHiveStorage::addInvoice(Json &invoice, QString clientReference,
                                                                const Json &cardTransactions, qint64 *rowId) {
  qCInfo(lcInvoiceStore) << "Entered Invoice detail save!";
  try {
    if (!invoice.is_object()) throw std::runtime_error("the invoice is not a map");
    Json stamped = invoice;
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // The store's time, whatever zone this computer is set to: the local invoice number and the time the
    // lists and the receipt show.
    const QDateTime local = Clock::instance()->now().toTimeZone(storeTimeZone());
    stamped["name"] = local.toString(QStringLiteral("yyyyMMddHHmmss")).toStdString();
    stamped["creation"] = english.toString(local, QStringLiteral("MMM dd, yyyy | HH:mm:ss")).toStdString();
    const QDateTime utc = Clock::instance()->now().toUTC();
    const std::string stamp = utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString() + "Z";
    stamped["createdAt"] = stamp;
    stamped["updatedAt"] = stamp;

    sql::Transaction tx(RecordStore::handle());
    if (!tx.ok()) throw std::runtime_error("no transaction");
    const qint64 id = RecordStore::appendRow(kBox, newRow(stamped, clientReference, currentTenant(), cardTransactions));
    if (id < 0) throw std::runtime_error("the row could not be written");
    RecordBox approvals = RecordStore::box(kApprovals);
    if (!clientReference.isEmpty() && approvals.contains(clientReference) &&
        (!approvals.remove(clientReference) || !settleApprovedRequests(clientReference, QStringLiteral("invoiced on this terminal"))))
      throw std::runtime_error("the card approval could not be settled");
    if (!tx.commit()) throw std::runtime_error("the row could not be committed");
    invoice = stamped; // the caller's map carries the stamps only once they are stored
    if (rowId) *rowId = id;
    qCInfo(lcInvoiceStore).noquote() << "Invoice details saved successfully! " + json::str(invoice, "name");
    co_return Json(invoice); // a copy: the caller keeps its stamped map
  } catch (const std::exception &e) {
    qCWarning(lcInvoiceStore).noquote() << "Error saving invoice details: " + QString::fromUtf8(e.what());
    co_return std::nullopt;
  }
}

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
  return editRow(rowId, "upload_state", Json(state.toStdString()));
}

bool InvoiceHiveStorage::setCardTransactions(qint64 rowId, const QList<KeptValue> &cardTransactions) {
  return editRow(rowId, "card_transactions", listOf(cardTransactions));
}

bool InvoiceHiveStorage::rememberUploadedName(const StoredInvoice &row, const QString &backOfficeName) {
  return uploaded_invoices::remember(Json(row.invoice), backOfficeName);
}

bool InvoiceHiveStorage::removeInvoice(qint64 rowId) {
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
  const QString needle = search.toLower();
  for (const StoredInvoice &s : rows()) {
    const Json inv(s.invoice);
    const QString name = json::str(inv, "name");
    if (!needle.isEmpty() && !name.toLower().contains(needle)) continue;
    Json row = Json::object();
    row["name"] = json::at(inv, "name");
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
    row["all_deposits"] = deposit.is_number() ? deposit : Json(0.0);
    row["grand_total"] = json::at(inv, "grand_total");
    list.push_back(row);
  }
  return list;
}

// ---------------------------------------------------------------- card approvals

qint64 CardApprovalSale::amountCents() const {
  qint64 sum = 0;
  for (const KeptValue &kept : cards)
    if (const Json c(kept); json::str(c, "refund") != QLatin1String("refunded")) {
      const Json &a = json::at(c, "amount_cents");
      if (a.is_number_integer()) sum += a.get<qint64>();
    }
  return sum;
}

KeptValue CardApprovalSale::cardDetails(int card) const {
  if (card < 0 || card >= cards.size()) return KeptValue();
  return KeptValue(json::at(Json(cards[card]), "payment_transaction_details"));
}

int CardApprovalSale::openCards() const {
  int n = 0;
  for (const KeptValue &c : cards)
    if (json::str(Json(c), "refund").isEmpty()) ++n;
  return n;
}

namespace {
std::optional<CardApprovalSale> approvalFrom(const Json &v) {
  if (!v.is_object() || !json::at(v, "cards").is_array()) return std::nullopt;
  CardApprovalSale s;
  s.clientReference = json::str(v, "client_reference");
  s.tenant = json::str(v, "tenant");
  s.invoice = KeptValue(json::at(v, "invoice").is_object() ? v["invoice"] : Json::object());
  for (const Json &card : v["cards"]) s.cards.append(KeptValue(card));
  s.invoiceState = json::str(v, "invoice_state");
  s.postedInvoice = KeptValue(json::at(v, "posted_invoice").is_object() ? v["posted_invoice"] : Json());
  s.mismatch = json::str(v, "mismatch");
  s.inCart = json::boolean(v, "in_cart", false);
  return s;
}
} // namespace

namespace {
// Adds the card to the sale's approval record inside the caller's transaction. False when it could not be written.
bool writeCardApproval(const QString &clientReference, const CardApprovalNote &note, const KeptValue &kept) {
  if (clientReference.isEmpty()) return false;
  Json card = Json::object();
  card["mode_of_payment_id"] = note.modeOfPaymentId.toStdString();
  card["mode_name"] = note.modeName.toStdString();
  card["amount_cents"] = note.amountCents;
  card["card_suffix"] = note.cardSuffix.toStdString();
  card["terminal_reference"] = note.terminalReference.toStdString();
  card["on_terminal_word"] = note.onTerminalWord;
  card["approved_at"] = note.approvedAt.toStdString();
  card["refund"] = "";
  card["payment_transaction_details"] = Json(note.transactionDetails);
  const Json invoice(kept);
  RecordBox box = RecordStore::box(kApprovals);
  const RecordRead current = box.read(clientReference);
  if (current.status == RecordRead::Status::Unreadable) return false;
  Json next = current.ok() && current.value.is_object() ? current.value : Json::object();
  next["tenant"] = InvoiceHiveStorage::currentTenant().toStdString();
  next["client_reference"] = clientReference.toStdString();
  next["invoice"] = invoice.is_object() ? invoice : Json::object();
  if (!json::at(next, "cards").is_array()) next["cards"] = Json::array();
  next["cards"].push_back(card);
  return box.put(clientReference, next);
}
} // namespace

bool InvoiceHiveStorage::recordCardApproval(const QString &clientReference, const CardApprovalNote &note,
                                            const KeptValue &kept) {
  try {
    initHive();
    sql::Transaction tx(RecordStore::handle());
    if (!tx.ok() || !writeCardApproval(clientReference, note, kept) || !tx.commit()) {
      qCWarning(lcInvoiceStore).noquote() << "Error saving the card approval of" << clientReference;
      return false;
    }
    qCInfo(lcInvoiceStore).noquote() << "card approval kept for" << clientReference << "card ending" << note.cardSuffix;
    return true;
  } catch (const std::exception &e) {
    qCWarning(lcInvoiceStore).noquote() << "Error saving the card approval: " + QString::fromUtf8(e.what());
    return false;
  }
}

bool InvoiceHiveStorage::setCardApprovalInvoice(const QString &clientReference, const KeptValue &kept) {
  const Json invoice(kept);
  bool found = false;
  const bool ok = RecordStore::box(kApprovals).update(clientReference, [&](const Json &current) -> std::optional<Json> {
    if (!current.is_object()) return std::nullopt;
    found = true;
    Json next = current;
    next["invoice"] = invoice;
    return next;
  });
  return ok && found;
}

namespace {
// Changes the sale's approval record in one write. False when the sale has no record or the write failed.
bool changeApproval(const QString &clientReference, const std::function<bool(Json &record)> &change) {
  try {
    initHive();
    bool found = false;
    const bool ok = RecordStore::box(kApprovals).update(clientReference, [&](const Json &current) -> std::optional<Json> {
      if (!current.is_object()) return std::nullopt;
      Json next = current;
      found = change(next);
      if (!found) return std::nullopt;
      return next;
    });
    if (!ok || !found) qCWarning(lcInvoiceStore).noquote() << "the card approval of" << clientReference << "could not be changed";
    return ok && found;
  } catch (const std::exception &e) {
    qCWarning(lcInvoiceStore).noquote() << "the card approval could not be changed: " + QString::fromUtf8(e.what());
    return false;
  }
}
} // namespace

bool InvoiceHiveStorage::noteInvoicePost(const QString &clientReference, const KeptValue &postedMap) {
  const Json map(postedMap);
  return changeApproval(clientReference, [&](Json &r) {
    r["invoice"] = map.is_object() ? map : Json::object();
    r["invoice_state"] = kInvoiceSent.toStdString();
    r["mismatch"] = "";
    return true;
  });
}

bool InvoiceHiveStorage::noteInvoiceMade(const QString &clientReference, const KeptValue &backOfficeInvoice) {
  const Json invoice(backOfficeInvoice);
  return changeApproval(clientReference, [&](Json &r) {
    r["invoice_state"] = kInvoiceMade.toStdString();
    r["posted_invoice"] = invoice.is_object() ? invoice : Json::object();
    r["mismatch"] = "";
    return true;
  });
}

bool InvoiceHiveStorage::noteInvoiceRefused(const QString &clientReference) {
  return changeApproval(clientReference, [&](Json &r) {
    r["invoice_state"] = kInvoiceRefused.toStdString();
    return true;
  });
}

bool InvoiceHiveStorage::noteInvoiceMismatch(const QString &clientReference, const KeptValue &backOfficeInvoice,
                                             const QString &mismatch) {
  const Json invoice(backOfficeInvoice);
  return changeApproval(clientReference, [&](Json &r) {
    r["invoice_state"] = kInvoiceMade.toStdString();
    r["posted_invoice"] = invoice.is_object() ? invoice : Json::object();
    r["mismatch"] = mismatch.toStdString();
    return true;
  });
}

bool InvoiceHiveStorage::setCardRecord(const QString &clientReference, const QString &modeOfPaymentId, const QString &state) {
  return changeApproval(clientReference, [&](Json &r) {
    if (!json::at(r, "cards").is_array()) return false;
    bool found = false;
    for (Json &card : r["cards"])
      if (json::str(card, "mode_of_payment_id") == modeOfPaymentId) {
        card["record"] = state.toStdString();
        found = true;
      }
    return found;
  });
}

bool InvoiceHiveStorage::setCardApprovalInCart(const QString &clientReference, bool inCart) {
  try {
    initHive();
    sql::Transaction tx(RecordStore::handle());
    if (!tx.ok()) return false;
    RecordBox box = RecordStore::box(kApprovals);
    bool found = false;
    // One cart: keeping it with this sale lets go of any other.
    for (const QString &key : box.keys()) {
      const RecordRead read = box.read(key);
      if (!read.ok() || !read.value.is_object()) continue;
      const bool mine = key == clientReference;
      found |= mine;
      const bool want = mine && inCart;
      if (json::boolean(read.value, "in_cart", false) == want) continue;
      Json next = read.value;
      next["in_cart"] = want;
      if (!box.put(key, next)) return false;
    }
    return found && tx.commit();
  } catch (const std::exception &e) {
    qCWarning(lcInvoiceStore).noquote() << "the kept cart could not be noted: " + QString::fromUtf8(e.what());
    return false;
  }
}

std::optional<CardApprovalSale> InvoiceHiveStorage::cardApprovalInCart() const {
  for (CardApprovalSale &s : cardApprovals())
    if (s.inCart) return std::move(s);
  return std::nullopt;
}

QList<CardApprovalSale> InvoiceHiveStorage::cardApprovals() const {
  QList<CardApprovalSale> out;
  try {
    initHive();
    const QString tenant = currentTenant();
    RecordBox box = RecordStore::box(kApprovals);
    for (const QString &key : box.keys()) {
      const RecordRead read = box.read(key);
      if (!read.ok()) continue; // logged by the store; left in place
      std::optional<CardApprovalSale> s = approvalFrom(read.value);
      if (!s) {
        qCWarning(lcInvoiceStore).noquote() << "card approval" << key << "cannot be read; left in place";
        continue;
      }
      if (s->tenant == tenant) out.append(std::move(*s));
    }
  } catch (const std::exception &e) {
    qCWarning(lcInvoiceStore).noquote() << "Error in getting card approvals: " + QString::fromUtf8(e.what());
    return {};
  }
  std::sort(out.begin(), out.end(), [](const CardApprovalSale &a, const CardApprovalSale &b) {
    return json::str(a.cards.isEmpty() ? Json() : Json(a.cards[0]), "approved_at") <
           json::str(b.cards.isEmpty() ? Json() : Json(b.cards[0]), "approved_at");
  });
  return out;
}

CardApprovalListing CardApprovalSale::listing() const {
  CardApprovalListing listing;
  listing.clientReference = clientReference;
  const Json map(invoice);
  const Json &total = json::at(map, "grand_total");
  listing.saleCents = total.is_number() ? money::toCents(total.get<double>()) : 0;
  for (const KeptValue &kept : cards) {
    const Json c(kept);
    ApprovedCard card;
    card.modeName = json::str(c, "mode_name", QStringLiteral("Card"));
    card.cardSuffix = json::str(c, "card_suffix", QStringLiteral("XXXX"));
    const Json &cents = json::at(c, "amount_cents");
    card.cents = cents.is_number_integer() ? cents.get<qint64>() : 0;
    card.approvedAt = QDateTime::fromString(json::str(c, "approved_at"), Qt::ISODateWithMs);
    card.onTerminalWord = json::boolean(c, "on_terminal_word", false);
    card.refund = json::str(c, "refund");
    card.terminalResult = json::str(json::at(c, "payment_transaction_details"), "transaction_result");
    card.modeOfPaymentId = json::str(c, "mode_of_payment_id");
    card.record = json::str(c, "record");
    listing.cards.append(card);
  }
  listing.payments = checkout_records::paymentLinesOf(invoice);
  listing.invoiceState = invoiceState;
  const Json posted(postedInvoice);
  listing.invoiceName = json::str(posted, "name");
  listing.invoiceId = json::str(posted, "id", listing.invoiceName);
  listing.mismatch = mismatch;
  listing.inCart = inCart;
  return listing;
}

QList<CardApprovalListing> InvoiceHiveStorage::cardApprovalListings() const {
  QList<CardApprovalListing> out;
  for (const CardApprovalSale &sale : cardApprovals()) out.append(sale.listing());
  return out;
}

std::optional<CardApprovalSale> InvoiceHiveStorage::cardApproval(const QString &clientReference) const {
  try {
    initHive();
    const RecordRead read = RecordStore::box(kApprovals).read(clientReference);
    if (!read.ok()) return std::nullopt;
    return approvalFrom(read.value);
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

namespace {
// The sale's approval record with the card's refund mark set; nullopt when the record has no such card.
std::optional<Json> withCardRefund(const Json &current, int card, const QString &state) {
  if (!current.is_object() || !json::at(current, "cards").is_array() || card < 0 || size_t(card) >= current["cards"].size())
    return std::nullopt;
  Json next = current;
  next["cards"][size_t(card)]["refund"] = state.toStdString();
  return next;
}

// Sets the card's refund mark inside the caller's transaction. False when there is no such card or the write failed.
bool markCardRefund(const QString &clientReference, int card, const QString &state) {
  RecordBox box = RecordStore::box(kApprovals);
  const RecordRead current = box.read(clientReference);
  if (!current.ok()) return false;
  const std::optional<Json> next = withCardRefund(current.value, card, state);
  return next && box.put(clientReference, *next);
}
} // namespace

bool InvoiceHiveStorage::setCardRefund(const QString &clientReference, int card, const QString &state) {
  bool found = false;
  const bool ok = RecordStore::box(kApprovals).update(clientReference, [&](const Json &current) -> std::optional<Json> {
    std::optional<Json> next = withCardRefund(current, card, state);
    found = next.has_value();
    return next;
  });
  return ok && found;
}

bool InvoiceHiveStorage::removeCardApproval(const QString &clientReference, const QString &outcome) {
  try {
    initHive();
    RecordBox box = RecordStore::box(kApprovals);
    if (!box.contains(clientReference)) return true;
    sql::Transaction tx(RecordStore::handle());
    if (!tx.ok() || !box.remove(clientReference) || !settleApprovedRequests(clientReference, outcome) || !tx.commit()) {
      qCWarning(lcInvoiceStore).noquote() << "Error in removing the card approval of" << clientReference;
      return false;
    }
    return true;
  } catch (const std::exception &e) {
    qCWarning(lcInvoiceStore).noquote() << "Error in removing the card approval: " + QString::fromUtf8(e.what());
    return false;
  }
}

// ---------------------------------------------------------------- the journal of card requests

namespace {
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
  r.sentAt = QDateTime::fromString(json::str(v, "sent_at"), Qt::ISODateWithMs);
  r.state = json::str(v, "state");
  r.outcome = json::str(v, "outcome");
  r.answeredAt = QDateTime::fromString(json::str(v, "answered_at"), Qt::ISODateWithMs);
  r.cardSuffix = json::str(v, "card_suffix");
  r.document = KeptValue(json::at(v, "document"));
  return r;
}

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
    const QString key = clientReference + QLatin1Char('#') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    Json row = Json::object();
    row["kind"] = kind.toStdString();
    row["tenant"] = currentTenant().toStdString();
    row["client_reference"] = clientReference.toStdString();
    row["mode_of_payment_id"] = modeOfPaymentId.toStdString();
    row["mode_name"] = modeName.toStdString();
    row["amount_cents"] = amountCents;
    row["sent_at"] = journalNow().toStdString();
    row["state"] = CardRequest::kSent.toStdString();
    row["outcome"] = "";
    row["answered_at"] = "";
    row["card_suffix"] = "";
    row["document"] = Json(document);
    // Committed (WAL, synchronous=FULL) before it returns: one statement, or one transaction with what goes along.
    bool written = false;
    if (alongside) {
      sql::Transaction tx(RecordStore::handle());
      written = tx.ok() && RecordStore::box(kRequests).put(key, row) && alongside(key) && tx.commit();
    } else {
      written = RecordStore::box(kRequests).put(key, row);
    }
    if (!written) {
      qCWarning(lcInvoiceStore).noquote() << "the card request of" << clientReference << "could not be written; nothing is sent";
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
      const RecordRead read = tx.ok() ? requests.read(key) : RecordRead();
      found = read.ok() && read.value.is_object();
      ok = found && requests.put(key, journalAnswered(read.value, state, outcome, cardSuffix)) && alongside() && tx.commit();
    } else {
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

bool InvoiceHiveStorage::approveCardRequest(const QString &key, const QString &clientReference, const CardApprovalNote &card,
                                            const KeptValue &invoice) {
  try {
    initHive();
    sql::Transaction tx(RecordStore::handle());
    if (!tx.ok()) throw std::runtime_error("no transaction");
    RecordBox requests = RecordStore::box(kRequests);
    const RecordRead read = requests.read(key);
    if (!read.ok() || !read.value.is_object()) throw std::runtime_error("the request's row cannot be read");
    if (!requests.put(key, journalAnswered(read.value, CardRequest::kApproved,
                                    card.onTerminalWord ? QStringLiteral("approved on the terminal's word") : QString(),
                                    card.cardSuffix)))
      throw std::runtime_error("the request's row could not be written");
    if (!writeCardApproval(clientReference, card, invoice)) throw std::runtime_error("the approval could not be written");
    if (!tx.commit()) throw std::runtime_error("not committed");
    qCInfo(lcInvoiceStore).noquote() << "card approval kept for" << clientReference << "card ending" << card.cardSuffix;
    return true;
  } catch (const std::exception &e) {
    qCWarning(lcInvoiceStore).noquote() << "Error saving the card approval: " + QString::fromUtf8(e.what());
    return false;
  }
}

std::optional<QString> InvoiceHiveStorage::journalCardRefund(const QString &clientReference, int card,
                                                             const QString &modeName, qint64 amountCents) {
  const std::optional<CardApprovalSale> sale = cardApproval(clientReference);
  if (!sale) return std::nullopt;
  return journalCardRequest(CardRequest::kRefund, clientReference, QString(), modeName, amountCents, sale->invoice,
                            [&](const QString &) { return markCardRefund(clientReference, card, QStringLiteral("sent")); });
}

bool InvoiceHiveStorage::answerCardRefund(const QString &clientReference, int card, const QString &state,
                                          const QString &outcome, const QString &refund) {
  try {
    initHive();
    sql::Transaction tx(RecordStore::handle());
    if (!tx.ok()) throw std::runtime_error("no transaction");
    RecordBox requests = RecordStore::box(kRequests);
    const QString prefix = clientReference + QLatin1Char('#');
    for (const QString &key : requests.keys()) {
      if (!key.startsWith(prefix)) continue;
      const RecordRead read = requests.read(key);
      if (!read.ok()) continue;
      const std::optional<CardRequest> r = journalRowFrom(key, read.value);
      if (!r || r->kind != CardRequest::kRefund || !r->unknown()) continue;
      if (!requests.put(key, journalAnswered(read.value, state, outcome, QString())))
        throw std::runtime_error("the request's row could not be written");
    }
    if (!markCardRefund(clientReference, card, refund)) throw std::runtime_error("the card's refund could not be noted");
    if (!tx.commit()) throw std::runtime_error("not committed");
    return true;
  } catch (const std::exception &e) {
    qCWarning(lcInvoiceStore).noquote() << "the card refund's answer could not be kept: " + QString::fromUtf8(e.what());
    return false;
  }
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
      if (r->tenant == tenant) out.append(std::move(*r));
    }
  } catch (const std::exception &e) {
    qCWarning(lcInvoiceStore).noquote() << "Error in getting card requests: " + QString::fromUtf8(e.what());
    return {};
  }
  std::stable_sort(out.begin(), out.end(), [](const CardRequest &a, const CardRequest &b) { return a.sentAt < b.sentAt; });
  return out;
}

QList<CardRequest> InvoiceHiveStorage::unknownCardRequests() const {
  QList<CardRequest> out;
  for (CardRequest &r : cardRequests())
    if (r.unknown()) out.append(std::move(r));
  return out;
}

std::optional<CardRequest> InvoiceHiveStorage::cardRequest(const QString &key) const {
  try {
    initHive();
    const RecordRead read = RecordStore::box(kRequests).read(key);
    if (!read.ok()) return std::nullopt;
    return journalRowFrom(key, read.value);
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

int InvoiceHiveStorage::cardApprovalCount() const { return int(cardApprovals().size()); }

int InvoiceHiveStorage::waitingCardCount() const {
  int unknownSales = 0;
  for (const CardRequest &r : unknownCardRequests()) unknownSales += r.kind == CardRequest::kSale;
  return int(cardApprovals().size()) + unknownSales;
}

QCoro::Task<CardSaleKept> InvoiceHiveStorage::keepApprovedSale(QString clientReference) {
  const std::optional<CardApprovalSale> sale = cardApproval(clientReference);
  if (!sale) co_return CardSaleKept::NotFound;
  Json invoice(sale->invoice);
  if (!invoice.is_object() || !json::at(invoice, "items").is_array() || invoice["items"].empty())
    co_return CardSaleKept::NoCart;
  Json transactions = Json::array();
  for (const KeptValue &kept : sale->cards) {
    const Json card(kept);
    if (!json::str(card, "refund").isEmpty()) co_return CardSaleKept::RefundUnderWay;
    // A card already on the invoice is not posted again; one that may be is checked before it is.
    if (json::str(card, "record") == QLatin1String("recorded")) continue;
    Json t = Json::object();
    t["mode_of_payment_id"] = json::at(card, "mode_of_payment_id");
    t["payment_transaction_details"] = json::at(card, "payment_transaction_details");
    t["record_sent"] = json::str(card, "record") == QLatin1String("sent");
    transactions.push_back(t);
  }
  // One transaction: the invoice row with its reference and cards, and the approval record gone.
  const std::optional<Json> kept = co_await addInvoice(invoice, clientReference, transactions);
  co_return kept ? CardSaleKept::Kept : CardSaleKept::NotStored;
}
