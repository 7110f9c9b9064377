/*
 * Reads the payment terminal's reply into nested optional records and writes it back. Each record
 * is described by one key table that serves both the terminal's sent form and the stored form.
 * terminalReadReply is the single reading path: fromJson and fromStored differ only in the form
 * they pass, and paymentTerminalFromJson parses text first. toJson always writes the stored form,
 * so fromStored(toJson()) gives the reply back. The accessors and cardDetailsFromPaymentTerminal
 * walk the optional chain through data, merchantData and host or payment, and fall back to empty
 * text or fixed words where a link is absent.
 */
#include "app/model/payment_model/payment_model.h"
#include "core/money.h"
#include "core/json.h"
#include "app/model/common/record_fields.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCardDetails, "pos.terminal.card", QtInfoMsg)

namespace payment_model {
namespace {

using record::Field;
using record::Form;
using record::nested;
using Rule = record::Rule;

// Table order is the key order toJson writes. Integer keys refuse text and Text keys refuse
// numbers, so a reply sending "referenceNumber" as "123" fails to read as a whole.
const Field<Host> kHostFields[] = {
    {"responseId", Rule::Integer, &Host::responseId},
    {"respDateTime", Rule::Text, &Host::respDateTime},
    {"gatewayResponseCode", Rule::Text, &Host::gatewayResponseCode},
    {"gatewayResponseMessage", Rule::Text, &Host::gatewayResponseMessage},
    {"responseCode", Rule::Text, &Host::responseCode},
    {"responseText", Rule::Text, &Host::responseText},
    {"tranNo", Rule::Text, &Host::tranNo},
    {"approvalCode", Rule::Text, &Host::approvalCode},
    {"referenceNumber", Rule::Integer, &Host::referenceNumber},
    {"baseAmount", Rule::Text, &Host::baseAmount_},
    {"tipAmount", Rule::Text, &Host::tipAmount},
    {"totalAmount", Rule::Text, &Host::totalAmount},
    {"authorizedAmount", Rule::Text, &Host::authorizedAmount},
    {"IsoRespCode", Rule::Text, &Host::IsoRespCode},
    {"BankRespCode", Rule::Text, &Host::BankRespCode},
};

const Field<Payment> kPaymentFields[] = {
    {"cardType", Rule::Text, &Payment::cardType},
    {"cardGroup", Rule::Text, &Payment::cardGroup},
    {"cardAcquisition", Rule::Text, &Payment::cardAcquisition},
    {"fallback", Rule::Text, &Payment::fallback},
    {"maskedPan", Rule::Text, &Payment::maskedPan},
    {"signatureLine", Rule::Text, &Payment::signatureLine},
    {"PinVerified", Rule::Text, &Payment::PinVerified},
    {"QpsQualified", Rule::Text, &Payment::QpsQualified},
    {"storeAndForward", Rule::Text, &Payment::storeAndForward},
    {"invoiceNbr", Rule::Integer, &Payment::invoiceNbr},
    {"PosSequenceNbr", Rule::Text, &Payment::PosSequenceNbr},
    {"transactionType", Rule::Text, &Payment::transactionType},
    {"appName", Rule::Text, &Payment::appName},
    {"expiryDate", Rule::Text, &Payment::expiryDate},
};

// Each key is the tag exactly as sent. Emv::value searches this same table, so a tag becomes
// readable by value only once it is listed here.
const Field<Emv> kEmvFields[] = {
    {"50", Rule::Text, &Emv::t50},
    {"82", Rule::Text, &Emv::t82},
    {"84", Rule::Text, &Emv::t84},
    {"95", Rule::Text, &Emv::t95},
    {"4F", Rule::Text, &Emv::t4F},
    {"5F28", Rule::Text, &Emv::t5F28},
    {"5F2A", Rule::Text, &Emv::t5F2A},
    {"5F34", Rule::Text, &Emv::t5F34},
    {"9A", Rule::Text, &Emv::t9A},
    {"9B", Rule::Text, &Emv::t9B},
    {"9C", Rule::Text, &Emv::t9C},
    {"9F02", Rule::Text, &Emv::t9F02},
    {"9F03", Rule::Text, &Emv::t9F03},
    {"9F06", Rule::Text, &Emv::t9F06},
    {"9F07", Rule::Text, &Emv::t9F07},
    {"9F08", Rule::Text, &Emv::t9F08},
    {"9F09", Rule::Text, &Emv::t9F09},
    {"9F0D", Rule::Text, &Emv::t9F0D},
    {"9F0E", Rule::Text, &Emv::t9F0E},
    {"9F0F", Rule::Text, &Emv::t9F0F},
    {"9F10", Rule::Text, &Emv::t9F10},
    {"9F1A", Rule::Text, &Emv::t9F1A},
    {"9F21", Rule::Text, &Emv::t9F21},
    {"9F26", Rule::Text, &Emv::t9F26},
    {"9F27", Rule::Text, &Emv::t9F27},
    {"9F33", Rule::Text, &Emv::t9F33},
    {"9F34", Rule::Text, &Emv::t9F34},
    {"9F35", Rule::Text, &Emv::t9F35},
    {"9F36", Rule::Text, &Emv::t9F36},
    {"9F37", Rule::Text, &Emv::t9F37},
    {"9F39", Rule::Text, &Emv::t9F39},
    {"9F40", Rule::Text, &Emv::t9F40},
    {"9F41", Rule::Text, &Emv::t9F41},
    {"9F4C", Rule::Text, &Emv::t9F4C},
    {"FFC6", Rule::Text, &Emv::tFFC6},
    {"FFC7", Rule::Text, &Emv::tFFC7},
    {"FFC8", Rule::Text, &Emv::tFFC8},
    {"5F2D", Rule::Text, &Emv::t5F2D},
};

const Field<MerchantData> kMerchantFields[] = {
    {"host", Rule::Record, nested<MerchantData, Host, &MerchantData::host, kHostFields>()},
    {"payment", Rule::Record, nested<MerchantData, Payment, &MerchantData::payment, kPaymentFields>(), true, "paymentType"},
    {"emv", Rule::Record, nested<MerchantData, Emv, &MerchantData::emv, kEmvFields>()},
    {"merchantId", Rule::Text, &MerchantData::merchantId},
    {"terminalId", Rule::Text, &MerchantData::terminalId},
    {"multipleMessage", Rule::Text, &MerchantData::multipleMessage},
};

const Field<CmdResult> kCmdResultFields[] = {
    {"result", Rule::Text, &CmdResult::result},
    {"errorCode", Rule::Text, &CmdResult::errorCode},
    {"errorMessage", Rule::Text, &CmdResult::errorMessage},
};

const Field<Data> kDataFields[] = {
    {"cmdResult", Rule::Record, nested<Data, CmdResult, &Data::cmdResult, kCmdResultFields>()},
    {"data", Rule::Record, nested<Data, MerchantData, &Data::merchantData, kMerchantFields>(), true, "merchant_data"},
    {"response", Rule::Text, &Data::response},
    {"EcrId", Rule::Text, &Data::EcrId},
    {"requestId", Rule::Text, &Data::requestId},
};

const Field<PaymentTerminal> kReplyFields[] = {
    {"message", Rule::Text, &PaymentTerminal::message},
    {"data", Rule::Record, nested<PaymentTerminal, Data, &PaymentTerminal::data, kDataFields>()},
};

// A RecordReadError from any nested table is rethrown as TerminalReplyError, with the reader's
// text after "terminal reply: ". Callers therefore catch one type, and no partly filled reply
// escapes.
PaymentTerminal terminalReadReply(const Json &j, Form form) {
  if (!j.is_object()) throw TerminalReplyError("terminal reply: not an object");
  PaymentTerminal p;
  try {
    record::readFields(p, kReplyFields, j, form);
  } catch (const RecordReadError &e) {
    throw TerminalReplyError(std::string("terminal reply: ") + e.what());
  }
  return p;
}

} // namespace

// Does a linear search of kEmvFields by exact, case-sensitive key; std::get holds because every
// entry of that table names a Text member. value("9F02") gives t9F02, while "9f02" or an unlisted
// tag gives nullopt.
Text Emv::value(const char *tag) const {
  for (const Field<Emv> &f : kEmvFields)
    if (qstrcmp(f.key, tag) == 0) return this->*std::get<Text Emv::*>(f.member);
  return std::nullopt;
}

} // namespace payment_model

