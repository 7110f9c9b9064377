#pragma once
// One-way hashing of the offline sign-in secret: libsodium's Argon2id string form (random salt and cost
// inside the string). The work runs on a worker thread of the global pool and is awaited, so the UI thread
// never blocks on it.
#include <QCoro/QCoroTask>
#include <QString>

namespace passcode_hash {

// The encoded hash of `secret` ("$argon2id$..."). Throws std::runtime_error when libsodium fails (out of memory).
QCoro::Task<QString> hash(QString secret);
// True when `secret` matches `stored`; a stored text that is not a well-formed Argon2id string gives false.
QCoro::Task<bool> verify(QString stored, QString secret);

// Synchronous forms (run on the calling thread): used by the worker jobs and by tests.
QString hashNow(const QString &secret);
bool verifyNow(const QString &stored, const QString &secret);

// Cost of new hashes. Defaults: libsodium's interactive limits. Tests lower them to stay fast; verification
// always uses the cost written in the stored string.
void setCost(unsigned long long opsLimit, size_t memLimit);
void resetCost();

} // namespace passcode_hash
