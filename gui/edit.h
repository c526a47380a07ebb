#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "gui/win.h"
#include "runtime/data.h"

namespace vostrel {

// A single-line edit box. Its content is read by the reader the schema
// installs: the text as it is, or a validated integer.
class Edit final : public Win {
 public:
  enum class DataKind { Text, Integer };
  // Fills the record and answers true, or gives nothing (false).
  struct Reader {
    bool (*Call)(Edit& edit, TData& out) = nullptr;
    Edit* Element = nullptr;
  };

  explicit Edit(QWidget* parentControl);

  bool Password = false;
  bool ClearAfterEnter = false;
  ByteString Text;  // the initial text
  bool ReadOnly = false;
  std::uint8_t Alignment = 0;  // 0 left, 1 right, 2 centre
  std::int32_t MaxLength = 0;  // 0: the platform's default limit, which is none
  EventLink eEnter, eChange;

  // Installs the reader of that kind; the text reader until then.
  void SetDataKind(DataKind kind);
  void CreateControl() override;
  // The content read by the reader; null when it gives nothing.
  void vValue(TData& record, std::uint16_t index);

  // The integer reader's parse of a lower-cased text: $hex, 0xhex, +dec,
  // -dec or dec, accumulated in 32 bits, wrapping; nothing when not a number.
  static std::optional<std::int32_t> ParseInteger(std::string_view text);

 protected:
  void KeyDown(std::int32_t& key) override;

 private:
  bool Read(TData& out) { return reader_.Call(*reader_.Element, out); }
  static bool ReadText(Edit& edit, TData& out);
  static bool ReadInteger(Edit& edit, TData& out);
  void TextChanged();
  void SetControlText(const ByteString& text);
  // The box's text in the code page, converted once for each new text: a
  // calculation reads the same fields on every pass.
  ByteString ControlBytes();

  ByteString convertedBytes_;
  bool bytesCurrent_ = false;  // convertedBytes_ holds the box's text
  ByteString lastValidText_;
  std::int32_t lastValidCaret_ = 0;
  // The number lastValidText_ reads as, when it was read as one.
  std::optional<std::int32_t> lastNumber_;
  bool notify_ = false;  // false while the element itself changes the text
  Reader reader_;
};

}  // namespace vostrel
