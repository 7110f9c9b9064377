/*
 * Keeps each invoice's unfinished refund as one JSON value in the "refundReferences" box of the
 * record store, keyed by the invoice's name, and what each refund paid back in the "refundLedger"
 * box under the same name. write() and read() turn a KeptRefund into that JSON and back; read()
 * also takes each card refund's standing from the invoice store's journal of card requests
 * whenever the card refund names a row there. keep() writes the refund first, update() and the
 * card-request calls change it in one transaction each, and settle() or finish() remove it,
 * finish() noting the ledger in the same transaction. Most public calls catch exceptions, log them
 * under this category and answer empty or false.
 */
#include "utils/local_storage/refund_reference_store.h"

#include <cmath>

#include "core/json.h"
#include "utils/local_storage/invoice_hive_storage.h"
#include "utils/local_storage/record_store.h"
#include "utils/local_storage/sql_statement.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRefundReferences, "pos.refund.references", QtInfoMsg)

namespace {

// Each call hands back a new RecordBox by name; the box holds no state beyond that name, so making
// one per use costs nothing.
RecordBox refundReferenceBox() { return RecordStore::box(QStringLiteral("refundReferences")); }
RecordBox refundLedgerBox() { return RecordStore::box(QStringLiteral("refundLedger")); }

// The words cardOf() reads back; the final return is reached only by a value outside the enum.
const char *cardText(KeptRefund::Card c) {
  switch (c) {
  case KeptRefund::Card::None: return "none";
  case KeptRefund::Card::Sent: return "sent";
  case KeptRefund::Card::Unclear: return "unclear";
  case KeptRefund::Card::Approved: return "approved";
  case KeptRefund::Card::Recorded: return "recorded";
  }
  return "none";
}

// An unknown word reads as "sent": the card may have been refunded, so the cashier is asked before any new try.
KeptRefund::Card cardOf(const QString &t) {
  // Only the empty word and "none" read as None, so a refund that never named a card state stays
  // None.
  if (t.isEmpty() || t == QLatin1String("none")) return KeptRefund::Card::None;
  if (t == QLatin1String("approved")) return KeptRefund::Card::Approved;
  if (t == QLatin1String("recorded")) return KeptRefund::Card::Recorded;
  if (t == QLatin1String("unclear")) return KeptRefund::Card::Unclear;
  return KeptRefund::Card::Sent;
}

// Where the card refund stands by its journal row. A row that cannot be found reads as "sent": the card may have
// been refunded, so the cashier is asked before any new try.
KeptRefund::Card cardOfRequest(const QString &key) {
  // One lookup in the invoice store per card refund that names a row, each time a kept refund is
  // read.
  const std::optional<CardRequest> row = InvoiceHiveStorage().cardRequest(key);
  if (!row) return KeptRefund::Card::Sent;
  if (row->state == CardRequest::kApproved) return KeptRefund::Card::Approved;
  if (row->state == CardRequest::kSettled) return KeptRefund::Card::Recorded;
  if (row->state == CardRequest::kUnclear) return KeptRefund::Card::Unclear;
  // Declined reads as None, as cardRequestAnswered() makes it: the card was not refunded and a new
  // request may go.
  if (row->state == CardRequest::kDeclined) return KeptRefund::Card::None;
  return KeptRefund::Card::Sent;
}

// The card's standing is written only while no journal row is named; once one is, read() takes it
// from the row, so it is never kept in two places that could disagree.
Json write(const KeptRefund &r) {
  Json v = Json::object();
  v["client_reference"] = r.clientReference.toStdString();
  // The lines as the request carries them: a whole quantity as a whole number, a fractional line's last piece
  // as its decimal, and the invoice row each comes from.
  v["lines"] = refund_documents::requestLines(r.lines);
  Json payments = Json::array();
  for (const RefundRequestPayment &p : r.payments)
    payments.push_back(Json{{"mode_id", p.modeOfPaymentId.toStdString()}, {"cents", p.cents}});
  v["payments"] = payments;
  Json shown = Json::array();
  for (const KeptRefund::Line &l : r.shownLines)
    shown.push_back(Json{{"item_code", l.itemCode.toStdString()}, {"name", l.name.toStdString()},
                         {"qty", l.qty == std::trunc(l.qty) ? Json(qint64(l.qty)) : Json(l.qty)}, {"cents", l.cents}});
  v["shown_lines"] = shown;
  v["figures"] = Json{{"sub_total", r.subTotal}, {"discount", r.discount}, {"tax", r.tax}, {"deposits", r.deposits}, {"total", r.total}};
  v["terminal_cents"] = r.terminalCents;
  v["cash_cents"] = r.cashCents;
  v["card_mode_id"] = r.cardModeId.toStdString();
  v["cash_mode_id"] = r.cashModeId.toStdString();
  v["made"] = r.made;
  v["refund_invoice_id"] = r.refundInvoiceId.toStdString();
  // Each card refund; one under way is its journal row, which the card refund names.
  Json cards = Json::array();
  for (const KeptRefund::CardRefund &c : r.cardRefunds) {
    Json card = Json::object();
    card["mode_id"] = c.modeId.toStdString();
    card["charge"] = c.charge.toStdString();
    card["cents"] = c.cents;
    if (c.cardRequest.isEmpty()) card["card"] = cardText(c.card);
    else card["card_request"] = c.cardRequest.toStdString();
    card["approval"] = c.approval.toStdString();
    card["record_sent"] = c.recordSent;
    // The way of handing it back another way is written only once any of its three fields is set,
    // so a card refund that stays on its card carries none of these keys.
    if (!c.otherModeId.isEmpty() || !c.otherRecord.isNull() || c.otherRecorded) {
      card["other_mode_id"] = c.otherModeId.toStdString();
      card["other_record"] = Json(c.otherRecord);
      card["other_recorded"] = c.otherRecorded;
    }
    cards.push_back(card);
  }
  v["card_refunds"] = cards;
  v["cash_recorded"] = r.cashRecorded;
  v["cash_record"] = Json(r.cashRecord);
  return v;
}

// The mirror of write(): a list that is missing or not an array leaves its QList empty rather than
// failing.
KeptRefund read(const QString &invoiceName, const Json &v) {
  KeptRefund r;
  r.invoiceName = invoiceName;
  r.clientReference = json::str(v, "client_reference");
  const Json &lines = json::at(v, "lines");
  if (lines.is_array())
    for (const Json &l : lines) {
      const Json &qty = json::at(l, "qty");
      r.lines.append(RefundRequestLine{json::str(l, "item_code"),
                                       qty.is_number_float() ? qty.get<double>() : double(json::integer(l, "qty")),
                                       json::str(l, "invoice_item")});
    }
  const Json &payments = json::at(v, "payments");
  if (payments.is_array())
    for (const Json &p : payments) r.payments.append(RefundRequestPayment{json::str(p, "mode_id"), json::integer(p, "cents")});
  const Json &shown = json::at(v, "shown_lines");
  if (shown.is_array())
    for (const Json &l : shown) {
      const Json &qty = json::at(l, "qty");
      r.shownLines.append(KeptRefund::Line{json::str(l, "item_code"), json::str(l, "name"),
                                           qty.is_number_float() ? qty.get<double>() : double(json::integer(l, "qty")),
                                           json::integer(l, "cents")});
    }
  const Json &f = json::at(v, "figures");
  r.subTotal = json::integer(f, "sub_total");
  r.discount = json::integer(f, "discount");
  r.tax = json::integer(f, "tax");
  r.deposits = json::integer(f, "deposits");
  r.total = json::integer(f, "total");
  r.terminalCents = json::integer(v, "terminal_cents");
  r.cashCents = json::integer(v, "cash_cents");
  r.cardModeId = json::str(v, "card_mode_id");
  r.cashModeId = json::str(v, "cash_mode_id");
  r.made = json::boolean(v, "made");
  r.refundInvoiceId = json::str(v, "refund_invoice_id");
  const Json &cards = json::at(v, "card_refunds");
  // Without a "card_refunds" array and with nothing for the terminal, the refund has no card
  // refund at all; with terminal cents, one card refund is rebuilt with an empty charge.
  if (cards.is_array()) {
    for (const Json &c : cards) {
      KeptRefund::CardRefund card;
      card.modeId = json::str(c, "mode_id");
      card.charge = json::str(c, "charge");
      card.cents = json::integer(c, "cents");
      card.cardRequest = json::str(c, "card_request");
      card.card = card.cardRequest.isEmpty() ? cardOf(json::str(c, "card")) : cardOfRequest(card.cardRequest);
      card.approval = json::str(c, "approval");
      card.recordSent = json::boolean(c, "record_sent");
      card.otherModeId = json::str(c, "other_mode_id");
      card.otherRecord = KeptValue(json::at(c, "other_record"));
      card.otherRecorded = json::boolean(c, "other_recorded");
      r.cardRefunds.append(card);
    }
  } else if (r.terminalCents > 0) {
    // Kept by an earlier version: one card refund of every card row, on the invoice's last card payment, its
    // progress in keys of its own.
    KeptRefund::CardRefund card;
    card.modeId = r.cardModeId;
    card.cents = r.terminalCents;
    card.cardRequest = json::str(v, "card_request");
    card.card = card.cardRequest.isEmpty() ? cardOf(json::str(v, "card")) : cardOfRequest(card.cardRequest);
    card.approval = json::str(v, "approval");
    // Such values keep this flag as "card_record_sent", not "record_sent".
    card.recordSent = json::boolean(v, "card_record_sent");
    r.cardRefunds.append(card);
  }
  r.cashRecorded = json::boolean(v, "cash_recorded");
  r.cashRecord = KeptValue(json::at(v, "cash_record"));
  return r;
}

} // namespace

