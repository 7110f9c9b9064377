/*
 * Builds the Cash Management page as a permission gate around a body host whose body is discarded
 * and rebuilt whole on each change. Offline, the body is one offline drawer tile. Online, it is
 * the safe card, this device's drawers and the other drawers. Changes to the cash controller's
 * observables, and to the offline controller's when one exists, queue at most one rebuild for the
 * next turn of the event loop. After kStartDelayMs, start reads the POS profile name, loads the
 * drawer list when online, clears m_loading and emits loaded.
 */
#include "app/pages/cashmanagement_screen/Screens/cashmanagementscreen.h"
#include "app/model/route_args.h"

#include "app/components/app_assets.h"
#include "app/components/app_style.h"
#include "app/components/colors.h"
#include "app/components/app_text_style.h"
#include "app/components/permission/permission_wrapper.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/pages/cashmanagement_screen/custom_widgets/cash_widgets.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcCashPage, "pos.cash.page", QtInfoMsg)

namespace {
QLabel *heading(const QString &text, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setObjectName(QStringLiteral("heading"));
  l->setFont(appFont(18, 700));
  l->setStyleSheet(style::text(pureBlack()));
  return l;
}
QLabel *note(const QString &text, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setFont(appFont(15, 500));
  l->setStyleSheet(style::text(captionText()));
  return l;
}

// The safe card: the picture and "Main Drawers" on a white card, grey while the safe is dimmed, with the
// status badge over its top edge.
class SafeCard : public QWidget {
public:
  // isOpen goes only to the badge, and m_dimmed is read only when painting. A card therefore never
  // changes after it is built, and a status change needs a new card, which rebuild makes.
  SafeCard(bool dimmed, bool isOpen, std::function<void()> onTap, QWidget *parent)
      : QWidget(parent), m_dimmed(dimmed), m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("safeCard"));
    setFixedSize(220, 230);
    setCursor(Qt::PointingHandCursor);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 10);
    auto *badge = new SafeDrawerStatusBadge(isOpen, false, true, this);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    column->addStretch(1);
    auto *caption = new QLabel(QStringLiteral("Main Drawers"), this);
    caption->setFont(appFont(15, 700));
    caption->setStyleSheet(style::text(pureBlack()));
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);
  }
  bool dimmed() const { return m_dimmed; }

protected:
  // The rect is inset by half a pixel so the one-pixel border is drawn on pixel centres and is not
  // clipped at the edge. For the 220-wide card, the 140-square picture starts at x = (220 - 140) /
  // 2 = 40. The SVG is read from its file again on every paint.
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(path, m_dimmed ? hairline() : pureWhite());
    p.setPen(hairline());
    p.drawPath(path);
    QSvgRenderer picture(assetFile(QStringLiteral("assets/images/svg/store_safe.svg")));
    picture.render(&p, QRectF((width() - 140) / 2.0, 42, 140, 140));
  }
  // Fires only when the left button is released inside the card, so dragging off the card before
  // release cancels the tap.
  void mouseReleaseEvent(QMouseEvent *e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap) m_onTap();
  }

private:
  bool m_dimmed;
  std::function<void()> m_onTap;
};

// Does nothing when no Navigator exists. The id may be empty, for example for a safe card built
// while no safe record was known.
void openSafeDrawerPage(bool isSafe, const QString &id) {
  if (Navigator *nav = Navigator::instance())
    nav->push(QStringLiteral("/store_safe_cash_manage"), QVariant::fromValue(StoreSafeCashManageArgs{isSafe, id}));
}
} // namespace

