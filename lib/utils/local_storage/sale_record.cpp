#include "utils/local_storage/sale_record.h"
#include "core/json.h"

#include "app/model/order_model/checkout_records.h"
#include "core/clock.h"
#include "core/money.h"
#include "utils/local_storage/invoice_hive_storage.h"
#include "utils/local_storage/record_store.h"
#include "utils/local_storage/sql_statement.h"

#include <QDateTime>
#include <QSet>
#include <QLoggingCategory>
#include <algorithm>

Q_LOGGING_CATEGORY(lcSaleRecord, "pos.store.sales", QtInfoMsg)

namespace {
const QString kSalesBox = QStringLiteral("sales");
// Where an earlier version kept the sales with approved cards.
const QString kOldSalesBox = QStringLiteral("cardApprovals");

QString saleNowText() { return Clock::instance()->now().toUTC().toString(Qt::ISODateWithMs); }

// The sale the cart in the sale now belongs to, for this cart's life (memory only: a restart ends it).
QString &cartSaleReference() {
  static QString reference;
  return reference;
}

void announceSales() { Q_EMIT SaleRecordSignals::instance()->changed(); }

// Moves the records an earlier version kept into the sales box once, in one transaction; left in place (and
// logged) when that cannot be done.
void moveOldSaleRecords() {
  RecordBox old = RecordStore::box(kOldSalesBox);
  const QStringList keys = old.keys();
  if (keys.isEmpty()) return;
  sql::Transaction tx(RecordStore::handle());
  if (!tx.ok()) return;
  RecordBox box = RecordStore::box(kSalesBox);
  for (const QString &key : keys) {
    const RecordRead read = old.read(key);
    if (!read.ok() || !read.value.is_object()) {
      qCWarning(lcSaleRecord).noquote() << "an earlier sale record" << key << "cannot be read; left in place";
      return;
    }
    Json next = read.value;
    next.erase("in_cart"); // a kept cart does not outlive the process that kept it
    const Json &cards = json::at(next, "cards");
    if (!next.contains("created_at"))
      next["created_at"] = cards.is_array() && !cards.empty() ? json::at(cards[0], "approved_at") : Json(saleNowText().toStdString());
    if (!box.put(key, next) || !old.remove(key)) return;
  }
  if (tx.commit()) qCInfo(lcSaleRecord) << "moved" << keys.size() << "sales kept by an earlier version";
}

RecordBox openSalesBox() {
  initHive();
  moveOldSaleRecords();
  return RecordStore::box(kSalesBox);
}

bool cardOfMode(const KeptValue &card, const QString &modeOfPaymentId) {
  return json::str(Json(card), "mode_of_payment_id") == modeOfPaymentId;
}

KeptValue cardWithKey(const KeptValue &card, const char *key, const QString &value) {
  Json c(card);
  c[key] = value.toStdString();
  return KeptValue(c);
}
} // namespace

SaleRecordSignals *SaleRecordSignals::instance() {
  static SaleRecordSignals signals;
  return &signals;
}

QString SaleRecord::currentTenant() { return InvoiceHiveStorage::currentTenant(); }

SaleRecord::SaleRecord(QString clientReference) : m_reference(std::move(clientReference)) {}

// ---------------------------------------------------------------- reading

void SaleRecord::readFrom(const KeptValue &stored) {
  const Json v(stored);
  m_tenant = json::str(v, "tenant");
  m_createdAt = json::str(v, "created_at");
  m_invoice = KeptValue(json::at(v, "invoice").is_object() ? v["invoice"] : Json::object());
  m_cards.clear();
  if (json::at(v, "cards").is_array())
    for (const Json &card : v["cards"]) m_cards.append(KeptValue(card));
  m_invoiceState = json::str(v, "invoice_state");
  m_postedInvoice = KeptValue(json::at(v, "posted_invoice").is_object() ? v["posted_invoice"] : Json());
  m_mismatch = json::str(v, "mismatch");
  m_heldUnread = json::boolean(v, "held_unread", false);
  m_postedByLookUp = json::boolean(v, "posted_by_look_up", false);
  m_onDisk = true;
}

