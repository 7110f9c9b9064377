#pragma once
// Style sheets of the screens, built from the palette of colors.h. A sheet names its colours ("@inkText",
// "@appColor", "@dangerRed"), never spells them: a colour changes in one place, and the application colours
// read from the environment are computed there once. Screens are built and tested on their own (not always
// inside the application window), so each widget carries its sheet rather than relying on an application-wide
// one.
#include <QColor>
#include <QString>

class QWidget;

namespace style {

// The colour the palette names `name` ("inkText", "appColor"); invalid for a name it does not know.
QColor named(QStringView name);

// `qss` with each "@name" replaced by the palette's colour of that name. A name the palette does not know is
// logged and left as it is (the rule then draws nothing, as an unknown colour does in a style sheet).
QString sheet(const QString &qss);

// The text style of a label or button: colour, pixel size and CSS weight; 0 leaves size or weight to the font.
QString text(const QColor &colour, int px = 0, int weight = 0);

// Sets `sheet(qss)` on `w`.
void apply(QWidget *w, const QString &qss);

} // namespace style
