// Times a program's start to its first page on screen, from outside, the
// same way for any viewer: starts the command, reads the screen every few
// milliseconds and prints the seconds from the start to the first picture
// showing at least `pixels` pixels of pure red (the fixture's first page
// carries a large red box), then ends the program's process group.
//
//   bench_start_watch pixels timeout-seconds command [args...]
//
// Prints "<seconds>" on success, "timeout" when the red never showed.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

double Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

long RedPixels(Display* display, Window root, int width, int height)
{
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (!image)
        return 0;
    long count = 0;
    // Every other pixel of every other row: a box shows either way.
    for (int y = 0; y < height; y += 2) {
        for (int x = 0; x < width; x += 2) {
            const unsigned long p = XGetPixel(image, x, y);
            const unsigned r = (p >> 16) & 0xFF;
            const unsigned g = (p >> 8) & 0xFF;
            const unsigned b = p & 0xFF;
            count += r > 230 && g < 30 && b < 30;
        }
    }
    XDestroyImage(image);
    return count * 4;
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
    if (RedPixels(display, root, attributes.width, attributes.height) >= wanted) {
        std::fprintf(stderr, "the screen shows red before the start\n");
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
        if (RedPixels(display, root, attributes.width, attributes.height) >= wanted) {
            std::printf("%.3f\n", elapsed);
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
    XCloseDisplay(display);
    return 0;
}
