#include "engine/services.h"
