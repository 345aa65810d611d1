// Where each line of the log goes besides brimzo.log: nowhere on the desktop, the browser's
// console in the web build. Each platform has its own implementation, chosen by the build.
#pragma once

#include <string>

// Called with every line written to the log, without its newline, in Latin-1.
void log_echo(const std::string& line);
