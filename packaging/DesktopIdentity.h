// The program's desktop identity: the icon drawn for it and the name of its desktop entry.
#pragma once

namespace vantrel {

// Gives every window the tool's icon and tells the desktop which entry the windows belong to,
// so that a task bar shows the same icon and name as the menu. Call it once the application exists.
void applyDesktopIdentity();

} // namespace vantrel
