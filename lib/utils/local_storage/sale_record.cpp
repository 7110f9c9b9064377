#include "utils/local_storage/sale_record.h"
#include "core/json.h"

#include "app/model/common/record_fields.h"
#include "app/model/order_model/checkout_records.h"
#include "app/model/order_model/invoice_map.h"
#include "core/clock.h"
#include "core/money.h"
#include "core/shown_text.h"
#include "utils/local_storage/invoice_hive_storage.h"
#include "utils/local_storage/record_store.h"
#include "utils/local_storage/sql_statement.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QLoggingCategory>
#include <algorithm>
#include <functional>

Q_LOGGING_CATEGORY(lcSaleRecord, "pos.store.sales", QtInfoMsg)

// The stored keys of a sale, read and written by the record engine. A card is kept as the map it was written
// as; reading it checks each of its keys by the card table, so a card whose amount is no whole number of cents
// (or a key of another kind) makes the whole row unreadable instead of a sale that took less.
struct SaleRecordFields {
  struct Card {
    QString text;
    qint64 cents = 0;
    bool flag = false;
    KeptValue details;
  };
  static constexpr record::Field<Card> kCardFields[] = {
      {"mode_of_payment_id", record::Rule::TextEmpty, &Card::text},
      {"mode_name", record::Rule::TextEmpty, &Card::text},
      {"amount_cents", record::Rule::Integer, &Card::cents},
      {"card_suffix", record::Rule::TextEmpty, &Card::text},
      {"terminal_reference", record::Rule::TextEmpty, &Card::text},
      {"on_terminal_word", record::Rule::BooleanFalse, &Card::flag},
      {"approved_at", record::Rule::TextEmpty, &Card::text},
      {"refund", record::Rule::TextEmpty, &Card::text},
      {"payment_transaction_details", record::Rule::Any, &Card::details},
      {"record", record::Rule::TextEmpty, &Card::text},
      {"request", record::Rule::TextEmpty, &Card::text},
  };

  static void readCards(SaleRecord &r, const Json &v, const char *key, record::Form form) {
    r.m_cards.clear();
    if (v.is_null()) return;
    if (!v.is_array()) throw RecordReadError(std::string(key) + ": a list is required");
    for (const Json &card : v) {
      if (!card.is_object()) throw RecordReadError(std::string(key) + ": every card must be a map");
      Card checked;
      record::readFields(checked, kCardFields, card, form);
      r.m_cards.append(KeptValue(card));
    }
  }
  static Json writeCards(const SaleRecord &r, record::Form) {
    Json cards = Json::array();
    for (const KeptValue &c : r.m_cards) cards.push_back(Json(c));
    return cards;
  }
  // One figure of the body as money (a number or a decimal text; absent, null or "" is none); anything else makes
  // the row unreadable, naming what it holds.
  static void checkFigure(const Json &holder, const char *key, const char *what) {
    const Json &v = json::at(holder, key);
    try {
      record::readCents(v, key);
    } catch (const RecordReadError &) {
      const std::string held = v.is_string() ? "\"" + json::toQ(v.get<std::string>()).left(40).toStdString() + "\""
                                             : v.dump().substr(0, 40);
      throw RecordReadError(std::string(what) + " " + held + " is no amount");
    }
  }
  // The body: a map (an empty one when absent) whose money reads as money: its totals and each payment's amount.
  // A figure that reads as no number is never taken for none, or the sale would read as one of less money.
  static void readInvoice(SaleRecord &r, const Json &v, const char *key, record::Form) {
    if (!v.is_null() && !v.is_object()) throw RecordReadError(std::string(key) + ": a map is required");
    if (v.is_object()) {
      checkFigure(v, "grand_total", "its total");
      checkFigure(v, "paid_amount", "its amount paid");
      const Json &payments = json::at(v, "payments");
      if (!payments.is_null() && !payments.is_array()) throw RecordReadError("its payments are no list");
      if (payments.is_array())
        for (const Json &p : payments) {
          if (!p.is_object()) throw RecordReadError("a payment of it is no map");
          checkFigure(p, "amount", "a payment's amount");
        }
    }
    r.m_invoice = KeptValue(v.is_object() ? v : Json::object());
  }
  static Json writeInvoice(const SaleRecord &r, record::Form) {
    const Json invoice(r.m_invoice);
    return invoice.is_object() ? invoice : Json::object();
  }
  // The back office's invoice: a map, or none.
  static void readPosted(SaleRecord &r, const Json &v, const char *key, record::Form) {
    if (!v.is_null() && !v.is_object()) throw RecordReadError(std::string(key) + ": a map is required");
    r.m_postedInvoice = KeptValue(v);
  }
  static Json writePosted(const SaleRecord &r, record::Form) { return Json(r.m_postedInvoice); }
  // How many times the row was written: a copy of the sale writes only over the row it read (see write()).
  static void readRevision(SaleRecord &r, const Json &v, const char *key, record::Form) {
    if (v.is_null()) r.m_revision = 0;
    else if (v.is_number_integer()) r.m_revision = v.get<qint64>();
    else throw RecordReadError(std::string(key) + ": a whole number is required");
  }
  static Json writeRevision(const SaleRecord &r, record::Form) { return Json(r.m_revision); }
  // The reference is the row's key: written for whoever reads the row, never read back from it.
  static void readReference(SaleRecord &, const Json &, const char *, record::Form) {}
  static Json writeReference(const SaleRecord &r, record::Form) { return Json(r.m_reference.toStdString()); }

