#pragma once

// Kept so that code written against the old place still builds; include "utils/json_values.h".
#include "utils/json_values.h"
