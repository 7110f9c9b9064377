// veltora_pos: the desktop host. Opens the main window with the engine's view and runs the event loop.
#include "engine/project.h"
#include "host_window.h"
#include "platform/termination_signals.h"
#include "utils.h"
#include <QApplication>

int main(int argc, char **argv) {
  // Read and decode the arguments before the application object exists; it gets only the program name so no
  // user argument is ever taken as a toolkit option.
  std::vector<std::string> command_line_arguments = ReadCommandLineArguments(argc, argv);
  static int qt_argc = 1;
  static char *qt_argv[] = {argc > 0 ? argv[0] : const_cast<char *>("veltora_pos"), nullptr};
  QApplication application(qt_argc, qt_argv);
  QApplication::setQuitOnLastWindowClosed(false);

  engine::Project project(QStringLiteral("data"));
  project.setEntryArguments(command_line_arguments);

  HostWindow window(project);
  if (!window.CreateWindowAt(QStringLiteral("Korvel"), Win32Window::Point{10, 10}, Win32Window::Size{1280, 720}))
    return 1;
  window.SetQuitWhenClosed(true);

  // SIGTERM and SIGINT close the window the normal way, so the application's exit handler runs.
  TerminationSignals signals_watch;
  signals_watch.install();
  QObject::connect(&signals_watch, &TerminationSignals::received, &window, [&window](int) { window.RequestClose(); });

  // 0 once the window has closed; 1 when the engine gave up on the application's entry.
  return application.exec();
}
