#pragma once
// Removes secrets from error events before they are stored or sent: values of sensitive keys
// (authorization, cookie, password, passcode, token, ...), "Bearer ..." texts, key=value secrets inside texts
// and card-number-like digit runs.
#include "core/json_fwd.h"
#include <QString>

namespace error_scrub {

inline constexpr const char *kFiltered = "[Filtered]";

// True for a key whose value must never leave the terminal (letter case ignored).
bool isSensitiveKey(const QString &key);
// The text with bearer tokens, key=value secrets and card-number-like digit runs replaced.
QString scrubText(const QString &text);
// A copy of `value` with sensitive members replaced and every text scrubbed.
Json scrub(const Json &value);

} // namespace error_scrub
