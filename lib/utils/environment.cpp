/*
 * Loads dotenv-style text into one process-wide table and answers lookups from it. load reads the
 * file and passes its bytes to parse, which walks the lines, strips an optional export prefix,
 * checks each key and decodes each value with parseValue and unescapeDouble; the result replaces
 * the table held by state(). Every read goes through requireLoaded, so load or loadFromMap must
 * run before any getEnv or rawEnv call, and reset returns to that unloaded state.
 * installTrustedCertificateFromEnvironment uses the stored file path to resolve a relative
 * EXTRA_CA_CERT before adding its certificates to the default TLS configuration.
 */
#include "utils/environment.h"
#include "core/log.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace {

// The single table behind every Environment call; loaded tells "never loaded" apart from "loaded
// but empty", and path stays empty after loadFromMap.
struct State {
  bool loaded = false;
  QString path;
  QHash<QString, QString> values;
};

// A function-local static is built on first use, so a call made during another file's static
// initialisation still finds it constructed.
State &state() {
  static State s;
  return s;
}

void requireLoaded(const QString &key) {
  if (!state().loaded)
    throw EnvironmentNotInitializedError(
        QStringLiteral("Environment not initialised: the environment file must be loaded before reading \"%1\"")
            .arg(key)
            .toStdString());
}

// A key starts with a letter or underscore and may go on with letters, digits, underscores and
// dots: "APP.NAME" passes, "1KEY" and "MY-KEY" fail.
bool validKey(const QString &key) {
  static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.]*$"));
  return re.match(key).hasMatch();
}

// Value inside double quotes: backslash escapes \n \r \t \" \\ are decoded.
QString unescapeDouble(const QString &s) {
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s.at(i);
    // A backslash as the very last character has no follower and is copied unchanged by the else
    // branch.
    if (c == u'\\' && i + 1 < s.size()) {
      const QChar n = s.at(++i);
      switch (n.unicode()) {
      case 'n': out += u'\n'; break;
      case 'r': out += u'\r'; break;
      case 't': out += u'\t'; break;
      case '"': out += u'"'; break;
      case '\\': out += u'\\'; break;
      // An unknown escape keeps both characters, so "\x" stays "\x".
      default: out += u'\\'; out += n; break;
      }
    } else {
      out += c;
    }
  }
  return out;
}

// Parses the part after "=". Returns std::nullopt for an unterminated quote.
std::optional<QString> parseValue(const QString &raw) {
  const QString v = raw.trimmed();
  // "KEY=" is stored with an empty value rather than skipped; getEnv later treats it as missing.
  if (v.isEmpty()) return QString();
  const QChar q = v.front();
  if (q == u'"' || q == u'\'') {
    // Find the closing quote (a double-quoted value may escape it).
    for (qsizetype i = 1; i < v.size(); ++i) {
      // Stepping over the character after a backslash stops an escaped \" from closing a
      // double-quoted value; single quotes know no escapes, so the first ' closes them.
      if (q == u'"' && v.at(i) == u'\\') {
        ++i;
        continue;
      }
      if (v.at(i) == q) {
        const QString inner = v.mid(1, i - 1);
        const QString rest = v.mid(i + 1).trimmed();
        // Only a comment may follow the closing quote: "a" # note is accepted, "a"b gives nullopt
        // and the line is skipped.
        if (!rest.isEmpty() && !rest.startsWith(u'#')) return std::nullopt;
        // Single-quoted text is kept literally, so 'a\nb' keeps its backslash and n.
        return q == u'"' ? unescapeDouble(inner) : inner;
      }
    }
    // The loop ran out without a closing quote.
    return std::nullopt;
  }
  // Unquoted: a "#" after whitespace starts a comment.
  static const QRegularExpression comment(QStringLiteral("\\s+#.*$"));
  QString out = v;
  // The "#" needs whitespace before it, so "a#b" stays "a#b" while "a #b" becomes "a".
  out.remove(comment);
  return out.trimmed();
}

} // namespace

