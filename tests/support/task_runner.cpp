#include "support/task_runner.h"
