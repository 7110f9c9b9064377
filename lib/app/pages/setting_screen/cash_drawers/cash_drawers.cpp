/*
 * Builds the Cash Drawers settings tab as a titled column with two actions. A tappable tile points
 * the home screen at its Cash Management page and returns to it. An "Open Cash Drawer" button,
 * wrapped in a permission gate, starts the cash controller's printer-and-drawer task. Both
 * controllers are looked up once in the constructor and held through guarded pointers, so a
 * destroyed controller only skips its own part of the action.
 */
#include "app/pages/setting_screen/cash_drawers/cash_drawers.h"

#include "app/components/app_assets.h"
#include "app/components/app_text_style.h"
#include "app/components/buttons/app_theme_btn.h"
#include "app/components/permission/permission_wrapper.h"
#include "app/components/yellow_container.h"
#include "app/components/app_style.h"
#include "app/components/colors.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {
// A tile that runs an action when tapped.
class TapTile : public YellowContainer {
public:
  // The tile is fixed at 250 by 53, the same width as the open button placed below it.
  TapTile(QWidget *child, std::function<void()> onTap)
      : YellowContainer(child, 250, 53), m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

protected:
  void mouseReleaseEvent(QMouseEvent *e) override {
    // Fires only when the left button is released inside the tile, so pressing and dragging off it
    // cancels the tap; a null action is ignored.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap) m_onTap();
  }

private:
  std::function<void()> m_onTap;
};
} // namespace

CashDrawers::CashDrawers(QWidget *parent)
    : QWidget(parent), m_home(Get::find<HomeScreenController>()), m_cash(Get::find<CashController>()) {
  setObjectName(QStringLiteral("CashDrawers"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(30, 30, 30, 30);
  column->setSpacing(20);
  auto *title = new QLabel(QStringLiteral("Cash Drawers"), this);
  title->setFont(appFont(20, 700));
  title->setStyleSheet(style::text(pureBlack()));
  column->addWidget(title);

  auto *content = new QWidget();
  auto *row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  auto *icon = new QLabel(content);
  icon->setPixmap(QIcon(assetFile(QStringLiteral("assets/icons/svg/Cash_ManagementN.svg"))).pixmap(22, 22));
  auto *text = new QLabel(QStringLiteral("Manage Cash Drawers"), content);
  text->setFont(appFont(15, 700));
  text->setStyleSheet(style::text(pureWhite()));
  // The icon and text let clicks pass through, so a tap on them reaches the tile's release handler
  // instead of being eaten by the labels.
  for (QWidget *w : {static_cast<QWidget *>(icon), static_cast<QWidget *>(text)})
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(icon);
  row->addWidget(text);
  m_manage = new TapTile(content, [this] { redirectToCashManagementScreen(); });
  m_manage->setObjectName(QStringLiteral("manageCashDrawers"));
  column->addWidget(m_manage);

  // The button's lambda captures this guarded copy rather than this, so a click after the
  // controller is gone starts no task.
  QPointer<CashController> cash = m_cash;
  auto *open = new AppThemeBtn(false, QStringLiteral("Open Cash Drawer"), [cash] {
    if (cash) startTask(cash->initializePrinterAndOpenDrawer(), "drawer kick");
  }, 50, 250, std::nullopt, QIcon(assetFile(QStringLiteral("assets/icons/svg/dollar.svg"))));
  open->setObjectName(QStringLiteral("openCashDrawer"));
  // The tab's two actions read in one type size.
  open->setFont(text->font());
  // The wrapper decides from the permission whether the button is shown; m_open takes whatever
  // child it exposes, which is null without the permission.
  auto *gate = new PermissionWrapper(open, false, QStringLiteral("POS_VIEW_CASH_MANAGEMENT"), nullptr, this);
  m_open = gate->child();
  column->addWidget(gate, 0, Qt::AlignLeft);
  column->addStretch(1);
}

void CashDrawers::redirectToCashManagementScreen() {
  // The index is set before the push, so the home screen is already on page 2 when it comes back
  // into view.
  if (m_home) m_home->pageIndex = 2;
  // "/home" is single-instance: this returns to the home screen, now on its Cash Management page.
  if (Navigator *nav = Navigator::instance()) nav->push(QStringLiteral("/home"));
}
