/*
 * Builds the views the cash pages share: a white app bar with an optional back arrow, a
 * pill-shaped status badge, a tappable drawer tile and a grid of drawer tiles. Colours come from
 * the app palette, and text on a coloured fill takes readableTextOn. The grid works as
 * height-for-width: gridFor derives columns and tile size from the width, place sets each tile's
 * geometry on every resize and addTile, and heightForWidth reports the height a layout must give
 * the grid for all the rows.
 */
#include "app/pages/cashmanagement_screen/custom_widgets/cash_widgets.h"

#include "app/components/app_assets.h"
#include "app/components/app_style.h"
#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "core/navigator.h"
#include "core/registry.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>

QColor closedGrey() { return disabledFill(); }
QColor openGreen() { return successGreen(); }

CashAppBar::CashAppBar(bool noBack, QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("customappbar"));
  setFixedHeight(78);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(20, 0, 20, 0);
  row->setSpacing(12);
  if (!noBack) {
    auto *back = new QToolButton(this);
    back->setObjectName(QStringLiteral("backArrow"));
    back->setIcon(QIcon(assetFile(QStringLiteral("assets/icons/svg/backbutton.svg"))));
    back->setIconSize(QSize(24, 24));
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setAccessibleName(QStringLiteral("Back"));
    connect(back, &QToolButton::clicked, this, [] {
      // The pending drawer selection is cleared only when a CashController is registered.
      if (auto *cash = Get::tryFind<CashController>()) cash->drawerSelectPending = false;
      if (Navigator *nav = Navigator::instance()) nav->back();
    });
    m_back = back;
    row->addWidget(back);
  }
  auto *title = new QLabel(QStringLiteral("Cash Management"), this);
  title->setObjectName(QStringLiteral("appBarTitle"));
  title->setFont(appFont(22, 700));
  title->setStyleSheet(style::text(pureBlack()));
  row->addWidget(title);
  row->addStretch(1);
}

// Each paint fills the whole bar white, and the children draw on top.
void CashAppBar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), pureWhite());
}

SafeDrawerStatusBadge::SafeDrawerStatusBadge(bool isOpen, bool cashWording, bool alwaysGreen, QWidget *parent)
    : QLabel(parent), m_background(alwaysGreen || isOpen ? openGreen() : closedGrey()) {
  setObjectName(QStringLiteral("SafeDrawerStatusBadge"));
  setText(cashWording ? (isOpen ? QStringLiteral("Cashed In") : QStringLiteral("Cashed Out"))
                      : (isOpen ? QStringLiteral("Open") : QStringLiteral("Closed")));
  setFont(appFont(13, 700));
  setAlignment(Qt::AlignCenter);
  // The pill itself is painted in paintEvent, so the stylesheet sets only the text colour and the
  // padding that sizes the pill around its text.
  setStyleSheet(QStringLiteral("color: %1; padding: 4px 14px;").arg(readableTextOn(m_background).name()));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SafeDrawerStatusBadge::paintEvent(QPaintEvent *e) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // A radius of half the height makes both ends fully round: a badge 26 high gets radius 13.
  path.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  p.fillPath(path, m_background);
  // The painter ends before QLabel paints the text, so that two painters are never active on the
  // widget at once.
  p.end();
  QLabel::paintEvent(e);
}

DrawerContainer::DrawerContainer(const QString &openedByDeviceId, bool offlineTile, const QString &name,
                                 const QString &buttonName, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap)), m_name(name) {
  setObjectName(QStringLiteral("DrawerContainer"));
  setCursor(Qt::PointingHandCursor);
  // An offline tile takes its state from the OfflineController and counts as cashed out when none
  // is registered. An online tile is cashed in only when some device has opened it and its button
  // reads Close.
  bool cashedIn = false;
  if (offlineTile) {
    auto *offline = Get::tryFind<OfflineController>();
    cashedIn = offline && offline->offlineDrawerStatus();
  } else {
    cashedIn = !openedByDeviceId.isEmpty() && buttonName == QLatin1String("Close");
  }
  m_badgeText = cashedIn ? QStringLiteral("Cashed In") : QStringLiteral("Cashed Out");
  m_badgeColour = cashedIn ? secondaryAppColor() : closedGrey();
  // Only the button name Open gets the grey picture; any other name, an empty one included, gets
  // the coloured one.
  m_picture = buttonName == QLatin1String("Open") ? QStringLiteral("assets/images/svg/storeDrawerGrey.svg")
                                                   : QStringLiteral("assets/images/svg/storeDrawer.svg");
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(6);
  auto *badge = new QLabel(m_badgeText, this);
  badge->setObjectName(QStringLiteral("drawerBadge"));
  badge->setFont(appFont(12, 700));
  badge->setAlignment(Qt::AlignCenter);
  badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 10px; padding: 3px 10px; }")
                           .arg(m_badgeColour.name(), readableTextOn(m_badgeColour).name()));
  column->addWidget(badge, 0, Qt::AlignHCenter);
  column->addStretch(1);
  auto *caption = new QLabel(name, this);
  caption->setObjectName(QStringLiteral("drawerName"));
  caption->setTextFormat(Qt::PlainText);
  caption->setWordWrap(true);
  caption->setAlignment(Qt::AlignCenter);
  caption->setFont(appFont(15, 700));
  caption->setStyleSheet(style::text(pureBlack()));
  column->addWidget(caption);
}

