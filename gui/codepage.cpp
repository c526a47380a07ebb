#include "gui/codepage.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>

namespace vostrel {

namespace {

constexpr char kSubstitute = 0x1A;  // what the converter writes for a character it cannot map

// The converter writes one byte per code point (a single-byte code page);
// where it substituted, we write "?" instead.
ByteString EncodeOneByOne(const QString& text) {
  ByteString out;
  for (const uint unit : text.toUcs4()) {
    const auto code = static_cast<char32_t>(unit);
    QStringEncoder encoder("windows-1251");
    const QByteArray one = encoder.encode(QString::fromUcs4(&code, 1));
    const bool mapped = one.size() == 1 && (one[0] != kSubstitute || code == U'\x1A');
    out.push_back(mapped ? one[0] : '?');
  }
  return out;
}

}  // namespace

QString FromCp1251(std::string_view bytes) {
  QStringDecoder decoder("windows-1251");
  return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

ByteString ToCp1251(const QString& text) {
  QStringEncoder encoder("windows-1251");
  const QByteArray bytes = encoder.encode(text);
  if (!bytes.contains(kSubstitute) && bytes.size() == text.size())
    return ByteString(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  return EncodeOneByOne(text);
}

ByteString Cp1251(std::string_view utf8) {
  return ToCp1251(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

}  // namespace vostrel
