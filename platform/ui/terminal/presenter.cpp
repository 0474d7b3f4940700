/*
 * Shows a display's window on the controlling terminal through ncurses and feeds keys, clicks and
 * resizes back to it, all on the display's executor. A frame goes from the painter into a canvas
 * that remembers the last one shown, and the cells that differ go to ncurses. Input runs as a
 * chain of posted turns that falls back to waiting on the descriptor when nothing is left to read.
 * What is needed to give the terminal back sits in one process-wide record, filled while starting
 * and used by signal handlers and at exit. Stopping undoes the start, and only then releases the
 * held log lines.
 */
#include "platform/ui/terminal/presenter.h"

#include <asio/post.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/signal_set.hpp>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/dispatch/clock.h"
#include "platform/log/logger.h"
#include "platform/ui/terminal/canvas.h"
#include "platform/ui/terminal/glyphs.h"
#include "platform/ui/terminal/painter.h"

// Last: its macros would clash with the names above.
#define NCURSES_WIDECHAR 1
// Must be defined before curses.h is read: calls below are written with a leading ::, as in
// ::mvwadd_wch, and a macro of that name would expand to something that does not compile there.
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace ui::terminal {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kKeptLogLines = 10000;
constexpr auto kSpinnerStep = 100ms;
// The order matters: g_restore.previous holds the earlier handlers by the same index, so a signal
// added here needs a larger array there.
constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGABRT};

// --- what a signal handler needs to give the terminal back ---------------------------------------

struct Restore {
  int fd = -1;
  // The modes as they were before ncurses changed them; start() reads them before newterm.
  termios saved{};
  // Built ahead of time, because looking up capabilities is not allowed inside a signal handler.
  char sequence[512] = {};
  std::size_t length = 0;
  // Nonzero only while the other fields are complete and the terminal is held. It also tells
  // Presenter::open that a presenter is running.
  volatile std::sig_atomic_t active = 0;
  struct sigaction previous[3] = {};
};
Restore g_restore;

// Only async-signal-safe calls: write and tcsetattr.
void restoreTerminal() {
  if (!g_restore.active) return;
  // Cleared first, so a signal that arrives during the restore at exit does not write the sequence
  // a second time.
  g_restore.active = 0;
  if (g_restore.length > 0) (void)!::write(g_restore.fd, g_restore.sequence, g_restore.length);
  ::tcsetattr(g_restore.fd, TCSANOW, &g_restore.saved);
}

// The earlier handler has to be back in place before the raise, or the signal would come straight
// back here.
void onFatalSignal(int signal) {
  restoreTerminal();
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    if (kFatalSignals[i] == signal) ::sigaction(signal, &g_restore.previous[i], nullptr);
  }
  ::raise(signal);  // as the program handled it before (delivered once this handler returns)
}

// Needs a screen opened by newterm, since tigetstr reads that terminal's description. Capabilities
// the terminal lacks are passed over.
void appendCapability(const char* name) {
  char* value = ::tigetstr(name);
  // Null means the capability is absent, -1 that the name is not a string capability.
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return;
  const std::size_t n = std::strlen(value);
  // One that does not fit is left out whole: half an escape sequence would garble the terminal.
  if (g_restore.length + n >= sizeof g_restore.sequence) return;
  std::memcpy(g_restore.sequence + g_restore.length, value, n);
  g_restore.length += n;
}

// --- log lines kept while the terminal is ours ---------------------------------------------------

class KeepSink final : public oslog::Sink {
 public:
  explicit KeepSink(std::function<void()> notify) : notify_(std::move(notify)) {}
  void write(const oslog::Entry& entry) override {
    {
      std::lock_guard lock(mutex_);
      if (entries_.size() == kKeptLogLines) {
        entries_.pop_front();
        ++dropped_;
      }
      entries_.push_back(entry);
      last_ = entry.message;
    }
    // Called with the lock released, so that the callback may call last(), which takes the same
    // mutex.
    notify_();
  }
  std::string last() const {
    std::lock_guard lock(mutex_);
    return last_;
  }
  // Hands the kept lines to `sink`, in order.
  void replay(oslog::Sink& sink) {
    std::deque<oslog::Entry> entries;
    std::size_t dropped;
    {
      std::lock_guard lock(mutex_);
      // Taken out under the lock but written after it, so threads that log meanwhile do not wait
      // for the receiving sink.
      entries.swap(entries_);
      dropped = dropped_;
    }
    // Told first, since the dropped lines are older than all that follow.
    if (dropped > 0) {
      sink.write({oslog::Level::Default, "ui", "terminal",
                  std::to_string(dropped) + " earlier log lines were not kept while the terminal was in use"});
    }
    for (const auto& e : entries) sink.write(e);
  }

