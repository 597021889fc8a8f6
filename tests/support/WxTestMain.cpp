// Starts wxWidgets the way the program does, then runs the GoogleTest tests of a GUI test binary.
//
// Each GUI test program gets a display of its own: a private Xvfb server started here, so no
// other program running at the same time can take the focus or the keyboard. Without Xvfb (or
// with DRAVIK_TEST_SHARED_DISPLAY=1) the given display is used, and a lock file makes the test
// programs on it take turns.
//
// A window manager runs on the private display (openbox, as users have one): focus hand-backs,
// placement and the sizes GTK gets only show there. DRAVIK_TEST_WINDOW_MANAGER=0 leaves it out;
// while the tests run the variable says whether one runs (tests/support/ShownWindow.h reads it).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/clipbrd.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/utils.h>
#include <wx/wx.h>

#include "base/io/FileLoaderRegistry.h"

namespace {
class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// A private X server for this process; DISPLAY names it while it runs.
class PrivateDisplay {
public:
    bool start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid_ = fork();
        if (pid_ < 0) {
            close(fds[0]);
            close(fds[1]);
            return false;
        }
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives a test program that crashed
            close(fds[0]);
            int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0) {
                dup2(quiet, STDOUT_FILENO);
                dup2(quiet, STDERR_FILENO);
            }
            const std::string fd = std::to_string(fds[1]);
            // "-r": no key repeat, so a key that input simulation holds down while the test
            // program is slow still arrives once.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-r",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes its display number once it accepts clients; it fails at once when missing.
        std::string number;
        pollfd waiting{fds[0], POLLIN, 0};
        while (number.find('\n') == std::string::npos && poll(&waiting, 1, 20000) > 0) {
            char buffer[16];
            ssize_t n = read(fds[0], buffer, sizeof(buffer));
            if (n <= 0) break;
            number.append(buffer, size_t(n));
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            stop();
            return false;
        }
        number.resize(number.find('\n'));
        setenv("DISPLAY", (":" + number).c_str(), 1);
        startWindowManager();
        return true;
    }
    // Waits until openbox manages windows (its start-up command creates a file), so the first
    // window a test shows is already managed. Runs while the toolkit starts, which takes as long.
    void waitForWindowManager() {
        for (int waited = 0; wmPid_ > 0 && waited < 10000; waited += 5) {
            if (access(wmReady_.c_str(), F_OK) == 0) break;
            int status = 0;
            if (waitpid(wmPid_, &status, WNOHANG) == wmPid_) {
                std::fprintf(stderr, "No window manager: openbox did not start; tests run without one.\n");
                wmPid_ = -1;
            }
            usleep(5000);
        }
        if (!wmReady_.empty()) unlink(wmReady_.c_str());
        setenv("DRAVIK_TEST_WINDOW_MANAGER", wmPid_ > 0 ? "1" : "0", 1);
    }
    void stop() {
        if (wmPid_ > 0) {
            kill(wmPid_, SIGTERM);
            waitpid(wmPid_, nullptr, 0);
            wmPid_ = -1;
        }
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    ~PrivateDisplay() { stop(); }

private:
    // Starts openbox on the display unless DRAVIK_TEST_WINDOW_MANAGER=0.
    void startWindowManager() {
        const char* wanted = std::getenv("DRAVIK_TEST_WINDOW_MANAGER");
        if (wanted && std::string(wanted) == "0") return;
        char ready[] = "/tmp/dravik-wm-XXXXXX";
        const int readyFd = mkstemp(ready);
        if (readyFd < 0) return;
        close(readyFd);
        unlink(ready);
        wmReady_ = ready;
        const std::string startup = "touch " + wmReady_;
        wmPid_ = fork();
        if (wmPid_ < 0) return;
        if (wmPid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0) {
                dup2(quiet, STDOUT_FILENO);
                dup2(quiet, STDERR_FILENO);
            }
            execlp("openbox", "openbox", "--sm-disable", "--startup", startup.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    pid_t pid_ = -1;
    pid_t wmPid_ = -1;
    std::string wmReady_;
};

// Holds an exclusive lock named after the shared display until the process ends.
void takeTurnOnSharedDisplay() {
    const char* display = std::getenv("DISPLAY");
    std::string name = "/tmp/dravik-gui-tests-display";
    for (const char* c = display ? display : ""; *c; ++c) name += (*c == '/' ? '_' : *c);
    int fd = open((name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) flock(fd, LOCK_EX);  // released by the kernel when the process ends
}
}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    wxDisableAsserts();  // as the program does: a toolkit assertion must not open a dialog
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();  // test discovery at build time has no display
    PrivateDisplay display;
    const char* shared = std::getenv("DRAVIK_TEST_SHARED_DISPLAY");
    const bool privateDisplay = !(shared && std::string(shared) == "1") && display.start();
    if (!privateDisplay) {
        takeTurnOnSharedDisplay();
        setenv("DRAVIK_TEST_WINDOW_MANAGER", "0", 1);  // a shared display's manager is not ours to know
    }
    // A display shared by many test programs may refuse a connection for a moment; try again.
    bool started = false;
    for (int attempt = 0; attempt < 10 && !started; ++attempt) {
        if (attempt > 0) wxMilliSleep(300);
        wxApp::SetInstance(new TestApp);
        started = wxEntryStart(argc, argv);
    }
    if (!started) {
        std::fprintf(stderr, "No display: GUI tests need Xvfb or a display (run them under xvfb-run).\n");
        return 1;
    }
    if (privateDisplay) display.waitForWindowManager();
    wxTheApp->CallOnInit();
    delete wxLog::SetActiveTarget(new wxLogStderr);  // toolkit messages never open a dialog here
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxXPMHandler);
    FileLoaderRegistry::instance().addLoader(new NativeFileLoader(-1));
    const int result = RUN_ALL_TESTS();
    // Text editors put each selection on the primary selection; the clipboard frees only the
    // data of the selection it is set to when it goes, so give the primary one up here.
    wxTheClipboard->UsePrimarySelection(true);
    wxTheClipboard->Clear();
    wxTheClipboard->UsePrimarySelection(false);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
