/* click_storm: the X side of click_storm.sh, free of Qt so that it measures the program and not itself.
 *
 *   click_storm picture FILE
 *       writes the test picture: a 10000 x 10000 24-bit bitmap whose 500 x 500 pieces (20 x 20) tell
 *       themselves apart by their red and green, with a texture in blue that differs from pixel to pixel.
 *   click_storm run WINDOW PROGRAM_PID SERVER_PID CLICKS SEED
 *       WINDOW is the main window's X id, its view at the top-left of its client area, a game of 20 x 20
 *       on the test picture in progress and waiting for a first pick. Reads the board off the screen,
 *       sends CLICKS clicks at scattered points of the view through XTEST as fast as the server takes
 *       them, waits until the program and the X server have used no processor time for a while, and
 *       reads the board again. It must be the board those clicks make from the first one, every pixel of
 *       the view exactly the piece the cell holds. Prints the figures; exits 1 when the board is wrong.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { SIDE = 10000, KAZU = 20, PIECE = SIDE / KAZU, STATUS_BAR = 19 };

/* The picture, pixel by pixel: piece (row, col) has red 3 + 12 col and green 3 + 12 row. */
static uint32_t source_pixel(int x, int y) {
    const uint32_t r = 3 + 12 * (uint32_t)(x / PIECE), g = 3 + 12 * (uint32_t)(y / PIECE);
    const uint32_t b = (uint32_t)(x * 3 + y * 5) & 0xFF;
    return r << 16 | g << 8 | b;
}

static void put32(unsigned char* p, uint32_t v) {
    p[0] = v & 0xFF, p[1] = v >> 8 & 0xFF, p[2] = v >> 16 & 0xFF, p[3] = v >> 24;
}

