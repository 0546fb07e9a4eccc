#pragma once

// The home shell's games page, catalogue page and game page, made by the factories the
// application root hands to the shell.

#include "ui/home/home_pages.h"


namespace tessora::ui {

HomePages catalogHomePages();


}  // namespace tessora::ui