KeptValue SaleRecord::toStored() const {
  Json v = Json::object();
  v["tenant"] = m_tenant.toStdString();
  v["client_reference"] = m_reference.toStdString();
  v["created_at"] = m_createdAt.toStdString();
  const Json invoice(m_invoice);
  v["invoice"] = invoice.is_object() ? invoice : Json::object();
  Json cards = Json::array();
  for (const KeptValue &c : m_cards) cards.push_back(Json(c));
  v["cards"] = cards;
  v["invoice_state"] = m_invoiceState.toStdString();
  v["posted_invoice"] = Json(m_postedInvoice);
  v["mismatch"] = m_mismatch.toStdString();
  v["held_unread"] = m_heldUnread;
  v["posted_by_look_up"] = m_postedByLookUp;
  return KeptValue(v);
}

std::optional<SaleRecord> SaleRecord::load(const QString &clientReference) {
  if (clientReference.isEmpty()) return std::nullopt;
  try {
    const RecordRead read = openSalesBox().read(clientReference);
    if (!read.ok() || !read.value.is_object()) return std::nullopt;
    SaleRecord r(clientReference);
    r.readFrom(KeptValue(read.value));
    return r;
  } catch (const std::exception &e) {
    qCWarning(lcSaleRecord).noquote() << "the sale" << clientReference << "cannot be read: " + QString::fromUtf8(e.what());
    return std::nullopt;
  }
}

QList<SaleRecord> SaleRecord::unfinished() {
  QList<SaleRecord> out;
  try {
    RecordBox box = openSalesBox();
    const QString tenant = currentTenant();
    for (const QString &key : box.keys()) {
      const RecordRead read = box.read(key);
      if (!read.ok()) continue; // logged by the store; left in place
      if (!read.value.is_object()) {
        qCWarning(lcSaleRecord).noquote() << "sale record" << key << "cannot be read; left in place";
        continue;
      }
      SaleRecord r(key);
      r.readFrom(KeptValue(read.value));
      if (r.m_tenant == tenant) out.append(std::move(r));
    }
  } catch (const std::exception &e) {
    qCWarning(lcSaleRecord).noquote() << "Error in getting the sales in flight: " + QString::fromUtf8(e.what());
    return {};
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const SaleRecord &a, const SaleRecord &b) { return a.m_createdAt < b.m_createdAt; });
  return out;
}

SaleRecord::Waiting SaleRecord::waiting() {
  Waiting w;
  for (SaleRecord &r : unfinished())
    if (!r.isEmpty()) w.sales.append(std::move(r));
  for (CardRequest &r : InvoiceHiveStorage().unknownCardRequests())
    if (r.kind == CardRequest::kSale) w.unknown.append(std::move(r));
  return w;
}

int SaleRecord::Waiting::count() const {
  QSet<QString> references;
  for (const SaleRecord &s : sales) references.insert(s.clientReference());
  for (const CardRequest &r : unknown) references.insert(r.clientReference);
  return int(references.size());
}

// ---------------------------------------------------------------- the cart

std::optional<SaleRecord> SaleRecord::ofCart() {
  if (cartSaleReference().isEmpty()) return std::nullopt;
  std::optional<SaleRecord> r = load(cartSaleReference());
  if (!r) cartSaleReference().clear(); // finished meanwhile
  return r;
}

QString SaleRecord::cartReference() { return cartSaleReference(); }

void SaleRecord::bindCart(const QString &clientReference) {
  if (cartSaleReference() == clientReference) return;
  cartSaleReference() = clientReference;
  announceSales();
}

void SaleRecord::cartEmptied() {
  if (cartSaleReference().isEmpty()) return;
  cartSaleReference().clear();
  announceSales();
}

bool SaleRecord::isCart() const { return !m_reference.isEmpty() && cartSaleReference() == m_reference; }

