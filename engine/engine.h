#pragma once
// The UI engine the host starts: it loads the application library (data/app.so), runs its entry function
// once the plug-ins are registered, hosts the application's root view and publishes the plug-ins' services.
#include "engine/engine_export.h"
#include "engine/plugin_registrar.h"
#include "engine/project.h"
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QWidget>

namespace engine {

class Engine;

// Signature of the application library's exported entry function.
using AppEntryFunction = void (*)(Engine *engine);
inline constexpr const char *kAppEntrySymbol = "veltora_app_main";

class ENGINE_EXPORT Engine : public QObject {
  Q_OBJECT
public:
  // Loads the application library of `project`; nullptr when the library or its entry symbol is missing
  // (the reason goes to stderr). `view` is the widget the application's root view is placed in.
  static std::unique_ptr<Engine> create(const Project &project, QWidget *view);
  ~Engine() override;

  // The engine of this process (nullptr when there is none).
  static Engine *current();

  // A service published by a plug-in under `name` (engine/services.h names); nullptr when none.
  QObject *service(const char *name) const;
  template <class T> T *service(const char *name) const { return qobject_cast<T *>(service(name)); }

  // The application's entry arguments (strictly decoded UTF-8; an undecodable argument is "").
  QStringList entryArguments() const;
  // <data>/app_assets: holds env/ and assets/.
  QString assetsPath() const;
  // The file of an asset key ("env/.env", "assets/images/png/splash1.png").
  QString assetPath(const QString &key) const;
  const Project &project() const { return project_; }

  // Places the application's first (root) view; the host window shows at the next frame.
  void attachRootView(QWidget *view);
  QWidget *rootView() const { return rootView_; }
  // The top-level window the engine's view lives in.
  QWidget *hostWindow() const;

  // Plug-in registration (the host's side).
  PluginRegistrar *GetRegistrarForPlugin(const QString &pluginName);
  // Names looked up through GetRegistrarForPlugin, in order.
  QStringList registrarLookups() const { return lookups_; }
  // Names of the plug-ins that registered themselves, in order.
  QStringList registeredPlugins() const { return registered_; }
  void addService(const char *name, QObject *service);
  void recordRegistration(const QString &pluginName);

  // Runs `callback` once, after the next frame is drawn.
  void SetNextFrameCallback(std::function<void()> callback);
  // Draws a frame now (on the next loop turn) when a root view is attached.
  void ScheduleFrame();
  void ReloadSystemFonts();

  // The window is closing: emits detached() once (the application's exit handler runs there).
  void shutDown();

Q_SIGNALS:
  // Emitted once when the host window is closing, before the engine goes away.
  void detached();

private:
  Engine(const Project &project, QWidget *view, AppEntryFunction entry);
  void runEntry();
  void drawFrame();

  Project project_;
  QPointer<QWidget> view_;
  QPointer<QWidget> rootView_;
  AppEntryFunction entry_;
  bool entryRan_ = false;
  bool detached_ = false;
  bool frameScheduled_ = false;
  std::vector<std::function<void()>> nextFrameCallbacks_;
  std::map<QString, std::unique_ptr<PluginRegistrar>> registrars_;
  QStringList lookups_;
  QStringList registered_;
  QHash<QByteArray, QPointer<QObject>> services_;
};

} // namespace engine
