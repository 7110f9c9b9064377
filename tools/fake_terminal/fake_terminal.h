#pragma once
// A card-payment terminal for tests and the demo: listens on 127.0.0.1 (port 0: any free port), reads one
// framed request per connection (STX LF json LF ETX LF), keeps a journal of what it received and answers as
// scripted for that exchange. Without a script it answers with its default behaviour (approve, unless set),
// except amounts ending in .51, and refunds against a transaction it was told to refuse, which it declines. It
// keeps the sales it charged, so a test sees what each Refund names: its amount and the charge whose
// transaction (reference number and invoice number) it gives.
#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <functional>
#include <optional>

class QTcpSocket;

class FakeTerminal : public QObject {
  Q_OBJECT
public:
  using Json = nlohmann::ordered_json;

  enum class Behaviour {
    Approve,      // one frame, result "Success"
    Decline,      // one frame, result "Declined", errorCode "51"
    Delay,        // approve after delayMs
    Silence,      // never answer, keep the connection
    Close,        // close without answering
    Garbage,      // bytes that are no frame, then the approval
    AckThenReply, // an acknowledgement frame (no "data"), then the approval
    Chunks,       // the approval in three writes
    OtherIdsThenReply, // a status frame with other ids, then the approval, in one write
    ApproveThenDecline, // two result frames with the request's ids: the approval, then 50 ms later a decline
    DeclineThenApprove, // two result frames with the request's ids: a decline, then 50 ms later the approval
    WrongIds,     // the approval with EcrId/requestId other than the request's
    Unreadable,   // a reply whose referenceNumber is text (does not fit the records)
    LowerSuccess, // result "success"
    NoCmdResult,  // data without cmdResult
    BareJson,     // the approval without STX/ETX
    SuccessInside, // result "Transaction Success (offline)"
    Hold          // the approval is written only when releaseHeld() is called
  };

  struct Exchange {
    QByteArray raw;     // bytes received
    bool frameOk = false; // starts with STX LF, ends with LF ETX LF, compact JSON between
    Json request;       // the parsed request (null when it did not parse)
    bool approved = false; // its answer was an approval
  };
  // A sale the terminal charged: the transaction its approval named, and what it took.
  struct Charge {
    Json referenceNumber;
    Json invoiceNbr;
    qint64 cents = 0;
  };
  // A Refund request as received: what it asked for, the transaction it named, and its answer.
  struct Refund {
    qint64 cents = 0;
    Json referenceNumber;
    Json invoiceNbr;
    int charge = -1; // the charge (charges()) whose transaction it names; -1 for none, or for several alike
    bool approved = false;
  };

  explicit FakeTerminal(QObject *parent = nullptr);
  bool listen(quint16 port = 0);
  quint16 port() const { return m_server.serverPort(); }

  // The behaviours of the next exchanges, in order; when used up, the default (demo) rule applies.
  void script(QList<Behaviour> behaviours) { m_script = std::move(behaviours); }
  void setDelayMs(int ms) { m_delayMs = ms; }
  // Writes the answers held by Hold, oldest first, on their connections (a connection the client closed gets
  // nothing); returns how many there were.
  int releaseHeld();
  int heldReplies() const { return int(m_held.size()); }
  // What an exchange without a script gets (amounts ending in .51 are declined whatever it is).
  void setDefaultBehaviour(Behaviour b) { m_default = b; }
  // The tip the customer adds on the terminal ("2.00"; empty: none): an approval then carries it as its
  // tipAmount and charges baseAmount + tip as its totalAmount.
  void setTip(const QString &tip) { m_tip = tip; }
  // The card as a careless terminal reports it (empty: the masked default): the full number as its maskedPan, its
  // expiry, and the holder's name and track data besides.
  void setFullCard(const QString &number, const QString &expiry) {
    m_cardNumber = number;
    m_expiry = expiry;
  }
  // Each approval names a transaction of its own (reference number 987654, 987655, ... and invoice number 42,
  // 43, ...) instead of the same one every time.
  void setDistinctTransactions(bool distinct) { m_distinct = distinct; }
  // Refunds naming one of these reference numbers are declined (when no script says otherwise).
  void setRefusedReferences(QList<qint64> references) { m_refused = std::move(references); }
  // The sales charged, oldest first (kept across clearJournal(); forgetCharges() drops them).
  const QList<Charge> &charges() const { return m_charges; }
  void forgetCharges() { m_charges.clear(); }
  // The Refund requests of the journal, oldest first.
  QList<Refund> refunds() const;
  // The behaviour named as on the program's command line ("approve", "approve-then-decline", ...).
  static std::optional<Behaviour> behaviourNamed(const QString &name);
  const QList<Exchange> &journal() const { return m_journal; }
  void clearJournal() { m_journal.clear(); }
  int connections() const { return m_connections; }
  // Connections that the client has closed.
  int closedConnections() const { return m_closed; }

  // The approval the terminal sends for `request` (ids and amount echoed).
  static Json approval(const Json &request);
  static QByteArray frame(const Json &reply);

Q_SIGNALS:
  void requestReceived(int index);

private:
  void onConnection();
  // Answers the exchange; true when the answer was an approval.
  bool answer(QTcpSocket *socket, const Exchange &ex);

  QTcpServer m_server;
  QList<Behaviour> m_script;
  QList<Exchange> m_journal;
  int m_delayMs = 200;
  QList<std::function<void()>> m_held;
  QString m_tip;
  QString m_cardNumber, m_expiry;
  Behaviour m_default = Behaviour::Approve;
  bool m_distinct = false;
  int m_approvals = 0;
  QList<qint64> m_refused;
  QList<Charge> m_charges;
  int m_connections = 0;
  int m_closed = 0;
};
