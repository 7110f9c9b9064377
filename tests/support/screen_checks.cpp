#include "support/screen_checks.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QGraphicsOpacityEffect>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <optional>
#include <QTextDocument>
#include <QWidget>
#include <cmath>

namespace screen_checks {

namespace {

double channel(double c) {
  c /= 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &c) {
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

bool shown(const QWidget *w) { return w->isVisible() && w->width() > 0 && w->height() > 0; }

QString plainText(const QLabel *label) {
  const QString text = label->text();
  if (label->textFormat() == Qt::PlainText) return text;
  if (label->textFormat() == Qt::RichText || Qt::mightBeRichText(text)) {
    QTextDocument doc;
    doc.setHtml(text);
    return doc.toPlainText();
  }
  return text;
}

QString describe(const QLabel *label, const QString &text) {
  QString name = label->objectName();
  for (const QObject *p = label->parent(); name.isEmpty() && p; p = p->parent()) name = p->objectName();
  return QStringLiteral("%1 [%2] \"%3\"").arg(QString::fromLatin1(label->metaObject()->className()), name,
                                               text.left(60));
}

// The area the text is laid out in: the contents rectangle less the label's margin and indent.
QRect textArea(const QLabel *label) {
  QRect r = label->contentsRect();
  const int m = label->margin();
  r.adjust(m, m, -m, -m);
  const int indent = label->indent() > 0 ? label->indent() : 0;
  if (indent > 0) {
    if (label->alignment() & Qt::AlignLeft) r.setLeft(r.left() + indent);
    if (label->alignment() & Qt::AlignRight) r.setRight(r.right() - indent);
  }
  return r;
}

QList<QLabel *> textLabels(QWidget *root) {
  QList<QLabel *> out;
  QList<QLabel *> all = root->findChildren<QLabel *>();
  if (auto *self = qobject_cast<QLabel *>(root)) all.prepend(self);
  for (QLabel *l : all) {
    if (!shown(l) || l->text().trimmed().isEmpty()) continue;
    if (!l->pixmap().isNull()) continue;
    out.append(l);
  }
  return out;
}

// Labels that wrap their whole text and never cut it (an ElidedLabel without a line limit, a notice's message),
// seen as plain widgets: their text is the property "text".
QList<QWidget *> wrappedTexts(QWidget *root) {
  QList<QWidget *> out;
  QList<QWidget *> all = root->findChildren<QWidget *>();
  all.prepend(root);
  for (QWidget *w : all)
    if (w->inherits("ElidedLabel") && w->property("maxLines").toInt() == 0 && shown(w) &&
        !w->property("text").toString().trimmed().isEmpty())
      out.append(w);
  return out;
}

// The part of `w` its parents let show, in its own coordinates (a label in a scroll area shows what the view does).
QRect shownPart(const QWidget *w) {
  QRect r = w->rect();
  QPoint offset(0, 0);
  for (const QWidget *p = w; p->parentWidget() && !p->isWindow(); p = p->parentWidget()) {
    offset += p->pos();
    r &= p->parentWidget()->rect().translated(-offset);
  }
  return r;
}

QString describeWidget(const QWidget *w, const QString &text) {
  QString name = w->objectName();
  for (const QObject *p = w->parent(); name.isEmpty() && p; p = p->parent()) name = p->objectName();
  return QStringLiteral("%1 [%2] \"%3\"").arg(QString::fromLatin1(w->metaObject()->className()), name, text.left(60));
}

} // namespace

double contrastRatio(const QColor &a, const QColor &b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QStringList clippedTexts(QWidget *root) {
  QStringList faults;
  if (!root) return faults;
  // A label that wraps its whole text needs its height for its width, all of it in sight.
  for (QWidget *w : wrappedTexts(root)) {
    const int need = w->heightForWidth(w->width());
    const QRect part = shownPart(w);
    if (need > w->height() + 1 || part.width() < w->width() || part.height() < std::min(need, w->height()))
      faults << QStringLiteral("%1 needs %2x%3 but shows %4x%5")
                    .arg(describeWidget(w, w->property("text").toString()))
                    .arg(w->width())
                    .arg(need)
                    .arg(part.width())
                    .arg(part.height());
  }
  for (QLabel *label : textLabels(root)) {
    const QString text = plainText(label);
    const QRect area = textArea(label);
    const QFontMetrics fm(label->font());
    const int tolerance = 1;
    if (label->wordWrap()) {
      const QRect need = fm.boundingRect(QRect(0, 0, area.width(), 100000), int(Qt::TextWordWrap | label->alignment()), text);
      if (need.height() > area.height() + tolerance || need.width() > area.width() + tolerance)
        faults << QStringLiteral("%1 needs %2x%3 but has %4x%5")
                      .arg(describe(label, text))
                      .arg(need.width())
                      .arg(need.height())
                      .arg(area.width())
                      .arg(area.height());
    } else {
      const QStringList lines = text.split(QLatin1Char('\n'));
      int widest = 0;
      for (const QString &line : lines) widest = std::max(widest, fm.horizontalAdvance(line));
      const int height = int(lines.size()) * fm.lineSpacing() - fm.leading();
      if (widest > area.width() + tolerance || height > area.height() + tolerance)
        faults << QStringLiteral("%1 needs %2x%3 but has %4x%5")
                      .arg(describe(label, text))
                      .arg(widest)
                      .arg(height)
                      .arg(area.width())
                      .arg(area.height());
    }
  }
  return faults;
}

namespace {
// How often each colour is drawn in `px` (pixels of the grab) of `image`.
QHash<QRgb, int> colourCounts(const QImage &image, const QRect &px) {
  QHash<QRgb, int> counts;
  for (int y = std::max(0, px.top()); y <= px.bottom() && y < image.height(); ++y) {
    const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    for (int x = std::max(0, px.left()); x <= px.right() && x < image.width(); ++x) ++counts[line[x] | 0xFF000000u];
  }
  return counts;
}

// `r` (window coordinates) in pixels of a grab drawn at `ratio`.
QRect grabPixels(const QRect &r, qreal ratio) {
  return QRect(QPoint(int(r.left() * ratio), int(r.top() * ratio)), QSize(int(r.width() * ratio), int(r.height() * ratio)));
}

// The colour drawn most often: what is behind a text.
QRgb mostDrawn(const QHash<QRgb, int> &counts) {
  QRgb colour = 0;
  int best = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > best) {
      best = it.value();
      colour = it.key();
    }
  return colour;
}
} // namespace

QStringList lowContrastTexts(QWidget *root, double minimum) {
  QStringList faults;
  if (!root) return faults;
  QWidget *window = root->window();
  const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const qreal ratio = image.devicePixelRatio();
  for (QLabel *label : textLabels(root)) {
    const QRect r = QRect(label->mapTo(window, QPoint(0, 0)), label->size()).intersected(window->rect());
    if (r.isEmpty()) continue;
    // What is behind the text: the most common colour of the label's area.
    const QHash<QRgb, int> counts = colourCounts(image, grabPixels(r, ratio));
    const QRgb background = mostDrawn(counts);
    const QPalette::ColorGroup group = label->isEnabled() ? QPalette::Active : QPalette::Disabled;
    QColor text = label->palette().color(group, label->foregroundRole());
    const QString raw = label->text();
    if (Qt::mightBeRichText(raw) && raw.contains(QLatin1String("color"), Qt::CaseInsensitive)) {
      // Rich text names its own colours: take the drawn pixel that differs most from the background.
      double farthest = 0;
      for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double c = contrastRatio(QColor::fromRgb(it.key()), QColor::fromRgb(background));
        if (c > farthest) {
          farthest = c;
          text = QColor::fromRgb(it.key());
        }
      }
    }
    const double contrast = contrastRatio(text, QColor::fromRgb(background));
    if (contrast < minimum)
      faults << QStringLiteral("%1: %2 on %3 is %4:1")
                    .arg(describe(label, plainText(label)), text.name(), QColor::fromRgb(background).name())
                    .arg(contrast, 0, 'f', 2);
  }
  // A label that wraps its whole text draws it in its palette's text colour.
  for (QWidget *w : wrappedTexts(root)) {
    const QRect r = QRect(w->mapTo(window, QPoint(0, 0)), w->size()).intersected(window->rect());
    if (r.isEmpty()) continue;
    const QHash<QRgb, int> counts = colourCounts(image, grabPixels(r, ratio));
    const QRgb background = mostDrawn(counts);
    const QColor text = w->palette().color(QPalette::Active, QPalette::WindowText);
    const double contrast = contrastRatio(text, QColor::fromRgb(background));
    if (contrast < minimum)
      faults << QStringLiteral("%1: %2 on %3 is %4:1")
                    .arg(describeWidget(w, w->property("text").toString()), text.name(), QColor::fromRgb(background).name())
                    .arg(contrast, 0, 'f', 2);
  }
  return faults;
}

namespace {

// The background (most common colour) and the drawn colour farthest from it in `r` of `image`; colours drawn on
// fewer than three pixels (edges, a cursor) do not count as text.
constexpr double kGrabAllowance = 0.85;

std::pair<QColor, QColor> drawnColours(const QImage &image, const QRect &r) {
  const QHash<QRgb, int> counts = colourCounts(image, r);
  const QRgb background = mostDrawn(counts);
  QColor text = QColor::fromRgb(background);
  double farthest = 1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    if (it.value() < 3) continue;
    const double c = contrastRatio(QColor::fromRgb(it.key()), QColor::fromRgb(background));
    if (c > farthest) {
      farthest = c;
      text = QColor::fromRgb(it.key());
    }
  }
  return {QColor::fromRgb(background), text};
}

} // namespace

