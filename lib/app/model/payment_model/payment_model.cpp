#include "app/model/payment_model/payment_model.h"
#include "core/money.h"
#include "core/json.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCardDetails, "pos.terminal.card", QtInfoMsg)

namespace payment_model {
namespace {

[[noreturn]] void wrongKind(const char *key, const char *kind) {
  throw TerminalReplyError(std::string("terminal reply: \"") + key + "\" is not " + kind);
}

Text readText(const Json &j, const char *key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) wrongKind(key, "text");
  return QString::fromStdString(it->get<std::string>());
}

Whole readWhole(const Json &j, const char *key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  if (!it->is_number_integer()) wrongKind(key, "a whole number");
  return it->get<qint64>();
}

const Json *readObject(const Json &j, const char *key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return nullptr;
  if (!it->is_object()) wrongKind(key, "an object");
  return &*it;
}

void requireObject(const Json &j) {
  if (!j.is_object()) throw TerminalReplyError("terminal reply: a record is not an object");
}

Json out(const Text &t) { return t ? Json(t->toStdString()) : Json(); }
Json out(const Whole &w) { return w ? Json(*w) : Json(); }
template <class T> Json outRecord(const std::optional<T> &r) { return r ? r->toJson() : Json(); }

} // namespace

Host Host::fromJson(const Json &j) {
  requireObject(j);
  Host h;
  h.responseId = readWhole(j, "responseId");
  h.respDateTime = readText(j, "respDateTime");
  h.gatewayResponseCode = readText(j, "gatewayResponseCode");
  h.gatewayResponseMessage = readText(j, "gatewayResponseMessage");
  h.responseCode = readText(j, "responseCode");
  h.responseText = readText(j, "responseText");
  h.tranNo = readText(j, "tranNo");
  h.approvalCode = readText(j, "approvalCode");
  h.referenceNumber = readWhole(j, "referenceNumber");
  h.baseAmount_ = readText(j, "baseAmount");
  h.tipAmount = readText(j, "tipAmount");
  h.totalAmount = readText(j, "totalAmount");
  h.authorizedAmount = readText(j, "authorizedAmount");
  h.IsoRespCode = readText(j, "IsoRespCode");
  h.BankRespCode = readText(j, "BankRespCode");
  return h;
}

Json Host::toJson() const {
  Json j = Json::object();
  j["responseId"] = out(responseId);
  j["respDateTime"] = out(respDateTime);
  j["gatewayResponseCode"] = out(gatewayResponseCode);
  j["gatewayResponseMessage"] = out(gatewayResponseMessage);
  j["responseCode"] = out(responseCode);
  j["responseText"] = out(responseText);
  j["tranNo"] = out(tranNo);
  j["approvalCode"] = out(approvalCode);
  j["referenceNumber"] = out(referenceNumber);
  j["baseAmount"] = out(baseAmount_);
  j["tipAmount"] = out(tipAmount);
  j["totalAmount"] = out(totalAmount);
  j["authorizedAmount"] = out(authorizedAmount);
  j["IsoRespCode"] = out(IsoRespCode);
  j["BankRespCode"] = out(BankRespCode);
  return j;
}

Payment Payment::fromJson(const Json &j) {
  requireObject(j);
  Payment p;
  p.cardType = readText(j, "cardType");
  p.cardGroup = readText(j, "cardGroup");
  p.cardAcquisition = readText(j, "cardAcquisition");
  p.fallback = readText(j, "fallback");
  p.maskedPan = readText(j, "maskedPan");
  p.signatureLine = readText(j, "signatureLine");
  p.PinVerified = readText(j, "PinVerified");
  p.QpsQualified = readText(j, "QpsQualified");
  p.storeAndForward = readText(j, "storeAndForward");
  p.invoiceNbr = readWhole(j, "invoiceNbr");
  p.PosSequenceNbr = readText(j, "PosSequenceNbr");
  p.transactionType = readText(j, "transactionType");
  p.appName = readText(j, "appName");
  p.expiryDate = readText(j, "expiryDate");
  return p;
}

Json Payment::toJson() const {
  Json j = Json::object();
  j["cardType"] = out(cardType);
  j["cardGroup"] = out(cardGroup);
  j["cardAcquisition"] = out(cardAcquisition);
  j["fallback"] = out(fallback);
  j["maskedPan"] = out(maskedPan);
  j["signatureLine"] = out(signatureLine);
  j["PinVerified"] = out(PinVerified);
  j["QpsQualified"] = out(QpsQualified);
  j["storeAndForward"] = out(storeAndForward);
  j["invoiceNbr"] = out(invoiceNbr);
  j["PosSequenceNbr"] = out(PosSequenceNbr);
  j["transactionType"] = out(transactionType);
  j["appName"] = out(appName);
  j["expiryDate"] = out(expiryDate);
  return j;
}

const std::array<const char *, Emv::kTagCount> &Emv::tags() {
  static const std::array<const char *, kTagCount> t{
      "50",   "82",   "84",   "95",   "4F",   "5F28", "5F2A", "5F34", "9A",   "9B",   "9C",   "9F02", "9F03",
      "9F06", "9F07", "9F08", "9F09", "9F0D", "9F0E", "9F0F", "9F10", "9F1A", "9F21", "9F26", "9F27", "9F33",
      "9F34", "9F35", "9F36", "9F37", "9F39", "9F40", "9F41", "9F4C", "FFC6", "FFC7", "FFC8", "5F2D"};
  return t;
}