  static constexpr record::Field<SaleRecord> kFields[] = {
      {"tenant", record::Rule::TextEmpty, &SaleRecord::m_tenant},
      {"client_reference", record::Rule::Custom, record::Nested<SaleRecord>{&readReference, &writeReference}},
      {"created_at", record::Rule::TextEmpty, &SaleRecord::m_createdAt},
      {"invoice", record::Rule::Custom, record::Nested<SaleRecord>{&readInvoice, &writeInvoice}},
      {"cards", record::Rule::Custom, record::Nested<SaleRecord>{&readCards, &writeCards}},
      {"card_modes", record::Rule::TextList, &SaleRecord::m_cardModes},
      {"cash_taken", record::Rule::BooleanFalse, &SaleRecord::m_cashTaken},
      {"refusal", record::Rule::TextEmpty, &SaleRecord::m_refusal},
      {"invoice_state", record::Rule::TextEmpty, &SaleRecord::m_invoiceState},
      {"posted_invoice", record::Rule::Custom, record::Nested<SaleRecord>{&readPosted, &writePosted}},
      {"mismatch", record::Rule::TextEmpty, &SaleRecord::m_mismatch},
      {"held_unread", record::Rule::BooleanFalse, &SaleRecord::m_heldUnread},
      {"posted_by_look_up", record::Rule::BooleanFalse, &SaleRecord::m_postedByLookUp},
      {"revision", record::Rule::Custom, record::Nested<SaleRecord>{&readRevision, &writeRevision}},
  };

  // Why `row` cannot be read as a sale; none when it can.
  static std::optional<QString> unreadable(const Json &row) {
    if (!row.is_object()) return QStringLiteral("not a map");
    try {
      SaleRecord probe;
      probe.readFrom(KeptValue(row));
      return std::nullopt;
    } catch (const std::exception &e) {
      return QString::fromUtf8(e.what());
    }
  }
};

