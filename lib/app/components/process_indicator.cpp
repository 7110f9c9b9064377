/*
 * One busy overlay serves the whole process. Circle keeps a shown flag and a guarded pointer to a
 * single ProcessIndicator; it creates the indicator on the first show and attaches it to the new
 * host on later shows. The spin timer runs only while the overlay is visible, and every pointer
 * event is accepted so nothing beneath reacts.
 */
#include "app/components/process_indicator.h"

#include "app/components/colors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

ProcessIndicator::ProcessIndicator(QWidget *host) : OverlayLayer(host, BusyLevel) {
  setAttribute(Qt::WA_TranslucentBackground);
  m_spin.setInterval(30);
  connect(&m_spin, &QTimer::timeout, this, [this] {
    // Each 30 ms tick turns the arc 12 degrees, so one full turn takes 30 ticks, about 0.9 s.
    m_angle = (m_angle + 12) % 360;
    update();
  });
  hide();
}

void ProcessIndicator::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(pureBlack(), 3);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  // A 36 x 36 square centred in the overlay. The arc below gives its angles in sixteenths of a
  // degree, as QPainter expects.
  const QRectF r(width() / 2.0 - 18, height() / 2.0 - 18, 36, 36);
  // A three-quarter arc that turns while the overlay is shown.
  p.drawArc(r, -m_angle * 16, 270 * 16);
}

void ProcessIndicator::showEvent(QShowEvent *) { m_spin.start(); }
void ProcessIndicator::hideEvent(QHideEvent *) { m_spin.stop(); }
void ProcessIndicator::mousePressEvent(QMouseEvent *e) { e->accept(); }
void ProcessIndicator::mouseReleaseEvent(QMouseEvent *e) { e->accept(); }
void ProcessIndicator::mouseDoubleClickEvent(QMouseEvent *e) { e->accept(); }
void ProcessIndicator::wheelEvent(QWheelEvent *e) { e->accept(); }

namespace {
bool g_shown = false;
QPointer<ProcessIndicator> g_entry;
} // namespace

void Circle::show(QObject *context) {
  if (g_shown) return;
  g_shown = true;
  QWidget *host = overlay::hostFor(context);
  if (!host) return; // nowhere to show it; the flag still marks the overlay as requested
  if (!g_entry) g_entry = new ProcessIndicator(host);
  else g_entry->attachTo(host);
  g_entry->showOverHost();
}

void Circle::removeOverlay() {
  g_shown = false;
  if (g_entry) g_entry->hide();
}

bool Circle::isShown() { return g_shown; }
ProcessIndicator *Circle::viewEntry() { return g_entry; }
