// A SANE backend "busy" for the scanning tests, loaded by SANE's dll
// backend from the folder LD_LIBRARY_PATH names: one grey flatbed "busy:0"
// whose sane_start starts a thread of its own that keeps a processor busy
// until it has seen the thread that started the page asleep, as a real
// backend's reader thread is busy while its front end carries on. Then it
// sleeps in a read until the page is cancelled.
//
// Each start appends "started" to busy.log in SANE_CONFIG_DIR; sane_cancel
// looks at the thread first and, found running, appends "cancelled while
// running". A front end
// that stops a device under a running thread of its backend is what that
// line shows (a thread cancelled inside the allocator hangs the process).
// The spin ends by itself after 20 s of its own processor time, so a front
// end that never sleeps still gets its cancel.

#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <sane/sane.h>

namespace {

struct Busy {
    pthread_t thread{};
    bool threadRunning = false;
    std::atomic<pid_t> readerTid{0};
    pid_t starter = 0;
    int wake[2] = {-1, -1};
    int lines = 0;
};

Busy gBusy;
const SANE_Device gDevice{"0", "Velto", "busy stand-in", "flatbed scanner"};
const SANE_Device* gDevices[] = {&gDevice, nullptr};
const SANE_Option_Descriptor gCount{"", "Number of options", "", SANE_TYPE_INT, SANE_UNIT_NONE,
                                    sizeof(SANE_Word), SANE_CAP_SOFT_DETECT, SANE_CONSTRAINT_NONE, {nullptr}};

constexpr int kSide = 8;

// A thread's scheduler state ('R' running or waiting for a processor, 'S'
// asleep, ...), read with plain system calls: the busy thread allocates
// nothing while it spins.
char ThreadState(pid_t tid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(tid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return '?';
    char text[512];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return '?';
    text[n] = '\0';
    const char* close = std::strrchr(text, ')');
    return close && close[1] == ' ' && close[2] ? close[2] : '?';
}

double OwnCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void* Reader(void*)
{
    gBusy.readerTid = static_cast<pid_t>(::syscall(SYS_gettid));
    volatile unsigned long work = 0;
    while (ThreadState(gBusy.starter) == 'R' && OwnCpuSeconds() < 20)
        for (int i = 0; i < 10000; ++i)
            work = work + static_cast<unsigned long>(i);
    char byte = 0;
    while (::read(gBusy.wake[0], &byte, 1) < 0 && errno == EINTR) {
    }
    return nullptr;
}

void Log(const char* line)
{
    const char* folder = std::getenv("SANE_CONFIG_DIR");
    if (!folder)
        return;
    const std::string path = std::string(folder) + "/busy.log";
    if (FILE* f = std::fopen(path.c_str(), "a")) {
        std::fprintf(f, "%s\n", line);
        std::fclose(f);
    }
}

void EndThread()
{
    if (!gBusy.threadRunning)
        return;
    const char byte = 0;
    while (::write(gBusy.wake[1], &byte, 1) < 0 && errno == EINTR) {
    }
    pthread_join(gBusy.thread, nullptr);
    ::close(gBusy.wake[0]);
    ::close(gBusy.wake[1]);
    gBusy.threadRunning = false;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) SANE_Status sane_busy_init(SANE_Int* version, SANE_Auth_Callback)
{
    if (version)
        *version = SANE_VERSION_CODE(SANE_CURRENT_MAJOR, 0, 0);
    return SANE_STATUS_GOOD;
}

__attribute__((visibility("default"))) void sane_busy_exit() { EndThread(); }

__attribute__((visibility("default"))) SANE_Status sane_busy_get_devices(const SANE_Device*** list, SANE_Bool)
{
    *list = gDevices;
    return SANE_STATUS_GOOD;
}

__attribute__((visibility("default"))) SANE_Status sane_busy_open(SANE_String_Const name, SANE_Handle* handle)
{
    if (name && *name && std::strcmp(name, "0") != 0)
        return SANE_STATUS_INVAL;
    *handle = &gBusy;
    return SANE_STATUS_GOOD;
}

__attribute__((visibility("default"))) void sane_busy_close(SANE_Handle) { EndThread(); }

__attribute__((visibility("default"))) const SANE_Option_Descriptor* sane_busy_get_option_descriptor(SANE_Handle,
                                                                                                     SANE_Int option)
{
    return option == 0 ? &gCount : nullptr;
}

__attribute__((visibility("default"))) SANE_Status sane_busy_control_option(SANE_Handle, SANE_Int option,
                                                                            SANE_Action action, void* value, SANE_Int*)
{
    if (option != 0 || action != SANE_ACTION_GET_VALUE)
        return SANE_STATUS_INVAL;
    *static_cast<SANE_Word*>(value) = 1;
    return SANE_STATUS_GOOD;
}

__attribute__((visibility("default"))) SANE_Status sane_busy_get_parameters(SANE_Handle, SANE_Parameters* p)
{
    *p = SANE_Parameters{SANE_FRAME_GRAY, SANE_TRUE, kSide, kSide, kSide, 8};
    return SANE_STATUS_GOOD;
}

__attribute__((visibility("default"))) SANE_Status sane_busy_start(SANE_Handle)
{
    EndThread();
    gBusy.lines = 0;
    gBusy.readerTid = 0;
    gBusy.starter = static_cast<pid_t>(::syscall(SYS_gettid));
    if (::pipe2(gBusy.wake, O_CLOEXEC) != 0)
        return SANE_STATUS_IO_ERROR;
    if (pthread_create(&gBusy.thread, nullptr, &Reader, nullptr) != 0)
        return SANE_STATUS_IO_ERROR;
    gBusy.threadRunning = true;
    Log("started");
    // The thread is there (and its id known) before the page goes on.
    while (gBusy.readerTid == 0)
        sched_yield();
    return SANE_STATUS_GOOD;
}

__attribute__((visibility("default"))) SANE_Status sane_busy_read(SANE_Handle, SANE_Byte* data, SANE_Int max,
                                                                  SANE_Int* length)
{
    *length = 0;
    if (gBusy.lines >= kSide)
        return SANE_STATUS_EOF;
    const SANE_Int n = max < kSide ? max : kSide;
    std::memset(data, 0x80, static_cast<std::size_t>(n));
    *length = n;
    if (n == kSide)
        ++gBusy.lines;
    return SANE_STATUS_GOOD;
}

__attribute__((visibility("default"))) void sane_busy_cancel(SANE_Handle)
{
    if (gBusy.threadRunning && ThreadState(gBusy.readerTid) == 'R')
        Log("cancelled while running");
    EndThread();
}

__attribute__((visibility("default"))) SANE_Status sane_busy_set_io_mode(SANE_Handle, SANE_Bool nonBlocking)
{
    return nonBlocking ? SANE_STATUS_UNSUPPORTED : SANE_STATUS_GOOD;
}

__attribute__((visibility("default"))) SANE_Status sane_busy_get_select_fd(SANE_Handle, SANE_Int*)
{
    return SANE_STATUS_UNSUPPORTED;
}

}  // extern "C"
