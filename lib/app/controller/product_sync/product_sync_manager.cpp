#include "app/controller/product_sync/product_sync_manager.h"

ProductSyncManager::ProductSyncManager(QObject *parent) : QObject(parent) {}
