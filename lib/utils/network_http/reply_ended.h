#pragma once
// Waiting on a network reply that may be deleted unfinished (with its manager, at the transport's close): QCoro's
// wait on `finished` would never resume for such a reply, and its caller's frame would wait for ever.
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <coroutine>
#include <memory>
#include <utility>

// co_await ReplyEnded{reply}: resumes once `reply` has finished or is gone.
struct ReplyEnded {
  QNetworkReply *reply;
  bool await_ready() const noexcept { return reply->isFinished(); }
  void await_suspend(std::coroutine_handle<> h) {
    auto links = std::make_shared<std::pair<QMetaObject::Connection, QMetaObject::Connection>>();
    auto resume = [h, links] {
      // Once: whichever comes first cuts both links (Qt keeps this slot alive until it returns).
      QObject::disconnect(links->first);
      QObject::disconnect(links->second);
      h.resume();
    };
    links->first = QObject::connect(reply, &QNetworkReply::finished, resume);
    links->second = QObject::connect(reply, &QObject::destroyed, resume);
  }
  void await_resume() const noexcept {}
};

// A reply held for the length of a call: deleted later once the call is done, unless it went with its manager.
class HeldReply {
public:
  explicit HeldReply(QNetworkReply *reply) : m_reply(reply) {}
  ~HeldReply() {
    if (m_reply) m_reply->deleteLater();
  }
  HeldReply(const HeldReply &) = delete;
  HeldReply &operator=(const HeldReply &) = delete;
  QNetworkReply *get() const { return m_reply; }
  QNetworkReply *operator->() const { return m_reply; }
  // False once the reply is gone (its manager was deleted at the transport's close).
  explicit operator bool() const { return !m_reply.isNull(); }

private:
  QPointer<QNetworkReply> m_reply;
};
