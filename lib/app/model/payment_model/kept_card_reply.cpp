/*
 * Turns the JSON text kept with a card payment into a KeptCardReply for the receipt. fromText
 * parses the text once, reads "response" from "data", then fills the payment, host and EMV parts
 * from the maps under "data" > "merchant_data", each through its own field table. Text that does
 * not parse, or parses to something other than an object, gives back a default reply: empty texts,
 * no response, and an invoice number of "0".
 */
#include "app/model/payment_model/kept_card_reply.h"

#include "app/model/common/record_fields.h"
#include "core/json.h"

namespace {

using record::Field;
using record::Rule;

const Field<KeptCardReply> kKeptReplyFields[] = {
    {"response", Rule::TextForm, &KeptCardReply::response},
};

const Field<KeptCardReply::Payment> kKeptPaymentFields[] = {
    {"cardType", Rule::TextForm, &KeptCardReply::Payment::cardType},
    {"cardAcquisition", Rule::TextForm, &KeptCardReply::Payment::cardAcquisition},
    {"maskedPan", Rule::TextForm, &KeptCardReply::Payment::maskedPan},
    {.key = "invoiceNbr", .rule = Rule::TextForm, .member = &KeptCardReply::Payment::invoiceNbr, .absent = "0"},
    {"PosSequenceNbr", Rule::TextForm, &KeptCardReply::Payment::posSequenceNbr},
};

const Field<KeptCardReply::Host> kKeptHostFields[] = {
    {"responseText", Rule::TextForm, &KeptCardReply::Host::responseText},
    {"respDateTime", Rule::TextForm, &KeptCardReply::Host::respDateTime},
    {"BankRespCode", Rule::TextForm, &KeptCardReply::Host::bankRespCode},
    {"IsoRespCode", Rule::TextForm, &KeptCardReply::Host::isoRespCode},
    {"tipAmount", Rule::Any, &KeptCardReply::Host::tipAmount},
};

const Field<KeptCardReply::Emv> kKeptEmvFields[] = {
    {"95", Rule::TextForm, &KeptCardReply::Emv::tvr},
    {"9B", Rule::TextForm, &KeptCardReply::Emv::tsi},
    {"4F", Rule::TextForm, &KeptCardReply::Emv::aid},
};

} // namespace

KeptCardReply KeptCardReply::fromText(const QString &stored) {
  KeptCardReply r;
  const std::optional<Json> parsed = json::parse(stored.toUtf8());
  if (!parsed || !parsed->is_object()) return r;
  // A part that is not a map reads as a map of absent values: every value of these tables reads by a rule that
  // never refuses.
  const Json &data = json::at(*parsed, "data");
  const Json &merchant = json::at(data, "merchant_data");
  record::readFields(r, kKeptReplyFields, data);
  // The payment part is read from "paymentType".
  record::readFields(r.payment, kKeptPaymentFields, json::at(merchant, "paymentType"));
  record::readFields(r.host, kKeptHostFields, json::at(merchant, "host"));
  record::readFields(r.emv, kKeptEmvFields, json::at(merchant, "emv"));
  return r;
}
