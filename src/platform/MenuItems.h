#pragma once
#include <functional>

class QAction;
class QObject;

namespace pictile::platform {

// Menu items as the game's handlers expect them: a click runs the handler and never changes a check mark
// by itself; a handler decides what is checked (and may decide nothing changes, as when the player answers
// No to a question). Checking an item of an exclusive group clears the rest of its group.
//
// Qt checks a checkable action before its triggered() signal arrives; onClick() puts the marks back first,
// using the group's checked item as last set through setChecked() below (or as the design left it).

// Records the check marks that the window's design set, for every exclusive action group below root.
void adoptCheckMarks(QObject* root);

void setChecked(QAction* item, bool checked);

void onClick(QAction* item, std::function<void()> handler);

} // namespace pictile::platform
