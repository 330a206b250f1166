#include "programs/plane_render/ending_signals.h"

#include <cerrno>

#include <pthread.h>
#include <sys/stat.h>

SaveSignalsHeld::SaveSignalsHeld(const std::string& fileName)
{
    // A new file, or one that is replaced: a temporary file comes first.
    struct stat status {};
    if (::stat(fileName.c_str(), &status) == 0 ? !S_ISREG(status.st_mode) : errno != ENOENT)
        return;
    sigset_t held;
    sigemptyset(&held);
    for (int signal : kEndingSignals)
        sigaddset(&held, signal);
    held_ = pthread_sigmask(SIG_BLOCK, &held, &previous_) == 0;
}

SaveSignalsHeld::~SaveSignalsHeld()
{
    // A signal that came meanwhile takes effect here.
    if (held_)
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}
