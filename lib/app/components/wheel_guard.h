#pragma once
// One guard for the whole terminal: a closed drop-down never changes its choice on the wheel, even just after
// the cashier picked from it (the wheel turns only the list of a drop-down the cashier opened); a spin box or a
// slider changes its value on the wheel only while it has the focus (the cashier chose it). Otherwise the wheel
// scrolls what holds them, so scrolling a form never changes a choice under the pointer.
class QObject;

namespace wheel_guard {

// Installs the guard on the application once; later calls do nothing. Called by the root application and by
// the shared inputs, so a screen built on its own is guarded too.
void install();

} // namespace wheel_guard
