#pragma once
// A clock that stands still, installed for as long as this object lives: the clock before it comes back when it
// goes, also when a check fails and the test function returns early (no clock left pointing into a stack frame
// that is gone).
//
//   ScopedClock clock(QDateTime(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC));
//   clock.advanceMs(1000);
#include "core/clock.h"

class ScopedClock : public FixedClock {
public:
  explicit ScopedClock(QDateTime t) : FixedClock(std::move(t)), m_before(Clock::instance()) { Clock::setInstance(this); }
  ~ScopedClock() override { Clock::setInstance(m_before); }
  ScopedClock(const ScopedClock &) = delete;
  ScopedClock &operator=(const ScopedClock &) = delete;

private:
  Clock *m_before;
};
