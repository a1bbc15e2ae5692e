// Shift states: the keys and buttons held with a mouse or key message.
#pragma once

#include <cstdint>

#include "platform/framework/Sets.h"

namespace qs {

enum TShiftStateItem {
  ssShift,
  ssAlt,
  ssCtrl,
  ssLeft,
  ssRight,
  ssMiddle,
  ssDouble
};
using TShiftState = TSet<TShiftStateItem>;
TShiftState KeysToShiftState(uint32_t keys);
TShiftState KeyDataToShiftState(intptr_t key_data);

}  // namespace qs