 private:
  std::function<void()> notify_;
  mutable std::mutex mutex_;
  std::deque<oslog::Entry> entries_;
  std::size_t dropped_ = 0;
  std::string last_;
};

// Whether `fd` is the process's controlling terminal (what /dev/tty opens): tcgetsid answers
// only for that one. (fstat would not do: a descriptor opened through /dev/tty is /dev/tty's own.)
bool isControllingTerminal(int fd) { return ::isatty(fd) && ::tcgetsid(fd) != -1; }

// UTF-8 to wide characters (glibc's wchar_t holds code points); at most `max` of them.
std::size_t decode(std::string_view text, wchar_t* out, std::size_t max, bool unicode) {
  std::size_t n = 0, i = 0;
  while (i < text.size() && n < max) {
    const auto c = static_cast<unsigned char>(text[i]);
    // What stays if no branch below matches: a stray continuation byte, or a lead byte with too
    // few bytes after it, gives one '?' and moves on by one byte.
    std::uint32_t cp = '?';
    std::size_t length = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 0x6 && i + 1 < text.size()) {
      cp = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
      length = 2;
    } else if ((c >> 4) == 0xE && i + 2 < text.size()) {
      // For example E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC, the euro sign.
      cp = (c & 0x0Fu) << 12 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6 |
           (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
      length = 3;
    } else if ((c >> 3) == 0x1E && i + 3 < text.size()) {
      cp = (c & 0x07u) << 18 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 12 |
           (static_cast<unsigned char>(text[i + 2]) & 0x3Fu) << 6 | (static_cast<unsigned char>(text[i + 3]) & 0x3Fu);
      length = 4;
    }
    // Outside a UTF-8 locale a whole multi-byte character becomes a single '?', not one for each
    // byte.
    if (!unicode && cp >= 0x80) cp = '?';
    out[n++] = static_cast<wchar_t>(cp);
    i += length;
  }
  return n;
}

// The reverse of decode for one code point: 0x20AC gives E2 82 AC. Values from 0x110000 up are not
// Unicode and give an empty string.
std::string encode(std::uint32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x110000) {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// The ncurses backend: presents the cells that changed since the last frame.
class CursesCanvas final : public Canvas {
 public:
  void setDepth(ColorDepth depth, bool unicode) {
    depth_ = depth;
    unicode_ = unicode;
  }
  // Everything is written again at the next present (after a resize, or when the screen was lost).
  void invalidate() { shown_.resize({}); }

  void present() override {
    const Size size = this->size();
    // invalidate() empties shown_, so the sizes differ and every cell counts as changed.
    const bool all = shown_.size() != size;
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        const Cell& c = at(x, y);
        if (c.glyph.empty()) continue;  // the second half of a wide glyph
        // The right-hand neighbour is compared too: it may be the second half of this wide glyph,
        // which is never written by itself, so a change there has to write this cell again.
        if (!all && c == shown_.at(x, y) && (x + 1 >= size.width || at(x + 1, y) == shown_.at(x + 1, y))) continue;
        output(x, y, c);
      }
    }
    shown_.copyFrom(*this);
  }

 private:
  static int colorNumber(TermColor c) {
    // -1 is the terminal's own default colour, which ncurses accepts after use_default_colors().
    if (c.kind == TermColor::Kind::terminal) return -1;
    // Direct-colour terminfo sends 0-7 as palette colours: keep near-black values off them.
    if (c.kind == TermColor::Kind::rgb && c.value < 8) return 8;
    return static_cast<int>(c.value);
  }

  void output(int x, int y, const Cell& cell) const {
    // One element more than decode may fill, so the text setcchar gets is always null-terminated.
    wchar_t text[CCHARW_MAX + 1] = {};
    const std::size_t n = decode(cell.glyph.view(), text, CCHARW_MAX, unicode_);
    // An empty text would leave the cell without a character, so it is written as a blank.
    if (n == 0) text[0] = L' ';
    attr_t attributes = A_NORMAL;
    if (cell.style.attributes & kBold) attributes |= A_BOLD;
    if (cell.style.attributes & kDim) attributes |= A_DIM;
    if (cell.style.attributes & kUnderline) attributes |= A_UNDERLINE;
    if (cell.style.attributes & kReverse) attributes |= A_REVERSE;
    int pair = 0;
    if (depth_ != ColorDepth::none) {
      pair = ::alloc_pair(colorNumber(cell.style.fg), colorNumber(cell.style.bg));
      // When ncurses can give no pair, the cell is drawn in the default colours.
      if (pair < 0) pair = 0;
    }
    // The short pair argument stays 0 because ncurses reads the number from the int behind the
    // last argument, which also holds pairs too large for a short.
    cchar_t c;
    ::setcchar(&c, text, attributes, 0, &pair);
    ::mvwadd_wch(stdscr, y, x, &c);
  }

  ColorDepth depth_ = ColorDepth::none;
  bool unicode_ = false;
  GridCanvas shown_;  // the frame shown, for the next present to compare with
};

}  // namespace

