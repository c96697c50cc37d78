/* Reads one row of pixels of an X display as fast as the server answers and
 * prints, each time what the row shows changes, the time and what it shows.
 *
 * The pictures it watches (made by bench/switch_bench.py) are of one solid
 * colour each, with a row of 16-pixel blocks at x 16 to 159, y 16 to 47:
 * block 0 always white, blocks 1 to 8 the picture's frame number, lowest bit
 * first, white for 1 and black for 0. The row read is y 32, x 0 to 319, of
 * the root window, so the window shown must lie at the display's top left.
 *
 * It reads PERIOD_US apart (4 kHz): reading flat out would keep the X
 * server busy and delay the very pictures it is to time.
 *
 * Usage: switch_sampler SECONDS   (DISPLAY names the display)
 * Output, one line per change: "<microseconds> P <r> <g> <b> <frame>" for a
 * picture (its background colour and frame number), "<microseconds> K" for
 * black, "<microseconds> O" for anything else. At the end, on standard
 * error: "samples <n> in <s> s (<rate> Hz)". Exits with status 1 when the
 * display cannot be opened or read.
 */
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xcb/xcb.h>

enum { ROW_Y = 32, ROW_WIDTH = 320, BLOCK_X = 16, BLOCK_WIDTH = 16, FRAME_BITS = 8 };
/* A channel at or below DARK counts as black, at or above LIGHT as white. */
enum { DARK = 60, LIGHT = 190 };
/* Where the background colour is read: right of the blocks. */
enum { BACKGROUND_FROM = 200, BACKGROUND_TO = 300 };
enum { PERIOD_US = 250 };

static volatile sig_atomic_t stop_asked = 0;

static void on_signal(int signal_number) {
  (void)signal_number;
  stop_asked = 1;
}

static int64_t now_us(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

struct rgb {
  int r, g, b;
};

/* The server sends 32 bits a pixel for depth 24, blue in the lowest byte. */
static struct rgb pixel(const uint8_t* row, int x) {
  const uint8_t* p = row + 4 * x;
  struct rgb c = {p[2], p[1], p[0]};
  return c;
}

static int is_dark(struct rgb c) { return c.r <= DARK && c.g <= DARK && c.b <= DARK; }
static int is_light(struct rgb c) { return c.r >= LIGHT && c.g >= LIGHT && c.b >= LIGHT; }

static struct rgb block_centre(const uint8_t* row, int block) {
  return pixel(row, BLOCK_X + block * BLOCK_WIDTH + BLOCK_WIDTH / 2);
}

/* What the row shows, as the text of its output line (without the time). */
static void describe(const uint8_t* row, char* out, size_t size) {
  struct rgb sum = {0, 0, 0};
  int n = 0;
  for (int x = BACKGROUND_FROM; x < BACKGROUND_TO; x += 10, ++n) {
    struct rgb c = pixel(row, x);
    sum.r += c.r;
    sum.g += c.g;
    sum.b += c.b;
  }
  struct rgb background = {sum.r / n, sum.g / n, sum.b / n};
  struct rgb marker = block_centre(row, 0);
  if (is_dark(background) && is_dark(marker)) {
    snprintf(out, size, "K");
    return;
  }
  if (!is_light(marker)) {
    snprintf(out, size, "O");
    return;
  }
  int frame = 0;
  for (int bit = 0; bit < FRAME_BITS; ++bit) {
    struct rgb c = block_centre(row, bit + 1);
    if (is_light(c)) {
      frame |= 1 << bit;
    } else if (!is_dark(c)) {
      snprintf(out, size, "O");
      return;
    }
  }
  /* Colours are rounded to steps of 32 so that decoding noise is no change. */
  snprintf(out, size, "P %d %d %d %d", (background.r + 16) / 32 * 32, (background.g + 16) / 32 * 32,
           (background.b + 16) / 32 * 32, frame);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: switch_sampler SECONDS\n");
    return 2;
  }
  const double seconds = atof(argv[1]);
  int screen_number = 0;
  xcb_connection_t* connection = xcb_connect(NULL, &screen_number);
  if (xcb_connection_has_error(connection)) {
    fprintf(stderr, "switch_sampler: cannot open the display %s\n", getenv("DISPLAY"));
    return 1;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screen_number; ++i) xcb_screen_next(&screens);
  const xcb_window_t root = screens.data->root;
  if (screens.data->root_depth != 24 && screens.data->root_depth != 32) {
    fprintf(stderr, "switch_sampler: the display's depth is %d, not 24\n",
            screens.data->root_depth);
    return 1;
  }

  signal(SIGTERM, on_signal);
  signal(SIGINT, on_signal);
  setvbuf(stdout, NULL, _IOLBF, 0);

  const int64_t start = now_us();
  const int64_t end = start + (int64_t)(seconds * 1e6);
  char last[64] = "";
  long samples = 0;
  struct timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  while (!stop_asked) {
    next.tv_nsec += PERIOD_US * 1000;
    if (next.tv_nsec >= 1000000000) {
      next.tv_nsec -= 1000000000;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL);
    xcb_get_image_cookie_t cookie =
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, ROW_Y, ROW_WIDTH, 1, ~0u);
    xcb_get_image_reply_t* reply = xcb_get_image_reply(connection, cookie, NULL);
    const int64_t t = now_us();
    if (reply == NULL) {
      fprintf(stderr, "switch_sampler: the display did not give its pixels\n");
      return 1;
    }
    char seen[64];
    describe(xcb_get_image_data(reply), seen, sizeof seen);
    free(reply);
    ++samples;
    if (strcmp(seen, last) != 0) {
      printf("%lld %s\n", (long long)(t - start), seen);
      strcpy(last, seen);
    }
    if (t >= end) break;
  }
  const double took = (now_us() - start) / 1e6;
  fprintf(stderr, "samples %ld in %.1f s (%.0f Hz)\n", samples, took, samples / took);
  xcb_disconnect(connection);
  return 0;
}
