// plane_render's progress line: rows done of a render that runs longer than
// about a second, on stderr, when stderr is a terminal.
#pragma once

// Installs the progress line for all later renders when stderr is a terminal;
// does nothing otherwise, so logs and pipes get no progress text.
void ShowRenderProgressOnTerminal();
