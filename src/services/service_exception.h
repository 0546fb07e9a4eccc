#pragma once

// Kept so that code written against the old place still builds; include "utils/service_exception.h".
#include "utils/service_exception.h"
