#pragma once
// What a back-office call hands its caller once its reply has been read: the typed value the call exists for,
// or a typed failure that says why there is none. Each reply has one reader beside its repository; callers
// hold these values and never look into the transport's result map.
#include "core/shown_text.h"

#include <QString>
#include <optional>
#include <utility>

// Why a call gave no value.
struct BackOfficeFailure {
  enum class Kind {
    NoReply,    // nothing usable came back (no connection, time-out, a reply the transport could not read)
    Refused,    // the back office answered with a status other than the one that means success
    Unreadable, // the status says success but the body is not the document the call expects
  };
  Kind kind = Kind::NoReply;
  std::optional<int> status; // the HTTP status when a reply came back
  QString message;           // the back office's own "message"; empty when it sent none
  QString transportError;    // the transport's error text; empty when none
  bool bodyIsMap = false;    // the reply carried a JSON object of the back office (not another peer's page)

  // The text to show and log: the back office's message, else the transport's error text, else `fallback`; on
  // one line, without controls, direction marks or invisible characters (shown_text::neutralised). A message
  // that shows nothing is none.
  QString messageOr(const QString &fallback) const {
    if (shown_text::isReadable(message)) return shown_text::neutralised(message).trimmed();
    return shown_text::isReadable(transportError) ? shown_text::neutralised(transportError).trimmed() : fallback;
  }
  bool answered() const { return status.has_value(); }
  // The answer is about the session, not about what was sent: the sign-in lapsed or is not accepted (401, 419,
  // 440), this user may not do it now (403), or a proxy asks for its own sign-in (407). The back office judged
  // nothing of the request: a sale so answered is no refused sale, and goes again once signed in.
  bool aboutSession() const {
    return status && (*status == 401 || *status == 403 || *status == 407 || *status == 419 || *status == 440);
  }
  bool operator==(const BackOfficeFailure &) const = default;
};

// A value of type T, or the failure that stands in its place.
template <class T> class Reply {
public:
  Reply(T value) : m_value(std::move(value)) {}
  Reply(BackOfficeFailure failure) : m_failure(std::move(failure)) {}

  bool ok() const { return m_value.has_value(); }
  explicit operator bool() const { return ok(); }
  const T &value() const { return *m_value; }
  const T &operator*() const { return *m_value; }
  const T *operator->() const { return &*m_value; }
  // The value itself, moved out of a reply that is not used again.
  T take() && { return std::move(*m_value); }
  // Meaningful only when !ok().
  const BackOfficeFailure &failure() const { return m_failure; }

private:
  std::optional<T> m_value;
  BackOfficeFailure m_failure;
};

// The value of a call whose success carries nothing but itself (a code accepted, a price approved).
struct Accepted {
  bool operator==(const Accepted &) const = default;
};
