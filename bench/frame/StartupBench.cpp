/*
 * Starts a program and times it from just before the fork until its window is found and until that
 * window answers a ping. It plays the window manager's part on the root window: it listens for
 * top-level windows being mapped, picks one by its title and sends it a _NET_WM_PING. The reply
 * comes back to the root window only once the program's event loop handles messages, which is what
 * makes the frame usable. One loop drives all of this and also notices if the program ends early;
 * the program is stopped before a result is returned.
 */
#include "StartupBench.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>

namespace {
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Reads the UTF-8 _NET_WM_NAME first and falls back to the older WM_NAME. A window without either,
// or already gone, gives an empty string.
std::string windowTitle(Display* display, Window window) {
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(display, window, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

// Xlib's default handler ends the process on a protocol error. With this one, a request on a
// vanished window merely fails.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

void endChild(pid_t child) {
    ::kill(child, SIGTERM);
    // Up to 500 waits of 10 ms, so about 5 s to end on SIGTERM before SIGKILL.
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(child, nullptr, WNOHANG) == child) return;
        ::usleep(10000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}
}  // namespace

StartupFigure measureStartup(const std::vector<std::string>& argv,
                             const std::vector<std::pair<std::string, std::string>>& environment,
                             const std::string& titlePart, const std::string& workingFolder) {
    StartupFigure figure;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        figure.error = "no X display";
        return figure;
    }
    XSetErrorHandler(ignoreErrors);  // windows may vanish while we look at them
    const Window root = DefaultRootWindow(display);
    // This mask delivers both the MapNotify of the root's direct children and the ping replies
    // sent to the root.
    XSelectInput(display, root, SubstructureNotifyMask);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    XSync(display, False);
    // Drops events from before the start, so that a window mapped earlier is not taken for the new
    // program's.
    while (XPending(display)) {
        XEvent old;
        XNextEvent(display, &old);
    }

    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
        // _exit keeps the forked copy from flushing the parent's stdio buffers or running its exit
        // handlers. The parent then reports that the program ended.
        if (!workingFolder.empty() && ::chdir(workingFolder.c_str()) != 0) ::_exit(126);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    if (child < 0) {
        figure.error = "fork failed";
        XCloseDisplay(display);
        return figure;
    }

    std::set<Window> unmatched;
    Window target = 0;
    while (msSince(start) < 60000) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.event == root && !target) {
                unmatched.insert(event.xmap.window);
            } else if (event.type == ClientMessage && event.xclient.window == root &&
                       event.xclient.message_type == protocols && Atom(event.xclient.data.l[0]) == ping &&
                       target && Window(event.xclient.data.l[2]) == target) {
                figure.usableMs = msSince(start);
                figure.ok = true;
            }
        }
        if (figure.ok) break;
        // A window counts once its title says it is the one (the title may come after the map).
        for (auto it = unmatched.begin(); !target && it != unmatched.end(); ++it) {
            // A window without a match stays in the set and its title is read again on the next
            // pass.
            if (windowTitle(display, *it).find(titlePart) == std::string::npos) continue;
            target = *it;
            // Taken when the title matches: a window mapped at 180 ms but titled at 200 ms counts
            // as about 200.
            figure.mappedMs = msSince(start);
            XEvent request{};
            request.xclient.type = ClientMessage;
            request.xclient.window = target;
            request.xclient.message_type = protocols;
            request.xclient.format = 32;
            request.xclient.data.l[0] = long(ping);
            request.xclient.data.l[1] = CurrentTime;
            request.xclient.data.l[2] = long(target);
            XSendEvent(display, target, False, NoEventMask, &request);
            XFlush(display);
        }
        if (target) unmatched.clear();
        // This waitpid has already reaped the child, so endChild is not called on this path.
        if (::waitpid(child, nullptr, WNOHANG) == child) {
            figure.error = "the program ended before its window answered";
            XCloseDisplay(display);
            return figure;
        }
        // Wakes on X traffic or after 1 ms; the timeout is needed because neither a title change
        // nor the child's end arrives as an event here.
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        ::poll(&connection, 1, 1);
    }
    if (!figure.ok) figure.error = target ? "the window never answered" : "no window titled \"" + titlePart + "\"";
    endChild(child);
    XCloseDisplay(display);
    return figure;
}
