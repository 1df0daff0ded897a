// The wizard window's own texts, written once for both windows: the title bar and the captions
// that the layout gives its controls. The screens' texts and the messages are in core/messages.h.
#pragma once

#include "core/cp1251_literal.h"

namespace ui::captions {

using core::Cp1251;

inline constexpr auto kWindow = Cp1251(u8"установка программы");
inline constexpr auto kLabel1 = Cp1251(u8"установить в папку:");
inline constexpr auto kCheckSC = Cp1251(u8"создать иконку на рабочем столе");
inline constexpr auto kCheckSTA = Cp1251(u8"выполнить задание");
inline constexpr auto kNext = Cp1251(u8"далее");
inline constexpr auto kCancel = Cp1251(u8"отмена");

}  // namespace ui::captions
