#pragma once
// The repeat question of the product synchronisation as an in-window dialog.
#include "app/controller/product_sync/product_sync_manager.h"

class AppProductSyncDialogs : public ProductSyncDialogs {
public:
  // "Sync Already Completed": "No" closes; "Yes" closes and answers true.
  QCoro::Task<bool> showSyncConfirmationDialog() override;
};
