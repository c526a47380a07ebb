/*
 * Chooses between Russian and English from locale variables, fetched through a reader the caller
 * can replace.
 */
#include "runtime/interface_language.h"

#include <cstdlib>

namespace vostrel {

namespace {

// "ru", "ru_RU.UTF-8", "ru@petr1708": the language code before any
// territory, code set or modifier.
bool NamesRussian(std::string_view locale) {
  // The size test guards locale[2]; "rue" fails because its third letter is no separator.
  return locale.starts_with("ru") &&
         (locale.size() == 2 ||
          std::string_view("_.@").find(locale[2]) != std::string_view::npos);
}

bool Plain(std::string_view locale) {
  return locale.empty() || locale == "C" || locale == "POSIX" ||
         locale.starts_with("C.");
}

} // namespace

std::string_view EnvironmentVariable(const char *name) {
  const char *value = std::getenv(name);
  // A string_view must not be built from a null pointer.
  return value ? value : "";
}

bool RussianInterface(const VariableReader &variable) {
  std::string_view locale;
  for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = variable(name);
    if (!locale.empty())
      break;
  }
  if (Plain(locale))
    return false;
  const std::string_view languages = variable("LANGUAGE");
  // With no colon, npos makes substr keep the whole list; "de:ru" yields "de".
  const std::string_view first = languages.substr(0, languages.find(':'));
  return NamesRussian(first.empty() ? locale : first);
}

} // namespace vostrel
