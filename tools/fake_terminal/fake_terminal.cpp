/*
 * Runs a local card terminal. onConnection buffers each socket's bytes until they end with LF ETX
 * LF, parses the framed JSON into an Exchange, and hands it to answer. answer takes the next
 * scripted behaviour, or else the default with its .51 and refused-reference declines. It then
 * builds the reply from approval, adjusts it for distinct transactions, the tip and the full-card
 * settings, records approved sales as charges, and writes the reply now, later on a timer, or when
 * releaseHeld runs. Each exchange is then journaled and requestReceived carries its index. refunds
 * later matches journaled Refund requests against the charges.
 */
#include "fake_terminal.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

using Json = FakeTerminal::Json;

namespace {

// Gives an empty string when obj is no object, lacks the key, or holds a non-string there, so a
// numeric amount reads as empty.
std::string str(const Json &obj, const char *key) {
  if (!obj.is_object()) return std::string();
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Walks the keys down nested objects and returns a static null as soon as a step is no object or
// lacks the key, so calls to path and str chain without checks.
const Json &path(const Json &j, std::initializer_list<const char *> keys) {
  static const Json null;
  const Json *cur = &j;
  for (const char *k : keys) {
    if (!cur->is_object() || !cur->contains(k)) return null;
    cur = &(*cur)[k];
  }
  return *cur;
}

// Whole cents of an amount text such as "20.00" or "7.5" (0 when it is none).
qint64 cents(const QString &text) {
  const qsizetype dot = text.indexOf(QLatin1Char('.'));
  // The fraction is padded with two zeros and cut to two digits: "7.5" gives "50", so 7×100+50 =
  // 750, and "20" with no dot gives 2000. Digits past the second are dropped, and non-numeric text
  // counts as 0.
  const QString frac = dot < 0 ? QString() : QString(text.mid(dot + 1) + QStringLiteral("00")).left(2);
  return (dot < 0 ? text : text.left(dot)).toLongLong() * 100 + frac.toLongLong();
}

} // namespace

FakeTerminal::FakeTerminal(QObject *parent) : QObject(parent) {
  connect(&m_server, &QTcpServer::newConnection, this, &FakeTerminal::onConnection);
}

// Binds to loopback only and returns false when the bind fails.
bool FakeTerminal::listen(quint16 port) { return m_server.listen(QHostAddress::LocalHost, port); }

QByteArray FakeTerminal::frame(const Json &reply) {
  // The compact dump goes between STX LF and LF ETX LF, the same layout onConnection waits for and
  // checks.
  return QByteArray("\x02\n") + QByteArray::fromStdString(reply.dump()) + QByteArray("\n\x03\n");
}

Json FakeTerminal::approval(const Json &request) {
  const Json &data = path(request, {"data"});
  const Json &txn = path(request, {"data", "data", "transaction"});
  // The echoed amount is baseAmount, or totalAmount when baseAmount is absent or not text, and it
  // may still end up empty.
  std::string amount = str(txn, "baseAmount");
  if (amount.empty()) amount = str(txn, "totalAmount");
  Json host = Json::object();
  // These values are fixed, so unless distinct transactions are set, every approval names
  // reference 987654 and invoice 42.
  host["responseId"] = 101;
  host["respDateTime"] = "20270101120000";
  host["gatewayResponseCode"] = "000";
  host["gatewayResponseMessage"] = "APPROVED";
  host["responseCode"] = "00";
  host["responseText"] = "APPROVED";
  host["tranNo"] = "0001";
  host["approvalCode"] = "A1B2C3";
  host["referenceNumber"] = 987654;
  host["baseAmount"] = amount;
  host["tipAmount"] = "0.00";
  host["totalAmount"] = amount;
  host["authorizedAmount"] = amount;
  host["IsoRespCode"] = "00";
  host["BankRespCode"] = "000";
  Json payment = Json::object();
  payment["cardType"] = "DEBIT";
  payment["cardGroup"] = "INTERAC";
  payment["cardAcquisition"] = "CHIP";
  payment["fallback"] = "N";
  payment["maskedPan"] = "************4321";
  payment["signatureLine"] = "N";
  payment["PinVerified"] = "Y";
  payment["QpsQualified"] = "N";
  payment["storeAndForward"] = "N";
  payment["invoiceNbr"] = 42;
  payment["PosSequenceNbr"] = "0007";
  // Only the command Refund yields REFUND; any other command, or none, yields SALE.
  payment["transactionType"] = str(data, "command") == "Refund" ? "REFUND" : "SALE";
  payment["appName"] = "Interac";
  payment["expiryDate"] = "12/27";
  Json emv = Json::object();
  emv["4F"] = "A0000002771010";
  emv["95"] = "8000048000";
  emv["9B"] = "E800";
  emv["9F26"] = "1A2B3C4D5E6F7081";
  Json merchant = Json::object();
  merchant["host"] = host;
  merchant["payment"] = payment;
  merchant["emv"] = emv;
  merchant["merchantId"] = "MID-0001";
  merchant["terminalId"] = "TID-0001";
  merchant["multipleMessage"] = "N";
  Json inner = Json::object();
  inner["cmdResult"] = Json{{"result", "Success"}, {"errorCode", "0"}, {"errorMessage", ""}};
  inner["data"] = merchant;
  // The command, EcrId and requestId are echoed from the request. WrongIds and OtherIdsThenReply
  // change the ids afterwards.
  inner["response"] = str(data, "command");
  inner["EcrId"] = str(data, "EcrId");
  inner["requestId"] = str(data, "requestId");
  return Json{{"message", "MSG"}, {"data", inner}};
}

int FakeTerminal::releaseHeld() {
  // Swapping the list out empties m_held before any send runs, so each held answer is sent once
  // and heldReplies() reads 0 afterwards.
  const QList<std::function<void()>> held = std::exchange(m_held, {});
  for (const std::function<void()> &send : held) send();
  return int(held.size());
}

std::optional<FakeTerminal::Behaviour> FakeTerminal::behaviourNamed(const QString &name) {
  // The lookup is by exact, case-sensitive text, and an unknown name gives nullopt.
  static const QList<QPair<QString, Behaviour>> names{
      {"approve", Behaviour::Approve},
      {"decline", Behaviour::Decline},
      {"delay", Behaviour::Delay},
      {"silence", Behaviour::Silence},
      {"close", Behaviour::Close},
      {"garbage", Behaviour::Garbage},
      {"ack-then-reply", Behaviour::AckThenReply},
      {"chunks", Behaviour::Chunks},
      {"other-ids-then-reply", Behaviour::OtherIdsThenReply},
      {"approve-then-decline", Behaviour::ApproveThenDecline},
      {"decline-then-approve", Behaviour::DeclineThenApprove},
      {"wrong-ids", Behaviour::WrongIds},
      {"unreadable", Behaviour::Unreadable},
      {"lower-success", Behaviour::LowerSuccess},
      {"no-cmd-result", Behaviour::NoCmdResult},
      {"bare-json", Behaviour::BareJson},
      {"success-inside", Behaviour::SuccessInside},
      {"hold", Behaviour::Hold}};
  for (const auto &n : names)
    if (n.first == name) return n.second;
  return std::nullopt;
}

void FakeTerminal::onConnection() {
  // Pending connections are drained in a loop, since one newConnection signal can stand for
  // several.
  while (QTcpSocket *socket = m_server.nextPendingConnection()) {
    ++m_connections;
    connect(socket, &QTcpSocket::disconnected, this, [this] { ++m_closed; });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Each socket gets its own buffer, shared with its readyRead handler, so partial reads pile up
    // per connection.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
      *buffer += socket->readAll();
      // Bytes that never end with the trailer are never answered or journaled.
      if (!buffer->endsWith("\n\x03\n")) return;
      Exchange ex;
      ex.raw = *buffer;
      buffer->clear();
      if (ex.raw.startsWith("\x02\n")) {
        // Drops the 2-byte head and 3-byte tail: for 14 received bytes, the body is the 9 bytes
        // from index 2 to 10.
        const QByteArray body = ex.raw.mid(2, ex.raw.size() - 5);
        // The parse throws no exceptions; a failure leaves request null and frameOk false.
        Json j = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
        if (!j.is_discarded()) {
          ex.request = j;
          // frameOk needs the body to equal its compact re-dump, so extra spaces or line breaks
          // inside the JSON make it false.
          ex.frameOk = QByteArray::fromStdString(j.dump()) == body;
        }
      }
      // The answer is sent or scheduled before the exchange is journaled, so requestReceived
      // already sees its approved flag.
      ex.approved = answer(socket, ex);
      m_journal.append(ex);
      Q_EMIT requestReceived(int(m_journal.size()) - 1);
    });
  }
}

