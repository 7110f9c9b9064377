/*
 * Builds the home screen's navigation column: a fixed-width widget filled with the app colour, the
 * logo, and one NavBarItem per visible entry of the static entry list. m_items keeps a slot for
 * every entry, including hidden ones, so an entry's index, its item and the index sent by
 * entryTapped all stay aligned. setSelectedIndex moves the highlight without rebuilding the
 * column.
 */
#include "app/pages/custom_drawer/custom_drawer.h"

#include "app/components/app_assets.h"
#include "app/components/colors.h"
#include "app/pages/custom_drawer/nav_bar_item.h"

#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace {
// Prefers the PNG logo and falls back to rendering the SVG. Either way the pixmap has size×dpr
// device pixels; for example, 56 at a ratio of 2 gives 112×112. If neither file can be used, an
// empty pixmap is returned and the label shows nothing.
QPixmap logoPixmap(int size, qreal dpr) {
  const QString png = assetFile(QStringLiteral("assets/images/png/drawerN.png"));
  if (QFile::exists(png)) {
    QPixmap pm(png);
    // KeepAspectRatio can make one side shorter than size×dpr when the PNG is not square.
    if (!pm.isNull()) return pm.scaled(QSize(size, size) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  const QString svg = assetFile(QStringLiteral("assets/images/svg/drawerN.svg"));
  QSvgRenderer renderer(svg);
  if (!renderer.isValid()) return {};
  QPixmap pm(QSize(size, size) * dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  renderer.render(&p);
  return pm;
}
} // namespace

// Built once on the first call and shared after that. The "Reconciliation" entry is hidden, yet it
// keeps index 5 so that the entries after it keep their indexes.
const QList<NavEntry> &CustomDrawer::entries() {
  static const QList<NavEntry> list{
      {QStringLiteral("assets/icons/svg/SalesN.svg"), QStringLiteral("Sales"), true},
      {QStringLiteral("assets/icons/svg/CustomerN.svg"), QStringLiteral("Customer"), true},
      {QStringLiteral("assets/icons/svg/Cash_ManagementN.svg"), QStringLiteral("Cash \nManagement"), true},
      {QStringLiteral("assets/icons/svg/invoiceN.svg"), QStringLiteral("Invoice"), true},
      {QStringLiteral("assets/icons/svg/SettingN.svg"), QStringLiteral("Setting"), true},
      {QStringLiteral("assets/icons/svg/SettingN.svg"), QStringLiteral("Reconciliation"), false},
      {QStringLiteral("assets/icons/svg/profileN.svg"), QStringLiteral("Profile"), true},
      {QStringLiteral("assets/icons/svg/logoutN.svg"), QStringLiteral("Logout"), true},
  };
  return list;
}

CustomDrawer::CustomDrawer(int selectedIndex, QWidget *parent) : QWidget(parent), m_selected(selectedIndex) {
  setObjectName(QStringLiteral("CustomDrawer"));
  setFixedWidth(kWidth);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 16, 0, 16);
  layout->setSpacing(4);

  auto *logo = new QLabel(this);
  logo->setObjectName(QStringLiteral("drawerLogo"));
  const qreal dpr = devicePixelRatioF();
  QPixmap pm = logoPixmap(56, dpr);
  // Setting the device pixel ratio makes the 112-pixel image above lay out as 56 logical pixels,
  // so it stays sharp on high-density screens.
  pm.setDevicePixelRatio(dpr);
  logo->setPixmap(pm);
  logo->setAlignment(Qt::AlignCenter);
  layout->addWidget(logo);
  layout->addSpacing(16);

  const QList<NavEntry> &list = entries();
  // A hidden entry gets a nullptr slot instead of being skipped, so m_items[i] always belongs to
  // entries()[i].
  for (int i = 0; i < list.size(); ++i) {
    if (!list[i].visible) {
      m_items.append(nullptr);
      continue;
    }
    auto *item = new NavBarItem(list[i].icon, list[i].label, i == m_selected, this);
    // i is captured by value, so each item emits the index of its own entry, hidden slots included
    // in the count.
    connect(item, &QAbstractButton::clicked, this, [this, i] { Q_EMIT entryTapped(i); });
    layout->addWidget(item);
    m_items.append(item);
  }
  layout->addStretch(1);
}

void CustomDrawer::setSelectedIndex(int index) {
  m_selected = index;
  for (int i = 0; i < m_items.size(); ++i) {
    // Hidden slots are skipped. An index with no visible item, such as 5 or one out of range,
    // leaves every item unselected.
    if (m_items[i]) m_items[i]->setSelected(i == index);
  }
}

NavBarItem *CustomDrawer::item(int index) const {
  // Out-of-range indexes and hidden entries both give nullptr.
  return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QList<NavBarItem *> CustomDrawer::items() const {
  QList<NavBarItem *> out;
  for (NavBarItem *i : m_items) {
    if (i) out.append(i);
  }
  return out;
}

void CustomDrawer::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), appColor());
}
