/*
 * Reads the two application colours from the environment at first use and caches them, falling
 * back to fixed defaults with a logged warning. `parseAppColorHex` checks and converts the
 * six-digit values. `readableTextOn` picks black or white text by contrast ratio, and
 * `resetAppColorsForTests` clears the cache so the next read parses again.
 */
#include "app/components/colors.h"
#include "core/log.h"

#include "utils/environment.h"

#include <QDebug>
#include <QRegularExpression>
#include <cmath>

std::optional<QRgb> parseAppColorHex(const QString &hex) {
  // Anchored pattern: exactly six hex digits, with no "#" and no surrounding spaces.
  static const QRegularExpression sixHex(QStringLiteral("^[0-9A-Fa-f]{6}$"));
  if (!sixHex.match(hex).hasMatch()) return std::nullopt;
  bool ok = false;
  const uint rgb = hex.toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  // Forces full alpha, so "6C2BD9" gives 0xFF6C2BD9.
  return QRgb(0xFF000000u | rgb);
}

namespace {
// Stay empty until the first read; a fallback is cached too, so a bad value warns only once until
// reset.
std::optional<QRgb> g_appColour, g_secondary;

QRgb colourFromEnv(const char *key, QRgb fallback) {
  QString value;
  try {
    // A missing key becomes an empty string, which fails the parse and takes the warning path.
    value = rawEnv(QString::fromLatin1(key)).value_or(QString()).trimmed();
  } catch (const std::exception &) {
    qCWarning(lcUi).noquote() << "Colour" << key << "read before the environment was loaded; using the default colour";
    // This fallback is cached by the caller, so later reads keep the default even after the
    // environment loads.
    return fallback;
  }
  if (auto rgb = parseAppColorHex(value)) return *rgb;
  qCWarning(lcUi).noquote() << QStringLiteral("Colour %1 is not six hexadecimal digits (\"%2\"); using the default colour")
                              .arg(QString::fromLatin1(key), value);
  return fallback;
}
} // namespace

QColor appColor() {
  if (!g_appColour) g_appColour = colourFromEnv("APP_COLOR_HEX", kDefaultAppColor);
  return QColor::fromRgba(*g_appColour);
}

QColor secondaryAppColor() {
  if (!g_secondary) g_secondary = colourFromEnv("APP_SECONDARY_COLOR_HEX", kDefaultSecondaryAppColor);
  return QColor::fromRgba(*g_secondary);
}

QColor readableTextOn(const QColor &fill) {
  // sRGB channel linearisation, as in the relative-luminance formula.
  auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  const double l = 0.2126 * channel(fill.redF()) + 0.7152 * channel(fill.greenF()) + 0.0722 * channel(fill.blueF());
  // Contrast ratios against white (luminance 1) and black (luminance 0); a black fill gives 21
  // against 1, so white is chosen, and a tie also goes to white.
  const double withWhite = 1.05 / (l + 0.05);
  const double withBlack = (l + 0.05) / 0.05;
  return withWhite >= withBlack ? pureWhite() : pureBlack();
}

void resetAppColorsForTests() {
  g_appColour.reset();
  g_secondary.reset();
}
