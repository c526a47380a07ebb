#pragma once

#include <string_view>

namespace vostrel::testing {

// Every Russian text the program can show, with the English the user reads
// under any other locale. Written here by hand, so that the tests compare
// the built catalogue with what we mean it to say.
struct InterfaceText {
  enum Place {
    Window,   // a caption of the fresh window: title, groups, labels, buttons, choices
    Status,   // a status or red text of the formula group
    Message,  // the text of a message box, as the network hands it over
    Own,      // a text of the Qt layer itself (UTF-8, with its %1 and %2)
  };
  Place Where;
  const char* Russian;
  const char* English;
};

inline constexpr InterfaceText kInterfaceTexts[] = {
    {InterfaceText::Window, "Дрельвин", "Vostrel"},
    {InterfaceText::Window, "Исходные данные", "Input data"},
    {InterfaceText::Window, "Переменная  X", "Variable  X"},
    {InterfaceText::Window, "от", "="},
    {InterfaceText::Window, "до", "to"},
    {InterfaceText::Window, "Кол-во значений", "Number of values"},
    {InterfaceText::Window, "Константа  K", "Constant  K"},
    {InterfaceText::Window, "Формула для расчета таблицы", "Formula of the table"},
    {InterfaceText::Window, "Расчитать", "Calculate"},
    {InterfaceText::Window, "Черновик", "Scratchpad"},
    {InterfaceText::Window, "Помощь", "Help"},
    {InterfaceText::Window, "Превью", "Preview"},
    {InterfaceText::Window, " - значения после формулы", " - values from the formula"},
    {InterfaceText::Window, " - значения для таблицы", " - values for the table"},
    {InterfaceText::Window, "Разметка таблицы", "Table layout"},
    {InterfaceText::Window, "- перед числом", "- before a number"},
    {InterfaceText::Window, "- разделитель", "- separator"},
    {InterfaceText::Window, "- количество чисел в строке", "- numbers per line"},
    {InterfaceText::Window, "- учитывать знак числа", "- signed numbers"},
    {InterfaceText::Status, "считаю ...", "calculating ..."},
    {InterfaceText::Status, "готово!", "done!"},
    {InterfaceText::Status, "! синтаксическая ошибка !", "! syntax error !"},
    {InterfaceText::Status, "! ошибка вычислений !", "! evaluation error !"},
    {InterfaceText::Status, "! не удалось записать table.txt !", "! could not write table.txt !"},
    {InterfaceText::Status, "! не хватает памяти !", "! out of memory !"},
    {InterfaceText::Status, "! расчёт остановлен !", "! calculation stopped !"},
    {InterfaceText::Message, "Сделано в Vostrel.", "Made with Vostrel."},
    // The formula element's own box leads with a fixed text; the place is data.
    {InterfaceText::Message, "Ошибка синтаксиса в элементе MathParser\r\nОбнаружена в строке:позиции - 1:5",
     "Syntax error in the MathParser element\r\nFound at line:position - 1:5"},
    {InterfaceText::Message, "Ошибка вычисления в элементе MathParser\r\nОбнаружена в строке:позиции - 2:14",
     "Evaluation error in the MathParser element\r\nFound at line:position - 2:14"},
    {InterfaceText::Own, "Дрельвин", "Vostrel"},
    {InterfaceText::Own, "Не удалось открыть адрес\n%1", "Could not open the address\n%1"},
    {InterfaceText::Own, "Не удалось открыть файл «%1».\nОн лежит здесь:\n%2",
     "Could not open the file “%1”.\nIt is here:\n%2"},
    {InterfaceText::Own, "Не удалось открыть файл «%1»: такого файла нет.\nЕго искали здесь:\n%2",
     "Could not open the file “%1”: there is no such file.\nIt was looked for here:\n%2"},
};

// The captions of the window that are no words of any language: they are
// shown as they are under every locale.
inline constexpr const char* kUntranslatedCaptions[] = {"HEX", "DEC", "Byte", "Word", "vostrel.example"};

// A reader of the locale variables that knows only LANG.
inline auto LangIs(std::string_view value) {
  return [value](const char* name) { return std::string_view(name) == "LANG" ? value : std::string_view(); };
}

}  // namespace vostrel::testing
