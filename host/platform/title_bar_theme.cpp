#include "platform/title_bar_theme.h"
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>
#include <QWidget>

std::optional<bool> DarkTitleBarForColorScheme(std::optional<std::uint32_t> colorScheme) {
  if (!colorScheme) return std::nullopt;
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
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  QVariant value = reply.arguments().constFirst();
  // The portal wraps the value in one or two variants.
  for (int i = 0; i < 3 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>(); ++i)
    value = qvariant_cast<QDBusVariant>(value).variant();
  bool ok = false;
  const uint scheme = value.toUInt(&ok);
  if (!ok) return std::nullopt;
  return scheme;
}

void ApplyTitleBarTheme(QWidget *window) {
  if (!window) return;
  const auto dark = DarkTitleBarForColorScheme(ReadPortalColorScheme());
  if (!dark) return;
  window->setProperty("darkTitleBar", *dark);
}
