/*
 * Loads the application library, resolves its entry function and wraps it in an Engine that calls
 * that entry on a later event-loop turn. Plug-ins reach the engine through one registrar per name:
 * they publish QObject services by name, record that they registered, and ask for the host window.
 * Once the application attaches its root view, frame requests merge into one queued drawFrame,
 * which repaints the view and runs the pending next-frame callbacks once. shutDown marks the
 * engine detached, which blocks any later entry run or frame, and emits detached() a single time.
 */
#include "engine/engine.h"
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLibrary>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <exception>

namespace engine {

// Points at the most recently constructed engine; the destructor clears it only while it still
// points at that engine.
static Engine *g_current = nullptr;

std::unique_ptr<Engine> Engine::create(const Project &project, QWidget *view) {
  const QString path = project.appLibraryPath();
  if (!QFileInfo(path).isFile()) {
    std::fprintf(stderr, "engine: application library not found: %s\n", qUtf8Printable(path));
    return nullptr;
  }
  // The library stays loaded for the life of the process: it registers types and static objects with Qt.
  QLibrary library(path);
  library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
  if (!library.load()) {
    std::fprintf(stderr, "engine: cannot load %s: %s\n", qUtf8Printable(path), qUtf8Printable(library.errorString()));
    return nullptr;
  }
  auto entry = reinterpret_cast<AppEntryFunction>(library.resolve(kAppEntrySymbol));
  if (!entry) {
    std::fprintf(stderr, "engine: %s has no entry function %s\n", qUtf8Printable(path), kAppEntrySymbol);
    return nullptr;
  }
  return std::unique_ptr<Engine>(new Engine(project, view, entry));
}

Engine::Engine(const Project &project, QWidget *view, AppEntryFunction entry)
    : project_(project), view_(view), entry_(entry) {
  g_current = this;
  // The entry runs on the next loop turn, after the host has registered the plug-ins.
  QTimer::singleShot(0, this, &Engine::runEntry);
}

Engine::~Engine() {
  shutDown();
  if (g_current == this) g_current = nullptr;
}

Engine *Engine::current() { return g_current; }

void Engine::runEntry() {
  // The entry runs at most once, and never after shutDown, for example when the window closed
  // before the queued call fired.
  if (entryRan_ || detached_) return;
  entryRan_ = true;
  // An exception must not cross into the event loop: the start failed, the program ends with status 1.
  try {
    entry_(this);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "engine: the application's entry failed: %s\n", e.what());
    QCoreApplication::exit(1);
  } catch (...) {
    std::fprintf(stderr, "engine: the application's entry failed\n");
    QCoreApplication::exit(1);
  }
}

QObject *Engine::service(const char *name) const {
  auto it = services_.constFind(QByteArray(name));
  // services_ holds QPointer values, so a service deleted elsewhere yields nullptr here instead of
  // a dangling pointer.
  return it == services_.constEnd() ? nullptr : it->data();
}

QStringList Engine::entryArguments() const {
  QStringList list;
  for (const auto &a : project_.entryArguments()) list << QString::fromStdString(a);
  return list;
}

QString Engine::assetsPath() const { return project_.assetsPath(); }

QString Engine::assetPath(const QString &key) const {
  // For example "env/.env" becomes <base>/app_assets/env/.env; cleanPath also removes doubled
  // slashes and resolves "." and ".." segments.
  return QDir::cleanPath(assetsPath() + QLatin1Char('/') + key);
}

void Engine::attachRootView(QWidget *view) {
  if (!view_ || !view) return;
  auto *layout = qobject_cast<QVBoxLayout *>(view_->layout());
  // A margin-free, spacing-free QVBoxLayout is created only when the host view does not already
  // have a vertical box layout.
  if (!layout) {
    layout = new QVBoxLayout(view_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
  }
  // Replacing the root view removes the old one from the layout and deletes it on a later loop
  // turn. Attaching the same view again only re-adds it.
  if (rootView_ && rootView_ != view) {
    layout->removeWidget(rootView_);
    rootView_->deleteLater();
  }
  rootView_ = view;
  layout->addWidget(view);
  view->show();
  view->setFocus();
  // The first frame after attaching is what runs the next-frame callbacks, such as the host's
  // callback that shows its window.
  ScheduleFrame();
}

QWidget *Engine::hostWindow() const { return view_ ? view_->window() : nullptr; }

PluginRegistrar *Engine::GetRegistrarForPlugin(const QString &pluginName) {
  lookups_ << pluginName;
  // operator[] inserts an empty slot on the first lookup, so each name gets one registrar that
  // lives as long as the engine. lookups_ still records every call, repeats included.
  auto &slot = registrars_[pluginName];
  if (!slot) slot = std::make_unique<PluginRegistrar>(this, pluginName);
  return slot.get();
}

void Engine::addService(const char *name, QObject *service) {
  if (!service) return;
  // A service without a parent becomes a child of the engine, so Qt deletes it with the engine;
  // one that has a parent keeps its owner. Inserting under an existing name replaces the earlier
  // entry.
  if (!service->parent()) service->setParent(this);
  services_.insert(QByteArray(name), service);
}

void Engine::recordRegistration(const QString &pluginName) {
  // Keeps the order of first registration and ignores repeats, so a plug-in that publishes two
  // services is listed once.
  if (!registered_.contains(pluginName)) registered_ << pluginName;
}

void Engine::SetNextFrameCallback(std::function<void()> callback) {
  nextFrameCallbacks_.push_back(std::move(callback));
}

void Engine::ScheduleFrame() {
  // No frame is drawn before the application has given a view.
  if (!rootView_ || frameScheduled_ || detached_) return;
  // This flag merges requests: three calls made before the queued draw runs produce one frame.
  frameScheduled_ = true;
  QTimer::singleShot(0, this, &Engine::drawFrame);
}

void Engine::drawFrame() {
  frameScheduled_ = false;
  if (!rootView_ || detached_) return;
  rootView_->update();
  // The callbacks are moved out before running, so one added from inside a callback waits for the
  // following frame. The clear leaves the moved-from vector reliably empty.
  auto callbacks = std::move(nextFrameCallbacks_);
  nextFrameCallbacks_.clear();
  for (auto &cb : callbacks) cb();
}

void Engine::ReloadSystemFonts() {
  if (!view_) return;
  QEvent e(QEvent::ApplicationFontChange);
  // The event is sent synchronously to every descendant widget of the host view; findChildren does
  // not include the view itself.
  for (QWidget *w : view_->findChildren<QWidget *>()) QCoreApplication::sendEvent(w, &e);
}

void Engine::shutDown() {
  if (detached_) return;
  // The flag is set before emitting, so a slot that calls shutDown again returns at once. Pending
  // next-frame callbacks are dropped without running.
  detached_ = true;
  nextFrameCallbacks_.clear();
  Q_EMIT detached();
}

} // namespace engine
