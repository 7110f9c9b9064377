#pragma once
// The card details a receipt prints from a kept card reply: the stored form the checkout keeps with a card
// payment ("data" > "response", "merchant_data" > "paymentType", "host", "emv"), read from its JSON text.
// A receipt prints whatever the kept reply holds, so this reader never refuses: a value of any kind reads as
// its text form, a part that is absent or not a map reads as empty texts, and a text that is no JSON object
// reads as an empty reply.
#include "app/model/cart_model/kept_number.h"

#include <QString>
#include <optional>

struct KeptCardReply {
  struct Payment {
    QString cardType, cardAcquisition, maskedPan;
    QString invoiceNbr = QStringLiteral("0"); // "0" when absent or null
    QString posSequenceNbr;
  };
  struct Host {
    QString responseText, respDateTime, bankRespCode, isoRespCode;
    KeptNumber tipAmount; // as it was kept: a text, a number, or none
  };
  struct Emv {
    QString tvr, tsi, aid; // tags 95, 9B and 4F
  };

  std::optional<QString> response; // "Sale", "Refund"...; none when absent or null
  Payment payment;
  Host host;
  Emv emv;

  static KeptCardReply fromText(const QString &stored);
};