struct Presenter::State {
  Display& display;
  Options options;
  KeyMap keys;
  Painter painter;
  CursesCanvas canvas;
  // Owned from construction on and closed in the destructor. ncurses and Asio work on duplicates
  // of it, so each can close its own.
  int fd = -1;
  FILE* out = nullptr;
  FILE* in = nullptr;
  SCREEN* screen = nullptr;
  ColorDepth depth = ColorDepth::none;
  bool unicode = false;
  bool mouse = false;
  bool open = false;
  bool handlers = false;  // ours installed for the fatal signals
  asio::posix::stream_descriptor input;
  asio::signal_set resizes;
  std::shared_ptr<KeepSink> sink;
  std::shared_ptr<oslog::Sink> previousSink;
  std::string message;
  // True from posting a redraw until it runs, which folds a burst of log lines into one redraw.
  bool redrawPosted = false;
  dispatch::Timer spinner;
  bool spinnerScheduled = false;
  // Callbacks hold this weakly and lock it before they touch the state, so one that runs after the
  // state is destroyed does nothing.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  State(Display& d, Options o, int terminal)
      : display(d),
        options(std::move(o)),
        keys(d),
        fd(terminal),
        input(d.environment().executor),
        resizes(d.environment().executor) {}

  asio::any_io_executor executor() const { return display.environment().executor; }

  // --- drawing -----------------------------------------------------------------------------------

  std::string statusMessage() const {
    if (!message.empty()) return message;
    return {};
  }

  void redraw() {
    if (!open) return;
    redrawPosted = false;
    // ncurses' own idea of the size, which resize() updates through resize_term.
    const Size size{COLS, LINES};
    if (canvas.size() != size) {
      canvas.resize(size);
      canvas.invalidate();
    }
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    FrameOptions frameOptions;
    frameOptions.depth = depth;
    frameOptions.unicode = unicode;
    // Taken from the clock, not counted per redraw, so typing does not speed spinners up: 5.25 s
    // on the clock is frame 52.
    frameOptions.spinnerFrame = static_cast<int>(now / kSpinnerStep);
    frameOptions.message = statusMessage();
    const FrameResult result = painter.draw(display, &keys, canvas, frameOptions);
    canvas.present();
    // The cursor is placed after present(), since writing cells moves it, and before the refresh,
    // which leaves the terminal's cursor where the window's is.
    if (result.cursor) {
      ::curs_set(1);
      ::wmove(stdscr, result.cursor->y, result.cursor->x);
    } else {
      ::curs_set(0);
    }
    ::wnoutrefresh(stdscr);
    ::doupdate();
    // At most one timer is pending. Each tick redraws and so arms the next, and the chain ends
    // with the first frame that shows no spinner.
    if (result.spinnerShown && !spinnerScheduled) {
      spinnerScheduled = true;
      spinner = dispatch::after(dispatch::system_clock(), kSpinnerStep, executor(),
                                [this, alive = std::weak_ptr<bool>(alive)] {
                                  if (!alive.lock()) return;
                                  spinnerScheduled = false;
                                  redraw();
                                });
    }
  }

