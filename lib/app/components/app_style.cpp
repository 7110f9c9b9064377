/*
 * Expands the "@name" colour references of style sheets into hex colours from a fixed table of the
 * colors.h palette functions, and builds small text rules. sheet() scans the text once, named()
 * resolves each name, and apply() runs sheet() before setting the result on a widget.
 */
#include "app/components/app_style.h"

#include "app/components/colors.h"
#include "core/log.h"

#include <QDebug>
#include <QWidget>

namespace style {

namespace {
// One palette entry: the spelling a sheet uses and the function that yields the colour, which is
// called on every lookup, so the table holds no colour values.
struct Named {
  QLatin1StringView name;
  QColor (*colour)();
};

// Every colour a style sheet may name: the palette of colors.h, under the names of its functions.
#define POS_NAMED(f) Named{QLatin1StringView(#f), &f}
const Named kNamed[] = {
    POS_NAMED(appColor), POS_NAMED(secondaryAppColor), POS_NAMED(inkText), POS_NAMED(pureBlack),
    POS_NAMED(captionText), POS_NAMED(mutedText), POS_NAMED(hintGrey), POS_NAMED(warningText),
    POS_NAMED(disabledFill), POS_NAMED(fieldBorder), POS_NAMED(sandBorder), POS_NAMED(inactiveGrey),
    POS_NAMED(lightBorder), POS_NAMED(hairline), POS_NAMED(softFill), POS_NAMED(panelFill),
    POS_NAMED(pureWhite), POS_NAMED(signInSand), POS_NAMED(syncCream), POS_NAMED(messageBarFill),
    POS_NAMED(accentTint), POS_NAMED(dangerRed), POS_NAMED(dangerFill), POS_NAMED(offlineRed),
    POS_NAMED(successGreen), POS_NAMED(noticeFill), POS_NAMED(noticeBorder), POS_NAMED(waitBorder),
    POS_NAMED(closeAmber), POS_NAMED(brandPurple), POS_NAMED(progressAccent), POS_NAMED(progressPurple),
    POS_NAMED(barrierShade), POS_NAMED(navSelectedShade), POS_NAMED(toastSuccessFill), POS_NAMED(toastErrorFill),
    POS_NAMED(toastInfoFill), POS_NAMED(clearWhite), POS_NAMED(pressedShade),
};
#undef POS_NAMED

// A name runs over letters and digits only, so "@inkText;" stops at the semicolon, and "_" or "-"
// also end a name.
bool nameChar(QChar c) { return c.isLetterOrNumber(); }
} // namespace

// A linear, case-sensitive scan of the table; an empty or unknown name gives an invalid QColor.
QColor named(QStringView name) {
  for (const Named &n : kNamed)
    if (name == n.name) return n.colour();
  return QColor();
}

QString sheet(const QString &qss) {
  QString out;
  out.reserve(qss.size());
  qsizetype i = 0;
  while (i < qss.size()) {
    const QChar c = qss.at(i);
    if (c != QLatin1Char('@')) {
      out += c;
      ++i;
      continue;
    }
    // Example: in "color: @inkText;" the name is "inkText", end lands on ";", and the output gets
    // that colour's name() in #rrggbb form, without alpha.
    qsizetype end = i + 1;
    while (end < qss.size() && nameChar(qss.at(end))) ++end;
    const QStringView name = QStringView(qss).mid(i + 1, end - i - 1);
    if (name.isEmpty()) { // a lone "@" names nothing
      out += c;
      ++i;
      continue;
    }
    const QColor colour = named(name);
    if (colour.isValid()) {
      out += colour.name();
    } else {
      qCWarning(lcUi).noquote() << "Style sheet names an unknown colour:" << name.toString();
      // The unknown reference is copied with its "@", so the sheet reads as written.
      out += QStringView(qss).mid(i, end - i);
    }
    i = end;
  }
  return out;
}

QString text(const QColor &colour, int px, int weight) {
  QString s = QStringLiteral("color: %1;").arg(colour.name());
  if (px > 0) s += QStringLiteral(" font-size: %1px;").arg(px);
  if (weight > 0) s += QStringLiteral(" font-weight: %1;").arg(weight);
  return s;
}

void apply(QWidget *w, const QString &qss) {
  if (w) w->setStyleSheet(sheet(qss));
}

} // namespace style
