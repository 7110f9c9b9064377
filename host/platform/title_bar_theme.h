#pragma once
// Light or dark title bar, following the desktop's colour-scheme preference (XDG desktop portal).
#include <cstdint>
#include <optional>

class QWidget;

// Portal values: 0 no preference, 1 prefer dark, 2 prefer light. An unreadable preference gives no decision
// (nothing changes); otherwise dark only for "prefer dark".
std::optional<bool> DarkTitleBarForColorScheme(std::optional<std::uint32_t> colorScheme);

// org.freedesktop.portal.Settings Read("org.freedesktop.appearance", "color-scheme"); none when unreadable.
std::optional<std::uint32_t> ReadPortalColorScheme();

// Reads the preference and, when there is a decision, applies it to `window` (its "darkTitleBar" property,
// which the window's decoration follows).
void ApplyTitleBarTheme(QWidget *window);
