#pragma once
// Starts the local back office (tools/fake_backoffice) for a test: HTTPS on 127.0.0.1 with ephemeral ports and a
// fresh certificate, the request journal and per-route overrides through its control listener.
//
//   LocalBackOffice office;
//   QVERIFY(office.start({.catalogueSize = 450, .seed = 7}));
//   office.applyEnvironment();                 // env file into Environment, certificate trusted
//   ... run the code under test ...
//   const Json calls = office.journal("AUTH");  // [{service, method, path, query, headers, body, json}]
//   office.setOverride("AUTH", "POST", "auth/login", {.status = 500, .json = Json{{"message", "down"}}});
#include "core/json.h"

#include <QHash>
#include <QMap>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

struct RouteOverride {
  QString query{};               // "name=value&...": only requests whose query holds these (a page: "start=400")
  int status = 0;                // reply status; 0: 200 with a body, the route's own status without one
  std::optional<Json> json{};    // reply body as JSON
  std::optional<QByteArray> raw{}; // reply body as raw text (Content-Type text/plain unless contentType is set)
  QByteArray contentType{};      // optional Content-Type of the reply
  int delayMs = 0;               // wait before answering (or before dropping)
  bool drop = false;             // close the connection without any reply (Qt's client resends a request
                                 // whose connection closed unanswered, so use times -1 or >= 3 for a lasting drop)
  bool dropAfterRoute = false;   // run the route (what it stores stays), then close the connection without a reply
  bool runRoute = false;         // with json/raw: run the route first (what it stores stays), then answer that body
                                 // (a malformed 200 after the invoice was made: raw "{\"result\": {")
  int times = -1;                // how many requests it applies to; -1: all until cleared
  bool hold = false;             // the reply (or the drop) waits until releaseHeld(): a slow answer whose moment
                                 // the suite chooses, whatever the machine's load
  bool routeAtRelease = false;   // with hold: the route itself runs only at releaseHeld() (a back office that
                                 // books the request after the client stopped waiting)
  qint64 padTo = 0;              // pad the reply body with trailing blanks to this many bytes (JSON stays valid)
  // "endless": a 200 whose body never ends; "drip": a 200 declaring padTo (or 1000) bytes, one sent every dripMs.
  // Both stop by themselves after streamLimitMs or when the client goes away; state()["streams"] tells how.
  QByteArray stream{};
  int dripMs = 1000;
  int streamLimitMs = 60000;
};

namespace office {
// A reply of `body` (status 0: 200) after `delayMs`, for the next `times` requests (-1: all until cleared).
// A suite takes it with `using office::reply;`.
inline RouteOverride reply(const Json &body, int delayMs = 0, int times = -1, int status = 0) {
  RouteOverride o;
  o.json = body;
  o.delayMs = delayMs;
  o.times = times;
  o.status = status;
  return o;
}
} // namespace office

class LocalBackOffice {
public:
  struct Options {
    int catalogueSize = 20; // generated catalogue items
    quint32 seed = 1;       // catalogue generator seed
    bool demo = false;      // demo data (a catalogue of a few hundred items unless catalogueSize says otherwise)
    QString fixturesDir{};  // empty: the fixtures beside the sources
    QString stateDir{};     // empty: a temporary directory removed with this object
  };

  LocalBackOffice();
  // Drains the terminal's transport (every call in flight ends as cancelled), then stops the back office.
  ~LocalBackOffice();
  LocalBackOffice(const LocalBackOffice &) = delete;
  LocalBackOffice &operator=(const LocalBackOffice &) = delete;

  // Starts the executable named by POS_FAKE_BACKOFFICE and waits for READY (at most 30 s). False on failure,
  // with the reason in errorString().
  bool start(const Options &options);
  bool start() { return start(Options{}); }
  void stop();
  bool isRunning() const;
  QString errorString() const { return m_error; }

  QString stateDir() const { return m_stateDir; }
  QString envFile() const { return m_stateDir + "/.env"; }
  QString certificatePath() const { return m_stateDir + "/cert.pem"; }
  QSslCertificate certificate() const;
  QHash<QString, QString> environment() const;  // the env file's keys and values

  // Loads the env file into Environment, resets the service roots and trusts the certificate (the default
  // SSL configuration and NetworkHttp). Nothing else in the process trusts it.
  void applyEnvironment();
  // Only the certificate part of applyEnvironment().
  void trustCertificate();

  int port(const QString &service) const;            // "AUTH", ..., "SERVER_HOST", "SENTRY", "UPDATE", "CONTROL"
  QString host(const QString &service) const;        // "127.0.0.1:<port>"
  QString baseUrl(const QString &service) const;     // "https://127.0.0.1:<port>/api/" ("http://" for CONTROL)

  // Every request received, oldest first: {seq, service, method, path (encoded), query (raw), headers {name: value},
  // headerList [[name, value]...], body (raw text), json (the body parsed, or null)}.
  Json journal(const QString &service = QString()) const;
  void clearJournal();
  // Case-insensitive header lookup in a journal entry; null QString when absent.
  static QString header(const Json &entry, const QString &name);
  // How many journal entries have `method` and a path starting with `pathStart`.
  static int countRequests(const Json &journal, const QString &method, const QString &pathStart);

  // `path` is relative to "/api/" unless it starts with "/"; "*" matches one segment, a final "**" the rest.
  // An empty service or method matches any.
  void setOverride(const QString &service, const QString &method, const QString &path, const RouteOverride &o);
  // Removes every override, and every setting.
  void clearOverrides();
  // Settings of the run, each key given replacing its value (null drops it); clearOverrides() drops them all:
  //   {"paymentsListWithout": ["amount"]}     GET invoices/{id}/payments gives its payments without "amount"
  //   {"invoicePaymentsWithout": [...]}       GET invoices/{id}/mobile gives its "payments" without those keys
  //   {"duplicatePaymentsWithout": [...]}    a 409 to POST invoices names the invoice made with its "payments"
  //                                           without those keys ("mode_of_payment_id": listed by name only)
  //   {"cashBookedBy": "email"}               each cash move is booked as made by the user's e-mail; any other
  //                                           text: by that one name (a service user) for every move
  void setSettings(const Json &settings);
  // The replies held by `hold` overrides whose client still waits; releaseHeld() sends every held reply now,
  // oldest first, and says how many went out.
  int heldReplies() const;
  int releaseHeld();

  // Records created during the run: {"devices": {...}, "customers": [...], "invoices": [...], ...}.
  Json state() const;

  // A raw request to the control listener; the reply body parsed (null on failure).
  Json control(const QByteArray &method, const QByteArray &path, const QByteArray &body = QByteArray()) const;

private:
  std::unique_ptr<QProcess> m_process;
  std::unique_ptr<QTemporaryDir> m_tempDir;
  QString m_stateDir;
  QMap<QString, int> m_ports;
  QString m_error;
};
