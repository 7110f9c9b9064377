#pragma once
// The fixed texts of the terminal in "en", "es" and "fr". Lookups fall back to the French table for a key
// that the current language lacks, and to the key itself when no table has it.
#include <QMap>
#include <QString>
#include <QStringList>

class AppTranslations {
public:
  using Table = QMap<QString, QMap<QString, QString>>;
  // Language code -> key -> text, built anew at each read.
  static Table keys();

  static QStringList supportedLanguages(); // "en", "es", "fr"
  static QString fallbackLanguage();       // "fr"

  // The language in use ("en" until set); a code outside the supported list is kept but every lookup
  // then comes from the fallback table.
  static QString currentLanguage();
  static bool hasCurrentLanguage();
  static void setCurrentLanguage(const QString &language);
  static void resetForTests();

  // The text of `key` in `language`, else in the fallback language, else the key itself.
  static QString translate(const QString &key, const QString &language);
  // The same in the current language.
  static QString translate(const QString &key);
};
