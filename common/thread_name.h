#pragma once

#include <pthread.h>

#include <string>

namespace tarn {

// Names the calling thread as `top -H`, gdb and /proc show it. Every thread of the tool
// carries the "tarn-" prefix, which tells its threads apart from a simulator's in the same
// process. The kernel keeps 15 characters.
inline void NameThisThread(const std::string& name) {
    (void)pthread_setname_np(pthread_self(), ("tarn-" + name).substr(0, 15).c_str());
}

}  // namespace tarn
