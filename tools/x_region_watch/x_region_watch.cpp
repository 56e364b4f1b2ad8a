// Times how long a screen region takes to change after a command: reads the region of the
// root window, runs the command (xdotool sending a key, say) and waits for it, then reads
// the region again and again until it differs. Prints the milliseconds from the command's
// end to the first change, for the headless demo's timings.
//
//   x_region_watch X Y WIDTH HEIGHT TIMEOUT_MS COMMAND [ARGUMENT...]
//
// Exit code 0 with the time printed, 1 when the region did not change within the timeout,
// 2 on a usage or X error.
//
//   x_region_watch --frames WINDOW X Y
//
// Watches how long the program owning WINDOW takes to paint, for as long as it runs: again
// and again it marks the pixel (X, Y) of WINDOW (drawn on it directly, as any X client may
// draw on any window, in the colour opposite to the one there) and sends WINDOW an Expose of
// that pixel. The program repaints an exposed part of its window from its own picture of it,
// which takes the mark away; the time from the Expose to the mark gone is how long the
// window could not paint. A program that turns its events and paints answers within a
// millisecond or two; one whose UI thread is held answers when it is let go. SIGUSR1 ends a
// part of the watch: the line "LONGEST_MS PROBES AT" of the part (AT: the local time its
// longest wait began, to be found in the program's log) goes to the standard output
// (flushed) and a new part begins; SIGTERM or SIGINT ends the last part the same way and the
// watch with exit code 0. Exit code 2 on a usage or X error, 1 when WINDOW went away.

#include <xcb/xcb.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

std::vector<std::uint8_t> regionOf(xcb_connection_t* connection, xcb_window_t root, int x, int y, int width, int height)
{
    const xcb_get_image_cookie_t cookie = xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, std::int16_t(x),
                                                        std::int16_t(y), std::uint16_t(width), std::uint16_t(height), ~0u);
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(xcb_get_image_reply(connection, cookie, nullptr),
                                                                        &std::free);
    if (!reply)
        return {};
    const std::uint8_t* data = xcb_get_image_data(reply.get());
    return std::vector<std::uint8_t>(data, data + xcb_get_image_data_length(reply.get()));
}

volatile std::sig_atomic_t g_partEnded = 0;
volatile std::sig_atomic_t g_watchEnded = 0;

void onSignal(int number)
{
    if (number == SIGUSR1)
        g_partEnded = 1;
    else
        g_watchEnded = 1;
}

/// The pixel (x, y) of `window` as its 24 colour bits; nothing when it cannot be read (the
/// window went away).
std::optional<std::uint32_t> pixelOf(xcb_connection_t* connection, xcb_window_t window, int x, int y)
{
    const std::vector<std::uint8_t> data = regionOf(connection, window, x, y, 1, 1);
    if (data.size() < 4)
        return std::nullopt;
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, data.data(), sizeof pixel);
    return pixel & 0xFFFFFFu;
}

int watchFrames(xcb_window_t window, int x, int y)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "x_region_watch: no X display\n");
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGUSR1, SIGTERM, SIGINT})
        sigaction(number, &action, nullptr);
    const xcb_gcontext_t gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, window, 0, nullptr);

    using Clock = std::chrono::steady_clock;
    double longest = 0;
    long probes = 0;
    timespec longestAt{};
    const auto endPart = [&] {
        tm local{};
        localtime_r(&longestAt.tv_sec, &local);
        std::printf("%.1f %ld %02d:%02d:%02d.%03ld\n", longest, probes, local.tm_hour, local.tm_min, local.tm_sec,
                    longestAt.tv_nsec / 1'000'000);
        std::fflush(stdout);
        longest = 0;
        probes = 0;
    };
    while (!g_watchEnded) {
        const std::optional<std::uint32_t> shown = pixelOf(connection, window, x, y);
        if (!shown) {
            endPart();
            std::fprintf(stderr, "x_region_watch: the window went away\n");
            return 1;
        }
        const std::uint32_t mark = ~*shown & 0xFFFFFFu;
        xcb_change_gc(connection, gc, XCB_GC_FOREGROUND, &mark);
        const xcb_rectangle_t spot{std::int16_t(x), std::int16_t(y), 1, 1};
        xcb_poly_fill_rectangle(connection, window, gc, 1, &spot);
        xcb_expose_event_t expose{};
        expose.response_type = XCB_EXPOSE;
        expose.window = window;
        expose.x = std::uint16_t(x);
        expose.y = std::uint16_t(y);
        expose.width = 1;
        expose.height = 1;
        expose.count = 0;
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_EXPOSURE, reinterpret_cast<const char*>(&expose));
        xcb_flush(connection);
        const auto sent = Clock::now();
        timespec sentAt{};
        clock_gettime(CLOCK_REALTIME, &sentAt);
        // Until the program painted the spot again (a mark it painted over with the same
        // colour is as good as never: it cannot happen but for a changed picture).
        for (;;) {
            const std::optional<std::uint32_t> now = pixelOf(connection, window, x, y);
            if (!now || *now != mark || g_watchEnded)
                break;
            usleep(200);
        }
        if (const double waited = std::chrono::duration<double, std::milli>(Clock::now() - sent).count(); waited > longest) {
            longest = waited;
            longestAt = sentAt;
        }
        ++probes;
        if (g_partEnded) {
            g_partEnded = 0;
            endPart();
        }
        usleep(2000);
    }
    endPart();
    xcb_disconnect(connection);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--frames") == 0)
        return watchFrames(xcb_window_t(std::strtoul(argv[2], nullptr, 0)), std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc < 7) {
        std::fprintf(stderr, "usage: x_region_watch X Y WIDTH HEIGHT TIMEOUT_MS COMMAND [ARGUMENT...]\n"
                             "       x_region_watch --frames WINDOW X Y\n");
        return 2;
    }
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]), width = std::atoi(argv[3]), height = std::atoi(argv[4]);
    const auto timeout = std::chrono::milliseconds(std::atoi(argv[5]));
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "x_region_watch: the region is empty\n");
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "x_region_watch: no X display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::vector<std::uint8_t> before = regionOf(connection, root, x, y, width, height);
    if (before.empty()) {
        std::fprintf(stderr, "x_region_watch: the region cannot be read\n");
        return 2;
    }

    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[6], argv + 6);
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "x_region_watch: the command failed\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (regionOf(connection, root, x, y, width, height) != before) {
            std::printf("%.1f\n", std::chrono::duration<double, std::milli>(now - start).count());
            break;
        }
        if (now - start > timeout) {
            xcb_disconnect(connection);
            return 1;
        }
        usleep(500);
    }
    xcb_disconnect(connection);
    return 0;
}
