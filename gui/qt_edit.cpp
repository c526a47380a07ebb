#include <limits>

#include <QLineEdit>

#include "gui/codepage.h"
#include "gui/edit.h"
#include "gui/qt_control.h"

namespace vostrel {

namespace {

// A text the element itself gives the box is no edit of the user's.
QLineEdit* g_showing = nullptr;

}  // namespace

QWidget* NewEditWidget(Edit& element, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  // Made masked, shown plainly unless Password: Qt's style keeps the masking
  // character, so masking can come back without a new control.
  edit->setEchoMode(QLineEdit::Password);
  edit->setReadOnly(element.ReadOnly);
  edit->setAlignment(
      (element.Alignment == 1 ? Qt::AlignRight : (element.Alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft)) |
      Qt::AlignVCenter);
  edit->setMaxLength(element.MaxLength > 0 ? element.MaxLength : std::numeric_limits<int>::max());
  QObject::connect(edit, &QLineEdit::textChanged, edit, [&element, edit](const QString& text) {
    if (g_showing != edit) element.TextEdited(ToCp1251(text));
  });
  if (!element.Password) edit->setEchoMode(QLineEdit::Normal);
  return edit;
}

bool Edit::ShowText(const ByteString& text) {
  auto* edit = static_cast<QLineEdit*>(Widget(*this));
  const QString shown = FromCp1251(text);
  if (edit->text() == shown) return false;
  QLineEdit* outer = std::exchange(g_showing, edit);
  edit->setText(shown);
  g_showing = outer;
  return true;
}

std::int32_t Edit::Caret() const { return static_cast<QLineEdit*>(Widget(*this))->cursorPosition(); }

void Edit::SetCaret(std::int32_t caret) { static_cast<QLineEdit*>(Widget(*this))->setCursorPosition(caret); }

}  // namespace vostrel