using namespace payment_model;

// Uses a substring test, so any result text containing "Success" counts, whereas
// cardDetailsFromPaymentTerminal requires the exact word. Any absent link in the chain reads as
// not approved.
bool PaymentTerminal::approved() const {
  return data && data->cmdResult && data->cmdResult->result && data->cmdResult->result->contains(QLatin1String("Success"));
}

QString PaymentTerminal::cardSuffix() const {
  if (!data || !data->merchantData || !data->merchantData->payment || !data->merchantData->payment->maskedPan)
    return QString();
  const QString pan = *data->merchantData->payment->maskedPan;
  // A number shorter than four characters gives "": "123" gives "", and "4111111111111111" gives
  // "1111".
  return pan.size() >= 4 ? pan.right(4) : QString();
}

QString PaymentTerminal::referenceText() const {
  if (!data || !data->merchantData || !data->merchantData->host || !data->merchantData->host->referenceNumber)
    return QString();
  return QString::number(*data->merchantData->host->referenceNumber);
}

// Works on a copy, so this reply keeps its values. A 16-character pan becomes 12 asterisks
// followed by its last four; a pan of four or fewer characters is kept as it is. The expiry date
// is cleared whenever the payment record exists, with or without a masked pan.
PaymentTerminal PaymentTerminal::redacted() const {
  PaymentTerminal copy = *this;
  if (copy.data && copy.data->merchantData && copy.data->merchantData->payment) {
    payment_model::Payment &card = *copy.data->merchantData->payment;
    if (card.maskedPan) {
      const QString pan = *card.maskedPan;
      card.maskedPan = pan.size() > 4 ? QString(pan.size() - 4, QLatin1Char('*')) + pan.right(4) : pan;
    }
    card.expiryDate.reset();
  }
  return copy;
}

