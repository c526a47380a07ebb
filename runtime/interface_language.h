#pragma once

#include <functional>
#include <string_view>

namespace vostrel {

// Reads an environment variable; empty when it is not set.
using VariableReader = std::function<std::string_view(const char *name)>;
std::string_view EnvironmentVariable(const char *name);

// Whether the user reads the interface in Russian, decided as gettext
// decides it: the locale of messages is the first of LC_ALL, LC_MESSAGES
// and LANG that is set; under the C or POSIX locale (or none) the interface
// is English whatever LANGUAGE says; otherwise the first entry of LANGUAGE,
// when set, names the language, else the locale does. Every language but
// Russian reads the English interface.
bool RussianInterface(const VariableReader &variable = EnvironmentVariable);

} // namespace vostrel