  // One redraw per turn, for what changed outside a display pass (log lines, resizes).
  void postRedraw() {
    if (redrawPosted) return;
    redrawPosted = true;
    asio::post(executor(), [this, alive = std::weak_ptr<bool>(alive)] {
      if (alive.lock()) redraw();
    });
  }

  // --- input ---------------------------------------------------------------------------------------

  void waitForInput() {
    if (!open) return;
    // Only waits until the descriptor is readable; the bytes are left for ncurses to read through
    // its own duplicate.
    input.async_wait(asio::posix::descriptor_base::wait_read,
                     [this, alive = std::weak_ptr<bool>(alive)](const std::error_code& ec) {
                       if (ec || !alive.lock()) return;
                       readKey();
                     });
  }

  // Reads and handles one key, then comes back for the next in a turn of its own (so the display
  // lays out what the key changed before the next key sees it).
  void readKey() {
    if (!open) return;
    wint_t ch = 0;
    const int got = ::wget_wch(stdscr, &ch);
    // With nodelay this means no key is ready. Waiting any earlier could strand keys ncurses has
    // already buffered, as those no longer make the descriptor readable.
    if (got == ERR) {
      waitForInput();
      return;
    }
    if (auto key = translate(got, ch)) handle(*key);
    asio::post(executor(), [this, alive = std::weak_ptr<bool>(alive)] {
      if (alive.lock()) readKey();
    });
  }

