/*
 * Keeps a process-wide atomic count of writes that found the disk full, and explained() appends
 * the full-disk cause only when that count moved since countBefore.
 */
#include "utils/local_storage/disk_space.h"

#include <atomic>

namespace disk_space {

namespace {
std::atomic<int> g_full{0};
} // namespace

void noteFull() { g_full.fetch_add(1, std::memory_order_relaxed); }

int fullCount() { return g_full.load(std::memory_order_relaxed); }

QString freeSpaceText() { return QStringLiteral("Free space on this terminal's disk"); }

QString explained(const QString &what, int countBefore) {
  if (fullCount() == countBefore) return what;
  return what + QStringLiteral(": this terminal's disk is full. ") + freeSpaceText();
}

} // namespace disk_space