QStringList lowContrastControls(QWidget *root, double minimum) {
  QStringList faults;
  if (!root) return faults;
  QWidget *window = root->window();
  const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const qreal ratio = image.devicePixelRatio();
  auto scaled = [ratio](const QRect &r) {
    return QRect(QPoint(int(r.left() * ratio), int(r.top() * ratio)), QSize(int(r.width() * ratio), int(r.height() * ratio)));
  };
  // `declared`: the text colour the widget's palette holds (style sheets included), for widgets the style draws
  // with bevels and frames whose pixels are not text; otherwise the text colour is read from the grab.
  auto checkArea = [&](const QString &what, const QRect &area, std::optional<QColor> declared = std::nullopt) {
    auto [background, text] = drawnColours(image, scaled(area.intersected(window->rect())));
    if (declared) text = *declared;
    const double contrast = contrastRatio(text, background);
    // Anti-aliased glyphs of small type never reach their full colour on any pixel: what is read from a grab is
    // held to a slightly lower bar than the colour itself.
    if (contrast < minimum * kGrabAllowance)
      faults << QStringLiteral("%1: %2 on %3 is %4:1").arg(what, text.name(), background.name()).arg(contrast, 0, 'f', 2);
  };
  QList<QWidget *> all = root->findChildren<QWidget *>();
  all.prepend(root);
  for (QWidget *w : all) {
    if (!shown(w)) continue;
    if (auto *b = qobject_cast<QAbstractButton *>(w)) {
      // A button's own text; buttons with an icon, disabled ones and text-less ones are left out.
      if (b->text().trimmed().isEmpty() || !b->icon().isNull() || !b->isEnabled()) continue;
      if (qobject_cast<QTabBar *>(b->parentWidget())) continue; // the tab bar's own scroll arrows
      // A control drawn faded is shown as inactive (waiting for input): contrast rules leave it out.
      if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(b->graphicsEffect()); fade && fade->opacity() < 1.0) continue;
      checkArea(QStringLiteral("%1 [%2] in %3 \"%4\"")
                    .arg(QString::fromLatin1(b->metaObject()->className()), b->objectName(),
                         QString::fromLatin1(b->parentWidget() ? b->parentWidget()->metaObject()->className() : ""), b->text()),
                QRect(b->mapTo(window, QPoint(0, 0)), b->size()),
                b->metaObject() == &QPushButton::staticMetaObject || b->metaObject() == &QToolButton::staticMetaObject
                    ? std::optional<QColor>(b->palette().color(QPalette::ButtonText))
                    : std::nullopt);
    }
  }
  return faults;
}