QHash<QString, QString> Environment::parse(const QByteArray &text) {
  QHash<QString, QString> values;
  QString content = QString::fromUtf8(text);
  // A leading byte order mark would otherwise stick to the first key and make validKey reject it.
  if (content.startsWith(QChar(0xFEFF))) content.remove(0, 1);
  const QStringList lines = content.split(u'\n');
  int lineNo = 0;
  // The line is taken by value so the carriage return can be chopped from this copy.
  for (QString line : lines) {
    ++lineNo;
    if (line.endsWith(u'\r')) line.chop(1);
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u'#')) continue;
    QString assignment = trimmed;
    // mid(7) drops the seven characters of "export " or "export\t"; a plain key named "exportX" is
    // left untouched.
    if (assignment.startsWith(QLatin1String("export ")) || assignment.startsWith(QLatin1String("export\t")))
      assignment = assignment.mid(7).trimmed();
    const qsizetype eq = assignment.indexOf(u'=');
    // eq is 0 for an empty key ("=x") and -1 when there is no "=" at all; both lines are skipped.
    if (eq <= 0) {
      qCWarning(lcStartup).noquote() << "Environment file: line" << lineNo << "is not a KEY=VALUE assignment; skipped";
      continue;
    }
    const QString key = assignment.left(eq).trimmed();
    if (!validKey(key)) {
      qCWarning(lcStartup).noquote() << "Environment file: line" << lineNo << "has an invalid key; skipped";
      continue;
    }
    const std::optional<QString> value = parseValue(assignment.mid(eq + 1));
    if (!value) {
      // The value itself is never logged: it may be a secret.
      qCWarning(lcStartup).noquote() << "Environment file: line" << lineNo << "(" << key << ") has an unterminated quote; skipped";
      continue;
    }
    // insert overwrites, so when a key repeats, its last valid line wins.
    values.insert(key, *value);
  }
  return values;
}

// Both throws happen before the shared state is touched, so a failed load keeps any earlier values
// and the loaded flag as they were.
void Environment::load(const QString &path) {
  QFile f(path);
  if (!f.exists())
    throw EnvironmentFileError(QStringLiteral("Environment file not found: %1").arg(path).toStdString());
  if (!f.open(QIODevice::ReadOnly))
    throw EnvironmentFileError(
        QStringLiteral("Environment file cannot be read: %1 (%2)").arg(path, f.errorString()).toStdString());
  const QByteArray text = f.readAll();
  State &s = state();
  s.values = parse(text);
  // Stored absolute at load time, so a relative EXTRA_CA_CERT resolves against the file's folder
  // even if the working directory changes later.
  s.path = QFileInfo(path).absoluteFilePath();
  s.loaded = true;
}

void Environment::loadFromMap(const QHash<QString, QString> &values) {
  State &s = state();
  s.values = values;
  s.path.clear();
  s.loaded = true;
}

void Environment::reset() { state() = State{}; }

bool Environment::isLoaded() { return state().loaded; }

QString Environment::loadedPath() { return state().path; }

std::optional<QString> Environment::rawEnv(const QString &key) {
  requireLoaded(key);
  const auto it = state().values.constFind(key);
  if (it == state().values.constEnd()) return std::nullopt;
  return *it;
}

QString Environment::getEnv(const QString &key) {
  const std::optional<QString> v = rawEnv(key);
  // An empty value counts as missing here; rawEnv tells "KEY=" apart from an absent key.
  if (!v || v->isEmpty()) {
    qCWarning(lcStartup).noquote() << QStringLiteral("Warning: Environment variable \"%1\" is missing or empty.").arg(key);
    return QString();
  }
  return *v;
}

// These free functions forward to the class, so they throw the same error when nothing is loaded.
QString getEnv(const QString &key) { return Environment::getEnv(key); }
std::optional<QString> rawEnv(const QString &key) { return Environment::rawEnv(key); }
QString getAppName() { return getEnv(QStringLiteral("APP_NAME")); }
QString getStoreName() { return getEnv(QStringLiteral("STORE_NAME")); }

bool installTrustedCertificateFromEnvironment() {
  const std::optional<QString> configured = Environment::rawEnv(QStringLiteral("EXTRA_CA_CERT"));
  // An unset or blank key returns false without any log line.
  if (!configured || configured->trimmed().isEmpty()) return false;
  QString path = configured->trimmed();
  // After loadFromMap there is no file folder, so a relative path stays relative to the working
  // directory.
  if (QFileInfo(path).isRelative() && !Environment::loadedPath().isEmpty())
    path = QFileInfo(Environment::loadedPath()).dir().absoluteFilePath(path);
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    qCWarning(lcStartup).noquote() << "EXTRA_CA_CERT: cannot read" << path << "-" << f.errorString();
    return false;
  }
  const QList<QSslCertificate> certs = QSslCertificate::fromData(f.readAll(), QSsl::Pem);
  QList<QSslCertificate> usable;
  // Blocks that parse to a null certificate are dropped before counting, so a file holding only
  // those is reported as having none.
  for (const QSslCertificate &c : certs)
    if (!c.isNull()) usable.append(c);
  if (usable.isEmpty()) {
    qCWarning(lcStartup).noquote() << "EXTRA_CA_CERT: no PEM certificate in" << path;
    return false;
  }
  // Adds to the trusted roots only; peer verification mode is left as it is (verify).
  QSslConfiguration cfg = QSslConfiguration::defaultConfiguration();
  cfg.addCaCertificates(usable);
  QSslConfiguration::setDefaultConfiguration(cfg);
  qCInfo(lcStartup).noquote() << "Trusting" << usable.size() << "extra certificate(s) from" << path;
  return true;
}
