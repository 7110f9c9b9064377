/*
 * Builds one settings row: a fixed 28-pixel icon rendered from an SVG at the widget's device pixel
 * ratio, beside a column holding a small muted caption over a larger dark value. caption(),
 * value() and setValue() read and write those two labels directly.
 */
#include "app/pages/setting_screen/general/general_list_tile.h"

#include "app/components/app_assets.h"
#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/tinted_icon.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace {
constexpr int kIconSize = 28;

// Plain text shows any markup in the data literally, and mouse selection lets the user copy a
// value such as the device id.
QLabel *tileLabel(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}
} // namespace

GeneralListTile::GeneralListTile(const QString &iconPath, const QString &caption, const QString &value, QWidget *parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("GeneralListTile"));
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 10, 0, 10);
  row->setSpacing(16);

  m_icon = new QLabel(this);
  m_icon->setFixedSize(kIconSize, kIconSize);
  m_icon->setPixmap(svgIcon(iconPath, kIconSize, devicePixelRatioF()));
  // Keeps the source path on the label so it can be read back from the widget later.
  m_icon->setProperty("iconPath", iconPath);
  // Top alignment keeps the icon level with the caption when the text column is taller than the
  // icon.
  row->addWidget(m_icon, 0, Qt::AlignTop);

  auto *texts = new QVBoxLayout();
  texts->setSpacing(4);
  m_caption = tileLabel(caption, this);
  m_caption->setObjectName(QStringLiteral("generalCaption"));
  QFont captionFont = appFont(14, 400);
  m_caption->setFont(captionFont);
  QPalette cp = m_caption->palette();
  cp.setColor(QPalette::WindowText, mutedText());
  m_caption->setPalette(cp);

  m_value = tileLabel(value, this);
  m_value->setObjectName(QStringLiteral("generalValue"));
  m_value->setFont(appFont(18, 600));
  QPalette vp = m_value->palette();
  vp.setColor(QPalette::WindowText, pureBlack());
  m_value->setPalette(vp);

  texts->addWidget(m_caption);
  texts->addWidget(m_value);
  // Stretch 1 gives the text column all spare width, leaving the icon at its fixed size.
  row->addLayout(texts, 1);
}

QString GeneralListTile::caption() const { return m_caption->text(); }
QString GeneralListTile::value() const { return m_value->text(); }
void GeneralListTile::setValue(const QString &value) { m_value->setText(value); }
