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

// The code page's UTF-8 side, which the batch tool uses without Qt, reads
// and writes as Qt's own codecs do: every byte, every character, and which
// texts are malformed.
TEST(CodePageTest, TheUtf8SideAgreesWithQt) {
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    EXPECT_EQ(Utf8(std::string_view(&byte, 1)), FromCp1251(std::string_view(&byte, 1)).toStdString()) << b;
  }
  for (char32_t code = 1; code < 0x110000; code += code < 0x10000 ? 1 : 0x3FF) {
    // Qt drops a byte-order mark on the way in.
    if ((code >= 0xD800 && code < 0xE000) || code == 0xFEFF) continue;
    const QString one = QString::fromUcs4(&code, 1);
    const std::string utf8 = EncodeUtf8(code);
    EXPECT_EQ(utf8, one.toStdString()) << static_cast<std::uint32_t>(code);
    EXPECT_EQ(Cp1251(utf8), ToCp1251(one)) << static_cast<std::uint32_t>(code);
  }
  for (const std::string_view text :
       {std::string_view("plain"), std::string_view("\xEF\xBB\xBF" "bom"), std::string_view("\xC0\xAF"),
        std::string_view("\xE0\x80\xAF"), std::string_view("\xED\xA0\x80"), std::string_view("\xF4\x90\x80\x80"),
        std::string_view("\xE2\x82"), std::string_view("a\xFF"), std::string_view("\x80"),
        std::string_view("\xD1\x87")}) {
    // The whole text at once: a sequence cut short at its end is malformed too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString expected = decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    const std::optional<std::u32string> decoded = DecodeUtf8(text);
    ASSERT_EQ(decoded.has_value(), !decoder.hasError()) << text;
    if (decoded) {
      EXPECT_EQ(QString::fromUcs4(decoded->data(), decoded->size()), expected) << text;
    }
  }
}

}  // namespace
}  // namespace vostrel