static int write_picture(const char* path) {
    const uint32_t row = SIDE * 3, pixels = row * SIDE;
    unsigned char header[54] = {'B', 'M'};
    put32(header + 2, 54 + pixels);
    put32(header + 10, 54);
    put32(header + 14, 40);
    put32(header + 18, SIDE);
    put32(header + 22, SIDE);
    header[26] = 1, header[28] = 24;
    put32(header + 34, pixels);
    FILE* f = fopen(path, "wb");
    if (!f)
        return perror(path), 2;
    fwrite(header, 1, sizeof header, f);
    unsigned char* line = malloc(row);
    for (int y = SIDE - 1; y >= 0; --y) { /* bottom-up */
        for (int x = 0; x < SIDE; ++x) {
            const uint32_t v = source_pixel(x, y);
            line[x * 3] = v & 0xFF, line[x * 3 + 1] = v >> 8 & 0xFF, line[x * 3 + 2] = v >> 16 & 0xFF;
        }
        fwrite(line, 1, row, f);
    }
    free(line);
    return fclose(f) == 0 ? 0 : 2;
}

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* Processor time of every thread of a process so far, in ns (the scheduler's own count). */
static uint64_t cpu_ns(int pid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task", pid);
    DIR* dir = opendir(path);
    if (!dir)
        return 0;
    uint64_t sum = 0;
    for (struct dirent* e; (e = readdir(dir));) {
        if (e->d_name[0] == '.')
            continue;
        char stat[320];
        snprintf(stat, sizeof stat, "/proc/%d/task/%s/schedstat", pid, e->d_name);
        FILE* f = fopen(stat, "r");
        unsigned long long ns = 0;
        if (f && fscanf(f, "%llu", &ns) == 1)
            sum += ns;
        if (f)
            fclose(f);
    }
    closedir(dir);
    return sum;
}

/* Reads the board off the screen: the piece of each cell from its middle pixel, and every pixel of the
 * cell checked against that piece. Returns the number of cells that are not exactly one piece. */
static int read_board(Display* d, int vx, int vy, int board[KAZU * KAZU], int verbose) {
    int bad = 0;
    for (int r = 0; r < KAZU; ++r) {
        XImage* img = XGetImage(d, DefaultRootWindow(d), vx, vy + r * PIECE, SIDE, PIECE, AllPlanes, ZPixmap);
        if (!img)
            return KAZU * KAZU;
        for (int c = 0; c < KAZU; ++c) {
            const uint32_t mid = XGetPixel(img, c * PIECE + PIECE / 2, PIECE / 2) & 0xFFFFFF;
            const int pc = ((int)(mid >> 16) - 3) / 12, pr = ((int)(mid >> 8 & 0xFF) - 3) / 12;
            board[r * KAZU + c] = pr * KAZU + pc;
            int wrong = pc < 0 || pc >= KAZU || pr < 0 || pr >= KAZU;
            for (int y = 0; y < PIECE && !wrong; ++y)
                for (int x = 0; x < PIECE && !wrong; ++x)
                    wrong = (XGetPixel(img, c * PIECE + x, y) & 0xFFFFFF) !=
                            source_pixel(pc * PIECE + x, pr * PIECE + y);
            if (wrong && verbose)
                fprintf(stderr, "cell %d,%d is not one whole piece (middle pixel %06x)\n", r, c, mid);
            bad += wrong;
        }
        XDestroyImage(img);
    }
    return bad;
}

/* Waits until neither process has run for 300 ms (a minute at most); returns when they last ran, in ms
 * after `since`, and their processor time by then. */
static double wait_idle(int program, int server, double since, uint64_t* p, uint64_t* s) {
    *p = cpu_ns(program), *s = cpu_ns(server);
    double last = now_ms();
    while (now_ms() - last < 300 && now_ms() - since < 60000) {
        usleep(1000);
        const uint64_t p2 = cpu_ns(program), s2 = cpu_ns(server);
        if (p2 != *p || s2 != *s)
            last = now_ms();
        *p = p2, *s = s2;
    }
    return last - since;
}

static int run(Window window, int program, int server, int clicks, unsigned seed) {
    Display* d = XOpenDisplay(NULL);
    int ev, er, major, minor;
    if (!d || !XTestQueryExtension(d, &ev, &er, &major, &minor))
        return fprintf(stderr, "no display with XTEST\n"), 2;
    XWindowAttributes wa;
    Window child;
    int wx, wy;
    if (!XGetWindowAttributes(d, window, &wa) ||
        !XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &wx, &wy, &child))
        return fprintf(stderr, "no window %lu\n", window), 2;
    /* The view sits right above the status bar, at the client area's left edge, below the menu bar. */
    const int vx = wx, vy = wy + wa.height - STATUS_BAR - SIDE;

    /* The dealt board, once the program has drawn and painted it: whole pieces, most of them away from
     * home, and the same on two looks. */
    int board[KAZU * KAZU], again[KAZU * KAZU], ready = 0;
    uint64_t program0, server0;
    for (const double start = now_ms(); !ready && now_ms() - start < 60000;) {
        wait_idle(program, server, now_ms(), &program0, &server0);
        int away = 0;
        ready = !read_board(d, vx, vy, board, 0) && !read_board(d, vx, vy, again, 0) &&
                memcmp(board, again, sizeof board) == 0;
        for (int i = 0; i < KAZU * KAZU; ++i)
            away += board[i] != i;
        ready = ready && away > KAZU * KAZU / 2;
    }
    if (!ready)
        return fprintf(stderr, "the view shows no dealt board before the clicks\n"), 1;

    /* The clicks, and the board they make: a pick, then a swap with it, and so on. */
    srand(seed);
    int* at = malloc(sizeof(int) * 2 * clicks);
    int pick = -1, complete = 0;
    for (int i = 0; i < clicks; ++i) {
        at[2 * i] = rand() % SIDE, at[2 * i + 1] = rand() % SIDE;
        const int cell = at[2 * i + 1] / PIECE * KAZU + at[2 * i] / PIECE;
        if (pick < 0) {
            pick = cell;
            continue;
        }
        const int t = board[pick];
        board[pick] = board[cell], board[cell] = t, pick = -1;
        complete = 1;
        for (int p = 0; p < KAZU * KAZU; ++p)
            complete = complete && board[p] == p;
        if (complete)
            return fprintf(stderr, "seed %u solves the board: choose another\n", seed), 2;
    }
    program0 = cpu_ns(program), server0 = cpu_ns(server);

    const double t0 = now_ms();
    for (int i = 0; i < clicks; ++i) {
        XTestFakeMotionEvent(d, DefaultScreen(d), vx + at[2 * i], vy + at[2 * i + 1], CurrentTime);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
    }
    XSync(d, False);
    const double sent = now_ms() - t0;

    uint64_t p, s;
    const double settled = wait_idle(program, server, t0, &p, &s);

    int shown[KAZU * KAZU];
    const int bad = read_board(d, vx, vy, shown, 1);
    int differing = 0;
    for (int i = 0; i < KAZU * KAZU; ++i)
        differing += shown[i] != board[i];
    printf("%d clicks on a 20 x 20 board of a %d x %d picture, sent through XTEST in %.0f ms\n", clicks, SIDE,
           SIDE, sent);
    printf("program and X server idle again %.0f ms after the first click (target <= 1500)\n", settled);
    printf("processor time meanwhile: program %.0f ms, X server %.0f ms\n", (p - program0) / 1e6,
           (s - server0) / 1e6);
    printf("board on the screen: %s\n", bad || differing ? "WRONG" : "the one the clicks made, every pixel");
    if (differing)
        fprintf(stderr, "%d cells show another piece than the clicks put there\n", differing);
    free(at);
    XCloseDisplay(d);
    return bad || differing ? 1 : 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "picture") == 0)
        return write_picture(argv[2]);
    if (argc == 7 && strcmp(argv[1], "run") == 0)
        return run(strtoul(argv[2], NULL, 0), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]),
                   (unsigned)strtoul(argv[6], NULL, 0));
    fprintf(stderr,
            "usage: click_storm picture FILE | click_storm run WINDOW PROGRAM_PID SERVER_PID CLICKS SEED\n");
    return 2;
}
