// The name the toolkit gives the application, known before it starts.
#pragma once

#include <string>

// -name's argument, else RESOURCE_NAME, else argv[0] without its
// directories.
std::string application_name(int argc, char **argv, const char *resource_name);
