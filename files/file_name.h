#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vostrel {

// A network text as a name for the file system. A text that holds a zero
// byte names no file: passed on, the name would end early and could reach a
// different file.
inline std::optional<std::string> FileNameOf(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(text);
}

}  // namespace vostrel
