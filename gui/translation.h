#pragma once

#include <string_view>

#include <QString>

#include "runtime/interface_language.h"

namespace vostrel {

// The window speaks the user's language. The program's texts are Russian;
// a Qt catalogue (translations/vostrel_*.ts, built into the program) gives
// them in another language. Only what is shown is translated: the network
// keeps, compares and writes its own texts whatever the language, and what
// the user types is never touched.

// The catalogue context of every text the window shows. Our own sources
// mark their texts for the catalogue's tools with
// QT_TRANSLATE_NOOP("Vostrel", "...").
inline constexpr char kTextContext[] = "Vostrel";

// Installs the catalogue of the interface language into the application, as
// the locale variables choose it (RussianInterface): none for Russian, the
// user's language where a catalogue has it, English otherwise. Needs the
// application object. Returns whether a catalogue is now in force.
bool InstallInterfaceLanguage(const VariableReader& variable = EnvironmentVariable);
// Takes the catalogue out again: every text is shown as the program has it.
void RemoveInterfaceLanguage();

// What the user reads for a text of the network (Windows-1251 bytes): its
// translation, or the text itself when the catalogue lacks it.
QString ShownText(std::string_view bytes);
// The same for a text of our own sources (UTF-8, marked for the catalogue).
QString OwnText(const char* utf8);

}  // namespace vostrel
