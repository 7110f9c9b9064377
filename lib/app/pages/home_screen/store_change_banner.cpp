/*
 * Builds the store change notice row and keeps it in step with StoreChangeController. The row
 * holds a wrapped message, "Try again", which replaces the whole navigation stack with the
 * controller's route, and "Keep …", which calls keep(). A change to the controller's notice,
 * chosen store, open drawers or changing flag reruns refresh(). refresh() sets the text, picks
 * which buttons show and hides the whole banner while the notice is empty. With no controller the
 * text is empty, so the banner stays hidden.
 */
#include "app/pages/home_screen/store_change_banner.h"

#include "app/components/app_style.h"
#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/auth_controller/store_change_controller.h"
#include "core/navigator.h"
#include "core/shown_text.h"

#include <QHBoxLayout>

StoreChangeBanner::StoreChangeBanner(StoreChangeController *change, QWidget *parent)
    : QWidget(parent), m_change(change) {
  setObjectName(QStringLiteral("storeChangeBanner"));
  // Without a styled background a plain QWidget would not paint the stylesheet's fill and bottom
  // border.
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(style::sheet(QStringLiteral("#storeChangeBanner { background: @noticeFill; border-bottom: 1px solid @noticeBorder; }")));
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 16, 8);
  row->setSpacing(16);
  m_message = new QLabel(this);
  m_message->setObjectName(QStringLiteral("storeChangeNotice"));
  m_message->setTextFormat(Qt::PlainText);
  m_message->setWordWrap(true);
  m_message->setFont(appFont(14, 500));
  m_message->setStyleSheet(style::text(inkText()));
  row->addWidget(m_message, 1);
  m_tryAgain = new QPushButton(QStringLiteral("Try again"), this);
  m_tryAgain->setObjectName(QStringLiteral("storeChangeTryAgain"));
  m_tryAgain->setCursor(Qt::PointingHandCursor);
  // NoFocus keeps a tap from moving keyboard focus off the page onto the button.
  m_tryAgain->setFocusPolicy(Qt::NoFocus);
  m_tryAgain->setStyleSheet(style::sheet(QStringLiteral("QPushButton { background: @appColor; color: @pureWhite; border-radius: 6px; "
                                                        "padding: 6px 16px; }")));
  row->addWidget(m_tryAgain, 0, Qt::AlignVCenter);
  // The lambda captures nothing and asks for the navigator at click time; when there is no
  // Navigator instance the tap does nothing.
  connect(m_tryAgain, &QPushButton::clicked, this, [] {
    if (Navigator *nav = Navigator::instance()) nav->replaceAll(QString::fromLatin1(StoreChangeController::kRoute));
  });
  m_keep = new QPushButton(this);
  m_keep->setObjectName(QStringLiteral("storeChangeKeep"));
  m_keep->setCursor(Qt::PointingHandCursor);
  m_keep->setFocusPolicy(Qt::NoFocus);
  m_keep->setStyleSheet(style::sheet(QStringLiteral("QPushButton { background: @pureWhite; color: @appColor; border: 1px solid "
                                                    "@appColor; border-radius: 6px; padding: 5px 15px; }")));
  row->addWidget(m_keep, 0, Qt::AlignVCenter);
  // m_change is a QPointer, so once the controller is destroyed the tap does nothing instead of
  // using a dangling pointer.
  connect(m_keep, &QPushButton::clicked, this, [this] {
    if (m_change) m_change->keep();
  });
  // Without a controller nothing is connected, and the single refresh() below leaves the banner
  // hidden.
  if (m_change) {
    connect(&m_change->notice, &ObservableBase::changed, this, &StoreChangeBanner::refresh);
    connect(&m_change->chosen, &ObservableBase::changed, this, &StoreChangeBanner::refresh);
    connect(&m_change->openDrawers, &ObservableBase::changed, this, &StoreChangeBanner::refresh);
    connect(&m_change->isChanging, &ObservableBase::changed, this, &StoreChangeBanner::refresh);
  }
  // Runs once here so the first showing matches the controller's current values, not only later
  // changes.
  refresh();
}

void StoreChangeBanner::refresh() {
  const QString text = m_change ? m_change->notice.value() : QString();
  m_message->setText(text);
  const bool byCashier = m_change && m_change->chosen.value().has_value();
  const bool changing = m_change && m_change->isChanging.value();
  // A named store waits for the drawers; a chosen one is tried when asked (and refused while one is open).
  m_tryAgain->setVisible(m_change && !changing && (byCashier || m_change->openDrawers.value().isEmpty()));
  m_keep->setVisible(byCashier && !changing);
  if (byCashier) {
    // The Keep label names the terminal's own store, shortened by shown_text::brief; with no store
    // or an empty name it falls back to generic wording.
    const std::optional<GetStoreData> terminal = AuthenticationController::deviceWarehouse();
    const QString name = terminal ? shown_text::brief(terminal->name.value_or(QString())) : QString();
    m_keep->setText(name.isEmpty() ? QStringLiteral("Keep this terminal's store") : QStringLiteral("Keep %1").arg(name));
  }
  // An empty notice hides the whole row, buttons included.
  setVisible(!text.isEmpty());
}
