/* Measures start to window mapped: starts a program and waits for the X server to report its
 * first top-level window mapped, then ends the program. Repeats, prints every time and the
 * median in milliseconds. Needs a display without a window manager (Xvfb), so that the map
 * is reported to the root window's listeners as it happens.
 *
 *   start_time RUNS PROGRAM [ARGS...]
 */
#define _POSIX_C_SOURCE 200809L
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int compare(const void* a, const void* b)
{
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: start_time RUNS PROGRAM [ARGS...]\n");
        return 2;
    }
    const int runs = atoi(argv[1]);
    double* times = calloc((size_t)runs, sizeof *times);
    xcb_connection_t* x = xcb_connect(NULL, NULL);
    if (!times || xcb_connection_has_error(x)) {
        fprintf(stderr, "start_time: cannot open the display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), NULL));

    for (int run = 0; run < runs; ++run) {
        const double start = now_ms();
        const pid_t child = fork();
        if (child == 0) {
            execvp(argv[2], argv + 2);
            _exit(127);
        }
        double mapped = -1;
        xcb_generic_event_t* event;
        while (mapped < 0 && (event = xcb_wait_for_event(x))) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                !((xcb_map_notify_event_t*)event)->override_redirect)
                mapped = now_ms() - start;
            free(event);
        }
        kill(child, SIGTERM);
        waitpid(child, NULL, 0);
        if (mapped < 0) {
            fprintf(stderr, "start_time: the display went away\n");
            return 1;
        }
        /* Whatever the ended program's windows still report is not the next run's. */
        free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), NULL));
        while ((event = xcb_poll_for_event(x)))
            free(event);
        times[run] = mapped;
        printf("%.2f\n", mapped);
    }
    qsort(times, (size_t)runs, sizeof *times, compare);
    printf("median %.2f\n", times[runs / 2]);
    xcb_disconnect(x);
    return 0;
}
