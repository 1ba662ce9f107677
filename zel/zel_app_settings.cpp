// STUB: Settings record.
#include "zel_app_settings.h"

