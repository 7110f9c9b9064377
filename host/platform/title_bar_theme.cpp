/*
 * Reads the desktop's colour-scheme preference from the XDG settings portal over the session
 * D-Bus, maps it to dark or light, and applies that choice to a window as its "darkTitleBar"
 * property and, on X11, as the _GTK_THEME_VARIANT window property. No preference read leaves the
 * window as it is.
 */
#include "platform/title_bar_theme.h"
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>
#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

std::optional<bool> DarkTitleBarForColorScheme(std::optional<std::uint32_t> colorScheme) {
  if (!colorScheme) return std::nullopt;
  // E.g. 1 gives dark, while 0 and 2 both give light.
  return *colorScheme == 1;
}

std::optional<std::uint32_t> ReadPortalColorScheme() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return std::nullopt;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
      QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
  call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
  // Short time-out: a missing portal must not hold up the start.
  const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
  // An error reply, a time-out and an empty reply all count as unreadable.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  QVariant value = reply.arguments().constFirst();
  // The portal wraps the value in one or two variants.
  for (int i = 0; i < 3 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>(); ++i)
    value = qvariant_cast<QDBusVariant>(value).variant();
  bool ok = false;
  const uint scheme = value.toUInt(&ok);
  // A value that is not a number gives no preference rather than a guess.
  if (!ok) return std::nullopt;
  return scheme;
}

namespace {
// On X11 the window manager draws the title bar; _GTK_THEME_VARIANT asks it for the dark or light variant.
void setX11ThemeVariant(QWidget *window, bool dark) {
#if QT_CONFIG(xcb)
  auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  // Without an X11 native interface or connection nothing is set on the window.
  if (!x11 || !x11->connection()) return;
  xcb_connection_t *c = x11->connection();
  auto atom = [c](const char *name) -> xcb_atom_t {
    // Each lookup is a blocking round trip to the X server; the reply belongs to the caller under
    // xcb, hence the free.
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return a;
  };
  const xcb_atom_t variant = atom("_GTK_THEME_VARIANT");
  const xcb_atom_t utf8 = atom("UTF8_STRING");
  // If either atom cannot be interned, the property is not written.
  if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) return;
  const QByteArray value = dark ? "dark" : "light";
  // Format 8 with the byte count stores the text without a closing NUL; the flush sends the
  // request at once instead of waiting for a later one.
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), variant, utf8, 8,
                      uint32_t(value.size()), value.constData());
  xcb_flush(c);
#else
  Q_UNUSED(window);
  Q_UNUSED(dark);
#endif
}
} // namespace

void ApplyTitleBarTheme(QWidget *window) {
  if (!window) return;
  const auto dark = DarkTitleBarForColorScheme(ReadPortalColorScheme());
  if (!dark) return;
  window->setProperty("darkTitleBar", *dark);
  setX11ThemeVariant(window, *dark);
}
