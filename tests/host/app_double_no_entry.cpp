// An application library without the entry function: the host must refuse it.
#include "engine/engine_export.h"

extern "C" __attribute__((visibility("default"))) void veltora_app_other(void *) {}
