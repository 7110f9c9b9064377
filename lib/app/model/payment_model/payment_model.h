#pragma once
// The payment terminal's reply to a sale or refund, read from the terminal's JSON and written in the stored
// form kept with an invoice's card payment ("data" becomes "merchant_data", "payment" becomes "paymentType").
// Both forms are read and written by one table of keys per record (payment_model.cpp).
//
// Every field may be absent; absent and null read as none and are written as null. A nested record sent as an
// empty map is a record of absent values, not none. Reading is strict about kinds: a number where text is
// declared (or the reverse) or a non-object where a nested record is declared raises TerminalReplyError, so a
// reply that does not fit is never half read.
#include "core/json_fwd.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>

class TerminalReplyError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

namespace payment_model {

using Text = std::optional<QString>;
using Whole = std::optional<qint64>;

struct Host {
  Whole responseId;
  Text respDateTime, gatewayResponseCode, gatewayResponseMessage, responseCode, responseText, tranNo, approvalCode;
  Whole referenceNumber;
  Text baseAmount_, tipAmount, totalAmount, authorizedAmount, IsoRespCode, BankRespCode;

  const Text &baseAmount() const { return baseAmount_; }
};

struct Payment {
  Text cardType, cardGroup, cardAcquisition, fallback, maskedPan, signatureLine, PinVerified, QpsQualified,
      storeAndForward;
  Whole invoiceNbr;
  Text PosSequenceNbr, transactionType, appName, expiryDate;
};

// The EMV tags the terminal sends, each under its tag.
struct Emv {
  Text t50, t82, t84, t95, t4F,
      t5F28, t5F2A, t5F34, t9A, t9B, t9C, t9F02, t9F03, t9F06,
      t9F07, t9F08, t9F09, t9F0D, t9F0E, t9F0F, t9F10,
      t9F1A, t9F21, t9F26, t9F27, t9F33, t9F34, t9F35,
      t9F36, t9F37, t9F39, t9F40, t9F41, t9F4C,
      tFFC6, tFFC7, tFFC8, t5F2D;

  // The value of one tag (nullopt for an unknown tag).
  Text value(const char *tag) const;
};

struct MerchantData {
  std::optional<Host> host;
  std::optional<Payment> payment;
  std::optional<Emv> emv;
  Text merchantId, terminalId, multipleMessage;
};

struct CmdResult {
  Text result, errorCode, errorMessage;
};

struct Data {
  std::optional<CmdResult> cmdResult;
  std::optional<MerchantData> merchantData;
  Text response, EcrId, requestId;
};

} // namespace payment_model

struct PaymentTerminal {
  payment_model::Text message;
  std::optional<payment_model::Data> data;

  // Approved by the terminal: the command result's result contains "Success".
  bool approved() const;
  // The last four characters of the masked card number ("" when there is none).
  QString cardSuffix() const;
  // The host's reference number as text ("" when there is none).
  QString referenceText() const;
  // The reply as it may be kept on this terminal's disk: the masked card number cut to its last four digits
  // (the rest masked) and the expiry date left out; everything else as the terminal sent it.
  PaymentTerminal redacted() const;
  // The reply that stands for a sale the cashier confirmed from the terminal's own screen after an unclear
  // outcome: approved, for `amount`, with the host's text saying so (the receipt prints it).
  static PaymentTerminal approvedOnTerminalWord(const QString &command, double amount);
  static inline const QString kOnTerminalWord = QStringLiteral("APPROVED ON THE TERMINAL'S WORD");

  // Reads the terminal's own reply.
  static PaymentTerminal fromJson(const Json &j);
  // Reads the stored form toJson() wrote ("merchant_data", "paymentType"): what a receipt, a result page or a
  // refund reads back gives the reply that was kept.
  static PaymentTerminal fromStored(const Json &j);
  // The stored form, every key written (nulls included), in the fixed key order.
  Json toJson() const;
};

// Decodes `text` and reads the reply. Raises TerminalReplyError when the text is not a JSON object or a value
// has the wrong kind.
PaymentTerminal paymentTerminalFromJson(const QByteArray &text);

// The card details posted as a payment's transaction details: amount, card_type, card_suffix, id,
// transaction_id, transaction_success, transaction_result (the stored form as compact JSON text),
// transaction_time (ms since the epoch, from `nowMs`) and transaction_type. An empty object when the reply has
// no data or a value cannot be used (a masked number shorter than four characters).
Json cardDetailsFromPaymentTerminal(const PaymentTerminal &reply, qint64 nowMs);
