#pragma once

// Open popups (the sidebar's chat menu, the permission-mode menu, a combo box's list) in the
// accessibility tree that screen readers walk.
//
// Qt 6.4 reports a popup's parent as the application, yet the application's accessible children
// are its top-level windows except popups: over AT-SPI an open menu is an orphan that no walk from
// the application reaches, with its items and its name. The application's accessible root is
// replaced by one that lists the visible popups after the windows.
namespace PopupAccessibility {

// Call before the QApplication is made; a root made earlier is dropped so the next one lists popups.
void install();

} // namespace PopupAccessibility