std::optional<QString> SaleRecord::paidCartRefusal() {
  const std::optional<SaleRecord> sale = ofCart();
  if (!sale || !sale->holdsMoney()) return std::nullopt;
  QString paid;
  const CardApprovalListing l = sale->listing();
  QStringList parts;
  for (const ApprovedCard &c : l.cards)
    if (c.refund != QLatin1String("refunded")) parts << c.modeName + QStringLiteral(" $") + money::centsText(c.cents);
  if (!parts.isEmpty()) paid = QStringLiteral(" (") + parts.join(QStringLiteral(" + ")) + QLatin1Char(')');
  if (sale->cardCents() > 0)
    return QStringLiteral("This cart is a sale already paid by card") + paid +
           QStringLiteral(", so its lines cannot change. Finish the sale at Checkout, or refund the card on the Invoice"
                          " page first; to sell something else, clear the cart (the sale waits on the Invoice page).");
  return QStringLiteral("The back office may already hold this cart's invoice, so its lines cannot change. Finish the"
                        " sale at Checkout; to sell something else, clear the cart (the sale waits on the Invoice page).");
}

// ---------------------------------------------------------------- the rules

bool SaleRecord::invoiceMade() const { return m_invoiceState == kInvoiceMade && m_mismatch.isEmpty(); }

bool SaleRecord::paymentsFrozen() const {
  return m_invoiceState == kInvoiceSent || m_invoiceState == kInvoiceMade || !m_mismatch.isEmpty();
}

qint64 SaleRecord::cardCents() const {
  qint64 sum = 0;
  for (const KeptValue &kept : m_cards)
    if (const Json c(kept); json::str(c, "refund") != QLatin1String("refunded")) {
      const Json &a = json::at(c, "amount_cents");
      if (a.is_number_integer()) sum += a.get<qint64>();
    }
  return sum;
}

int SaleRecord::openCards() const {
  int n = 0;
  for (const KeptValue &c : m_cards)
    if (json::str(Json(c), "refund").isEmpty()) ++n;
  return n;
}

bool SaleRecord::holdsMoney() const { return cardCents() > 0 || paymentsFrozen(); }

bool SaleRecord::canRefund() const {
  return m_mismatch.isEmpty() && !invoiceUnknown() && m_invoiceState != kInvoiceMade && openCards() > 0;
}

bool SaleRecord::canRecord() const { return invoiceMade() && openCards() > 0; }

bool SaleRecord::canPost() const { return m_mismatch.isEmpty() && m_invoiceState != kInvoiceMade; }

bool SaleRecord::needsLookUp() const {
  if (invoiceUnknown()) return true;
  if (!invoiceMade()) return false;
  for (const KeptValue &c : m_cards)
    if (json::str(Json(c), "record") == QLatin1String("sent")) return true;
  return false;
}

KeptValue SaleRecord::cardDetails(int card) const {
  if (card < 0 || card >= m_cards.size()) return KeptValue();
  return KeptValue(json::at(Json(m_cards[card]), "payment_transaction_details"));
}

