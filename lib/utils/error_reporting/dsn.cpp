/*
 * Parses an error-collection address into its parts and rebuilds it from them. parse rejects
 * anything but an http or https URL with a public key of letters, digits, "_" and "-", a host, a
 * numeric last path segment and no fragment; the path before that segment becomes pathPrefix.
 * envelopeUrl and toString use only the stored parts, so a secret or query in the input never
 * reappears.
 */
#include "utils/error_reporting/dsn.h"

#include <QRegularExpression>

std::optional<ErrorReportingDsn> ErrorReportingDsn::parse(const QString &text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  // StrictMode refuses characters that tolerant parsing would quietly repair.
  const QUrl url(trimmed, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  ErrorReportingDsn d;
  d.scheme = url.scheme().toLower();
  if (d.scheme != QLatin1String("https") && d.scheme != QLatin1String("http")) return std::nullopt;
  d.publicKey = url.userName(QUrl::FullyDecoded);
  d.host = url.host(QUrl::FullyEncoded);
  d.port = url.port(-1);
  if (d.publicKey.isEmpty() || d.host.isEmpty()) return std::nullopt;
  // A query carries client options; none is read here, and it never reaches the envelope address.
  if (url.hasFragment()) return std::nullopt;
  static const QRegularExpression keyRe(QStringLiteral("^[A-Za-z0-9_-]+$"));
  if (!keyRe.match(d.publicKey).hasMatch()) return std::nullopt;
  QString path = url.path(QUrl::FullyDecoded);
  while (path.endsWith(u'/')) path.chop(1);
  const qsizetype slash = path.lastIndexOf(u'/');
  // A path without any slash has no project segment to take.
  if (slash < 0) return std::nullopt;
  d.projectId = path.mid(slash + 1);
  d.pathPrefix = path.left(slash);
  static const QRegularExpression projectRe(QStringLiteral("^[0-9]+$"));
  if (!projectRe.match(d.projectId).hasMatch()) return std::nullopt;
  // The prefix is empty or a run of "/segment" parts, so "//" or a space inside it fails.
  static const QRegularExpression prefixRe(QStringLiteral("^(/[A-Za-z0-9._~-]+)*$"));
  if (!prefixRe.match(d.pathPrefix).hasMatch()) return std::nullopt;
  return d;
}

QUrl ErrorReportingDsn::envelopeUrl() const {
  QUrl url;
  url.setScheme(scheme);
  url.setHost(host);
  if (port >= 0) url.setPort(port);
  url.setPath(pathPrefix + QStringLiteral("/api/") + projectId + QStringLiteral("/envelope/"));
  return url;
}

QString ErrorReportingDsn::toString() const {
  QString s = scheme + QStringLiteral("://") + publicKey + u'@' + host;
  if (port >= 0) s += u':' + QString::number(port);
  return s + pathPrefix + u'/' + projectId;
}
