#pragma once
// The window the terminal shows when it cannot start: one clear message with the reason and a Close button,
// instead of an empty window. Closing it closes the window (the application then ends with status 1).
#include <QString>

class QWidget;

namespace startup_error {

// "The terminal could not start: " followed by the reason.
QString message(const QString &reason);

// The full-window view showing message(reason); its Close button closes the window it is in.
QWidget *makeView(const QString &reason, QWidget *parent = nullptr);

} // namespace startup_error
