#pragma once
// Shared text styles, all of the screens' one font family (appFontFamily(): Barlow, headings and titles too). The size is the nominal size scaled by the screen
// scaling (nominal x window width / 375), computed once at the style's first use.
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

struct TextStyle {
  QFont font;
  QColor color;
  // "font-family: ...; font-size: ...px; font-weight: ...; color: ..." for style sheets.
  QString styleSheet() const;
  // Applies font and text colour to a widget's font and palette.
  template <class W> void applyTo(W *w) const {
    w->setFont(font);
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    p.setColor(QPalette::ButtonText, color);
    w->setPalette(p);
  }
};

// The family of every text on the screens, headings and titles included: Barlow, shipped in assets/fonts/barlow
// and loaded by the root application, which also makes it the family its screens inherit.
QString appFontFamily();

// A font of the screens' family (or another family) at `pixelSize` with a CSS-style weight (100..900).
QFont appFont(double pixelSize, int cssWeight = 400, const QString &family = appFontFamily());

class AppTextStyle {
public:
  static const TextStyle &normalRegular10();
  static const TextStyle &normalSemiBold10();
  static const TextStyle &normalSemiBold11();
  static const TextStyle &normalSemiBold15();
  static const TextStyle &normalBold14();
  static const TextStyle &normalBold16();
  static const TextStyle &normalBold18();
  static const TextStyle &normalBold20();
  static const TextStyle &normalBold24();
  static const TextStyle &normalBold32();
};
