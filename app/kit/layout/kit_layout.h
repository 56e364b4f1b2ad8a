#pragma once

class QLayout;

namespace zarv {

/// Empties `layout`: every item goes, with its widget (hidden at once, deleted from the
/// event loop, so a widget whose own signal is being handled may be among them) and its
/// sub-layout (emptied the same way). Does nothing for a null layout.
void clearLayout(QLayout* layout);

} // namespace zarv
