#pragma once
// Whether a write of this terminal's stores failed for lack of disk space, so the message of what failed can
// name that cause (and what to do) instead of a bare "could not be written". Any thread may note it (a
// catalogue sync writes on a worker).
#include <QString>

namespace disk_space {

// A store's write found the disk full (SQLite's SQLITE_FULL, or ENOSPC from the system).
void noteFull();
// How many writes found the disk full in this run: read before an operation and compared after it.
int fullCount();

// "Free space on this terminal's disk": the action a full disk asks of the cashier.
QString freeSpaceText();
// `what` ("The local catalogue could not be prepared"), followed by the cause when a write found the disk full
// since `countBefore` was read: "...: this terminal's disk is full. Free space on this terminal's disk".
QString explained(const QString &what, int countBefore);

} // namespace disk_space