namespace RefundReferenceStore {

std::optional<QString> pending(const QString &invoiceName) {
  const std::optional<KeptRefund> r = kept(invoiceName);
  if (!r) return std::nullopt;
  return r->clientReference;
}

// get() gives null for a key that is absent or unreadable, and a value without a client reference
// counts as nothing kept, so all three answer nullopt.
std::optional<KeptRefund> kept(const QString &invoiceName) {
  if (invoiceName.isEmpty()) return std::nullopt;
  try {
    const Json v = refundReferenceBox().get(invoiceName);
    if (json::str(v, "client_reference").isEmpty()) return std::nullopt;
    return read(invoiceName, v);
  } catch (const std::exception &e) {
    qCWarning(lcRefundReferences).noquote() << "the refund references cannot be read: " + QString::fromUtf8(e.what());
    return std::nullopt;
  }
}

// Only values with both a reference and a non-empty request are listed: a reference kept alone by
// keep(name, reference) is not an unfinished refund here.
QStringList unfinished() {
  QStringList out;
  try {
    RecordBox box = refundReferenceBox();
    for (const QString &key : box.keys()) {
      const Json v = box.get(key);
      const Json &lines = json::at(v, "lines");
      if (!json::str(v, "client_reference").isEmpty() && lines.is_array() && !lines.empty()) out << key;
    }
    out.sort();
  } catch (const std::exception &e) {
    qCWarning(lcRefundReferences).noquote() << "the refund references cannot be listed: " + QString::fromUtf8(e.what());
  }
  return out;
}

// With no lines, hasRequest() is false, so write() stores the reference with empty lists and zero
// figures.
bool keep(const QString &invoiceName, const QString &reference) {
  KeptRefund r;
  r.invoiceName = invoiceName;
  r.clientReference = reference;
  return keep(r);
}

// Cases, traced through the lambda: nothing kept, so the refund is written; kept as R1 and asked
// R2, so nothing changes and the answer is false; kept as R1 with lines, so nothing changes and
// true; kept as R1 without lines and this refund has them, so it is written.
bool keep(const KeptRefund &refund) {
  if (refund.invoiceName.isEmpty() || refund.clientReference.isEmpty()) return false;
  bool other = false;
  try {
    const bool written = refundReferenceBox().update(refund.invoiceName, [&](const Json &current) -> std::optional<Json> {
      const QString reference = json::str(current, "client_reference");
      if (!reference.isEmpty()) {
        if (reference != refund.clientReference) {
          other = true;
          return std::nullopt;
        }
        const Json &lines = json::at(current, "lines");
        if (!refund.hasRequest() || (lines.is_array() && !lines.empty())) return std::nullopt;
      }
      return write(refund);
    });
    // `other` makes the call false even when update() itself went through without a change.
    return written && !other;
  } catch (const std::exception &e) {
    qCWarning(lcRefundReferences).noquote() << "the refund reference cannot be kept: " + QString::fromUtf8(e.what());
    return false;
  }
}

// Only a value kept under this exact reference is changed: read, changed by `change`, and written
// back whole inside update()'s transaction.
bool update(const QString &invoiceName, const QString &reference, const std::function<void(KeptRefund &)> &change) {
  if (invoiceName.isEmpty() || reference.isEmpty()) return false;
  bool found = false;
  try {
    const bool written = refundReferenceBox().update(invoiceName, [&](const Json &current) -> std::optional<Json> {
      if (json::str(current, "client_reference") != reference) return std::nullopt;
      found = true;
      KeptRefund r = read(invoiceName, current);
      change(r);
      return write(r);
    });
    return written && found;
  } catch (const std::exception &e) {
    qCWarning(lcRefundReferences).noquote() << "the refund's progress cannot be kept: " + QString::fromUtf8(e.what());
    return false;
  }
}

namespace {
// Changes the kept refund of this reference inside the caller's transaction. False when there is none or the
// write failed.
bool changeInside(const QString &invoiceName, const QString &reference, const std::function<void(KeptRefund &)> &change) {
  RecordBox box = refundReferenceBox();
  const RecordRead current = box.read(invoiceName);
  // read() rather than get(), so an unreadable value gives false instead of looking absent and
  // being overwritten.
  if (!current.ok() || json::str(current.value, "client_reference") != reference) return false;
  KeptRefund r = read(invoiceName, current.value);
  change(r);
  return box.put(invoiceName, write(r));
}

// The ledger's entry of `entry`'s refund, mode and charge takes `entry`'s amount (one entry each), inside the
// caller's transaction. False when it could not be written.
bool notePaidBackInside(const QString &invoiceName, const QList<RefundPaidBack> &entries) {
  // Nothing to note writes nothing and answers true, so callers can chain it with && whatever the
  // answer was.
  if (entries.isEmpty()) return true;
  RecordBox box = refundLedgerBox();
  const RecordRead current = box.read(invoiceName);
  // An entry that cannot be read is left as it is (logged by the read) and nothing is noted beside it: the refund
  // goes on, and a later one knows only what the back office says of this one.
  if (current.status == RecordRead::Status::Unreadable) return true;
  // An absent or non-object value starts a fresh entry; a missing or non-array "paid_back" starts
  // an empty list.
  Json v = current.ok() && current.value.is_object() ? current.value : Json::object();
  Json rows = json::at(v, "paid_back").is_array() ? v["paid_back"] : Json::array();
  // A row is matched on reference, mode and charge and its cents replaced, so noting the same
  // approval twice keeps one row: (R1, card, ch1, 500) noted twice stays one row of 500.
  for (const RefundPaidBack &e : entries) {
    bool found = false;
    for (Json &row : rows)
      if (json::str(row, "client_reference") == e.clientReference && json::str(row, "mode_id") == e.modeId &&
          json::str(row, "charge") == e.charge) {
        row["cents"] = e.cents;
        found = true;
      }
    if (!found)
      rows.push_back(Json{{"client_reference", e.clientReference.toStdString()}, {"mode_id", e.modeId.toStdString()},
                          {"charge", e.charge.toStdString()}, {"cents", e.cents}});
  }
  v["paid_back"] = rows;
  return box.put(invoiceName, v);
}

} // namespace

// The index is checked against a copy read before the journal call; the callback then names the
// new row inside it, and its result tells journalCardRequest whether the kept refund took the key.
std::optional<QString> cardRequestSent(const QString &invoiceName, const QString &reference, int index,
                                       const QString &modeName) {
  if (invoiceName.isEmpty() || reference.isEmpty()) return std::nullopt;
  const std::optional<KeptRefund> kept = RefundReferenceStore::kept(invoiceName);
  if (!kept || kept->clientReference != reference || index < 0 || index >= kept->cardRefunds.size()) return std::nullopt;
  const KeptRefund::CardRefund &card = kept->cardRefunds[index];
  // The journal row's document names the invoice the refund goes against and the card charge it
  // goes back to.
  const KeptValue document(Json{{"return_against", invoiceName.toStdString()}, {"charge", card.charge.toStdString()}});
  return InvoiceHiveStorage().journalCardRequest(
      CardRequest::kRefund, reference, card.modeId, modeName, card.cents, document, [&](const QString &key) {
        return changeInside(invoiceName, reference, [&key, index](KeptRefund &r) {
          // Checked again because the value is read afresh inside the transaction and its card
          // list may have changed.
          if (index >= r.cardRefunds.size()) return;
          KeptRefund::CardRefund &c = r.cardRefunds[index];
          c.cardRequest = key;
          c.card = KeptRefund::Card::Sent;
          c.approval.clear();
        });
      });
}

bool cardRequestAnswered(const QString &invoiceName, const QString &reference, int index, KeptRefund::Card card,
                         const QString &journalState, const QString &outcome, const QString &approval,
                         const QString &cardSuffix) {
  const std::optional<KeptRefund> kept = RefundReferenceStore::kept(invoiceName);
  if (!kept || kept->clientReference != reference || index < 0 || index >= kept->cardRefunds.size()) return false;
  const KeptRefund::CardRefund &was = kept->cardRefunds[index];
  // The change runs on the value as it stands inside the transaction, not on `was`, which only
  // picks the path and the ledger entry.
  const auto change = [&](KeptRefund &r) {
    if (index >= r.cardRefunds.size()) return;
    KeptRefund::CardRefund &c = r.cardRefunds[index];
    c.card = card;
    if (card == KeptRefund::Card::Approved) c.approval = approval;
    // No request under way any more: a new one may go, as its own row.
    if (card == KeptRefund::Card::None) {
      c.cardRequest.clear();
      c.approval.clear();
    }
  };
  // Money that went back to the card is in the ledger from its approval on.
  const QList<RefundPaidBack> back =
      card == KeptRefund::Card::Approved ? QList<RefundPaidBack>{{reference, was.modeId, was.charge, was.cents}}
                                         : QList<RefundPaidBack>{};
  try {
    // A card refund kept before its requests were journal rows keeps its own note.
    if (was.cardRequest.isEmpty()) {
      sql::Transaction tx(RecordStore::handle());
      // The && chain stops at the first step that fails, so commit() runs only when the change and
      // the ledger note both succeeded.
      return tx.ok() && changeInside(invoiceName, reference, change) && notePaidBackInside(invoiceName, back) && tx.commit();
    }
    // answerCardRequest moves the journal row to `journalState` and runs this callback, which
    // makes the same two changes as the path above.
    return InvoiceHiveStorage().answerCardRequest(was.cardRequest, journalState, outcome, cardSuffix, [&] {
      return changeInside(invoiceName, reference, change) && notePaidBackInside(invoiceName, back);
    });
  } catch (const std::exception &e) {
    qCWarning(lcRefundReferences).noquote() << "the card refund's answer cannot be kept: " + QString::fromUtf8(e.what());
    return false;
  }
}

// Removed only while the kept reference is this one, so a refund kept later under another
// reference stays; the ledger is left as it is and a failed remove is not reported.
void settle(const QString &invoiceName, const QString &reference) {
  try {
    RecordBox box = refundReferenceBox();
    if (json::str(box.get(invoiceName), "client_reference") == reference) box.remove(invoiceName);
  } catch (const std::exception &e) {
    qCWarning(lcRefundReferences).noquote() << "the refund reference cannot be removed: " + QString::fromUtf8(e.what());
  }
}

// The ledger is noted first, then the kept refund is removed, in one transaction. When nothing is
// kept under this reference, the removal is skipped and the ledger note is still committed; a
// failed removal returns before commit().
bool finish(const QString &invoiceName, const QString &reference, const QList<RefundPaidBack> &paidBack) {
  if (invoiceName.isEmpty() || reference.isEmpty()) return false;
  try {
    sql::Transaction tx(RecordStore::handle());
    if (!tx.ok() || !notePaidBackInside(invoiceName, paidBack)) return false;
    RecordBox box = refundReferenceBox();
    if (json::str(box.get(invoiceName), "client_reference") == reference && !box.remove(invoiceName)) return false;
    return tx.commit();
  } catch (const std::exception &e) {
    qCWarning(lcRefundReferences).noquote() << "the finished refund cannot be noted: " + QString::fromUtf8(e.what());
    return false;
  }
}

// Entries come out in the order the ledger holds them, each refund's mode and charge as one entry.
QList<RefundPaidBack> paidBack(const QString &invoiceName) {
  QList<RefundPaidBack> out;
  if (invoiceName.isEmpty()) return out;
  try {
    const Json v = refundLedgerBox().get(invoiceName);
    const Json &rows = json::at(v, "paid_back");
    if (rows.is_array())
      for (const Json &row : rows)
        out.append({json::str(row, "client_reference"), json::str(row, "mode_id"), json::str(row, "charge"),
                    json::integer(row, "cents")});
  } catch (const std::exception &e) {
    qCWarning(lcRefundReferences).noquote() << "the refund ledger cannot be read: " + QString::fromUtf8(e.what());
  }
  return out;
}

} // namespace RefundReferenceStore
