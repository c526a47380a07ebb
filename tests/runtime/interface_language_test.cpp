/*
 * Runs RussianInterface over a table of environments, each a set of variables with the expected
 * answer. Lookups are served from the row's own map, not from the process environment.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "runtime/interface_language.h"

namespace vostrel::testing {
namespace {

TEST(InterfaceLanguageTest, ChosenAsGettextChoosesIt) {
  using Variables = std::map<std::string, std::string>;
  // Rows with several variables fix the precedence: LC_ALL beats LC_MESSAGES, which beats LANG. In
  // a LANGUAGE list the first entry decides here, so "ru:en" beside a German LANG gives true and
  // "en:ru" beside a Russian one gives false.
  const struct {
    Variables Set;
    bool Russian;
  } cases[] = {
      {{}, false},
      {{{"LANG", "ru_RU.UTF-8"}}, true},
      {{{"LANG", "ru"}}, true},
      {{{"LANG", "ru_UA@euro"}}, true},
      {{{"LANG", "rue_UA"}}, false}, // Rusyn
      {{{"LANG", "en_US.UTF-8"}}, false},
      {{{"LANG", "C.UTF-8"}}, false},
      {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "ru_RU.UTF-8"}}, true},
      {{{"LC_MESSAGES", "ru_RU.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"}}, false},
      {{{"LC_ALL", "ru_RU.UTF-8"}, {"LANG", "en_US.UTF-8"}}, true},
      {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "ru:en"}}, true},
      {{{"LANG", "ru_RU.UTF-8"}, {"LANGUAGE", "en:ru"}}, false},
      {{{"LANG", "ru_RU.UTF-8"}, {"LANGUAGE", ""}}, true},
      {{{"LANG", "C"}, {"LANGUAGE", "ru"}},
       false}, // LANGUAGE counts only beside a real locale
      {{{"LC_ALL", "POSIX"}, {"LANGUAGE", "ru"}}, false},
  };
  for (const auto &c : cases) {
    // An unset variable and an empty one both read as an empty view. The views point into c.Set,
    // which outlives the call.
    const auto read = [&c](const char *name) -> std::string_view {
      const auto found = c.Set.find(name);
      return found == c.Set.end() ? std::string_view()
                                  : std::string_view(found->second);
    };
    std::string shown;
    for (const auto &[name, value] : c.Set)
      shown += name + "=" + value + " ";
    EXPECT_EQ(RussianInterface(read), c.Russian) << shown;
  }
}

} // namespace
} // namespace vostrel::testing
