/*
 * Implements the overlay layers and the lookup of their host. Each layer is a child widget of its
 * host and installs itself as an event filter on it, so every host resize reapplies layerGeometry
 * and the layer keeps covering the host. showOverHost sizes and shows one layer, then restacks all
 * layers of that host by level. The default host sits in a guarded pointer set by setDefaultHost,
 * and hostFor prefers it over the context's window.
 */
#include "app/components/overlay_layer.h"

#include <QEvent>
#include <algorithm>

namespace {
// A QPointer, so it reads as null once the host widget is destroyed, and hostFor then falls back
// to the context's window.
QPointer<QWidget> g_host;
}

OverlayLayer::OverlayLayer(QWidget *host, Level level) : QWidget(host), m_level(level), m_host(host) {
  setAttribute(Qt::WA_NoSystemBackground);
  if (host) {
    host->installEventFilter(this);
  }
}

OverlayLayer::~OverlayLayer() = default;

void OverlayLayer::attachTo(QWidget *host) {
  // Re-attaching to the same host does nothing; otherwise the old host stops feeding resize events
  // to this layer before the new one starts.
  if (host == m_host) return;
  if (m_host) m_host->removeEventFilter(this);
  m_host = host;
  setParent(host);
  if (host) {
    host->installEventFilter(this);
    updateLayerGeometry();
  }
}

void OverlayLayer::updateLayerGeometry() {
  if (m_host) setGeometry(layerGeometry(m_host->rect()));
}

void OverlayLayer::showOverHost() {
  updateLayerGeometry();
  show();
  overlay::restack(m_host);
}

bool OverlayLayer::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_host && event->type() == QEvent::Resize) updateLayerGeometry();
  return QWidget::eventFilter(watched, event);
}

namespace overlay {

void setDefaultHost(QWidget *host) { g_host = host; }
QWidget *defaultHost() { return g_host; }

QWidget *hostFor(QObject *context) {
  if (g_host) return g_host;
  // Walks up the QObject parents until it finds a widget and returns that widget's top-level
  // window; a context with no widget ancestor gives nullptr.
  for (QObject *o = context; o; o = o->parent()) {
    if (auto *w = qobject_cast<QWidget *>(o)) return w->window();
  }
  return nullptr;
}

void restack(QWidget *host) {
  if (!host) return;
  QList<OverlayLayer *> layers;
  for (QObject *c : host->children()) {
    if (auto *l = qobject_cast<OverlayLayer *>(c)) layers.append(l);
  }
  // The stable sort keeps the host's child order within a level; raising in ascending level leaves
  // the highest level on top.
  std::stable_sort(layers.begin(), layers.end(),
                   [](const OverlayLayer *a, const OverlayLayer *b) { return a->level() < b->level(); });
  for (OverlayLayer *l : layers) l->raise();
}

} // namespace overlay
