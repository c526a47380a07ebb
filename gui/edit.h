#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "gui/win.h"
#include "runtime/data.h"
#include "runtime/dispatch.h"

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

  explicit Edit(ControlHandle parentControl);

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

  // The text the box holds.
  const ByteString& Content() const noexcept { return text_; }
  // Someone types text in place of the box's content, as a person would
  // (the box keeps at most MaxLength characters); the readers see it as
  // they see every change.
  void Type(const ByteString& text);
  // The platform reports that the user changed the text.
  void TextEdited(const ByteString& text);

  // The integer reader's parse of a lower-cased text: $hex, 0xhex, +dec,
  // -dec or dec, accumulated in 32 bits, wrapping; nothing when not a number.
  static std::optional<std::int32_t> ParseInteger(std::string_view text);

 protected:
  void KeyDown(std::int32_t& key) override;

 private:
  static PullRoute TextPullRoute(void* target, std::uint16_t index);
  static const bool routeKnown_;
  bool Read(TData& out) { return reader_.Call(*reader_.Element, out); }
  static bool ReadText(Edit& edit, TData& out);
  static bool ReadInteger(Edit& edit, TData& out);
  // ReadInteger of a text not read as a number last time.
  [[gnu::noinline]] static bool ReadNewInteger(Edit& edit, TData& out);
  void TextChanged();
  void SetControlText(const ByteString& text);
  ByteString Limited(const ByteString& text) const;
  // What the control shows. ShowText is true when the control's text
  // changed. The platform's.
  bool ShowText(const ByteString& text);
  std::int32_t Caret() const;
  void SetCaret(std::int32_t caret);

  ByteString text_;
  ByteString lastValidText_;
  std::int32_t lastValidCaret_ = 0;
  // The number lastValidText_ reads as, when it was read as one.
  std::optional<std::int32_t> lastNumber_;
  bool notify_ = false;  // false while the element itself changes the text
  Reader reader_;
};

}  // namespace vostrel
