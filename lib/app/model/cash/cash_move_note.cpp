/*
 * Reads and writes a CashMoveNote by handing two key tables to the record engine. The note's table
 * nests the sending table twice: once for the single "unanswered" sending and once for each
 * element of the "answered" list. read refuses anything but a map, then lets readFields fill a
 * default note. write passes the same table to writeTable, so the keys written are the keys read.
 * CashMoveKey::what builds the label the cashier sees.
 */
#include "app/model/cash/cash_move_note.h"

#include "app/model/common/record_fields.h"
#include "core/json.h"
#include "core/money.h"

namespace {

using record::Field;
using record::Rule;

const Field<CashMoveSending> kCashMoveSendingFields[] = {
    {"sent_at", Rule::RequiredDateTime, &CashMoveSending::sentAt},
    {"answered_at", Rule::DateTime, &CashMoveSending::answeredAt, true, nullptr, true},
    {"device_id", Rule::TextEmpty, &CashMoveSending::deviceId},
    {"user", Rule::TextEmpty, &CashMoveSending::user},
    {"user_id", Rule::TextEmpty, &CashMoveSending::userId},
    {"user_aliases", Rule::TextList, &CashMoveSending::aliases},
    {"booking", Rule::TextEmpty, &CashMoveSending::booking},
};

const Field<CashMoveNote> kCashMoveNoteFields[] = {
    {"safe_drawer_id", Rule::RequiredText, &CashMoveNote::recordId},
    {"kind", Rule::RequiredText, &CashMoveNote::kind},
    {"cents", Rule::RequiredInteger, &CashMoveNote::cents},
    {"unanswered", Rule::Record,
     record::nested<CashMoveNote, CashMoveSending, &CashMoveNote::unanswered, kCashMoveSendingFields>()},
    {"answered", Rule::Records,
     record::records<CashMoveNote, CashMoveSending, &CashMoveNote::answered,
                     record::tableRecord<CashMoveSending, kCashMoveSendingFields>,
                     record::tableDocument<CashMoveSending, kCashMoveSendingFields>>()},
    {"not_this_move", Rule::TextList, &CashMoveNote::disowned},
};

} // namespace

// With kind "Cash Skim" and cents 2000, this gives "cash skim of $20.00": the kind is lower-cased
// and the amount comes from money::centsText.
QString CashMoveKey::what() const {
  return kind.toLower() + QStringLiteral(" of $") + money::centsText(cents);
}

namespace cash_move_note {

// The map check comes first, so a list or a scalar is refused under this note's own name rather
// than under one of its keys.
CashMoveNote read(const Json &stored) {
  if (!stored.is_object()) throw RecordReadError("a cash move's note: a map is required");
  CashMoveNote note;
  record::readFields(note, kCashMoveNoteFields, stored);
  return note;
}

Json write(const CashMoveNote &note) { return record::writeTable(note, kCashMoveNoteFields); }

} // namespace cash_move_note
