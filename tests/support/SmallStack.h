#pragma once

#include <functional>
#include <stdexcept>

#include <pthread.h>

namespace KorvaneOD::test
{

/** Runs fn on a thread of its own with a small stack (256 KiB, as little as some hosts give the
    threads they load plug-ins on) and waits for it. Code that recurses once per level of its
    input overflows such a stack early and takes the test program down, instead of passing on
    the main thread's roomy stack. */
inline void runOnSmallStack (const std::function<void()>& fn, size_t stackBytes = 256 * 1024)
{
    pthread_attr_t attributes;
    pthread_t thread {};

    if (pthread_attr_init (&attributes) != 0)
        throw std::runtime_error ("pthread_attr_init failed");

    const auto run = [] (void* argument) -> void*
    {
        (*static_cast<const std::function<void()>*> (argument))();
        return nullptr;
    };

    const auto started = pthread_attr_setstacksize (&attributes, stackBytes) == 0
                      && pthread_create (&thread, &attributes, run, const_cast<std::function<void()>*> (&fn)) == 0;
    pthread_attr_destroy (&attributes);

    if (! started)
        throw std::runtime_error ("cannot start a thread with a small stack");

    pthread_join (thread, nullptr);
}

} // namespace KorvaneOD::test
