// Every text the installer shows or prints of its own, in one place: readable Russian in the
// source, CP1251 bytes in the program (Cp1251 converts at compile time and refuses any character
// the code page cannot hold). "%s" marks where FormatMessage puts its one argument. The window's
// captions are in ui/captions.h.
#pragma once

#include <string>

#include "core/cp1251_literal.h"

namespace core::messages {

// The screens.
inline const std::string kNoScript = Cp1251(u8"отсутствуют необходимые для установки файлы").str();
inline const std::string kDamaged =
    Cp1251(u8"Файл установки повреждён. Загрузите его заново.").str();
inline const std::string kCannotReadSelf =
    Cp1251(u8"Не удалось прочитать файл установки: %s").str();
inline const std::string kCopying = Cp1251(u8"Подождите, идёт копирование файлов.").str();
inline const std::string kFinished = Cp1251(u8"Установка завершена").str();
inline const std::string kClose = Cp1251(u8"закрыть").str();

// Failures of a step.
inline const std::string kCannotRead = Cp1251(u8"Не удалось прочитать файл %s").str();
inline const std::string kNoDestination = Cp1251(u8"Не указана папка для установки").str();
inline const std::string kEntryMissing = Cp1251(u8"Не найден файл пакета: %s").str();
inline const std::string kDamagedStream = Cp1251(u8"Файл %s повреждён").str();
inline const std::string kCannotWrite = Cp1251(u8"Не удалось записать файл %s").str();
inline const std::string kCannotLink = Cp1251(u8"Не удалось создать ярлык %s").str();
inline const std::string kCannotStart = Cp1251(u8"Не удалось запустить программу %s").str();
// Reasons and additions to the messages above.
inline const std::string kNoMemory = Cp1251(u8"недостаточно памяти").str();
inline const std::string kZeroByteInName =
    Cp1251(u8"Имя файла в сценарии содержит нулевой байт: %s").str();
inline const std::string kOnScriptLine = Cp1251(u8" (строка сценария %s)").str();

// The desktop folder's lookup, in the system's own words.
inline const std::string kNoFolderKey = Cp1251(u8"Folder key \"%s\" not found").str();
inline const std::string kBadValueType = Cp1251(u8"Invalid data type for '%s'").str();
inline const std::string kNoFolderValue = Cp1251(u8"\"%s\" item not found in registry").str();

}  // namespace core::messages
