/*
 * Hashes and verifies a secret in libsodium's Argon2id string form. The synchronous forms run on
 * the calling thread; the coroutine forms pass the same call to onWorker and await its result. The
 * cost of new hashes lives in two atomics that every thread reads, while verification takes its
 * cost from the stored string. Each synchronous call initialises libsodium first and wipes its
 * UTF-8 copy of the secret once libsodium is done with it.
 */
#include "utils/local_storage/passcode_hash.h"

#include "core/on_worker.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <atomic>
#include <cstring>
#include <memory>
#include <sodium.h>
#include <stdexcept>

namespace {

// Atomic because hashNow reads these on worker threads while setCost or resetCost may change them
// from another thread.
std::atomic<unsigned long long> g_ops{crypto_pwhash_OPSLIMIT_INTERACTIVE};
std::atomic<size_t> g_mem{crypto_pwhash_MEMLIMIT_INTERACTIVE};

void ensureSodium() {
  // sodium_init returns 0 on the first call and 1 once already done, so only a negative result is
  // a failure and calling it before every hash is harmless.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

} // namespace

namespace passcode_hash {

QString hashNow(const QString &secret) {
  ensureSodium();
  QByteArray bytes = secret.toUtf8();
  char out[crypto_pwhash_STRBYTES];
  const int rc = crypto_pwhash_str(out, bytes.constData(), size_t(bytes.size()), g_ops.load(), g_mem.load());
  // The wipe comes before the result check so the secret's bytes are cleared on failure too.
  sodium_memzero(bytes.data(), size_t(bytes.size()));
  if (rc != 0) throw std::runtime_error("passcode hashing failed");
  return QString::fromLatin1(out);
}

bool verifyNow(const QString &stored, const QString &secret) {
  ensureSodium();
  // The Latin-1 round trip compared below turns away any stored text holding characters outside
  // Latin-1.
  const QByteArray encoded = stored.toLatin1();
  // Only a well-formed Argon2id string is compared; anything else (a plain passcode, a damaged value) fails.
  if (stored.isEmpty() || encoded.size() >= qsizetype(crypto_pwhash_STRBYTES) ||
      !encoded.startsWith(crypto_pwhash_argon2id_STRPREFIX) || QString::fromLatin1(encoded) != stored)
    return false;
  // The length check above keeps encoded shorter than STRBYTES, so this zero-filled buffer always
  // ends in a terminating zero.
  char str[crypto_pwhash_STRBYTES] = {};
  std::memcpy(str, encoded.constData(), size_t(encoded.size()));
  QByteArray bytes = secret.toUtf8();
  const int rc = crypto_pwhash_str_verify(str, bytes.constData(), size_t(bytes.size()));
  sodium_memzero(bytes.data(), size_t(bytes.size()));
  return rc == 0;
}

QCoro::Task<QString> hash(QString secret) {
  // The secret is captured by value, so the worker keeps its own copy while the call runs.
  WorkerCall<QString> f = onWorker<QString>([secret]() { return hashNow(secret); });
  co_return co_await f;
}

QCoro::Task<bool> verify(QString stored, QString secret) {
  WorkerCall<bool> f = onWorker<bool>([stored, secret]() { return verifyNow(stored, secret); });
  co_return co_await f;
}

void setCost(unsigned long long opsLimit, size_t memLimit) {
  // Clamped to libsodium's minimums: setCost(0, 0) stores OPSLIMIT_MIN and MEMLIMIT_MIN.
  g_ops = std::max<unsigned long long>(opsLimit, crypto_pwhash_OPSLIMIT_MIN);
  g_mem = std::max<size_t>(memLimit, crypto_pwhash_MEMLIMIT_MIN);
}

void resetCost() {
  g_ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
  g_mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
}

} // namespace passcode_hash
