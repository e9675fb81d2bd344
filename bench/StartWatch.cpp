// Times a program's start to its first page on screen, from outside, the
// same way for any viewer: starts the command, reads the screen every few
// milliseconds and prints the seconds from the start to the first picture
// showing at least `pixels` pixels of pure red (the fixture's first page
// carries a large red box), then ends the program's process group. Beside
// the time on the clock it gives the processor time (user and system) that
// the program's process group had used by then: on a machine busy with
// other work the clock measures the machine's load as much as the program,
// the processor time only the program's own work.
//
//   bench_start_watch pixels timeout-seconds command [args...]
//
// Prints "<seconds> <processor seconds>" on success, "timeout" when the red
// never showed.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

double Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The screen as read through shared memory: a look takes a millisecond or
// two, where XGetImage and XGetPixel over the whole screen took 60-80 ms,
// which both read a start up to that late and kept the X server from the
// program being timed.
struct ScreenReader {
    Display* display = nullptr;
    Window root = 0;
    int width = 0, height = 0;
    XImage* image = nullptr;
    XShmSegmentInfo shm{};

    ScreenReader(Display* d, Window r, int w, int h) : display(d), root(r), width(w), height(h)
    {
        if (!XShmQueryExtension(display))
            return;
        const int screen = DefaultScreen(display);
        image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                                nullptr, &shm, static_cast<unsigned>(w), static_cast<unsigned>(h));
        if (!image)
            return;
        shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
        shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
        shm.readOnly = False;
        if (shm.shmaddr == reinterpret_cast<char*>(-1) || !XShmAttach(display, &shm)) {
            XDestroyImage(image);
            image = nullptr;
        }
        XSync(display, False);
        shmctl(shm.shmid, IPC_RMID, nullptr);
    }
    // Before the display closes.
    void Release()
    {
        if (!image)
            return;
        XShmDetach(display, &shm);
        XDestroyImage(image);
        shmdt(shm.shmaddr);
        image = nullptr;
    }

    long RedPixels()
    {
        XImage* read = image;
        if (read) {
            if (!XShmGetImage(display, root, read, 0, 0, AllPlanes))
                return 0;
        } else {
            read = XGetImage(display, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                             AllPlanes, ZPixmap);
            if (!read)
                return 0;
        }
        long count = 0;
        // Every other pixel of every other row: a box shows either way.
        for (int y = 0; y < height; y += 2) {
            for (int x = 0; x < width; x += 2) {
                const unsigned long p = read->bits_per_pixel == 32
                                            ? reinterpret_cast<const unsigned*>(read->data + y * read->bytes_per_line)[x]
                                            : XGetPixel(read, x, y);
                const unsigned r = (p >> 16) & 0xFF;
                const unsigned g = (p >> 8) & 0xFF;
                const unsigned b = p & 0xFF;
                count += r > 230 && g < 30 && b < 30;
            }
        }
        if (read != image)
            XDestroyImage(read);
        return count * 4;
    }
};

// Processor seconds, user and system, of every live process of the group.
double GroupCpuSeconds(pid_t group)
{
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    double total = 0;
    DIR* proc = opendir("/proc");
    if (!proc)
        return 0;
    while (dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
        FILE* f = std::fopen(path, "r");
        if (!f)
            continue;
        char line[1024] = {};
        const size_t got = std::fread(line, 1, sizeof line - 1, f);
        std::fclose(f);
        line[got] = 0;
        // Fields after the command's closing parenthesis: state ppid pgrp
        // ... utime (14) stime (15).
        const char* rest = std::strrchr(line, ')');
        if (!rest)
            continue;
        char state = 0;
        long ppid = 0, pgrp = 0;
        unsigned long long utime = 0, stime = 0;
        if (std::sscanf(rest + 2, "%c %ld %ld %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &state, &ppid, &pgrp,
                        &utime, &stime) == 5 &&
            pgrp == group)
            total += static_cast<double>(utime + stime) / tick;
    }
    closedir(proc);
    return total;
}

void EndGroup(pid_t pid)
{
    kill(-pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            break;
        usleep(20000);
        if (i == 50)
            kill(-pid, SIGKILL);
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_start_watch pixels timeout-seconds command [args...]\n");
        return 2;
    }
    const long wanted = std::atol(argv[1]);
    const double timeout = std::atof(argv[2]);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    ScreenReader screen(display, root, attributes.width, attributes.height);
    if (screen.RedPixels() >= wanted) {
        std::fprintf(stderr, "the screen shows red before the start\n");
        screen.Release();
        return 2;
    }
    const double start = Now();
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        execvp(argv[3], argv + 3);
        _exit(127);
    }
    setpgid(pid, pid);
    int status = 0;
    for (;;) {
        const double elapsed = Now() - start;
        if (screen.RedPixels() >= wanted) {
            std::printf("%.3f %.3f\n", elapsed, GroupCpuSeconds(pid));
            break;
        }
        if (elapsed > timeout || waitpid(pid, &status, WNOHANG) == pid) {
            std::printf("timeout\n");
            break;
        }
        usleep(5000);
    }
    std::fflush(stdout);
    EndGroup(pid);
    screen.Release();
    XCloseDisplay(display);
    return 0;
}
