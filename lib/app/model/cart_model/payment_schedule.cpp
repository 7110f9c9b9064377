/*
 * Reads one payment row of a cart or invoice document from JSON and writes it back, both through
 * one field table, so each key is read and written by the same rule. Values the terminal only
 * carries go in as Rule::Any and come back as they came. Amounts must be reals, counters integers,
 * and times dates or date-times. Reading also keeps the text of "modified" for display; that text
 * is outside the table and so is never written.
 */
#include "app/model/cart_model/payment_schedule.h"
#include "core/json.h"

#include "app/model/common/record_fields.h"

using record::Field;
using record::Rule;
using P = PaymentSchedule;

namespace {
// due_date is read as a date only, while creation, modified and payment_transaction_time are full
// date-times.
const Field<P> k_payment_schedule_fields[] = {
    {"id", Rule::Text, &P::id},
    {"name", Rule::Text, &P::name},
    {"owner", Rule::Text, &P::owner},
    {"creation", Rule::DateTime, &P::creation},
    {"modified", Rule::DateTime, &P::modified},
    {"modified_by", Rule::Text, &P::modified_by},
    {"parent", Rule::Text, &P::parent},
    {"parentfield", Rule::Text, &P::parentfield},
    {"parenttype", Rule::Text, &P::parenttype},
    {"idx", Rule::Integer, &P::idx},
    {"docstatus", Rule::Integer, &P::docstatus},
    {"payment_term", Rule::Any, &P::payment_term},
    {"description", Rule::Any, &P::description},
    {"due_date", Rule::DateOnly, &P::due_date},
    {"mode_of_payment", Rule::Any, &P::mode_of_payment},
    {"invoice_portion", Rule::StrictReal, &P::invoice_portion},
    {"discount_type", Rule::Any, &P::discount_type},
    {"discount_date", Rule::Any, &P::discount_date},
    {"discount", Rule::StrictReal, &P::discount},
    {"payment_amount", Rule::StrictReal, &P::payment_amount},
    {"outstanding", Rule::StrictReal, &P::outstanding},
    {"paid_amount", Rule::StrictReal, &P::paid_amount},
    {"discounted_amount", Rule::StrictReal, &P::discounted_amount},
    {"base_payment_amount", Rule::StrictReal, &P::base_payment_amount},
    {"doctype", Rule::Text, &P::doctype},
    {"type", Rule::Text, &P::type},
    {"account", Rule::Text, &P::account},
    {"amount", Rule::StrictReal, &P::amount},
    {"mode_of_payment_id", Rule::Any, &P::mode_of_payment_id},
    {"payment_transaction_amount", Rule::Any, &P::payment_transaction_amount},
    {"payment_transaction_card_type", Rule::Any, &P::payment_transaction_card_type},
    {"payment_transaction_card_suffix", Rule::Text, &P::payment_transaction_card_suffix},
    {"payment_transaction_id", Rule::Text, &P::payment_transaction_id},
    {"payment_transaction_id_hash", Rule::Text, &P::payment_transaction_id_hash},
    {"payment_transaction_success", Rule::Text, &P::payment_transaction_success},
    {"payment_transaction_result", Rule::Text, &P::payment_transaction_result},
    {"payment_transaction_time", Rule::DateTime, &P::payment_transaction_time},
    {"payment_transaction_type", Rule::Text, &P::payment_transaction_type},
};
} // namespace

PaymentSchedule PaymentSchedule::fromJson(const Json &j) {
  // A row that is not an object makes the whole schedule unreadable, and so the cart that reads it
  // through readList.
  if (!j.is_object()) throw RecordReadError("payment_schedule: each row must be an object");
  PaymentSchedule p;
  record::readFields(p, k_payment_schedule_fields, j);
  // "modified" is also the row's display text, so it must be there as a text.
  const Json &m = json::at(j, "modified");
  // The table has already taken "modified" as a date-time; this extra check makes it required, so
  // a row with it null or absent, or as anything but a text, is refused.
  if (!m.is_string()) throw RecordReadError("modified: a payment row needs the time of the payment");
  // The text is copied as sent, not formatted from the parsed date-time, so the screens show it
  // exactly as the document wrote it.
  p.modifiedText = json::toQ(m.get_ref<const std::string &>());
  return p;
}

Json PaymentSchedule::toJson() const {
  Json out = Json::object();
  record::writeFields(*this, k_payment_schedule_fields, out, [](const char *) { return Json(); });
  return out;
}
