#pragma once
// Plain text printed like a receipt: a PDF one roll wide in a monospace font (Liberation Mono, shipped with the
// assets), one text line per PDF line, sent to a printer through the printing service with the roll's custom
// media size. The font size is chosen so that a full line of kColumns characters stays inside the page's
// margins, which also lie inside the 80 mm a roll printer prints on.
#include <QString>

namespace text_receipt {

// Roll width of the receipt printers (80 mm is 226.8 pt), in points.
inline constexpr double kRollWidthPt = 226.0;
// Blank paper at each edge of the page, in points.
inline constexpr double kMarginPt = 8.0;
// The characters of one slip line.
inline constexpr int kColumns = 47;

// Writes `text` to a PDF at `path`; the page is as high as the text needs. False on a write failure or when the
// slip font cannot be loaded.
bool writePdf(const QString &text, const QString &path, double *heightPt = nullptr);

} // namespace text_receipt
