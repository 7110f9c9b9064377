#pragma once
// Address of the error-collection service: "<scheme>://<public key>[:<secret>]@<host>[:port][/<path>]/<project>[?query]"
// with a numeric project id; a trailing "/" is accepted, not required; the query is ignored.
#include <QString>
#include <QUrl>
#include <optional>

struct ErrorReportingDsn {
  QString scheme;    // "https" (or "http" for a collector on this machine)
  QString publicKey; // sent in the auth header
  QString host;
  int port = -1;     // -1: the scheme's default
  QString pathPrefix; // "" or "/prefix" when the collector lives below a path
  QString projectId;

  // std::nullopt for an empty or malformed address (error reporting is then disabled).
  static std::optional<ErrorReportingDsn> parse(const QString &text);
  // <scheme>://<host>[:port][<prefix>]/api/<project>/envelope/
  QUrl envelopeUrl() const;
  // The address written back in its canonical form (no secret part).
  QString toString() const;
};
