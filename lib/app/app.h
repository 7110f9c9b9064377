#pragma once
// The root application: registers the authentication controller, fixes the application-wide settings
// (title, language, translations, theme, screen scaling), owns the navigator, the notices and the busy
// overlay, and opens the splash screen.
#include <QPointer>
#include <QStackedWidget>
#include <QVariant>
#include <QWidget>
#include <functional>

namespace engine {
class Engine;
}
class AppNavigator;
class ToastOverlay;

class VeltoraPosApp : public QWidget {
  Q_OBJECT
public:
  explicit VeltoraPosApp(QWidget *parent = nullptr);
  ~VeltoraPosApp() override;

  // Builds the root application inside `host` (filling it) without an engine: tests and tools.
  static VeltoraPosApp *createForTests(QWidget *host);
  // Tests: the factory of `route` is replaced by `factory` in the next root applications (an empty factory
  // ends the replacement), e.g. to make the first screen fail.
  static void replaceRouteForTests(const QString &route, std::function<QWidget *(const QVariant &)> factory);
  // The root application of this process (nullptr when none).
  static VeltoraPosApp *instance();

  AppNavigator *navigator() const { return m_navigator; }
  ToastOverlay *toasts() const { return m_toasts; }
  QStackedWidget *stack() const { return m_stack; }
  // getAppName() + " POS".
  QString title() const { return m_title; }
  // The language in use: the stored "language", "en" when none is stored.
  QString language() const;

  // Loads the shipped fonts (Barlow, Montserrat) once; false when none could be loaded.
  static bool loadFonts();
  // "ff" + six hex digits of the application colour, as a style-sheet for the theme.
  static QString themeStyleSheet();

protected:
  void resizeEvent(QResizeEvent *e) override;

private:
  void registerRoutes();

  QStackedWidget *m_stack = nullptr;
  AppNavigator *m_navigator = nullptr;
  ToastOverlay *m_toasts = nullptr;
  QString m_title;
};

// Builds the root application, opens the splash screen and attaches it to the engine's window. Called once
// by the entry sequence, on the UI thread. Throws (leaving nothing attached) when the splash screen could not
// be built, e.g. a controller it registers failed.
VeltoraPosApp *runRootApplication(engine::Engine *engine);
