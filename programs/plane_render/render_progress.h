// plane_render's progress line: rows done of a render that runs longer than
// about a second, on stderr, when stderr is a terminal; for a film, the
// frames done before the rows of the frame in progress.
#pragma once

// Installs the progress line for all later renders when stderr is a terminal;
// does nothing otherwise, so logs and pipes get no progress text.
void ShowRenderProgressOnTerminal();

// A film of `frames` frames starts, `done` of them are finished, the film
// ends (the line is wiped). Called between renders, on the thread that
// renders; nothing happens unless the progress line is installed.
void FilmProgressStarted(int frames);
void FilmFramesDone(int done);
void FilmProgressFinished();

// plane_render ends at once, from another thread while a render may still
// be showing its rows: the line is wiped and stays away for the rest of the
// run, so that the last message starts on a clean line.
void EndRenderProgress();