CashmanagementScreen::CashmanagementScreen(QWidget *parent)
    : QWidget(parent), m_cash(Get::find<CashController>()), m_offline(Get::tryFind<OfflineController>()) {
  setObjectName(QStringLiteral("CashmanagementScreen"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new CashAppBar(true, this));
  m_bodyHost = new QWidget();
  m_bodyLayout = new QVBoxLayout(m_bodyHost);
  m_bodyLayout->setContentsMargins(24, 16, 24, 16);
  // Without the permission, m_bodyHost is nulled before any listener is connected or start is
  // scheduled, so rebuild returns at once and nothing loads.
  auto *gate = new PermissionWrapper(m_bodyHost, true, QStringLiteral("POS_VIEW_CASH_MANAGEMENT"), nullptr, this);
  column->addWidget(gate, 1);
  if (!gate->isAllowed()) {
    m_bodyHost = nullptr;
    return;
  }
  // m_rebuildQueued merges a burst of changes: if five observables change in one turn, one timer
  // is armed and rebuild runs once.
  const auto queue = [this] {
    if (m_rebuildQueued) return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
      m_rebuildQueued = false;
      rebuild();
    });
  };
  for (ObservableBase *o : std::initializer_list<ObservableBase *>{&m_cash->myDrawers, &m_cash->otherDrawers,
                                                                  &m_cash->isDrawerListLoaded, &m_cash->safe,
                                                                  &m_cash->isSafeDimmed})
    connect(o, &ObservableBase::changed, this, queue);
  if (m_offline) {
    connect(&m_offline->isOfflineMode, &ObservableBase::changed, this, queue);
    connect(&m_offline->offlineDrawerStatus, &ObservableBase::changed, this, queue);
  }
  // The first body is built now with m_loading still true, so the drawer sections show
  // "Loading..." until start finishes.
  rebuild();
  QTimer::singleShot(kStartDelayMs, this, [this] { start(); });
}

void CashmanagementScreen::start() {
  QPointer<CashmanagementScreen> self(this);
  // The guard is passed as a coroutine parameter, so it lives in the coroutine frame instead of a
  // lambda capture that ends with the lambda temporary. The uses before the first co_await run
  // synchronously inside start, while the page is still alive.
  startTask([](QPointer<CashmanagementScreen> self) -> QCoro::Task<void> {
    CashController *cash = self->m_cash;
    // Setting the controller flag false makes buildOnline show "Loading..." and also queues a
    // rebuild through the connection above.
    cash->isDrawerListLoaded = false;
    try {
      // A missing or empty profile name turns on the red warning. If reading it throws, m_noDrawer
      // keeps its previous value.
      self->m_posProfileName = getSelectedPOSProfileName().value_or(QString());
      self->m_noDrawer = self->m_posProfileName.isEmpty();
    } catch (const std::exception &e) {
      qCWarning(lcCashPage) << "error in initing posProfileName and empty for drawer cash" << e.what();
    }
    self->rebuild();
    const bool offline = self->m_offline && self->m_offline->isOfflineMode();
    // Offline, no load happens, so m_loading clears and loaded is emitted at once.
    if (!offline) co_await cash->initDrawerListData(self.data());
    // The page may have been destroyed during the load, so the guard is checked before touching
    // any member.
    if (!self) co_return;
    self->m_loading = false;
    self->rebuild();
    Q_EMIT self->loaded();
  }(self), "cash page start");
}

// The old body is detached and hidden at once but freed with deleteLater, so a widget of it that
// is still handling an event is not freed under itself.
void CashmanagementScreen::rebuild() {
  if (!m_bodyHost) return;
  if (m_body) {
    m_bodyLayout->removeWidget(m_body);
    m_body->hide();
    m_body->deleteLater();
  }
  // Without an offline controller, the page is always built online.
  const bool offline = m_offline && m_offline->isOfflineMode();
  m_body = offline ? buildOffline() : buildOnline();
  m_bodyLayout->addWidget(m_body);
  m_body->show();
  m_bodyLayout->activate(); // laid out now, not on a later turn of the loop
}

QWidget *CashmanagementScreen::buildOffline() {
  auto *body = new QWidget();
  auto *column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(heading(QStringLiteral("My Offline Drawers"), body));
  auto *grid = new DrawerListView(body);
  // The tap toggles the offline drawer flag. The resulting change of offlineDrawerStatus queues a
  // rebuild that draws the new state.
  grid->addTile(new DrawerContainer(QString(), true, QStringLiteral("OFFLINE"), QStringLiteral("OFFLINE"), [this] {
    if (m_offline) m_offline->toggleOfflineDrawerStatus();
  }));
  column->addWidget(grid);
  column->addStretch(1);
  return body;
}

