#pragma once

// Kept so that code written against the old place still builds; include "utils/detached_task.h".
#include "utils/detached_task.h"
