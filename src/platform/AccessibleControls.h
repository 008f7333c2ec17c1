#pragma once

class QAction;
class QObject;
class QWidget;

namespace pictile::platform {

// Puts the program's own accessible interfaces for controls before Qt's generic ones: containers that
// leave their hidden children out, menu items that never appear, a label that is a link. Once per
// process; later calls do nothing. Call it before any window is built.
void installAccessibility();

// Children hidden on purpose (the diagnostics readout, a spare label) are no objects for assistive
// technology: they leave the container's accessible children.
void leaveOutHiddenChildren(QWidget* container);

// A label that is a link: assistive technology sees a link with a press action, which sends the label
// the Return key (the label's owner opens the link on it).
void presentAsLink(QWidget* label);

// The menu items of a window that can never appear are made known as such to assistive technology:
// call it once they are hidden.
void settleNeverShownItems(QWidget* window);

// A menu item the player can never see: hidden, or inside a menu that never appears.
bool neverShown(const QAction* item);

// Qt makes an object's interface as soon as a listening screen reader could ask for it, while the
// controls are being built: one made before the object was marked is Qt's generic one. Drops it, so that
// the next question makes ours.
void remakeAccessible(QObject* object);

} // namespace pictile::platform
