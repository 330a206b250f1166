// plane_render film: a zoom film from the view of one PNG file to that of
// another, every frame an exact picture with its own view record, written as
// PNG files into a folder or as a video through ffmpeg.
#pragma once

#include <string>
#include <vector>

// `args` are the words after "film". Returns the exit status: 0, 1 when a
// frame or the video fails, 2 for a command line or files it cannot carry
// out (nothing is written then), 130 when interrupted by Ctrl+C or another
// ending signal (SIGTERM, SIGHUP, SIGQUIT).
int RunFilmCommand(const std::vector<std::string>& args);

const std::string& FilmUsage();
