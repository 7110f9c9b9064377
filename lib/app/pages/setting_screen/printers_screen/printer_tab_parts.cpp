/*
 * Implements the Printers tab's shared helpers: toasts, wrap-friendly plain labels, tinted SVG
 * pixmaps, availability text, emptying layouts and section headings.
 */
#include "app/pages/setting_screen/printers_screen/printer_tab_parts.h"

#include "app/components/app_assets.h"
#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/app_style.h"
#include "app/controller/printer_controller/printer_controller.h"
#include "core/common_method.h"
#include "core/registry.h"
#include "core/task.h"
#include "utils/local_preferences/preferences.h"
#include "utils/printer_utils/printer_utils.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

namespace printers_tab {

const QString kPrinterPicture = QStringLiteral("assets/images/svg/printer_image.svg");

void toast(QObject *context, const QString &message, const QString &title, const QString &kind) {
  CommonMethod::showToastUsingDefaultSystem(context, message, title, kind);
}

QString wrappable(const QString &text) {
  static const QString separators = QStringLiteral("/:.?&=_-@,;");
  QString out;
  // Reserves about one extra character per eight as a guess at how many breaks will be inserted.
  out.reserve(text.size() + text.size() / 8);
  int run = 0;
  // Example: in "ab/cd" a zero-width space follows the '/'. In a run of 30 letters, one follows
  // the 14th and one the 28th. A blank resets the count without adding anything.
  for (const QChar c : text) {
    out += c;
    if (c.isSpace()) {
      run = 0;
    } else if (separators.contains(c) || ++run >= 14) {
      out += QChar(0x200B);
      run = 0;
    }
  }
  return out;
}

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &colour, bool wrap) {
  auto *label = new QLabel(wrap ? wrappable(text) : text);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  label->setWordWrap(wrap);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
  return label;
}

QPixmap svgPixmap(const QString &asset, int size, std::optional<QColor> tint) {
  // The SVG is drawn at twice the requested size, and the ratio is then set to 2. Size 56 gives a
  // 112 × 112 pixmap that lays out as 56 × 56 and stays sharp on double-density screens.
  const qreal ratio = 2.0;
  QPixmap pm(int(size * ratio), int(size * ratio));
  pm.fill(Qt::transparent);
  QSvgRenderer svg(assetFile(asset));
  QPainter p(&pm);
  svg.render(&p);
  if (tint) {
    // SourceIn keeps the drawn shape's alpha and replaces its colours with the tint.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(pm.rect(), *tint);
  }
  p.end();
  pm.setDevicePixelRatio(ratio);
  return pm;
}

QString availableText(const engine::PrinterInfo &p) {
  return p.available ? QStringLiteral("Available: true") : QStringLiteral("Available: false (stopped or not accepting jobs)");
}

void clearBox(QLayout *layout) {
  // Items are taken from the front until none are left. Widgets are hidden and freed later, nested
  // layouts are emptied first, then each item is deleted.
  while (QLayoutItem *item = layout->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      w->hide();
      w->deleteLater();
    } else if (QLayout *inner = item->layout()) {
      clearBox(inner);
    }
    delete item;
  }
}

QLabel *sectionHeading(const QString &text) {
  auto *label = plainLabel(text, appFont(18, 700), inkText(), false);
  label->setObjectName(QStringLiteral("printerSectionHeading"));
  return label;
}

} // namespace printers_tab
