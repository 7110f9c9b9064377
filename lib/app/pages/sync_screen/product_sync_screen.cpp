/*
 * Builds the "Product Sync" settings tab and keeps it in step with ProductSyncManager. The
 * constructor lays out the last-sync line, the progress block, the counts and the button row. It
 * then connects each observable of the manager that the tab shows, and its own online flag, to
 * refresh, which redraws everything from their current values. A press runs syncProducts through
 * _handleSyncPress and reports the outcome as a toast. The connectivity signal and the first check
 * in _checkConnectivity set online, and its change enables or disables the button through refresh.
 */
#include "app/pages/sync_screen/product_sync_screen.h"

#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/app_style.h"
#include "app/pages/sync_screen/sync_progress_block.h"
#include "core/navigator.h"
#include "core/task.h"
#include "utils/network_connectivity/network_connectivity.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

// The tab reads and starts runs on the manager's single instance, so the values it shows are the
// manager's, not copies held by the screen.
ProductSyncScreen::ProductSyncScreen(QWidget *parent) : QWidget(parent), m_manager(ProductSyncManager::instance()) {
  setObjectName(QStringLiteral("ProductSyncScreen"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);

  auto *lastRow = new QHBoxLayout;
  auto *lastTitle = new QLabel(QStringLiteral("Last Sync:"), this);
  lastTitle->setFont(appFont(17));
  lastTitle->setStyleSheet(style::text(mutedText()));
  m_lastSync = new QLabel(this);
  m_lastSync->setObjectName(QStringLiteral("lastSyncLabel"));
  m_lastSync->setTextFormat(Qt::PlainText);
  m_lastSync->setFont(appFont(24, 600));
  lastRow->addWidget(lastTitle);
  lastRow->addSpacing(8);
  lastRow->addWidget(m_lastSync);
  lastRow->addStretch();
  column->addLayout(lastRow);

  column->addSpacing(40);
  // The bar is 300 px wide; the block's height comes from its text row and the bar's fixed 20 px.
  m_progress = new SyncProgressBlock(300, this);
  // What is shown only at times (the progress while a run is under way, the "Last run" line after one) keeps
  // its room when it is not: "Sync Products" stays where the cashier found it.
  const auto keepRoom = [](QWidget *w) {
    QSizePolicy policy = w->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    w->setSizePolicy(policy);
  };
  keepRoom(m_progress);
  column->addWidget(m_progress, 0, Qt::AlignLeft);
  column->addSpacing(20);
  m_fetched = new QLabel(this);
  m_fetched->setObjectName(QStringLiteral("fetchedProductsLabel"));
  m_fetched->setTextFormat(Qt::PlainText);
  m_fetched->setFont(appFont(18, 700));
  column->addWidget(m_fetched);
  // The catalogue the till sells from: after a failed run the figures above are that run's.
  m_inUse = new QLabel(this);
  m_inUse->setObjectName(QStringLiteral("catalogueCountLabel"));
  m_inUse->setTextFormat(Qt::PlainText);
  m_inUse->setFont(appFont(16));
  m_inUse->setStyleSheet(style::text(captionText()));
  column->addWidget(m_inUse);
  // What the last run came to, with the rows it could not read named (a long list wraps).
  m_lastRun = new QLabel(this);
  m_lastRun->setObjectName(QStringLiteral("lastRunLabel"));
  m_lastRun->setTextFormat(Qt::PlainText);
  m_lastRun->setWordWrap(true);
  m_lastRun->setMaximumWidth(900);
  m_lastRun->setFont(appFont(14));
  m_lastRun->setStyleSheet(style::text(captionText()));
  m_lastRun->setText(QStringLiteral("Last run: "));
  // The prefix is set only so the label can measure a line at its maximum width; clearing it
  // afterwards leaves the label empty until refresh has a last run to show.
  m_lastRun->setMinimumHeight(m_lastRun->heightForWidth(m_lastRun->maximumWidth())); // one line of it
  m_lastRun->clear();
  keepRoom(m_lastRun);
  column->addWidget(m_lastRun);

  column->addSpacing(20);
  auto *buttonRow = new QHBoxLayout;
  m_button = new QPushButton(this);
  m_button->setObjectName(QStringLiteral("syncProductsButton"));
  m_button->setMinimumSize(180, 44);
  m_button->setCursor(Qt::PointingHandCursor);
  // A layout inside the button centres the text and the spinner between two stretches, so swapping
  // one for the other keeps the button's size and place.
  auto *inside = new QHBoxLayout(m_button);
  inside->setContentsMargins(16, 8, 16, 8);
  m_buttonText = new QLabel(QStringLiteral("Sync Products"), m_button);
  m_buttonText->setFont(appFont(16, 500));
  m_buttonText->setStyleSheet(style::sheet(QStringLiteral("color: @pureWhite; background: transparent;")));
  // Clicks on the text fall through to the button beneath it; the spinner is made the same way
  // below.
  m_buttonText->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_spinner = new SmallSpinner(20, m_button);
  m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
  inside->addStretch();
  inside->addWidget(m_buttonText);
  inside->addWidget(m_spinner);
  inside->addStretch();
  buttonRow->addWidget(m_button);
  buttonRow->addSpacing(20);
  m_notConnected = new QLabel(QStringLiteral("Not Connected"), this);
  m_notConnected->setObjectName(QStringLiteral("notConnectedLabel"));
  m_notConnected->setStyleSheet(style::text(dangerRed()));
  buttonRow->addWidget(m_notConnected);
  buttonRow->addStretch();
  column->addLayout(buttonRow);
  column->addStretch();

  // refresh reads every value afresh, so it does not matter which of these seven observables
  // changed, or in which order several change during a run.
  for (ObservableBase *o : {static_cast<ObservableBase *>(&m_manager.isSyncing),
                            static_cast<ObservableBase *>(&m_manager.lastSyncText),
                            static_cast<ObservableBase *>(&m_manager.fetchedCount),
                            static_cast<ObservableBase *>(&m_manager.totalCount),
                            static_cast<ObservableBase *>(&m_manager.catalogueCount),
                            static_cast<ObservableBase *>(&m_manager.lastRunText),
                            static_cast<ObservableBase *>(&online)})
    connect(o, &ObservableBase::changed, this, &ProductSyncScreen::refresh);
  // refresh disables the button while isSyncing is true, so presses during a run do not reach the
  // manager.
  connect(m_button, &QPushButton::clicked, this, [this] { startTask(_handleSyncPress(), "product sync button"); });
  // online is set from the reported connection kinds; its change reaches refresh through the loop
  // above.
  connect(&NetworkConnectivity::instance(), &NetworkConnectivity::connectivityChanged, this,
          [this](const QList<engine::ConnectionKind> &kinds) { online = NetworkConnectivity::anyRealConnection(kinds); });
  // The first refresh shows the manager's present values before any of them changes.
  refresh();
  // The stripes turn for the tab's whole life and stop in the destructor; the bar repaints for
  // them only while something is filled.
  m_progress->startAnimation();
  // online starts false, so the button is grey and disabled with "Not Connected" shown until this
  // check answers.
  startTask(_checkConnectivity(), "product sync connectivity");
}

ProductSyncScreen::~ProductSyncScreen() { m_progress->stopAnimation(); }

// Three parses are tried in turn. A text with a 'T' and three fraction digits fails the first and
// passes the second. A space-separated text with more fraction digits fails both; the space
// becomes 'T' and the text is cut to 23 characters, exactly the length of yyyy-MM-ddTHH:mm:ss.zzz,
// before the last try. Text none of them reads is shown unchanged.
QString ProductSyncScreen::lastSyncDisplay(const QString &lastSyncText) {
  if (lastSyncText.isEmpty()) return QStringLiteral("Sync First");
  QDateTime t = QDateTime::fromString(lastSyncText, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
  if (!t.isValid()) t = QDateTime::fromString(lastSyncText, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(QString(lastSyncText).replace(QLatin1Char(' '), QLatin1Char('T')).left(23),
                                              Qt::ISODateWithMs);
  return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : lastSyncText;
}

void ProductSyncScreen::refresh() {
  const bool syncing = m_manager.isSyncing.value();
  const bool isOnline = online.value();
  m_lastSync->setText(lastSyncDisplay(m_manager.lastSyncText.value()));
  const int fetched = m_manager.fetchedCount.value();
  const int total = m_manager.totalCount.value();
  // The progress shows only while a run is under way; the run's end fills it (rows left out are counted in
  // "Last run"), so it never stops short of 100 %.
  if (syncing) m_progress->setFraction(std::clamp(syncFraction(fetched, total), 0.0, 1.0));
  else if (m_runSeen) m_progress->setFraction(1.0);
  // Because m_runSeen follows isSyncing, the fill to 1.0 happens once, on the first refresh after
  // a run ends.
  m_runSeen = syncing;
  m_progress->setVisible(syncing);
  // Without a total of the back office (before a run, after a restart) the count stands alone.
  m_fetched->setText(total > 0 ? QStringLiteral("Fetched Products: %1/%2").arg(fetched).arg(total)
                               : QStringLiteral("Fetched Products: %1").arg(fetched));
  m_inUse->setText(QStringLiteral("Products in use: %1").arg(m_manager.catalogueCount.value()));
  const QString lastRun = m_manager.lastRunText.value();
  // "Last run" is blank while a run is under way and when the manager has nothing; an empty label
  // is hidden but keeps its room.
  m_lastRun->setText(syncing || lastRun.isEmpty() ? QString() : QStringLiteral("Last run: ") + lastRun);
  m_lastRun->setVisible(!m_lastRun->text().isEmpty());
  // The button is only grey when offline; during a run it keeps the app colour but is disabled and
  // shows the spinner.
  m_button->setEnabled(isOnline && !syncing);
  m_button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: 8px; border: none; }")
                              .arg(isOnline ? appColor().name() : inactiveGrey().name()));
  m_buttonText->setVisible(!syncing);
  m_spinner->setVisible(syncing);
  m_notConnected->setVisible(!isOnline);
}

// The screen can be destroyed while the check is awaited; the QPointer lets the result be dropped
// instead of written to a deleted object.
QCoro::Task<void> ProductSyncScreen::_checkConnectivity() {
  QPointer<ProductSyncScreen> self(this);
  const bool result = co_await NetworkConnectivity::check();
  if (self) online = result;
}

// Only the outcome and the Notifier are used after the await, not the screen's members. Without a
// Notifier no toast is shown. A completed run with unreadable rows gets the outcome's summary as
// an error toast, a clean one the success toast, a Failed one the error text. Any other kind shows
// nothing.
QCoro::Task<void> ProductSyncScreen::_handleSyncPress() {
  const SyncOutcome outcome = co_await m_manager.syncProducts();
  Notifier *n = Notifier::instance();
  if (!n) co_return;
  if (outcome.completed() && outcome.unreadableRows > 0)
    n->showToast(outcome.summary, QStringLiteral("Products synchronized; some left out"), QStringLiteral("error"));
  else if (outcome.completed())
    n->showToast(QStringLiteral("Products synchronized successfully"), QStringLiteral("Success"), QStringLiteral("success"));
  else if (outcome.kind == SyncOutcome::Kind::Failed)
    n->showToast(QStringLiteral("Sync failed: ") + outcome.error, QStringLiteral("Error"), QStringLiteral("error"));
}