// Builds only the links the readers use. The "Success" result lets approved() and
// cardDetailsFromPaymentTerminal both see success, and the amount text from
// money::round2DisplayFixed goes into totalAmount and baseAmount. No payment record is set, so
// card details fall back to "XXXX", "OTHER" and "SALE", and the transaction id to "UNKNOWN".
PaymentTerminal PaymentTerminal::approvedOnTerminalWord(const QString &command, double amount) {
  PaymentTerminal p;
  p.message = kOnTerminalWord;
  payment_model::Data d;
  payment_model::CmdResult result;
  result.result = QStringLiteral("Success");
  result.errorMessage = kOnTerminalWord;
  d.cmdResult = result;
  d.response = command;
  payment_model::MerchantData merchant;
  payment_model::Host host;
  const QString text = money::round2DisplayFixed(amount);
  host.totalAmount = text;
  host.baseAmount_ = text;
  host.responseText = kOnTerminalWord;
  merchant.host = host;
  d.merchantData = merchant;
  p.data = d;
  return p;
}

PaymentTerminal PaymentTerminal::fromJson(const Json &j) { return terminalReadReply(j, Form::Sent); }

PaymentTerminal PaymentTerminal::fromStored(const Json &j) { return terminalReadReply(j, Form::Stored); }

Json PaymentTerminal::toJson() const { return record::writeTable(*this, kReplyFields, Form::Stored); }

// Text that is not JSON throws here; JSON that is not an object throws in terminalReadReply. Both
// raise TerminalReplyError.
PaymentTerminal paymentTerminalFromJson(const QByteArray &text) {
  const std::optional<Json> j = json::parse(text);
  if (!j) throw TerminalReplyError("terminal reply: not JSON");
  return PaymentTerminal::fromJson(*j);
}

Json cardDetailsFromPaymentTerminal(const PaymentTerminal &reply, qint64 nowMs) {
  if (!reply.data) {
    qCWarning(lcCardDetails) << "Error: Payment response data is null.";
    return Json::object();
  }
  const Data &d = *reply.data;
  const std::optional<CmdResult> &cmd = d.cmdResult;
  const Host *host = d.merchantData && d.merchantData->host ? &*d.merchantData->host : nullptr;
  const Payment *payment = d.merchantData && d.merchantData->payment ? &*d.merchantData->payment : nullptr;

  // Uses an exact match, unlike approved(). Anything else, including an absent result, is logged
  // and sent as "FAILED".
  const bool success = cmd && cmd->result && *cmd->result == QLatin1String("Success");
  qCInfo(lcCardDetails).noquote() << "Transaction Success: " + QString(success ? "SUCCESS" : "FAILED");

  // The amount is the host's total, parsed after trimming: " 12.50 " gives 12.5, while absent,
  // unparsable or non-finite text ("abc", "inf") leaves 0.
  double amount = 0;
  if (host && host->totalAmount) {
    bool ok = false;
    const double v = host->totalAmount->trimmed().toDouble(&ok);
    if (ok && std::isfinite(v)) amount = v;
  }
  // "XXXX" stands when the reply has no masked number. A number shorter than four characters
  // instead abandons the whole details object.
  QString suffix = QStringLiteral("XXXX");
  if (payment && payment->maskedPan) {
    if (payment->maskedPan->size() < 4) {
      qCWarning(lcCardDetails) << "Error retrieving card details: the masked card number is too short";
      return Json::object();
    }
    suffix = payment->maskedPan->right(4);
  }

  Json details = Json::object();
  details["amount"] = amount;
  details["card_type"] = (payment && payment->cardType ? *payment->cardType : QStringLiteral("OTHER")).toStdString();
  details["card_suffix"] = suffix.toStdString();
  details["id"] = host && host->responseId ? Json(*host->responseId) : Json();
  details["transaction_id"] =
      (host && host->referenceNumber ? QString::number(*host->referenceNumber) : QStringLiteral("UNKNOWN")).toStdString();
  details["transaction_success"] = success ? "SUCCESS" : "FAILED";
  // Stored as a string inside the object, not as nested JSON; reading it back means parsing the
  // text and passing the result to fromStored.
  details["transaction_result"] = reply.toJson().dump();
  // The time comes from the caller rather than the clock, so the same reply and nowMs give the
  // same object.
  details["transaction_time"] = nowMs;
  details["transaction_type"] =
      (payment && payment->transactionType ? *payment->transactionType : QStringLiteral("SALE")).toStdString();
  qCInfo(lcCardDetails).noquote() << "card details made for the card ending" << suffix;
  return details;
}