Text Emv::value(const char *tag) const {
  for (int i = 0; i < kTagCount; ++i)
    if (qstrcmp(tags()[size_t(i)], tag) == 0) return values[size_t(i)];
  return std::nullopt;
}

Emv Emv::fromJson(const Json &j) {
  requireObject(j);
  Emv e;
  for (int i = 0; i < kTagCount; ++i) e.values[size_t(i)] = readText(j, tags()[size_t(i)]);
  return e;
}

Json Emv::toJson() const {
  Json j = Json::object();
  for (int i = 0; i < kTagCount; ++i) j[tags()[size_t(i)]] = out(values[size_t(i)]);
  return j;
}

MerchantData MerchantData::fromJson(const Json &j) {
  requireObject(j);
  MerchantData m;
  if (const Json *h = readObject(j, "host")) m.host = Host::fromJson(*h);
  if (const Json *p = readObject(j, "payment")) m.payment = Payment::fromJson(*p);
  if (const Json *e = readObject(j, "emv")) m.emv = Emv::fromJson(*e);
  m.merchantId = readText(j, "merchantId");
  m.terminalId = readText(j, "terminalId");
  m.multipleMessage = readText(j, "multipleMessage");
  return m;
}

Json MerchantData::toJson() const {
  Json j = Json::object();
  j["host"] = outRecord(host);
  j["paymentType"] = outRecord(payment);
  j["emv"] = outRecord(emv);
  j["merchantId"] = out(merchantId);
  j["terminalId"] = out(terminalId);
  j["multipleMessage"] = out(multipleMessage);
  return j;
}

CmdResult CmdResult::fromJson(const Json &j) {
  requireObject(j);
  CmdResult c;
  c.result = readText(j, "result");
  c.errorCode = readText(j, "errorCode");
  c.errorMessage = readText(j, "errorMessage");
  return c;
}

Json CmdResult::toJson() const {
  Json j = Json::object();
  j["result"] = out(result);
  j["errorCode"] = out(errorCode);
  j["errorMessage"] = out(errorMessage);
  return j;
}

Data Data::fromJson(const Json &j) {
  requireObject(j);
  Data d;
  if (const Json *c = readObject(j, "cmdResult")) d.cmdResult = CmdResult::fromJson(*c);
  if (const Json *m = readObject(j, "data")) d.merchantData = MerchantData::fromJson(*m);
  d.response = readText(j, "response");
  d.EcrId = readText(j, "EcrId");
  d.requestId = readText(j, "requestId");
  return d;
}

Json Data::toJson() const {
  Json j = Json::object();
  j["cmdResult"] = outRecord(cmdResult);
  j["merchant_data"] = outRecord(merchantData);
  j["response"] = out(response);
  j["EcrId"] = out(EcrId);
  j["requestId"] = out(requestId);
  return j;
}

} // namespace payment_model

using namespace payment_model;

bool PaymentTerminal::approved() const {
  return data && data->cmdResult && data->cmdResult->result && data->cmdResult->result->contains(QLatin1String("Success"));
}

QString PaymentTerminal::cardSuffix() const {
  if (!data || !data->merchantData || !data->merchantData->payment || !data->merchantData->payment->maskedPan)
    return QString();
  const QString pan = *data->merchantData->payment->maskedPan;
  return pan.size() >= 4 ? pan.right(4) : QString();
}

QString PaymentTerminal::referenceText() const {
  if (!data || !data->merchantData || !data->merchantData->host || !data->merchantData->host->referenceNumber)
    return QString();
  return QString::number(*data->merchantData->host->referenceNumber);
}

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

PaymentTerminal PaymentTerminal::fromJson(const Json &j) {
  if (!j.is_object()) throw TerminalReplyError("terminal reply: not an object");
  PaymentTerminal p;
  p.message = readText(j, "message");
  if (const Json *d = readObject(j, "data")) p.data = Data::fromJson(*d);
  return p;
}

Json PaymentTerminal::toJson() const {
  Json j = Json::object();
  j["message"] = out(message);
  j["data"] = outRecord(data);
  return j;
}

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

  const bool success = cmd && cmd->result && *cmd->result == QLatin1String("Success");
  qCInfo(lcCardDetails).noquote() << "Transaction Success: " + QString(success ? "SUCCESS" : "FAILED");

  double amount = 0;
  if (host && host->totalAmount) {
    bool ok = false;
    const double v = host->totalAmount->trimmed().toDouble(&ok);
    if (ok && std::isfinite(v)) amount = v;
  }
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
  details["transaction_result"] = reply.toJson().dump();
  details["transaction_time"] = nowMs;
  details["transaction_type"] =
      (payment && payment->transactionType ? *payment->transactionType : QStringLiteral("SALE")).toStdString();
  qCInfo(lcCardDetails).noquote() << "card details made for the card ending" << suffix;
  return details;
}
