/*
 * Keeps the process-wide Navigator and Notifier as plain pointers that setInstance replaces; a
 * destructor clears its pointer only when that pointer still refers to the object being destroyed.
 */
#include "core/navigator.h"

namespace {
Navigator *g_navigator = nullptr;
Notifier *g_notifier = nullptr;
} // namespace

Navigator::~Navigator() {
  if (g_navigator == this) g_navigator = nullptr;
}
Notifier::~Notifier() {
  if (g_notifier == this) g_notifier = nullptr;
}

Navigator *Navigator::instance() { return g_navigator; }
void Navigator::setInstance(Navigator *navigator) { g_navigator = navigator; }
Notifier *Notifier::instance() { return g_notifier; }
void Notifier::setInstance(Notifier *notifier) { g_notifier = notifier; }