CardApprovalListing SaleRecord::listing() const {
  CardApprovalListing listing;
  listing.clientReference = m_reference;
  const Json map(m_invoice);
  const Json &total = json::at(map, "grand_total");
  listing.saleCents = total.is_number() ? money::toCents(total.get<double>()) : 0;
  for (const KeptValue &kept : m_cards) {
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
  listing.payments = checkout_records::paymentLinesOf(m_invoice);
  listing.invoiceState = m_invoiceState;
  const Json posted(m_postedInvoice);
  listing.invoiceName = json::str(posted, "name");
  listing.invoiceId = json::str(posted, "id", listing.invoiceName);
  listing.mismatch = m_mismatch;
  listing.inCart = isCart();
  listing.heldUnread = m_heldUnread;
  listing.mayRefund = canRefund();
  listing.mayRecord = canRecord();
  listing.mayPost = canPost();
  listing.postedByLookUp = m_postedByLookUp;
  return listing;
}

// ---------------------------------------------------------------- the steps

namespace {
// Puts the record inside the caller's transaction (or as one atomic write).
bool putSaleRecord(const QString &reference, const KeptValue &stored) {
  return RecordStore::box(kSalesBox).put(reference, Json(stored));
}
} // namespace

bool SaleRecord::write() {
  try {
    initHive();
    moveOldSaleRecords();
    if (m_tenant.isEmpty()) m_tenant = currentTenant();
    if (m_createdAt.isEmpty()) m_createdAt = saleNowText();
    // A card whose approval could not be written before is written now, its request's row with it.
    sql::Transaction tx(RecordStore::handle());
    bool ok = tx.ok() && putSaleRecord(m_reference, toStored());
    for (const KeptValue &kept : m_cards) {
      if (!ok) break;
      const Json c(kept);
      const QString request = json::str(c, "request");
      if (!request.isEmpty()) ok = InvoiceHiveStorage::approveUnknownWithin(request, json::str(c, "card_suffix"));
    }
    if (!ok || !tx.commit()) {
      qCWarning(lcSaleRecord).noquote() << "the sale" << m_reference << "could not be written";
      return false;
    }
    m_onDisk = true;
    announceSales();
    return true;
  } catch (const std::exception &e) {
    qCWarning(lcSaleRecord).noquote() << "the sale could not be written: " + QString::fromUtf8(e.what());
    return false;
  }
}

std::optional<QString> SaleRecord::askCard(const QString &modeOfPaymentId, const QString &modeName, qint64 cents,
                                           const KeptValue &invoiceSnapshot) {
  if (m_reference.isEmpty()) return std::nullopt;
  const SaleRecord before = *this;
  if (m_tenant.isEmpty()) m_tenant = currentTenant();
  if (m_createdAt.isEmpty()) m_createdAt = saleNowText();
  // The body as it will stand once this card is paid, unless the back office may already hold one.
  if (!paymentsFrozen() && !invoiceSnapshot.isNull()) m_invoice = invoiceSnapshot;
  std::optional<QString> key;
  try {
    initHive();
    moveOldSaleRecords();
    key = InvoiceHiveStorage().journalCardRequest(CardRequest::kSale, m_reference, modeOfPaymentId, modeName, cents,
                                                  invoiceSnapshot,
                                                  [&](const QString &) { return putSaleRecord(m_reference, toStored()); });
  } catch (const std::exception &e) {
    qCWarning(lcSaleRecord).noquote() << "the card request could not be written: " + QString::fromUtf8(e.what());
  }
  if (!key) {
    *this = before;
    return std::nullopt;
  }
  m_onDisk = true;
  announceSales();
  return key;
}

bool SaleRecord::approveCard(const QString &requestKey, const CardApprovalNote &note, const KeptValue &invoiceSnapshot) {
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
  card["record"] = "";
  card["request"] = requestKey.toStdString();
  // The charge is real whatever the disk does: the card is on the sale in memory from here on.
  m_cards.append(KeptValue(card));
  if (!paymentsFrozen() && !invoiceSnapshot.isNull()) m_invoice = invoiceSnapshot;
  if (m_tenant.isEmpty()) m_tenant = currentTenant();
  if (m_createdAt.isEmpty()) m_createdAt = saleNowText();
  bool ok = false;
  try {
    initHive();
    moveOldSaleRecords();
    ok = InvoiceHiveStorage().answerCardRequest(requestKey, CardRequest::kApproved,
                                                note.onTerminalWord ? QStringLiteral("approved on the terminal's word") : QString(),
                                                note.cardSuffix, [&] { return putSaleRecord(m_reference, toStored()); });
  } catch (const std::exception &e) {
    qCWarning(lcSaleRecord).noquote() << "the card approval could not be written: " + QString::fromUtf8(e.what());
  }
  if (ok) {
    m_onDisk = true;
    qCInfo(lcSaleRecord).noquote() << "card approval kept for" << m_reference << "card ending" << note.cardSuffix;
  } else {
    qCWarning(lcSaleRecord).noquote() << "Error saving the card approval of" << m_reference;
  }
  announceSales();
  return ok;
}

bool SaleRecord::cardNotMade(const QString &requestKey, const QString &state, const QString &outcome) {
  // Nothing else of the sale is in flight: the record has done its work.
  const bool drop = m_cards.isEmpty() && m_invoiceState.isEmpty();
  bool ok = false;
  try {
    initHive();
    ok = InvoiceHiveStorage().answerCardRequest(requestKey, state, outcome, QString(), [&] {
      RecordBox box = RecordStore::box(kSalesBox);
      return !drop || !box.contains(m_reference) || box.remove(m_reference);
    });
  } catch (const std::exception &e) {
    qCWarning(lcSaleRecord).noquote() << "the card request could not be answered: " + QString::fromUtf8(e.what());
  }
  if (ok && drop) m_onDisk = false;
  announceSales();
  return ok;
}

bool SaleRecord::beginPost(const KeptValue &body) {
  const SaleRecord before = *this;
  m_invoice = body;
  m_invoiceState = kInvoiceSent;
  m_mismatch.clear();
  m_heldUnread = false;
  m_postedByLookUp = false;
  if (write()) return true;
  *this = before;
  return false;
}

bool SaleRecord::noteMade(const KeptValue &backOfficeInvoice, bool byLookUp) {
  const Json invoice(backOfficeInvoice);
  m_invoiceState = kInvoiceMade;
  m_postedInvoice = KeptValue(invoice.is_object() ? invoice : Json::object());
  m_mismatch.clear();
  m_heldUnread = false;
  m_postedByLookUp = byLookUp;
  return write();
}

bool SaleRecord::noteRefused() {
  m_invoiceState = kInvoiceRefused;
  m_heldUnread = false;
  return write();
}

bool SaleRecord::noteUnclear() {
  m_invoiceState = kInvoiceSent;
  return write();
}

bool SaleRecord::noteMismatch(const KeptValue &backOfficeInvoice, const QString &why) {
  const Json invoice(backOfficeInvoice);
  m_invoiceState = kInvoiceMade;
  m_postedInvoice = KeptValue(invoice.is_object() ? invoice : Json::object());
  m_mismatch = why;
  m_heldUnread = false;
  return write();
}

bool SaleRecord::noteHeldUnread() {
  m_invoiceState = kInvoiceSent;
  m_heldUnread = true;
  return write();
}

bool SaleRecord::setInvoice(const KeptValue &body) {
  m_invoice = body;
  return write();
}

bool SaleRecord::beginCardRecord(const QString &modeOfPaymentId) {
  const QList<KeptValue> before = m_cards;
  bool found = false;
  for (KeptValue &c : m_cards)
    if (cardOfMode(c, modeOfPaymentId)) {
      c = cardWithKey(c, "record", QStringLiteral("sent"));
      found = true;
    }
  if (found && write()) return true;
  m_cards = before;
  return false;
}

bool SaleRecord::noteCardRecorded(const QString &modeOfPaymentId) {
  bool found = false;
  for (KeptValue &c : m_cards)
    if (cardOfMode(c, modeOfPaymentId)) {
      c = cardWithKey(c, "record", QStringLiteral("recorded"));
      found = true;
    }
  return found && write();
}

std::optional<QString> SaleRecord::beginCardRefund(int card, const QString &modeName, qint64 cents) {
  if (card < 0 || card >= m_cards.size()) return std::nullopt;
  const QList<KeptValue> before = m_cards;
  m_cards[card] = cardWithKey(m_cards[card], "refund", QStringLiteral("sent"));
  std::optional<QString> key;
  try {
    key = InvoiceHiveStorage().journalCardRequest(CardRequest::kRefund, m_reference, QString(), modeName, cents, m_invoice,
                                                  [&](const QString &) { return putSaleRecord(m_reference, toStored()); });
  } catch (const std::exception &e) {
    qCWarning(lcSaleRecord).noquote() << "the card refund could not be written: " + QString::fromUtf8(e.what());
  }
  if (!key) {
    m_cards = before;
    return std::nullopt;
  }
  announceSales();
  return key;
}

bool SaleRecord::markCardRefundAsked(int card) {
  if (card < 0 || card >= m_cards.size()) return false;
  m_cards[card] = cardWithKey(m_cards[card], "refund", QStringLiteral("sent"));
  return write();
}

bool SaleRecord::answerCardRefund(int card, const QString &journalState, const QString &outcome, const QString &refund) {
  if (card < 0 || card >= m_cards.size()) return false;
  m_cards[card] = cardWithKey(m_cards[card], "refund", refund);
  bool all = true;
  for (const KeptValue &c : m_cards) all &= json::str(Json(c), "refund") == QLatin1String("refunded");
  try {
    initHive();
    sql::Transaction tx(RecordStore::handle());
    if (!tx.ok()) throw std::runtime_error("no transaction");
    if (!InvoiceHiveStorage::answerUnknownWithin(m_reference, CardRequest::kRefund, journalState, outcome))
      throw std::runtime_error("the refund's rows could not be written");
    // Every card of the sale is paid back: nothing is left to record.
    const bool written = all ? removeWithin(m_reference, QStringLiteral("refunded")) : putSaleRecord(m_reference, toStored());
    if (!written || !tx.commit()) throw std::runtime_error("not committed");
  } catch (const std::exception &e) {
    qCWarning(lcSaleRecord).noquote() << "the card refund's answer could not be kept: " + QString::fromUtf8(e.what());
    announceSales();
    return false;
  }
  if (all) {
    m_onDisk = false;
    if (isCart()) cartSaleReference().clear();
  }
  announceSales();
  return true;
}

QCoro::Task<CardSaleKept> SaleRecord::keep(KeptValue body) {
  Json invoice(body.isNull() ? m_invoice : body);
  if (!invoice.is_object() || !json::at(invoice, "items").is_array() || invoice["items"].empty())
    co_return CardSaleKept::NoCart;
  Json transactions = Json::array();
  for (const KeptValue &kept : m_cards) {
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
  // One transaction: the invoice row with its reference and cards, and this record gone.
  const std::optional<Json> kept = co_await InvoiceHiveStorage().addInvoice(invoice, m_reference, transactions);
  if (!kept) co_return CardSaleKept::NotStored;
  m_invoice = KeptValue(*kept);
  m_onDisk = false;
  if (isCart()) cartSaleReference().clear();
  announceSales();
  co_return CardSaleKept::Kept;
}

bool SaleRecord::removeWithin(const QString &clientReference, const QString &outcome) {
  if (clientReference.isEmpty()) return true;
  RecordBox box = RecordStore::box(kSalesBox);
  if (box.contains(clientReference) && !box.remove(clientReference)) return false;
  return InvoiceHiveStorage::settleApprovedWithin(clientReference, outcome);
}

bool SaleRecord::finish(const QString &outcome) {
  try {
    initHive();
    moveOldSaleRecords();
    sql::Transaction tx(RecordStore::handle());
    if (!tx.ok() || !removeWithin(m_reference, outcome) || !tx.commit()) {
      qCWarning(lcSaleRecord).noquote() << "Error in finishing the sale" << m_reference;
      return false;
    }
  } catch (const std::exception &e) {
    qCWarning(lcSaleRecord).noquote() << "Error in finishing the sale: " + QString::fromUtf8(e.what());
    return false;
  }
  qCInfo(lcSaleRecord).noquote() << "the sale" << m_reference << "is finished:" << outcome;
  m_onDisk = false;
  if (isCart()) cartSaleReference().clear();
  announceSales();
  return true;
}
