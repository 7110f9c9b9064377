#pragma once
// The environment file: KEY=VALUE lines shipped as an asset, loaded once at start-up and read through
// getEnv. Values stay in memory for the life of the process; nothing writes them back.
#include <QHash>
#include <QString>
#include <QByteArray>
#include <optional>
#include <stdexcept>

// Thrown when a value is read before the environment file has been loaded.
class EnvironmentNotInitializedError : public std::logic_error {
public:
  using std::logic_error::logic_error;
};

// Thrown when the environment file cannot be read.
class EnvironmentFileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class Environment {
public:
  // Reads a dotenv file: KEY=VALUE lines, "#" comments, optional "export " prefix, single or double quotes,
  // CRLF line ends. Throws EnvironmentFileError when the file is missing or unreadable.
  static void load(const QString &path);
  // Replaces the loaded values (tests).
  static void loadFromMap(const QHash<QString, QString> &values);
  // Forgets every value: the next read throws the not-initialised error (tests).
  static void reset();
  static bool isLoaded();
  // The file the values came from ("" when loaded from a map).
  static QString loadedPath();

  // Parses dotenv text. Lines that are not assignments are skipped.
  static QHash<QString, QString> parse(const QByteArray &text);

  // The value as it stands, without a warning; std::nullopt when absent. Throws when not loaded.
  static std::optional<QString> rawEnv(const QString &key);
  // The value, or "" after a warning line when the key is absent or empty. Throws when not loaded.
  static QString getEnv(const QString &key);
};

QString getEnv(const QString &key);
std::optional<QString> rawEnv(const QString &key);
QString getAppName();
QString getStoreName();

// Trusts the PEM certificate(s) named by EXTRA_CA_CERT in addition to the system set, for every TLS
// connection made afterwards (the demo and tests point the terminal at a local back office this way).
// Verification stays on. A relative path is taken from the environment file's folder. Returns true when
// at least one certificate was added; false (with a log line) when the key is unset or the file holds none.
bool installTrustedCertificateFromEnvironment();
