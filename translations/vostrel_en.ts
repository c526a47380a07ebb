<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
<context>
    <name>Vostrel</name>
    <message>
        <source>Дрельвин</source>
        <translation>Vostrel</translation>
    </message>
    <message>
        <source>Исходные данные</source>
        <translation>Input data</translation>
    </message>
    <message>
        <source>Переменная  X</source>
        <translation>Variable  X</translation>
    </message>
    <message>
        <source>от</source>
        <translation>=</translation>
    </message>
    <message>
        <source>до</source>
        <translation>to</translation>
    </message>
    <message>
        <source>Кол-во значений</source>
        <translation>Number of values</translation>
    </message>
    <message>
        <source>Константа  K</source>
        <translation>Constant  K</translation>
    </message>
    <message>
        <source>Формула для расчета таблицы</source>
        <translation>Formula of the table</translation>
    </message>
    <message>
        <source>Расчитать</source>
        <translation>Calculate</translation>
    </message>
    <message>
        <source>Черновик</source>
        <translation>Scratchpad</translation>
    </message>
    <message>
        <source>Помощь</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Превью</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source> - значения после формулы</source>
        <translation> - values from the formula</translation>
    </message>
    <message>
        <source> - значения для таблицы</source>
        <translation> - values for the table</translation>
    </message>
    <message>
        <source>Разметка таблицы</source>
        <translation>Table layout</translation>
    </message>
    <message>
        <source>- перед числом</source>
        <translation>- before a number</translation>
    </message>
    <message>
        <source>- разделитель</source>
        <translation>- separator</translation>
    </message>
    <message>
        <source>- количество чисел в строке</source>
        <translation>- numbers per line</translation>
    </message>
    <message>
        <source>- учитывать знак числа</source>
        <translation>- signed numbers</translation>
    </message>
    <message>
        <source>считаю ...</source>
        <translation>calculating ...</translation>
    </message>
    <message>
        <source>готово!</source>
        <translation>done!</translation>
    </message>
    <message>
        <source>! синтаксическая ошибка !</source>
        <translation>! syntax error !</translation>
    </message>
    <message>
        <source>! ошибка вычислений !</source>
        <translation>! evaluation error !</translation>
    </message>
    <message>
        <source>! не удалось записать table.txt !</source>
        <translation>! could not write table.txt !</translation>
    </message>
    <message>
        <source>! не хватает памяти !</source>
        <translation>! out of memory !</translation>
    </message>
    <message>
        <source>! расчёт остановлен !</source>
        <translation>! calculation stopped !</translation>
    </message>
    <message>
        <source>Сделано в Vostrel.</source>
        <translation>Made with Vostrel.</translation>
    </message>
    <message>
        <source>Не удалось открыть адрес
%1</source>
        <translation>Could not open the address
%1</translation>
    </message>
    <message>
        <source>Не удалось открыть файл «%1».
Он лежит здесь:
%2</source>
        <translation>Could not open the file “%1”.
It is here:
%2</translation>
    </message>
    <message>
        <source>Не удалось открыть файл «%1»: такого файла нет.
Его искали здесь:
%2</source>
        <translation>Could not open the file “%1”: there is no such file.
It was looked for here:
%2</translation>
    </message>
    <message>
        <source>Ошибка синтаксиса в элементе MathParser<byte value="xd"/>
Обнаружена в строке:позиции - </source>
        <translation>Syntax error in the MathParser element<byte value="xd"/>
Found at line:position - </translation>
    </message>
    <message>
        <source>Ошибка вычисления в элементе MathParser<byte value="xd"/>
Обнаружена в строке:позиции - </source>
        <translation>Evaluation error in the MathParser element<byte value="xd"/>
Found at line:position - </translation>
    </message>
</context>
</TS>
