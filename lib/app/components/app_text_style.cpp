/*
 * Builds the fonts and shared text styles of the screens. appFont() makes a sized, weighted font
 * of the app family, and TextStyle turns a font and a colour into a style-sheet rule. Each
 * AppTextStyle accessor builds its style once, on its first call, scaling its nominal size through
 * ScreenScale::sp.
 */
#include "app/components/app_text_style.h"
#include "app/components/colors.h"

#include "app/components/screen_scale.h"

#include <QWidget>
#include <cmath>

QString appFontFamily() { return QStringLiteral("Barlow"); }

QFont appFont(double pixelSize, int cssWeight, const QString &family) {
  QFont f(family);
  // Rounds to whole pixels and never goes below 1: 12.4 gives 12, and 0.3 gives 1.
  f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
  // Qt's weight enum uses CSS values, so a clamped weight casts straight across: 950 becomes 900.
  f.setWeight(QFont::Weight(std::clamp(cssWeight, 100, 900)));
  return f;
}

// The colour is written with alpha, as #AARRGGBB.
QString TextStyle::styleSheet() const {
  return QStringLiteral("font-family: \"%1\"; font-size: %2px; font-weight: %3; color: %4;")
      .arg(font.family())
      .arg(font.pixelSize())
      .arg(int(font.weight()))
      .arg(color.name(QColor::HexArgb));
}

namespace {
// Dark text on the light pages these styles are used on (white text there could not be read).
const QColor kText = inkText();

TextStyle make(double nominal, int weight, QColor color) {
  return TextStyle{appFont(ScreenScale::sp(nominal), weight), color};
}
} // namespace

// Function-local statics: the first call fixes the size, so later scaling changes do not reach a
// style already built.
const TextStyle &AppTextStyle::normalRegular10() { static const TextStyle s = make(10, 500, kText); return s; }
const TextStyle &AppTextStyle::normalSemiBold10() { static const TextStyle s = make(10, 600, kText); return s; }
const TextStyle &AppTextStyle::normalSemiBold11() { static const TextStyle s = make(11, 600, kText); return s; }
const TextStyle &AppTextStyle::normalSemiBold15() { static const TextStyle s = make(15, 600, kText); return s; }
const TextStyle &AppTextStyle::normalBold14() { static const TextStyle s = make(14, 700, kText); return s; }
const TextStyle &AppTextStyle::normalBold16() { static const TextStyle s = make(16, 700, kText); return s; }
const TextStyle &AppTextStyle::normalBold18() { static const TextStyle s = make(18, 700, kText); return s; }
const TextStyle &AppTextStyle::normalBold20() { static const TextStyle s = make(20, 700, kText); return s; }
const TextStyle &AppTextStyle::normalBold24() { static const TextStyle s = make(24, 700, kText); return s; }
const TextStyle &AppTextStyle::normalBold32() { static const TextStyle s = make(32, 700, kText); return s; }
