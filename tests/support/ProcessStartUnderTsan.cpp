// SPDX-License-Identifier: MIT
// Linked into the test programs of ThreadSanitizer builds only.
//
// QProcess starts its children with clone(CLONE_VM | CLONE_VFORK): the child runs in the parent's
// memory until it calls exec. ThreadSanitizer's clone interceptor then does its after-fork
// bookkeeping in the child on the parent's own thread state, and the parent, resuming, aborts on
// a check ("!thr->slot") as soon as another thread exists. Without CLONE_VM the child gets a copy
// of the memory, as after fork, which the runtime handles; the parent still waits for the exec.
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int __interceptor_clone(int (*fn)(void*), void* stack, int flags, void* arg,
                                   pid_t* parentTid, void* tls, pid_t* childTid);

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) {
    va_list rest;
    va_start(rest, arg);
    auto* parentTid = va_arg(rest, pid_t*);
    auto* tls = va_arg(rest, void*);
    auto* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    if ((flags & CLONE_VFORK) != 0) {
        flags &= ~CLONE_VM;
    }
    return __interceptor_clone(fn, stack, flags, arg, parentTid, tls, childTid);
}
