#pragma once
// One guard for the whole terminal: a drop-down, a spin box or a slider changes its value on the wheel only
// while it has the focus (the cashier chose it). Over an unfocused one the wheel scrolls what holds it, so
// scrolling a form never changes a choice under the pointer.
class QObject;

namespace wheel_guard {

// Installs the guard on the application once; later calls do nothing. Called by the root application and by
// the shared inputs, so a screen built on its own is guarded too.
void install();

} // namespace wheel_guard
