#pragma once
// The terminal's colours. The two application colours come from the environment file (APP_COLOR_HEX,
// APP_SECONDARY_COLOR_HEX: six hex digits RRGGBB, made opaque) and are computed at first use.
#include <QColor>
#include <QString>
#include <optional>

// Opaque colour of six hex digits "RRGGBB" (no "#"); std::nullopt for anything else (empty, other length,
// non-hex characters).
std::optional<QRgb> parseAppColorHex(const QString &hex);

// Used when the environment's value is missing or unreadable: the terminal keeps working in this colour.
inline constexpr QRgb kDefaultAppColor = 0xFF6C2BD9;
inline constexpr QRgb kDefaultSecondaryAppColor = 0xFF2B2B2B;

QColor appColor();
QColor secondaryAppColor();
// Forgets the computed application colours so the next read parses the environment again (tests).
void resetAppColorsForTests();

inline QColor grey() { return QColor::fromRgba(0xFF999999); }
// Grey for text on the light backgrounds: readable (at least 4.5:1) where grey() is not.
inline QColor greyText() { return QColor::fromRgba(0xFF666666); }
// Fill of a button that waits for its input (white text on it stays readable).
inline QColor inactiveFill() { return QColor::fromRgba(0xFF6B7080); }
inline QColor textGrey() { return QColor::fromRgba(0xFF515151); }
inline QColor textGrey1() { return QColor::fromRgba(0xFF969BA8); }
inline QColor textGrey2() { return QColor::fromRgba(0xFFDADCE1); }
inline QColor whiteGrey() { return QColor::fromRgba(0xFFF5F7FB); }
inline QColor lightPink() { return QColor::fromRgba(0xFFF5EAFF); }
