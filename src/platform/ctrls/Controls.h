// The standard control classes of the layer ("Button", "Static", and the
// others as they come) and how a program gets them.
//
// The window system (platform/user) lies beneath this library and cannot
// register its classes, so the program calls InitCommonControls() once after
// making its Platform, before it creates a control (tests call it once per
// Platform). It registers every standard class on the current Platform as a
// global class with the layer's own instance; calling it again does nothing.
// MessageBoxW calls it itself.
#pragma once

namespace qs {

void InitCommonControls();

}  // namespace qs