namespace {
const QString kSalesBox = QStringLiteral("sales");
// The one counter of the sales' revisions (key "last"), beside the rows.
const QString kRevisionBox = QStringLiteral("saleRevisions");
// Where an earlier version kept the sales with approved cards.
const QString kOldSalesBox = QStringLiteral("cardApprovals");

QString saleNowText() { return Clock::instance()->now().toUTC().toString(Qt::ISODateWithMs); }

// The sale the cart in the sale now belongs to, for this cart's life (memory only: a restart ends it).
QString &cartSaleReference() {
  static QString reference;
  return reference;
}

void announceSales() { Q_EMIT SaleRecordSignals::instance()->changed(); }

// Moves the records an earlier version kept into the sales box, once for each store opened, each row in a
// transaction of its own: a row that cannot be read stays where it is (and is listed with the sales waiting),
// the others move.
void moveOldSaleRecords() {
  static quint64 movedFor = 0;
  if (RecordStore::openings() == movedFor) return;
  movedFor = RecordStore::openings();
  RecordBox old = RecordStore::box(kOldSalesBox);
  RecordBox box = RecordStore::box(kSalesBox);
  int moved = 0;
  for (const QString &key : old.keys()) {
    const RecordRead read = old.read(key);
    const std::optional<QString> why =
        read.ok() ? SaleRecordFields::unreadable(read.value) : std::optional<QString>(QStringLiteral("damaged"));
    if (why) {
      qCWarning(lcSaleRecord).noquote() << "an earlier sale record" << shown_text::logged(key)
                                        << "cannot be read (" + shown_text::logged(*why) + "); left in place";
      continue;
    }
    Json next = read.value;
    next.erase("in_cart"); // a kept cart does not outlive the process that kept it
    const Json &cards = json::at(next, "cards");
    if (!next.contains("created_at"))
      next["created_at"] = cards.is_array() && !cards.empty() ? json::at(cards[0], "approved_at") : Json(saleNowText().toStdString());
    sql::Transaction tx(RecordStore::handle());
    if (tx.ok() && box.put(key, next) && old.remove(key) && tx.commit()) ++moved;
    else qCWarning(lcSaleRecord).noquote() << "an earlier sale record" << shown_text::logged(key) << "could not be moved";
  }
  if (moved > 0) qCInfo(lcSaleRecord) << "moved" << moved << "sales kept by an earlier version";
}

RecordBox openSalesBox() {
  initHive();
  moveOldSaleRecords();
  return RecordStore::box(kSalesBox);
}

// One payment line's amount in cents; none when it is no amount.
std::optional<qint64> lineCents(const Json &line) {
  try {
    return record::readCents(json::at(line, "amount"), "amount");
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

std::optional<qint64> totalCentsOf(const Json &body) {
  try {
    return record::readCents(json::at(body, "grand_total"), "grand_total");
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

bool refunded(const Json &card) { return json::str(card, "refund") == QLatin1String("refunded"); }

qint64 cardAmount(const Json &card) {
  const Json &a = json::at(card, "amount_cents");
  return a.is_number_integer() ? a.get<qint64>() : 0;
}

// The body with the payments taken: each card mode's line holds what its approved cards (not paid back) took,
// a card mode with none goes, a card whose mode the body lacks is added; the other lines stay only when taken.
// "paid_amount" is the sum (the grand total as written when they are equal).
Json composedBody(const Json &body, const QList<KeptValue> &cards, const QStringList &askedModes, bool othersTaken) {
  if (!body.is_object()) return body;
  QStringList order;
  QHash<QString, qint64> approved;
  QHash<QString, QString> names;
  for (const KeptValue &kept : cards) {
    const Json c(kept);
    if (refunded(c)) continue;
    const QString mode = json::str(c, "mode_of_payment_id");
    if (!approved.contains(mode)) order << mode;
    approved[mode] += cardAmount(c);
    names[mode] = json::str(c, "mode_name", QStringLiteral("Card"));
  }
  QSet<QString> cardModes(askedModes.cbegin(), askedModes.cend());
  for (const KeptValue &kept : cards) cardModes.insert(json::str(Json(kept), "mode_of_payment_id"));
  Json payments = Json::array();
  QSet<QString> placed;
  qint64 sum = 0;
  const Json &lines = json::at(body, "payments");
  if (lines.is_array())
    for (const Json &line : lines) {
      const QString mode = json::str(line, "mode_of_payment_id");
      if (cardModes.contains(mode)) {
        const qint64 cents = approved.value(mode);
        if (placed.contains(mode) || cents <= 0) continue;
        Json paid = line;
        paid["amount"] = money::fromCents(cents);
        paid["base_amount"] = money::fromCents(cents);
        payments.push_back(paid);
        placed.insert(mode);
        sum += cents;
      } else if (othersTaken) {
        const std::optional<qint64> cents = lineCents(line);
        if (!cents || *cents <= 0) continue;
        payments.push_back(line);
        sum += *cents;
      }
    }
  for (const QString &mode : order)
    if (!placed.contains(mode) && approved.value(mode) > 0) {
      payments.push_back(invoicePaymentLine(Json(names.value(mode).toStdString()), Json(mode.toStdString()),
                                            money::fromCents(approved.value(mode))));
      sum += approved.value(mode);
    }
  Json out = body;
  out["payments"] = payments;
  const std::optional<qint64> total = totalCentsOf(body);
  out["paid_amount"] = total && *total == sum ? json::at(body, "grand_total") : Json(money::fromCents(sum));
  return out;
}

// The other lines (not of a card mode) of a body, in cents.
qint64 otherLinesCents(const Json &body, const QList<KeptValue> &cards, const QStringList &askedModes) {
  QSet<QString> cardModes(askedModes.cbegin(), askedModes.cend());
  for (const KeptValue &kept : cards) cardModes.insert(json::str(Json(kept), "mode_of_payment_id"));
  qint64 sum = 0;
  const Json &lines = json::at(body, "payments");
  if (lines.is_array())
    for (const Json &line : lines)
      if (!cardModes.contains(json::str(line, "mode_of_payment_id"))) sum += std::max<qint64>(0, lineCents(line).value_or(0));
  return sum;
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
  record::readFields(*this, SaleRecordFields::kFields, v, record::Form::Stored);
  // A record of an earlier version: its other lines were taken when its invoice was posted.
  if (json::at(v, "cash_taken").is_null()) m_cashTaken = !m_invoiceState.isEmpty();
  m_onDisk = true;
}

KeptValue SaleRecord::toStored() const {
  return KeptValue(record::writeTable(*this, SaleRecordFields::kFields, record::Form::Stored));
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

namespace {
// A row of another tenant: one whose "tenant" is a text other than `tenant`. A row without one (absent, empty, or
// of another kind) is nobody else's: it is listed here (and read, or listed as unreadable).
bool ofAnotherTenant(const Json &row, const QString &tenant) {
  const Json &owner = json::at(row, "tenant");
  if (!owner.is_string()) return false;
  const QString name = json::toQ(owner.get_ref<const std::string &>());
  return !name.isEmpty() && name != tenant;
}

// Logs how many rows of the sales box belong to other tenants, when that count (or the tenant) changed since it
// was last logged: they are kept, and left out of this tenant's list.
void logOtherTenants(const QString &tenant, int rows) {
  static QString loggedTenant;
  static int loggedRows = 0;
  if (tenant == loggedTenant && rows == loggedRows) return;
  loggedTenant = tenant;
  loggedRows = rows;
  if (rows > 0)
    qCInfo(lcSaleRecord).noquote() << rows << (rows == 1 ? "sale record" : "sale records")
                                   << "of another tenant kept and not listed for this one";
}

// The sales of `tenant` in the sales box, and the rows of it (and of the earlier box) that cannot be read.
void readSales(const QString &tenant, QList<SaleRecord> *sales, QList<UnreadableSale> *unreadable,
               const std::function<SaleRecord(const QString &, const Json &)> &make) {
  RecordBox box = openSalesBox();
  int others = 0;
  for (const QString &key : box.keys()) {
    const RecordRead read = box.read(key);
    if (read.status == RecordRead::Status::Absent) continue;
    if (!read.ok() || !read.value.is_object()) {
      qCWarning(lcSaleRecord).noquote() << "sale record" << shown_text::logged(key) << "cannot be read; left in place";
      if (unreadable) unreadable->append({key, QString()});
      continue;
    }
    if (ofAnotherTenant(read.value, tenant)) {
      ++others;
      continue;
    }
    if (!sales) continue;
    try {
      sales->append(make(key, read.value));
    } catch (const RecordReadError &e) {
      const QString why = QString::fromUtf8(e.what());
      qCWarning(lcSaleRecord).noquote() << "sale record" << shown_text::logged(key)
                                        << "cannot be read (" + shown_text::logged(why) + "); left in place";
      if (unreadable) unreadable->append({key, why});
    }
  }
  logOtherTenants(tenant, others);
  if (!unreadable) return;
  RecordBox old = RecordStore::box(kOldSalesBox);
  for (const QString &key : old.keys()) unreadable->append({key, QString()});
}
} // namespace

QList<SaleRecord> SaleRecord::unfinished(QList<UnreadableSale> *unreadable) {
  QList<SaleRecord> out;
  try {
    readSales(currentTenant(), &out, unreadable, [](const QString &key, const Json &value) {
      SaleRecord r(key);
      r.readFrom(KeptValue(value));
      return r;
    });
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
  for (SaleRecord &r : unfinished(&w.unreadable))
    if (!r.isEmpty()) w.sales.append(std::move(r));
  for (CardRequest &r : InvoiceHiveStorage().unknownCardRequests())
    if (r.kind == CardRequest::kSale) w.unknown.append(std::move(r));
  return w;
}

int SaleRecord::Waiting::count() const {
  QSet<QString> references;
  for (const SaleRecord &s : sales) references.insert(s.clientReference());
  for (const CardRequest &r : unknown) references.insert(r.clientReference);
  return int(references.size() + unreadable.size());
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

// ---------------------------------------------------------------- the rules

bool SaleRecord::invoiceMade() const { return m_invoiceState == kInvoiceMade && m_mismatch.isEmpty(); }

bool SaleRecord::paymentsFrozen() const {
  return m_invoiceState == kInvoiceSent || m_invoiceState == kInvoiceMade || m_invoiceState == kInvoiceKept ||
         !m_mismatch.isEmpty();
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

KeptValue SaleRecord::invoice() const {
  if (paymentsFrozen() || m_invoice.isNull()) return m_invoice;
  return KeptValue(composedBody(Json(m_invoice), m_cards, m_cardModes, m_cashTaken));
}

KeptValue SaleRecord::bodyForPost(const KeptValue &pageBody) const {
  if (pageBody.isNull()) return pageBody;
  return KeptValue(composedBody(Json(pageBody), m_cards, m_cardModes, true));
}

std::optional<PaymentsImbalance> SaleRecord::unbalanced(const KeptValue &kept) {
  const Json body(kept);
  const std::optional<qint64> total = totalCentsOf(body);
  if (!total) return PaymentsImbalance{PaymentsImbalance::Kind::TotalUnreadable};
  qint64 sum = 0;
  const Json &lines = json::at(body, "payments");
  if (lines.is_array())
    for (const Json &line : lines) {
      const std::optional<qint64> cents = lineCents(line);
      if (!cents) return PaymentsImbalance{PaymentsImbalance::Kind::PaymentUnreadable, sum, *total};
      sum += *cents;
    }
  if (sum != *total) return PaymentsImbalance{PaymentsImbalance::Kind::PaymentsNotTotal, sum, *total};
  std::optional<qint64> paid;
  try {
    paid = record::readCents(json::at(body, "paid_amount"), "paid_amount");
  } catch (const std::exception &) {
  }
  if (!paid || *paid != sum) return PaymentsImbalance{PaymentsImbalance::Kind::PaidNotPayments, sum, *total};
  return std::nullopt;
}

SaleTakings SaleRecord::takings() const {
  SaleTakings t;
  const Json body(m_invoice);
  t.totalCents = totalCentsOf(body);
  t.cardCents = cardCents();
  const qint64 others = otherLinesCents(body, m_cards, m_cardModes);
  if (paymentsFrozen() || m_cashTaken) t.otherCents = others;
  else t.keyedCents = others;
  return t;
}

bool SaleRecord::holdsMoney() const { return cardCents() > 0 || paymentsFrozen() || takings().otherCents > 0; }

bool SaleRecord::canRefund() const {
  return m_mismatch.isEmpty() && !invoiceUnknown() && m_invoiceState != kInvoiceMade && m_invoiceState != kInvoiceKept &&
         openCards() > 0;
}

bool SaleRecord::canRecord() const { return invoiceMade() && openCards() > 0; }

bool SaleRecord::canPost() const {
  // A refusal stands until the sale is paid back (or tendered again from its cart); a sale the upload holds is
  // the upload's.
  if (!m_mismatch.isEmpty() || m_invoiceState == kInvoiceMade || m_invoiceState == kInvoiceRefused ||
      m_invoiceState == kInvoiceKept)
    return false;
  for (const KeptValue &c : m_cards)
    if (json::str(Json(c), "refund") == QLatin1String("sent")) return false;
  const KeptValue body = invoice();
  const Json map(body);
  const Json &items = json::at(map, "items");
  return items.is_array() && !items.empty() && !unbalanced(body);
}

bool SaleRecord::canHandBackCash() const {
  return m_mismatch.isEmpty() && !invoiceUnknown() && m_invoiceState != kInvoiceMade && m_invoiceState != kInvoiceKept &&
         takings().otherCents > 0;
}

bool SaleRecord::asksCash() const { return !paymentsFrozen() && !m_cashTaken && takings().keyedCents > 0; }

bool SaleRecord::finishable() const {
  for (const KeptValue &kept : m_cards) {
    const Json c(kept);
    if (refunded(c)) continue;
    if (!invoiceMade() || json::str(c, "record") != QLatin1String("recorded")) return false;
  }
  return invoiceMade() || takings().otherCents <= 0;
}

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
  const SaleTakings money = takings();
  listing.saleCents = money.totalCents.value_or(0);
  listing.totalKnown = money.totalCents.has_value();
  listing.takenCents = money.taken();
  listing.otherTakenCents = money.otherCents;
  listing.keyedCents = money.keyedCents;
  listing.refusal = m_refusal;
  listing.cards = cards();
  listing.payments = checkout_records::paymentLinesOf(invoice());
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
  listing.mayHandBackCash = canHandBackCash();
  listing.asksCash = asksCash();
  listing.postedByLookUp = m_postedByLookUp;
  return listing;
}

QList<ApprovedCard> SaleRecord::cards() const {
  QList<ApprovedCard> out;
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
    out.append(card);
  }
  return out;
}

// ---------------------------------------------------------------- the steps

namespace {
// The revision of the stored row of `reference`; none when there is no row, -1 when it cannot be read.
std::optional<qint64> storedRevision(const QString &reference) {
  const RecordRead read = RecordStore::box(kSalesBox).read(reference);
  if (read.status == RecordRead::Status::Absent) return std::nullopt;
  if (!read.ok() || !read.value.is_object()) return -1;
  const Json &r = json::at(read.value, "revision");
  if (r.is_null()) return 0;
  return r.is_number_integer() ? r.get<qint64>() : -1;
}
} // namespace

bool SaleRecord::isCurrent() const {
  const std::optional<qint64> stored = storedRevision(m_reference);
  return m_onDisk ? stored == m_revision : !stored.has_value();
}

bool SaleRecord::checkCurrent() {
  if (isCurrent()) return true;
  m_movedOn = true;
  qCWarning(lcSaleRecord).noquote() << "the sale" << m_reference
                                    << "moved on since this copy read it: nothing of this copy is written";
  return false;
}

namespace {
// Inside the writer's transaction: the next revision of any sale row, from the one counter of them all (seeded, the
// first time, past every revision the rows hold); none when the counter could not be written.
std::optional<qint64> nextRevision() {
  RecordBox counter = RecordStore::box(kRevisionBox);
  const RecordRead read = counter.read(QStringLiteral("last"));
  qint64 last = 0;
  if (read.ok() && read.value.is_number_integer()) {
    last = read.value.get<qint64>();
  } else {
    RecordBox sales = RecordStore::box(kSalesBox);
    for (const QString &key : sales.keys()) last = std::max<qint64>(last, storedRevision(key).value_or(0));
  }
  if (!counter.put(QStringLiteral("last"), Json(last + 1))) return std::nullopt;
  return last + 1;
}
} // namespace

bool SaleRecord::putChecked() {
  if (!checkCurrent()) return false;
  const std::optional<qint64> revision = nextRevision();
  if (!revision) return false;
  Json stored(toStored());
  stored["revision"] = *revision;
  if (!RecordStore::box(kSalesBox).put(m_reference, stored)) return false;
  m_pendingRevision = *revision;
  return true;
}

void SaleRecord::committed() {
  if (m_pendingRevision) m_revision = *m_pendingRevision;
  m_pendingRevision.reset();
  m_onDisk = true;
  m_movedOn = false;
}

bool SaleRecord::removeChecked(const QString &outcome) {
  if (!checkCurrent()) return false;
  return removeWithin(m_reference, outcome);
}

bool SaleRecord::write() {
  try {
    initHive();
    moveOldSaleRecords();
    if (m_tenant.isEmpty()) m_tenant = currentTenant();
    if (m_createdAt.isEmpty()) m_createdAt = saleNowText();
    // A card whose approval could not be written before is written now, its request's row with it.
    m_pendingRevision.reset();
    sql::Transaction tx(RecordStore::handle());
    bool ok = tx.ok() && putChecked();
    for (const KeptValue &kept : m_cards) {
      if (!ok) break;
      const Json c(kept);
      const QString request = json::str(c, "request");
      if (!request.isEmpty()) ok = InvoiceHiveStorage::approveUnknownWithin(request, json::str(c, "card_suffix"));
    }
    if (!ok || !tx.commit()) {
      m_pendingRevision.reset();
      qCWarning(lcSaleRecord).noquote() << "the sale" << m_reference << "could not be written";
      return false;
    }
    committed();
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
  // The mode is a card's from now on: its line counts only what an approved card of it took.
  if (!m_cardModes.contains(modeOfPaymentId)) m_cardModes << modeOfPaymentId;
  // The cart as the checkout has it, unless the back office may already hold the invoice; the cash keyed on it is
  // not taken until the sale is tendered.
  if (!paymentsFrozen() && !invoiceSnapshot.isNull()) {
    m_invoice = invoiceSnapshot;
    m_cashTaken = false;
  }
  std::optional<QString> key;
  m_pendingRevision.reset();
  try {
    initHive();
    moveOldSaleRecords();
    key = InvoiceHiveStorage().journalCardRequest(CardRequest::kSale, m_reference, modeOfPaymentId, modeName, cents,
                                                  invoiceSnapshot, [&](const QString &) { return putChecked(); });
  } catch (const std::exception &e) {
    qCWarning(lcSaleRecord).noquote() << "the card request could not be written: " + QString::fromUtf8(e.what());
  }
  if (!key) {
    const bool movedOn = m_movedOn;
    *this = before;
    m_movedOn = movedOn;
    return std::nullopt;
  }
  committed();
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
  if (!m_cardModes.contains(note.modeOfPaymentId)) m_cardModes << note.modeOfPaymentId;
  if (!paymentsFrozen() && !invoiceSnapshot.isNull()) {
    m_invoice = invoiceSnapshot;
    m_cashTaken = false;
  }
  if (m_tenant.isEmpty()) m_tenant = currentTenant();
  if (m_createdAt.isEmpty()) m_createdAt = saleNowText();
  bool ok = false;
  for (int attempt = 0; attempt < 2 && !ok; ++attempt) {
    if (attempt == 1) {
      if (!m_movedOn) break;
      // The row changed since this copy read it: the charge joins the sale as it stands now (or a sale of its own
      // when the row went), never lost and never written over what another copy noted.
      const KeptValue approved = m_cards.last();
      const QString mode = note.modeOfPaymentId;
      if (std::optional<SaleRecord> now = load(m_reference)) *this = *now;
      else m_onDisk = false;
      m_cards.append(approved);
      if (!m_cardModes.contains(mode)) m_cardModes << mode;
      m_movedOn = false;
    }
    m_pendingRevision.reset();
    try {
      initHive();
      moveOldSaleRecords();
      ok = InvoiceHiveStorage().answerCardRequest(requestKey, CardRequest::kApproved,
                                                  note.onTerminalWord ? QStringLiteral("approved on the terminal's word") : QString(),
                                                  note.cardSuffix, [&] { return putChecked(); });
    } catch (const std::exception &e) {
      qCWarning(lcSaleRecord).noquote() << "the card approval could not be written: " + QString::fromUtf8(e.what());
    }
  }
  if (ok) {
    committed();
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
      if (!drop || !box.contains(m_reference)) return true;
      // A row another copy wrote since is that copy's: the request is answered, the row stays.
      if (!isCurrent()) return true;
      return box.remove(m_reference);
    });
  } catch (const std::exception &e) {
    qCWarning(lcSaleRecord).noquote() << "the card request could not be answered: " + QString::fromUtf8(e.what());
  }
  if (ok && drop) m_onDisk = false;
  announceSales();
  return ok;
}

bool SaleRecord::noteSale(const KeptValue &pageBody) {
  if (paymentsFrozen() || pageBody.isNull()) return write();
  const SaleRecord before = *this;
  m_invoice = pageBody;
  m_cashTaken = false;
  if (write()) return true;
  *this = before;
  return false;
}

bool SaleRecord::noteCash(bool taken) {
  if (paymentsFrozen()) return false;
  const SaleRecord before = *this;
  if (taken) {
    m_cashTaken = true;
  } else {
    // Only the card lines stay: the cash was never taken, or it is handed back.
    Json body(m_invoice);
    QSet<QString> cardModes(m_cardModes.cbegin(), m_cardModes.cend());
    for (const KeptValue &c : m_cards) cardModes.insert(json::str(Json(c), "mode_of_payment_id"));
    Json kept = Json::array();
    if (json::at(body, "payments").is_array())
      for (const Json &line : body["payments"])
        if (cardModes.contains(json::str(line, "mode_of_payment_id"))) kept.push_back(line);
    if (body.is_object()) body["payments"] = kept;
    m_invoice = KeptValue(body);
    m_cashTaken = false;
  }
  if (write()) return true;
  *this = before;
  return false;
}

bool SaleRecord::beginPost(const KeptValue &body) {
  // Nothing leaves whose payments are not the money taken.
  if (const std::optional<PaymentsImbalance> why = unbalanced(body)) {
    qCWarning(lcSaleRecord).noquote() << "the invoice of" << m_reference << "is not posted: its payments"
                                      << why->paymentsCents << "cents do not balance its total" << why->totalCents << "cents";
    return false;
  }
  const SaleRecord before = *this;
  m_invoice = body;
  // The sale was tendered with every line of this body.
  m_cashTaken = true;
  m_refusal.clear();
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
  m_refusal.clear();
  m_heldUnread = false;
  m_postedByLookUp = byLookUp;
  return write();
}

bool SaleRecord::noteRefused(const QString &reason, bool moneyOnPage) {
  m_invoiceState = kInvoiceRefused;
  m_refusal = reason;
  m_heldUnread = false;
  if (moneyOnPage) m_cashTaken = false;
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

bool SaleRecord::beginCardRecord(const QString &modeOfPaymentId) {
  const QList<KeptValue> before = m_cards;
  bool found = false;
  for (KeptValue &c : m_cards)
    if (cardOfMode(c, modeOfPaymentId) && !refunded(Json(c))) {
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
    if (cardOfMode(c, modeOfPaymentId) && !refunded(Json(c))) {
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
  m_pendingRevision.reset();
  try {
    key = InvoiceHiveStorage().journalCardRequest(CardRequest::kRefund, m_reference, QString(), modeName, cents, m_invoice,
                                                  [&](const QString &) { return putChecked(); });
  } catch (const std::exception &e) {
    qCWarning(lcSaleRecord).noquote() << "the card refund could not be written: " + QString::fromUtf8(e.what());
  }
  if (!key) {
    m_cards = before;
    return std::nullopt;
  }
  committed();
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
  // The sale is paid back when every card is and no cash taken is left on it.
  bool all = takings().otherCents == 0;
  for (const KeptValue &c : m_cards) all &= refunded(Json(c));
  try {
    initHive();
    m_pendingRevision.reset();
    sql::Transaction tx(RecordStore::handle());
    if (!tx.ok()) throw std::runtime_error("no transaction");
    if (!InvoiceHiveStorage::answerUnknownWithin(m_reference, CardRequest::kRefund, journalState, outcome))
      throw std::runtime_error("the refund's rows could not be written");
    // Every card of the sale is paid back: nothing is left to record.
    const bool written = all ? removeChecked(QStringLiteral("refunded")) : putChecked();
    if (!written || !tx.commit()) throw std::runtime_error("not committed");
  } catch (const std::exception &e) {
    m_pendingRevision.reset();
    qCWarning(lcSaleRecord).noquote() << "the card refund's answer could not be kept: " + QString::fromUtf8(e.what());
    announceSales();
    return false;
  }
  if (all) {
    m_onDisk = false;
    if (isCart()) cartSaleReference().clear();
  } else {
    committed();
  }
  announceSales();
  return true;
}

QCoro::Task<CardSaleKept> SaleRecord::keep(KeptValue body, bool untilMade) {
  Json invoice(body.isNull() ? this->invoice() : bodyForPost(body));
  if (!invoice.is_object() || !json::at(invoice, "items").is_array() || invoice["items"].empty())
    co_return CardSaleKept::NoCart;
  if (const std::optional<PaymentsImbalance> why = unbalanced(KeptValue(invoice))) {
    qCWarning(lcSaleRecord).noquote() << "the sale" << m_reference << "is not kept: its payments" << why->paymentsCents
                                      << "cents do not balance its total" << why->totalCents << "cents";
    co_return CardSaleKept::NotBalanced;
  }
  Json transactions = Json::array();
  for (const KeptValue &kept : m_cards) {
    const Json card(kept);
    if (refunded(card)) continue;
    if (!json::str(card, "refund").isEmpty()) co_return CardSaleKept::RefundUnderWay;
    // A card already on the invoice is not posted again; one that may be is checked before it is.
    if (json::str(card, "record") == QLatin1String("recorded")) continue;
    Json t = Json::object();
    t["mode_of_payment_id"] = json::at(card, "mode_of_payment_id");
    t["payment_transaction_details"] = json::at(card, "payment_transaction_details");
    t["record_sent"] = json::str(card, "record") == QLatin1String("sent");
    transactions.push_back(t);
  }
  // One transaction: the invoice row with its reference and cards, and this record gone, or (`untilMade`, with a
  // card to pay back should the back office refuse the invoice) held for the upload until its answer.
  const bool holdRecord = untilMade && openCards() > 0;
  SaleRecord held = *this;
  held.m_invoice = KeptValue(invoice);
  held.m_cashTaken = true;
  held.m_invoiceState = kInvoiceKept;
  held.m_refusal.clear();
  held.m_pendingRevision.reset();
  const std::function<bool()> settle = [this, &held, holdRecord] {
    if (!checkCurrent()) return false;
    return holdRecord ? held.putChecked() : removeWithin(m_reference, QStringLiteral("invoiced on this terminal"));
  };
  const std::optional<Json> kept = co_await InvoiceHiveStorage().addInvoice(invoice, m_reference, transactions, nullptr, settle);
  if (!kept) co_return m_movedOn ? CardSaleKept::MovedOn : CardSaleKept::NotStored;
  if (holdRecord) {
    *this = held;
    committed();
  } else {
    // What was kept is the sale now: every payment on it was taken.
    m_invoice = KeptValue(*kept);
    m_cashTaken = true;
    m_onDisk = false;
  }
  if (isCart()) cartSaleReference().clear();
  announceSales();
  co_return CardSaleKept::Kept;
}

std::optional<bool> SaleRecord::uploadAnsweredWithin(const QString &clientReference, const std::optional<QString> &refusal) {
  if (clientReference.isEmpty()) return false;
  RecordBox box = RecordStore::box(kSalesBox);
  const RecordRead read = box.read(clientReference);
  if (!read.ok() || !read.value.is_object() || json::str(read.value, "invoice_state") != kInvoiceKept) return false;
  if (!refusal) return removeWithin(clientReference, QStringLiteral("uploaded")) ? std::optional<bool>(true) : std::nullopt;
  try {
    SaleRecord sale(clientReference);
    sale.readFrom(KeptValue(read.value));
    sale.m_invoiceState = kInvoiceRefused;
    sale.m_refusal = *refusal;
    if (!sale.putChecked()) return std::nullopt;
  } catch (const std::exception &e) {
    qCWarning(lcSaleRecord).noquote() << "the sale" << clientReference << "cannot be read: " + QString::fromUtf8(e.what());
    return std::nullopt;
  }
  qCInfo(lcSaleRecord).noquote() << "the upload of" << clientReference << "was refused: the sale waits on the list again";
  return true;
}

void SaleRecord::announce() { announceSales(); }

bool SaleRecord::removeWithin(const QString &clientReference, const QString &outcome) {
  if (clientReference.isEmpty()) return true;
  RecordBox box = RecordStore::box(kSalesBox);
  if (box.contains(clientReference) && !box.remove(clientReference)) return false;
  // A refused invoice row kept beside the record (the upload's refusal) goes with it: the sale ended here.
  return InvoiceHiveStorage::removeRefusedWithin(clientReference) &&
         InvoiceHiveStorage::settleApprovedWithin(clientReference, outcome);
}

bool SaleRecord::finish(const QString &outcome) {
  if (!finishable()) {
    qCWarning(lcSaleRecord).noquote() << "the sale" << m_reference
                                      << "is not finished: a card or cash of it is neither on its invoice nor handed back";
    return false;
  }
  try {
    initHive();
    moveOldSaleRecords();
    sql::Transaction tx(RecordStore::handle());
    if (!tx.ok() || !removeChecked(outcome) || !tx.commit()) {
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