QList<FakeTerminal::Refund> FakeTerminal::refunds() const {
  QList<Refund> out;
  for (const Exchange &ex : m_journal) {
    if (str(path(ex.request, {"data"}), "command") != "Refund") continue;
    const Json &txn = path(ex.request, {"data", "data", "transaction"});
    Refund r;
    r.cents = cents(QString::fromStdString(str(txn, "totalAmount")));
    r.referenceNumber = path(txn, {"referenceNumber"});
    r.invoiceNbr = path(txn, {"invoiceNbr"});
    r.approved = ex.approved;
    // A refund is tied to a charge only when exactly one charge has equal reference and invoice
    // values. With distinct transactions off, every approved sale shares 987654 and 42, so two
    // such sales leave charge at -1.
    int matches = 0;
    for (int i = 0; i < m_charges.size(); ++i)
      if (m_charges[i].referenceNumber == r.referenceNumber && m_charges[i].invoiceNbr == r.invoiceNbr) {
        r.charge = i;
        ++matches;
      }
    if (matches != 1) r.charge = -1;
    out.append(r);
  }
  return out;
}

bool FakeTerminal::answer(QTcpSocket *socket, const Exchange &ex) {
  // A scripted behaviour is consumed even by a request that did not parse. The .51 and
  // refused-reference rules apply only without a script, and they override m_default.
  Behaviour b = m_default;
  const Json &txn = path(ex.request, {"data", "data", "transaction"});
  const std::string command = str(path(ex.request, {"data"}), "command");
  if (!m_script.isEmpty()) {
    b = m_script.takeFirst();
  } else {
    std::string amount = str(txn, "baseAmount");
    if (amount.empty()) amount = str(txn, "totalAmount");
    // For example, "12.51" and "0.51" are declined, but "51" and "1.510" are not.
    if (amount.size() >= 3 && amount.compare(amount.size() - 3, 3, ".51") == 0) b = Behaviour::Decline;
    const Json &named = path(txn, {"referenceNumber"});
    // The refused list is checked only when the reference number is an integer; a text reference
    // never matches.
    if (command == "Refund" && named.is_number_integer() && m_refused.contains(named.get<qint64>())) b = Behaviour::Decline;
  }
  Json reply = approval(ex.request);
  // The approvals include answers sent late (Delay, Hold), out of shape (Garbage, BareJson,
  // WrongIds, Unreadable) or next to a decline. This flag sets the journal's approved and decides
  // whether a Sale is charged.
  const bool approves = b != Behaviour::Decline && b != Behaviour::Silence && b != Behaviour::Close &&
                        b != Behaviour::LowerSuccess && b != Behaviour::NoCmdResult;
  if (approves && m_distinct) {
    // Uses the count before this approval: the first gets 987654 and 42, the second 987655 and 43.
    // m_approvals also counts approvals made while this setting was off.
    reply["data"]["data"]["host"]["referenceNumber"] = 987654 + m_approvals;
    reply["data"]["data"]["payment"]["invoiceNbr"] = 42 + m_approvals;
  }
  if (approves) ++m_approvals;
  if (!m_tip.isEmpty()) {
    Json &host = reply["data"]["data"]["host"];
    // The tip is added in cents: a base of 20.00 and a tip of 2.50 give 2250, written back as
    // 22.50, with the cents padded to two digits. authorizedAmount keeps the base.
    const qint64 total = cents(QString::fromStdString(str(host, "baseAmount"))) + cents(m_tip);
    host["tipAmount"] = m_tip.toStdString();
    host["totalAmount"] = QStringLiteral("%1.%2").arg(total / 100).arg(total % 100, 2, 10, QLatin1Char('0')).toStdString();
  }
  if (!m_cardNumber.isEmpty()) {
    Json &payment = reply["data"]["data"]["payment"];
    payment["maskedPan"] = m_cardNumber.toStdString();
    payment["expiryDate"] = m_expiry.toStdString();
    payment["cardholderName"] = "JANE Q CUSTOMER";
    reply["data"]["data"]["emv"]["57"] = QString(m_cardNumber + QStringLiteral("D2909201")).toStdString();
    reply["data"]["data"]["emv"]["5F20"] = "CUSTOMER/JANE Q";
  }
  // Only approved Sales are charged, with the totalAmount that includes any tip. The charge is
  // recorded even if a Hold reply is never released.
  if (approves && command == "Sale")
    m_charges.append(Charge{reply["data"]["data"]["host"]["referenceNumber"], reply["data"]["data"]["payment"]["invoiceNbr"],
                            cents(QString::fromStdString(str(reply["data"]["data"]["host"], "totalAmount")))});
  // The socket is deleted after it disconnects. The guarded pointer turns a later timer or held
  // write on a gone socket into nothing.
  QPointer<QTcpSocket> s(socket);
  auto send = [s](const QByteArray &bytes) {
    if (s) {
      s->write(bytes);
      s->flush();
    }
  };
  switch (b) {
  case Behaviour::Approve: send(frame(reply)); break;
  case Behaviour::Decline:
    reply["data"]["cmdResult"] = Json{{"result", "Declined"}, {"errorCode", "51"}, {"errorMessage", "Insufficient funds"}};
    send(frame(reply));
    break;
  // The finished reply is copied into the callback, so changing the settings later does not alter
  // it.
  case Behaviour::Delay: QTimer::singleShot(m_delayMs, this, [send, reply] { send(frame(reply)); }); break;
  case Behaviour::Hold: m_held.append([send, reply] { send(frame(reply)); }); break;
  case Behaviour::Silence: break;
  case Behaviour::Close: socket->disconnectFromHost(); break;
  case Behaviour::Garbage: send(QByteArray("\xff\xfe not a frame {{ ") + frame(reply)); break;
  case Behaviour::AckThenReply:
    send(frame(Json{{"message", "ACK"}}));
    QTimer::singleShot(50, this, [send, reply] { send(frame(reply)); });
    break;
  case Behaviour::Chunks: {
    const QByteArray all = frame(reply);
    // For example, a 100-byte frame goes out as bytes 0–32 at once, 33–65 at 30 ms, and 66–99 at
    // 60 ms, with the last write taking the remainder.
    const qsizetype third = all.size() / 3;
    send(all.left(third));
    QTimer::singleShot(30, this, [send, all, third] { send(all.mid(third, third)); });
    QTimer::singleShot(60, this, [send, all, third] { send(all.mid(2 * third)); });
    break;
  }
  case Behaviour::OtherIdsThenReply: {
    Json status = reply;
    // The status frame carries zeroed ids and a Declined result and shares one write with the real
    // reply, so only its ids tell them apart.
    status["data"]["EcrId"] = "000000";
    status["data"]["requestId"] = "000000";
    status["data"]["cmdResult"]["result"] = "Declined";
    send(frame(status) + frame(reply));
    break;
  }
  case Behaviour::ApproveThenDecline:
  case Behaviour::DeclineThenApprove: {
    Json declined = reply;
    declined["data"]["cmdResult"] = Json{{"result", "Declined"}, {"errorCode", "51"}, {"errorMessage", "Insufficient funds"}};
    const bool approveFirst = b == Behaviour::ApproveThenDecline;
    send(frame(approveFirst ? reply : declined));
    const QByteArray second = frame(approveFirst ? declined : reply);
    QTimer::singleShot(50, this, [send, second] { send(second); });
    break;
  }
  case Behaviour::WrongIds:
    reply["data"]["EcrId"] = "111111";
    reply["data"]["requestId"] = "222222";
    send(frame(reply));
    break;
  case Behaviour::Unreadable:
    // The reference becomes text only in what is sent; a Sale's charge was already recorded with
    // the integer value.
    reply["data"]["data"]["host"]["referenceNumber"] = "987654";
    send(frame(reply));
    break;
  case Behaviour::LowerSuccess:
    reply["data"]["cmdResult"]["result"] = "success";
    send(frame(reply));
    break;
  case Behaviour::NoCmdResult:
    reply["data"].erase("cmdResult");
    send(frame(reply));
    break;
  case Behaviour::BareJson: send(QByteArray::fromStdString(reply.dump())); break;
  case Behaviour::SuccessInside:
    reply["data"]["cmdResult"]["result"] = "Transaction Success (offline)";
    send(frame(reply));
    break;
  }
  // Returns whether the behaviour counts as an approval, not whether anything was written.
  return approves;
}
