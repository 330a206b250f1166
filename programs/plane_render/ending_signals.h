// The signals that end plane_render from outside, and how a file being
// saved is kept from being cut off by one.
#pragma once

#include <csignal>
#include <string>

// Ctrl+C (SIGINT), SIGTERM, SIGHUP and SIGQUIT. A picture command ends as
// they say; a film ends at their word, cleaning up first.
inline constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// While one lives, the ending signals wait on the calling thread, when the
// file of this name is saved through a temporary file: the file takes its
// name (or, after a failure, the temporary file goes) before a signal can
// end plane_render, which then ends as the signal says. A name that leads to
// a FIFO, a device or anything else written into directly leaves no
// temporary file, and a reader there that stops reading must not keep the
// signals away, so they are not held then. For the thread that saves, at a
// time when no other thread takes signals (a render's threads have ended by
// then).
class SaveSignalsHeld {
public:
    explicit SaveSignalsHeld(const std::string& fileName);
    ~SaveSignalsHeld();
    SaveSignalsHeld(const SaveSignalsHeld&) = delete;
    SaveSignalsHeld& operator=(const SaveSignalsHeld&) = delete;

private:
    bool held_ = false;
    sigset_t previous_;
};