void DrawerContainer::mouseReleaseEvent(QMouseEvent *e) {
  // A release counts as a tap only for the left button and only inside the tile, so dragging off
  // the tile before letting go cancels it.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap) m_onTap();
}

void DrawerContainer::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The half-pixel inset keeps the one-pixel hairline border on whole pixels, so it is not clipped
  // at the edges.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.fillPath(path, pureWhite());
  p.setPen(hairline());
  p.drawPath(path);
  QSvgRenderer picture(assetFile(m_picture));
  // The picture is a square starting 40 from the top, with at least 20 free on each side and 50
  // below. A 180 by 228 tile gives side min(140, 138) = 138. The picture is not drawn when the
  // side is 10 or less.
  const int side = qMin(width() - 40, height() - 90);
  if (side > 10) picture.render(&p, QRectF((width() - side) / 2.0, 40, side, side));
}

DrawerListView::DrawerListView(QWidget *parent) : QWidget(parent) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void DrawerListView::addTile(QWidget *tile) {
  // The grid becomes the tile's parent. A child added to a widget that is already visible stays
  // hidden until show is called.
  tile->setParent(this);
  tile->show();
  m_tiles.append(tile);
  place(width());
  // updateGeometry makes the layout ask heightForWidth again, since a new tile can start a new
  // row.
  updateGeometry();
}

namespace {
struct Grid {
  int columns, tileWidth, tileHeight;
};
Grid gridFor(int width, int count) {
  // Widths below one tile count as one tile width. Columns are chosen so that that many 180-wide
  // tiles and their gaps fit, so tileWidth always works out to 180. For a width of 600, (620)/200
  // gives 3 columns.
  const int w = qMax(width, DrawerListView::kMaxTileWidth);
  int columns = qMax(1, (w + DrawerListView::kGap) / (DrawerListView::kMaxTileWidth + DrawerListView::kGap));
  // There are never more columns than tiles, so two tiles in a wide view make one row of two. With
  // no tiles the column count is left as computed.
  if (count > 0) columns = qMin(columns, qMax(1, count));
  const int tileWidth = qMin(DrawerListView::kMaxTileWidth, (w - DrawerListView::kGap * (columns - 1)) / columns);
  // The height keeps the 15 to 19 ratio in integer arithmetic: 180 wide gives 228 high.
  return {columns, tileWidth, tileWidth * 19 / 15};
}
} // namespace

int DrawerListView::heightForWidth(int width) const {
  if (m_tiles.isEmpty()) return 0;
  const Grid g = gridFor(width, int(m_tiles.size()));
  // Rows round up. Seven tiles in 3 columns make 3 rows, so the height is 3*228 + 2*20 = 724.
  const int rows = int((m_tiles.size() + g.columns - 1) / g.columns);
  return rows * g.tileHeight + (rows - 1) * kGap;
}

// Before the first resize the width is 0, so the hint assumes a width of 600.
QSize DrawerListView::sizeHint() const { return QSize(kMaxTileWidth, heightForWidth(width() > 0 ? width() : 600)); }

void DrawerListView::resizeEvent(QResizeEvent *) { place(width()); }

void DrawerListView::place(int width) {
  // A zero width, as before the first layout pass, leaves the tiles where they are; resizeEvent
  // places them once a width is known.
  if (width <= 0) return;
  const Grid g = gridFor(width, int(m_tiles.size()));
  for (int i = 0; i < m_tiles.size(); ++i) {
    const int r = i / g.columns, c = i % g.columns;
    // Tiles fill row by row from the top left; any width left over stays free on the right.
    m_tiles[i]->setGeometry(c * (g.tileWidth + kGap), r * (g.tileHeight + kGap), g.tileWidth, g.tileHeight);
  }
}
