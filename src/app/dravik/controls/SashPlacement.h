#pragma once
// A splitter's sash held at its place while the splitter is laid out. A pane is sized small first
// (a tool page before its notebook is sized; under a window manager the whole window even passes
// through a few pixels), and a sash placed once stays where the small size clamped it: the sash's
// gravity hands every later growth to the other pane.

class wxSplitterWindow;

namespace SashPlacement {
// Puts the sash of a split splitter at position (from the top or left; negative: from the bottom
// or right) whenever the splitter is resized, as near as the panes' minimum size lets it, until
// the user moves the sash.
void holdUntilMoved(wxSplitterWindow* splitter, int position);
}  // namespace SashPlacement