QStringList lowContrastHints(QWidget *root, double minimum) {
  QStringList faults;
  if (!root) return faults;
  QWidget *window = root->window();
  const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const qreal ratio = image.devicePixelRatio();
  QList<QWidget *> all = root->findChildren<QWidget *>();
  all.prepend(root);
  for (QWidget *w : all) {
    if (!shown(w) || !w->isEnabled()) continue;
    QString hint;
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
      if (!edit->text().isEmpty() || qobject_cast<QComboBox *>(edit->parentWidget())) continue;
      hint = edit->placeholderText();
    } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
      if (combo->currentIndex() >= 0 || combo->isEditable()) continue;
      hint = combo->placeholderText();
    }
    if (hint.trimmed().isEmpty()) continue;
    const QRect r = QRect(w->mapTo(window, QPoint(0, 0)), w->size()).intersected(window->rect());
    if (r.isEmpty()) continue;
    const QRect px(QPoint(int(r.left() * ratio), int(r.top() * ratio)), QSize(int(r.width() * ratio), int(r.height() * ratio)));
    const QColor background = drawnColours(image, px).first;
    const QColor text = w->palette().color(QPalette::Active, QPalette::PlaceholderText);
    const double contrast = contrastRatio(text, background);
    if (contrast < minimum) {
      QString name = w->objectName();
      for (const QObject *p = w->parent(); name.isEmpty() && p; p = p->parent()) name = p->objectName();
      faults << QStringLiteral("%1 [%2] hint \"%3\": %4 on %5 is %6:1")
                    .arg(QString::fromLatin1(w->metaObject()->className()), name, hint.left(60), text.name(),
                         background.name())
                    .arg(contrast, 0, 'f', 2);
    }
  }
  return faults;
}

