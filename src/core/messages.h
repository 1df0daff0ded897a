// Every text the installer shows or prints of its own, in one place: readable Russian in the
// source, CP1251 bytes in the program (Cp1251 converts at compile time and refuses any character
// the code page cannot hold). They are constants, so no file that includes this gains start-up
// code. "%s" marks where FormatMessage puts its one argument. The window's captions are in
// ui/captions.h.
#pragma once

#include "core/cp1251_literal.h"

namespace core::messages {

// The screens.
inline constexpr auto kNoScript = Cp1251(u8"отсутствуют необходимые для установки файлы");
inline constexpr auto kDamaged = Cp1251(u8"Файл установки повреждён. Загрузите его заново.");
inline constexpr auto kCannotReadSelf = Cp1251(u8"Не удалось прочитать файл установки: %s");
inline constexpr auto kCopying = Cp1251(u8"Подождите, идёт копирование файлов.");
inline constexpr auto kFinished = Cp1251(u8"Установка завершена");
inline constexpr auto kClose = Cp1251(u8"закрыть");

// Failures of a step.
inline constexpr auto kCannotRead = Cp1251(u8"Не удалось прочитать файл %s");
inline constexpr auto kNoDestination = Cp1251(u8"Не указана папка для установки");
inline constexpr auto kEntryMissing = Cp1251(u8"Не найден файл пакета: %s");
inline constexpr auto kDamagedStream = Cp1251(u8"Файл %s повреждён");
inline constexpr auto kCannotWrite = Cp1251(u8"Не удалось записать файл %s");
// The destination folder itself (its journal, its room, the folder made), not one file in it.
inline constexpr auto kCannotWriteFolder = Cp1251(u8"Не удалось записать в папку %s");
// Found before a copy block writes anything.
inline constexpr auto kCannotMakeFolder = Cp1251(u8"Не удалось создать папку %s");
inline constexpr auto kNoSpace = Cp1251(u8"Недостаточно места на диске %s");
inline constexpr auto kFreeMegabytes =
    Cp1251(u8"; освободите ещё %s МБ или выберите другую папку");
inline constexpr auto kCannotLink = Cp1251(u8"Не удалось создать ярлык %s");
inline constexpr auto kCannotStart = Cp1251(u8"Не удалось запустить программу %s");
// A Windows build made without its window, started without /S.
inline constexpr auto kWindowlessBuild =
    Cp1251(u8"Эта сборка устанавливает только без окна: запустите её с ключом /S [/D=папка].");

// The command line, in a box on Windows, where a program started from Explorer has no console:
// the usage (for /?), and an argument that is not one of ours, followed by the usage.
inline constexpr auto kUsage = Cp1251(
    u8"Параметры командной строки:\r\n"
    u8"  (без параметров) - установка в окне;\r\n"
    u8"  /S - установка без окна;\r\n"
    u8"  /D=папка - папка установки (только с /S);\r\n"
    u8"  /LOG=файл - журнал установки (только с /S);\r\n"
    u8"  /? - эта справка.");
inline constexpr auto kBadArgument = Cp1251(u8"Неверный параметр командной строки: %s");

// Reasons and additions to the messages above.
inline constexpr auto kNoMemory = Cp1251(u8"недостаточно памяти");
inline constexpr auto kZeroByteInName = Cp1251(u8"Имя файла в сценарии содержит нулевой байт: %s");
// A shortcut saved without the target it was given (a path longer than a link holds).
inline constexpr auto kLinkTargetLost = Cp1251(u8"ярлык не сохранил путь %s");
inline constexpr auto kOnScriptLine = Cp1251(u8" (строка сценария %s)");
// What the user can do about a file or folder the installer may not touch.
inline constexpr auto kChooseAnotherFolder = Cp1251(u8"выберите другую папку");
inline constexpr auto kNeedRights = Cp1251(
    u8"нет прав на запись: запустите установку с правами администратора или выберите другую папку");
// Added to a folder's failure whose reason carries no advice of its own.
inline constexpr auto kRightsOrAnotherFolder =
    Cp1251(u8"запустите установку с правами администратора или выберите другую папку");
inline constexpr auto kReadOnlyFile =
    Cp1251(u8"файл только для чтения: снимите этот признак или выберите другую папку");
inline constexpr auto kFileInUseBy =
    Cp1251(u8"файл открыт программой %s: закройте её и повторите установку");
inline constexpr auto kFileInUse =
    Cp1251(u8"файл открыт другой программой: закройте её и повторите установку");

// The desktop folder's lookup, in the system's own words.
inline constexpr auto kNoFolderKey = Cp1251(u8"Folder key \"%s\" not found");
inline constexpr auto kBadValueType = Cp1251(u8"Invalid data type for '%s'");
inline constexpr auto kNoFolderValue = Cp1251(u8"\"%s\" item not found in registry");

}  // namespace core::messages
