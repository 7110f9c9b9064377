#pragma once
// Pieces the Printers tab's widgets share: plain-text labels that wrap long names, the printer picture, the
// status texts, and emptying a layout.
#include "engine/services.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QLayout>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <optional>

namespace printers_tab {

extern const QString kPrinterPicture;

void toast(QObject *context, const QString &message, const QString &title, const QString &kind);
// Lets a long name or address (no blanks in it) wrap: a zero-width space after its separators and inside long
// runs, so that the text never runs past its label.
QString wrappable(const QString &text);
QLabel *plainLabel(const QString &text, const QFont &font, const QColor &colour, bool wrap = true);
QPixmap svgPixmap(const QString &asset, int size, std::optional<QColor> tint = std::nullopt);
// "Available: " and whether the printer takes jobs now, as the word true or false (with why for false).
QString availableText(const engine::PrinterInfo &p);
void clearBox(QLayout *layout);
QLabel *sectionHeading(const QString &text);

} // namespace printers_tab
