// Times how long a screen region takes to change after a command: reads the region of the
// root window, runs the command (xdotool sending a key, say) and waits for it, then reads
// the region again and again until it differs. Prints the milliseconds from the command's
// end to the first change, for the headless demo's timings.
//
//   x_region_watch X Y WIDTH HEIGHT TIMEOUT_MS COMMAND [ARGUMENT...]
//
// Exit code 0 with the time printed, 1 when the region did not change within the timeout,
// 2 on a usage or X error.

#include <xcb/xcb.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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

} // namespace

int main(int argc, char** argv)
{
    if (argc < 7) {
        std::fprintf(stderr, "usage: x_region_watch X Y WIDTH HEIGHT TIMEOUT_MS COMMAND [ARGUMENT...]\n");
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
