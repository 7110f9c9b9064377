#pragma once
// Checks of what a cashier can read, shared by the screen suites: text that does not fit its label, and text
// whose colour contrasts too little with what is drawn behind it. Each returns one line per fault (empty when
// none), naming the label and its text, so a failing suite says what to mend.
#include <QColor>
#include <QRect>
#include <QStringList>

class QWidget;

namespace screen_checks {

// WCAG contrast ratio of two opaque colours (1 to 21).
double contrastRatio(const QColor &a, const QColor &b);

// Visible labels under `root` whose text does not fit their rectangle: word-wrapped text measured with
// QFontMetrics::boundingRect at the label's width against its height, other text by its advance and line height.
// Labels that elide on purpose (ElidedLabel with a line limit) are left out; one without a limit (a notice's
// message) must be as tall as its text at its width, and all of it in sight inside its parents.
QStringList clippedTexts(QWidget *root);

// Visible labels under `root` (ElidedLabels without a line limit too) whose text colour contrasts less than
// `minimum` with the colour behind them (the most common colour of the label's area in a grab of its window).
QStringList lowContrastTexts(QWidget *root, double minimum = 4.5);

// Buttons under `root` whose text, as drawn, contrasts less than `minimum` with their background (both
// read from a grab: the most common colour and the drawn colour farthest from it).
QStringList lowContrastControls(QWidget *root, double minimum = 4.5);

// Empty fields and unchosen drop-downs under `root` whose hint (placeholder) text, in the colour their palette
// gives it, contrasts less than `minimum` with the field's background (the most common colour of its area in a
// grab): the hint is what tells the cashier what to type.
QStringList lowContrastHints(QWidget *root, double minimum = 4.5);

// Visible labels, buttons and tab bars with text under `root` whose font, as the font database matches it, is
// of another family than `family` (a heading or title that fell back to another font).
QStringList otherFonts(QWidget *root, const QString &family);

// Widgets under `root` that reach outside `area` (in `root`'s coordinates): what cannot be seen or reached.
QStringList outside(QWidget *root, const QRect &area);

} // namespace screen_checks
