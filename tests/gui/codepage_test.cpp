#include <gtest/gtest.h>

#include <QStringDecoder>
#include <QStringEncoder>

#include "gui/codepage.h"

namespace vostrel {
namespace {

// The platform's own converter is the reference for every byte and for every
// character of the 16-bit plane; where it cannot map a character we write "?".
TEST(CodePageTest, AgreesWithThePlatformConverterBothWays) {
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    QStringDecoder decoder("windows-1251");
    const QString expected = decoder.decode(QByteArrayView(&byte, 1));
    const QString decoded = FromCp1251(std::string_view(&byte, 1));
    ASSERT_EQ(decoded, expected) << b;
    EXPECT_EQ(ToCp1251(decoded), std::string_view(&byte, 1)) << b;
  }
  for (char32_t code = 0x80; code < 0x10000; ++code) {
    if (code >= 0xD800 && code < 0xE000) continue;
    const QString one = QString::fromUcs4(&code, 1);
    if (one.size() != 1) continue;  // a byte-order mark is dropped on the way in
    QStringEncoder encoder("windows-1251");
    const QByteArray reference = encoder.encode(one);
    const bool mapped = reference.size() == 1 && reference[0] != 0x1A;
    ASSERT_EQ(ToCp1251(one), mapped ? std::string_view(reference.constData(), 1) : std::string_view("?")) << static_cast<std::uint32_t>(code);
  }
}

}  // namespace
}  // namespace vostrel