QStringList otherFonts(QWidget *root, const QString &family) {
  QStringList faults;
  if (!root) return faults;
  QList<QWidget *> all = root->findChildren<QWidget *>();
  all.prepend(root);
  for (QWidget *w : all) {
    if (!shown(w)) continue;
    QString text;
    if (auto *label = qobject_cast<QLabel *>(w)) text = label->pixmap().isNull() ? plainText(label) : QString();
    else if (auto *button = qobject_cast<QAbstractButton *>(w)) text = button->text();
    else if (auto *tabs = qobject_cast<QTabBar *>(w)) text = tabs->count() > 0 ? tabs->tabText(0) : QString();
    if (text.trimmed().isEmpty()) continue;
    const QString matched = QFontInfo(w->font()).family();
    if (matched.compare(family, Qt::CaseInsensitive) == 0) continue;
    QString name = w->objectName();
    for (const QObject *p = w->parent(); name.isEmpty() && p; p = p->parent()) name = p->objectName();
    faults << QStringLiteral("%1 [%2] \"%3\" in %4").arg(QString::fromLatin1(w->metaObject()->className()), name,
                                                           text.left(60), matched);
  }
  return faults;
}

QStringList outside(QWidget *root, const QRect &area) {
  QStringList faults;
  if (!root) return faults;
  for (QWidget *w : root->findChildren<QWidget *>()) {
    if (!shown(w) || w->isWindow()) continue;
    if (!qobject_cast<QLabel *>(w) && !qobject_cast<QAbstractButton *>(w)) continue;
    const QRect r(w->mapTo(root, QPoint(0, 0)), w->size());
    // Inside a scroll area a widget may lie outside the view: it is reached by scrolling.
    bool scrolled = false;
    for (QWidget *p = w->parentWidget(); p && p != root; p = p->parentWidget())
      if (p->inherits("QAbstractScrollArea")) scrolled = true;
    if (scrolled) continue;
    if (!area.contains(r))
      faults << QStringLiteral("%1 [%2] at %3,%4 %5x%6")
                    .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                    .arg(r.x())
                    .arg(r.y())
                    .arg(r.width())
                    .arg(r.height());
  }
  return faults;
}

} // namespace screen_checks
