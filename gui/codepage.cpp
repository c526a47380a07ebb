#include "gui/codepage.h"

#include "runtime/codepage.h"

namespace vostrel {

QString FromCp1251(std::string_view bytes) {
  QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  QChar* p = out.data();
  for (const char c : bytes) *p++ = QChar(CharacterOfByte(static_cast<unsigned char>(c)));
  return out;
}

// A character beyond the 16-bit plane (a surrogate pair) is one character
// the code page lacks, so one "?"; so is a lone surrogate.
// The bytes go straight into the result, a stretch at a time through a small
// buffer, so a field read allocates once.
ByteString ToCp1251(const QString& text) {
  ByteString out;
  out.reserve(static_cast<std::size_t>(text.size()));
  char stretch[64];
  std::size_t filled = 0;
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) {
    const char16_t unit = text[i].unicode();
    if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) ++i;
    const std::optional<unsigned char> byte = QChar::isSurrogate(unit) ? std::nullopt : ByteOfCharacter(unit);
    stretch[filled++] = byte ? static_cast<char>(*byte) : '?';
    if (filled == sizeof stretch) {
      out.append(std::string_view(stretch, filled));
      filled = 0;
    }
  }
  out.append(std::string_view(stretch, filled));
  return out;
}

qsizetype FirstOutsideCp1251(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    if (QChar::isSurrogate(unit) || !ByteOfCharacter(unit)) return i;
  }
  return -1;
}

}  // namespace vostrel
