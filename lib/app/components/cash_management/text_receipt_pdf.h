#pragma once
// Plain text printed like a receipt: a PDF one roll wide in a monospace font, one text line per PDF line, sent to
// a printer through the printing service with the roll's custom media size.
#include <QString>

namespace text_receipt {

// Roll width of the receipt printers (80 mm), in points.
inline constexpr double kRollWidthPt = 226.0;

// Writes `text` to a PDF at `path`; the page is as high as the text needs. False on a write failure.
bool writePdf(const QString &text, const QString &path, double *heightPt = nullptr);

// Writes the PDF into a private temporary folder and prints it on `printer`. False with `error` set on failure.
bool print(const QString &text, const QString &printer, const QString &title, QString *error);

} // namespace text_receipt