  std::optional<Key> translate(int got, wint_t ch) {
    // Function keys and characters overlap in number: 258 is KEY_DOWN here but the letter U+0102
    // as a character, so the two need separate switches.
    if (got == KEY_CODE_YES) {
      switch (ch) {
        case KEY_UP: return Key::named(KeyCode::up);
        case KEY_DOWN: return Key::named(KeyCode::down);
        case KEY_LEFT: return Key::named(KeyCode::left);
        case KEY_RIGHT: return Key::named(KeyCode::right);
        case KEY_PPAGE: return Key::named(KeyCode::pageUp);
        case KEY_NPAGE: return Key::named(KeyCode::pageDown);
        case KEY_HOME: return Key::named(KeyCode::home);
        case KEY_END: return Key::named(KeyCode::end);
        case KEY_BACKSPACE: return Key::named(KeyCode::backspace);
        case KEY_DC: return Key::named(KeyCode::deleteForward);
        case KEY_BTAB: return Key::named(KeyCode::backTab);
        case KEY_ENTER: return Key::named(KeyCode::enter);
        case KEY_F(1): return Key::named(KeyCode::help);
        case KEY_RESIZE:
          resize();
          return std::nullopt;
        case KEY_MOUSE: {
          MEVENT event{};
          if (::getmouse(&event) != OK) return std::nullopt;
          if (!(event.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED))) return std::nullopt;
          if (event.y >= LINES - 1) return std::nullopt;  // the status line
          // Adds the scroll offset of the last frame: with the origin at (0, 10), a click at (4,
          // 2) is window cell (4, 12).
          const Point cell = painter.windowCell(event.x, event.y);
          return Key::click(cell.x, cell.y);
        }
        default: return std::nullopt;
      }
    }
    switch (ch) {
      case L'\t': return Key::named(KeyCode::tab);
      case L'\r':
      case L'\n': return Key::named(KeyCode::enter);
      case 27: return Key::named(KeyCode::escape);
      case 127:
      case 8: return Key::named(KeyCode::backspace);
      // Raw mode delivers this as a character instead of raising SIGINT.
      case 3:    // Ctrl-C
      case 17:   // Ctrl-Q
        return Key::named(KeyCode::quit);
      default: break;
    }
    if (ch < 0x20 || ch == 0x7F) return std::nullopt;  // other control keys (Ctrl-S among them)
    return Key::character(encode(static_cast<std::uint32_t>(ch)));
  }

  void handle(const Key& key) {
    // Cleared before the press, so that a message set by the key's own action survives it.
    message.clear();
    auto result = keys.press(key);
    if (!result) message = result.error();
    // A key that only changed what the key map shows has no display pass to redraw after it.
    if (!display.needsDisplay()) redraw();
  }

  void resize() {
    winsize ws{};
    // A failed call or a zero size keeps the old dimensions. resize_term is used because
    // resizeterm would also queue a KEY_RESIZE, which leads back here.
    if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) ::resize_term(ws.ws_row, ws.ws_col);
    ::clearok(stdscr, TRUE);
    canvas.invalidate();
    redraw();
  }

  void waitForResize() {
    resizes.async_wait([this, alive = std::weak_ptr<bool>(alive)](const std::error_code& ec, int) {
      if (ec || !alive.lock()) return;
      // A signal wait is good for one signal, so it is started again each time.
      resize();
      waitForResize();
    });
  }

  // --- the terminal ------------------------------------------------------------------------------

  std::expected<void, std::string> start() {
    // Only a program still in the initial "C" locale is switched to the environment's; one that
    // chose its own keeps it. This has to come before the UTF-8 check and before ncurses starts.
    if (std::strcmp(std::setlocale(LC_CTYPE, nullptr), "C") == 0) std::setlocale(LC_CTYPE, "");
    unicode = localeIsUtf8();
    if (::tcgetattr(fd, &g_restore.saved) != 0) return std::unexpected("cannot read the terminal's modes: " + std::string(std::strerror(errno)));
    const int outFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    const int inFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    out = outFd >= 0 ? ::fdopen(outFd, "w") : nullptr;
    in = inFd >= 0 ? ::fdopen(inFd, "r") : nullptr;
    if (!out || !in) {
      // fclose also closes the descriptor under the stream, so the bare descriptor is closed only
      // where fdopen gave no stream.
      if (out) std::fclose(out); else if (outFd >= 0) ::close(outFd);
      if (in) std::fclose(in); else if (inFd >= 0) ::close(inFd);
      out = in = nullptr;
      return std::unexpected("cannot use /dev/tty: " + std::string(std::strerror(errno)));
    }
    const char* term = std::getenv("TERM");
    if (!term || !*term) return std::unexpected(std::string("TERM is not set"));
    // Ours before ncurses starts, so that it leaves these signals to us (and to what the program
    // set before): the handler puts the terminal back, then the signal goes on as it would have.
    for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
      struct sigaction action{};
      action.sa_handler = onFatalSignal;
      sigemptyset(&action.sa_mask);
      ::sigaction(kFatalSignals[i], &action, &g_restore.previous[i]);
    }
    // Set before newterm can fail, so the destructor puts the earlier handlers back even if the
    // presenter never opened.
    handlers = true;
    // Returns null for an unknown terminal type, where initscr would end the program.
    screen = ::newterm(term, out, in);
    if (!screen) return std::unexpected("the terminal type " + std::string(term) + " is not known");
    ::set_term(screen);
    ::raw();
    ::noecho();
    ::nonl();
    ::keypad(stdscr, TRUE);
    ::nodelay(stdscr, TRUE);
    ::set_escdelay(25);
    ::curs_set(0);
    if (::has_colors()) {
      ::start_color();
      ::use_default_colors();
    }
    const char* noColor = std::getenv("NO_COLOR");
    // COLORS has its value only after start_color().
    depth = chooseColorDepth(::has_colors() ? COLORS : 0, noColor ? std::optional<std::string_view>(noColor) : std::nullopt);
    canvas.setDepth(depth, unicode);
    mouse = ::mousemask(BUTTON1_PRESSED | BUTTON1_CLICKED, nullptr) != 0;
    ::mouseinterval(0);
    // Set before the first wait and redraw below, which return at once while it is false.
    open = true;

    // What a signal handler writes before it puts the saved modes back.
    g_restore.fd = fd;
    g_restore.length = 0;
    if (mouse) {
      static constexpr char kMouseOff[] = "\033[?1006l\033[?1000l";
      std::memcpy(g_restore.sequence, kMouseOff, sizeof kMouseOff - 1);
      g_restore.length = sizeof kMouseOff - 1;
    }
    // In this order: attributes off, cursor visible, keypad mode off, and last the return from the
    // alternate screen.
    for (const char* cap : {"sgr0", "cnorm", "rmkx", "rmcup"}) appendCapability(cap);
    // Set last, so a signal during the steps above never finds a half-built sequence.
    g_restore.active = 1;
    // Registered once per process however many presenters are opened; at exit it does nothing
    // unless one still holds the terminal.
    static const bool registered = [] {
      std::atexit([] { restoreTerminal(); });
      return true;
    }();
    (void)registered;

    // Log lines stay off the terminal while it is ours.
    if (isControllingTerminal(STDERR_FILENO)) {
      // Log lines may come from any thread, so the callback only posts, through its own copy of
      // the executor, and touches the state once it runs there.
      sink = std::make_shared<KeepSink>([this, alive = std::weak_ptr<bool>(alive), ex = executor()] {
        asio::post(ex, [this, alive] {
          if (!alive.lock() || !sink) return;
          message = sink->last();
          postRedraw();
        });
      });
      previousSink = oslog::set_sink(sink);
    }

    keys.setOnQuit(options.onQuit);
    display.setOnDisplay([this] { redraw(); });
    // A duplicate, because stop() closes this stream while fd is still needed to restore the
    // modes.
    input.assign(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    resizes.add(SIGWINCH);
    waitForResize();
    waitForInput();
    redraw();
    return {};
  }

  void stop() {
    // Makes a second call harmless: the destructor calls this again after close().
    if (!open) return;
    open = false;
    *alive = false;
    spinner.cancel();
    std::error_code ignored;
    input.cancel(ignored);
    input.close(ignored);
    resizes.cancel(ignored);
    display.setOnDisplay(nullptr);
    if (mouse) ::mousemask(0, nullptr);
    ::endwin();
    // Cleared only after endwin(), so a fatal signal before that point still restores the
    // terminal.
    g_restore.active = 0;
    ::tcsetattr(fd, TCSANOW, &g_restore.saved);
    restoreHandlers();
    if (sink) {
      // Switched before the replay, so lines logged from now on go to the earlier sink and are not
      // kept here. By now the terminal is back, and the replayed lines stay readable on the normal
      // screen.
      oslog::set_sink(previousSink);
      if (previousSink) sink->replay(*previousSink);
      sink.reset();
    }
  }

  void restoreHandlers() {
    if (!handlers) return;
    handlers = false;
    for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) ::sigaction(kFatalSignals[i], &g_restore.previous[i], nullptr);
  }

  ~State() {
    stop();
    restoreHandlers();
    // The screen writes through these streams, so it goes before they are closed.
    if (screen) ::delscreen(screen);
    if (out) std::fclose(out);
    if (in) std::fclose(in);
    if (fd >= 0) ::close(fd);
  }
};

Presenter::Presenter(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Defined here because destroying the unique_ptr needs the complete State, which the header only
// declares.
Presenter::~Presenter() = default;

std::expected<std::unique_ptr<Presenter>, std::string> Presenter::open(Display& display, Options options) {
  // The restore record and ncurses' stdscr are process-wide, so two presenters would overwrite
  // each other's.
  if (g_restore.active) return std::unexpected(std::string("the terminal is already in use by a presenter"));
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::unexpected("cannot open /dev/tty: " + std::string(std::strerror(errno)));
  // From here the state owns fd, and its destructor cleans up when start() fails.
  auto state = std::make_unique<State>(display, std::move(options), fd);
  if (auto started = state->start(); !started) return std::unexpected(started.error());
  return std::unique_ptr<Presenter>(new Presenter(std::move(state)));
}

KeyMap& Presenter::keys() { return state_->keys; }

ColorDepth Presenter::colorDepth() const { return state_->depth; }

void Presenter::showMessage(std::string text) {
  state_->message = std::move(text);
  // Posted instead of drawn at once, so several messages in one turn cost one redraw and the last
  // one shows.
  state_->postRedraw();
}

void Presenter::close() { state_->stop(); }

}  // namespace ui::terminal
