#pragma once
// Doubles shared by the synchronisation suites: the recording notifier and navigator from tests/support, and a
// scripted repeat question.
#include "app/controller/product_sync/product_sync_manager.h"
#include "support/recording_navigator.h"
#include "support/recording_notifier.h"

#include <functional>

struct ScriptedSyncQuestion : ProductSyncDialogs {
  int asked = 0;
  bool answer = false;
  std::function<void()> whileOpen; // runs when asked, before the answer
  QCoro::Task<bool> showSyncConfirmationDialog() override {
    ++asked;
    if (whileOpen) whileOpen();
    co_return answer;
  }
};
