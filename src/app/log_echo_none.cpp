// The desktop's log: the file alone; the game prints nothing.
#include "app/log_echo.h"

void log_echo(const std::string&) {}