QWidget *CashmanagementScreen::buildOnline() {
  auto *body = new QWidget();
  auto *column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  // Both flags are needed: drawer lists the controller holds from an earlier visit still show
  // "Loading..." on a new page until this page's own start has finished.
  const bool loaded = m_cash->isDrawerListLoaded() && !m_loading;

  // The lambda captures loaded by reference and picks one of three views: loading note, "No
  // Drawers Found", or a scrolling grid of tiles.
  const auto drawerSection = [&](const QList<DrawerModelData> &drawers, QWidget *parent) -> QWidget * {
    auto *section = new QWidget(parent);
    auto *s = new QVBoxLayout(section);
    s->setContentsMargins(0, 0, 0, 0);
    s->setSpacing(8);
    if (!loaded) {
      s->addWidget(note(QStringLiteral("Loading..."), section));
      s->addStretch(1);
    } else if (drawers.isEmpty()) {
      s->addWidget(note(QStringLiteral("No Drawers Found"), section));
      s->addStretch(1);
    } else {
      auto *grid = new DrawerListView();
      for (const DrawerModelData &d : drawers) {
        // A drawer without an id gets an empty one, captured by value, so its tile opens the
        // drawer page with an empty id.
        const QString id = d.id.value_or(QString());
        grid->addTile(new DrawerContainer(d.openedByDeviceId, false, d.name.value_or(QString()),
                                          d.buttonName.value_or(QString()), [id] { openSafeDrawerPage(false, id); }));
      }
      auto *scroll = new QScrollArea(section);
      scroll->setWidgetResizable(true);
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setWidget(grid);
      s->addWidget(scroll, 1);
    }
    return section;
  };

  // Upper part: the safe on the left, this device's drawers on the right.
  auto *upper = new QWidget(body);
  auto *row = new QHBoxLayout(upper);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(30);
  auto *left = new QWidget(upper);
  auto *l = new QVBoxLayout(left);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(heading(QStringLiteral("Store's Safe Drawers"), left));
  // With no safe record, the card shows a closed badge and its tap passes an empty id.
  const std::optional<SafeRecord> safe = m_cash->safe();
  const bool safeOpen = safe && safe->isOpen;
  const QString safeId = safe ? safe->id : QString();
  l->addWidget(new SafeCard(m_cash->isSafeDimmed(), safeOpen,
                            [safeId] { openSafeDrawerPage(true, safeId); }, left));
  l->addStretch(1);
  row->addWidget(left);
  auto *right = new QWidget(upper);
  auto *r = new QVBoxLayout(right);
  r->setContentsMargins(0, 0, 0, 0);
  r->addWidget(heading(QStringLiteral("My Drawers"), right));
  r->addWidget(drawerSection(m_cash->myDrawers(), right), 1);
  // The warning stays until a later start reads a non-empty profile name; drawer changes do not
  // clear it.
  if (m_noDrawer) {
    auto *warning = new QLabel(QStringLiteral("All Drawers are closed!\nPlease open a drawer below before creating invoices!"),
                               right);
    warning->setObjectName(QStringLiteral("noDrawerWarning"));
    warning->setWordWrap(true);
    warning->setFont(appFont(15, 700));
    warning->setStyleSheet(style::sheet(QStringLiteral("QLabel { background: @dangerRed; color: @pureWhite; border-radius: 8px; padding: 10px; }")));
    r->addWidget(warning);
  }
  row->addWidget(right, 1);
  // The stretch factors 15 and 16 split the height between the upper and lower parts in that
  // ratio.
  column->addWidget(upper, 15);

  auto *lower = new QWidget(body);
  auto *lo = new QVBoxLayout(lower);
  lo->setContentsMargins(0, 0, 0, 0);
  lo->addWidget(heading(QStringLiteral("Other Drawers"), lower));
  lo->addWidget(drawerSection(m_cash->otherDrawers(), lower), 1);
  column->addWidget(lower, 16);
  return body;
}
