// terminal.cpp - raw mode, the alternate screen, signals and the display thread.
//
// Keeps the terminal's descriptor (/dev/tty, non-blocking), its settings and the signal
// actions from before (put back at the close), copies of the standard streams, and the
// thread.  Signal handlers write the signal's number into a pipe; the display thread reads it
// and does the work (give the terminal back, stop or go on, redraw), so a frame is never cut
// by a restore.  The first terminating signal also runs the host's urgent step in the
// handler itself (the recovery file: system calls only), before anything that could wait;
// it starts the one way out, and every later terminating signal is ignored while that way
// runs.  No write to the terminal can block: a frame waits for room
// in slices and gives up once the end has begun; the end gives the terminal at most
// END_WRITE_MS to take its last bytes, sets the settings back without waiting for the output
// to drain, and puts the standard streams back non-blocking when they are terminals.  A
// crash is handled in its own handler, with system calls only: settings back, child ended,
// streams back, the host's crash cleanup, then the default action.
// Each frame is built by display/terminal/render and written with one write, at most
// TERMINAL_FRAMES_PER_SECOND a second while the program runs.  While it sleeps waiting for a
// key the loop rests; it draws at once when the program falls asleep (it has drawn what it
// had to; display/terminal/idlewatch tells), goes back to its frame clock when the program
// wakes, a key or a signal came, and draws a frame a second besides.  Keys go through
// display/terminal/termkeys; when the BIOS ring is full they wait in a queue, so a paste loses nothing.
// The PC screen's rows are read from the image at each frame, so the host can follow the
// terminal's size; a terminal too small for them gets a message and the PC's message line.
// Known limits: the cursor's shape is block or underline only.
#include "display/terminal/terminal.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "display/terminal/idlewatch.h"
#include "display/terminal/render.h"
#include "display/terminal/termkeys.h"
#include "pc/pc.h"

namespace {
constexpr const char* ENTER_SEQUENCE = "\x1b[?1049h\x1b[H\x1b[2J";
constexpr const char* LEAVE_SEQUENCE = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l";
constexpr int READ_CHUNK = 4096;
constexpr int DEFAULT_ROWS = 25, DEFAULT_COLUMNS = 80;
const int handled_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};
const int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t HANDLED_COUNT = sizeof handled_signals / sizeof handled_signals[0];
constexpr size_t CRASH_COUNT = sizeof crash_signals / sizeof crash_signals[0];
constexpr auto RESTING_REDRAW = std::chrono::seconds(1);  // a frame now and then while resting
constexpr int WRITE_SLICE_MS = 50;   // a write waiting for room looks at the end this often
constexpr int END_WRITE_MS = 300;    // the longest the end waits for the terminal to take bytes
constexpr int MODE_WRITE_MS = 2000;  // and a normal change of the terminal's mode

int tty = -1;
struct termios saved_settings;
bool raw = false;
int saved_streams[3] = {-1, -1, -1};
std::string log_path;
std::string term_name = "xterm";  // the terminal type (TERM) the keys are read for
int signal_pipe[2] = {-1, -1};
std::atomic<int> terminating{0};
std::atomic<pid_t> child_pid{0};
void (*signal_cleanup)() = nullptr;
void (*signal_urgent)() = nullptr;
void (*crash_cleanup)() = nullptr;
struct sigaction kept_handled[HANDLED_COUNT], kept_crash[CRASH_COUNT];  // the actions before the open
std::atomic<int> crashing{0};
std::thread display;
std::atomic<bool> stop_display{false};
std::atomic<unsigned> resizes{0};

bool ending() { return terminating.load() > 0; }

// Writes to the terminal without ever blocking: while it takes nothing, waits for room in
// slices; gives up when the end has begun (`limit_ms` < 0), or after `limit_ms` in all.
// True when all was written.
bool write_all(const char* bytes, size_t length, int limit_ms = -1) {
  int waited = 0;
  while (length > 0 && tty >= 0) {
    ssize_t n = write(tty, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (limit_ms < 0 ? ending() : waited >= limit_ms) return false;
      struct pollfd out = {tty, POLLOUT, 0};
      poll(&out, 1, WRITE_SLICE_MS);
      waited += WRITE_SLICE_MS;
      continue;
    }
    if (n <= 0) return false;  // the terminal has gone
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

void write_text(const char* text) { write_all(text, strlen(text), ending() ? END_WRITE_MS : MODE_WRITE_MS); }

// The terminal's settings set at once (never waiting for its output to drain: it may take
// none), typed-ahead input dropped.
void set_settings(const struct termios& t) {
  tcsetattr(tty, TCSANOW, &t);
  tcflush(tty, TCIFLUSH);
}

void enter_raw() {
  struct termios t = saved_settings;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  set_settings(t);
  write_text(ENTER_SEQUENCE);
  raw = true;
  render_invalidate();
}

void leave_raw() {
  if (!raw) return;
  write_text(LEAVE_SEQUENCE);
  set_settings(saved_settings);
  raw = false;
}

// True when this process's group owns the terminal; a job sent on in the background must
// not take the terminal from the shell.
bool in_foreground() { return tty >= 0 && tcgetpgrp(tty) == getpgrp(); }

// From a signal handler, with system calls only: the terminal's settings back and the
// running child ended.
void give_back_from_handler() {
  if (tty >= 0) {
    ssize_t ignored = write(tty, LEAVE_SEQUENCE, strlen(LEAVE_SEQUENCE));
    (void)ignored;
    tcsetattr(tty, TCSANOW, &saved_settings);
  }
  pid_t child = child_pid.load();
  if (child > 0) kill(child, SIGTERM);
}

void on_signal(int sig) {
  int saved = errno;
  bool ends = sig == SIGTERM || sig == SIGHUP || sig == SIGINT || sig == SIGQUIT;
  if (ends) {
    if (terminating.fetch_add(1) >= 1) {  // the way out has begun: it ends the process
      errno = saved;
      return;
    }
    if (signal_urgent) signal_urgent();  // before anything that could wait for the terminal
  }
  char byte = static_cast<char>(sig);
  ssize_t ignored = write(signal_pipe[1], &byte, 1);
  (void)ignored;
  errno = saved;
}

// A crash of the host (in any thread): the terminal back, the child ended, the streams
// back, the crash cleanup (async-signal-safe), then the signal's own end, core and all.
void on_crash(int sig) {
  if (crashing.fetch_add(1) == 0) {
    give_back_from_handler();
    for (int fd = 0; fd < 3; fd++)
      if (saved_streams[fd] >= 0) dup2(saved_streams[fd], fd);
    if (crash_cleanup) crash_cleanup();
  }
  signal(sig, SIG_DFL);
  raise(sig);  // not blocked (SA_NODEFER): the process ends here by the default action
}

// The standard streams back as they were; with `never_block`, one that is a terminal comes
// back as a non-blocking description of its own (the shell's stays as it is), so a last word
// to a terminal that takes nothing is lost rather than waited for.
void restore_streams(bool never_block = false) {
  for (int fd = 0; fd < 3; fd++)
    if (saved_streams[fd] >= 0) {
      int own = -1;
      if (never_block && fd > 0 && isatty(saved_streams[fd])) {
        std::string path = "/proc/self/fd/" + std::to_string(saved_streams[fd]);
        own = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      }
      dup2(own >= 0 ? own : saved_streams[fd], fd);
      if (own >= 0) close(own);
      close(saved_streams[fd]);
      saved_streams[fd] = -1;
    }
}

// The end by a terminating signal: terminal back, child ended, cleanup, then the signal's
// own end for this process.
[[noreturn]] void end_by_signal(int sig) {
  terminating.fetch_add(1);  // also when the terminal has gone: later signals are ignored
  leave_raw();
  pid_t child = child_pid.load();
  if (child > 0) kill(child, SIGTERM);
  restore_streams(true);
  if (signal_cleanup) signal_cleanup();
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

void suspend() {
  leave_raw();
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &action, nullptr);
  raise(SIGTSTP);  // stops the process here until SIGCONT
  action.sa_handler = on_signal;
  action.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &action, nullptr);
  if (in_foreground()) enter_raw();  // else the SIGCONT of a later fg takes it back
}

using Clock = std::chrono::steady_clock;

void display_loop() {
  // Reading the terminal's description takes a while: here it goes on beside the host's
  // start and the module's, and no key is read before it.
  termkeys_open(term_name.c_str());
  std::deque<PcKey> pending;
  std::string frame;
  Clock::time_point next_frame = Clock::now();
  Clock::time_point partial_since{};
  bool partial = false;
  bool too_small_shown = false;
  std::string too_small_frame;  // the message last sent
  const auto frame_step = std::chrono::microseconds(1000000 / TERMINAL_FRAMES_PER_SECOND);
  int idle_fd = idlewatch_start();
  bool dirty = true;  // something may have changed since the last frame
  Clock::time_point last_frame = next_frame;
  while (!stop_display.load()) {
    if (!raw && in_foreground()) {  // brought back to the foreground (fg sends a running job no SIGCONT)
      enter_raw();
      too_small_shown = false;
    }
    auto now = Clock::now();
    // While the program sleeps for a key and nothing came since the last frame: rest.
    bool resting = idle_fd >= 0 && !dirty && pending.empty() && pc_idle_sleeping();
    auto until = resting ? last_frame + RESTING_REDRAW : next_frame;
    if (partial && partial_since + std::chrono::milliseconds(TERMKEYS_ESC_WAIT_MS) < until)
      until = partial_since + std::chrono::milliseconds(TERMKEYS_ESC_WAIT_MS);
    int timeout = until > now ? static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()) + 1 : 0;
    if (!raw) timeout = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(frame_step).count());
    // Without the terminal (a background job) only the signals are watched.
    struct pollfd fds[3] = {{raw ? tty : -1, POLLIN, 0}, {signal_pipe[0], POLLIN, 0}, {idle_fd, POLLIN, 0}};
    poll(fds, 3, timeout);
    if (fds[2].revents & POLLIN) {
      idlewatch_clear();
      dirty = true;
      // Fallen asleep: the program has drawn what it had to, so show it now.
      if (pc_idle_sleeping()) next_frame = Clock::now();
    }
    if (fds[1].revents & POLLIN) {
      dirty = true;
      char signals[16];
      ssize_t n = read(signal_pipe[0], signals, sizeof signals);
      for (ssize_t i = 0; i < n; i++) {
        int sig = signals[i];
        if (sig == SIGTERM || sig == SIGHUP || sig == SIGINT || sig == SIGQUIT) end_by_signal(sig);
        if (sig == SIGTSTP) suspend();
        if (sig == SIGCONT) {
          if (in_foreground()) {
            enter_raw();  // another program may have changed the settings while we were stopped
            too_small_shown = false;
          } else {
            raw = false;  // sent on in the background: the shell has the terminal
          }
        }
        if (sig == SIGWINCH) {
          render_invalidate();
          too_small_shown = false;
          resizes.fetch_add(1);
          bios_key_nudge();  // a host waiting for a key looks at the new size at once
        }
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char bytes[READ_CHUNK];
      ssize_t n = read(tty, bytes, sizeof bytes);
      if (n > 0) {
        termkeys_feed(bytes, static_cast<size_t>(n));
        partial = false;
        dirty = true;
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        end_by_signal(SIGHUP);  // the terminal has gone
      }
    }
    for (;;) {
      PcKey key;
      bool force = partial && Clock::now() - partial_since >= std::chrono::milliseconds(TERMKEYS_ESC_WAIT_MS);
      int r = termkeys_next(&key, force ? 1 : 0);
      if (r == 1) {
        pending.push_back(key);
        partial = false;
        continue;
      }
      if (r == 2 && !partial) {
        partial = true;
        partial_since = Clock::now();
      }
      if (r == 0) partial = false;
      break;
    }
    bool pushed = false;
    while (!pending.empty() && bios_key_push(pending.front().ascii, pending.front().scan)) {
      pending.pop_front();
      pushed = true;
    }
    now = Clock::now();
    // The screen shows a key's effect only once the program took it: no frame at once.
    if (pushed && next_frame < now + frame_step) next_frame = now + frame_step;
    if (!raw || now < next_frame) continue;
    if (idle_fd >= 0 && !dirty && pending.empty() && pc_idle_sleeping() &&
        now < last_frame + RESTING_REDRAW)
      continue;
    dirty = false;
    last_frame = now;
    next_frame = now + frame_step;
    int rows, columns;
    terminal_size(&rows, &columns);
    frame.clear();
    int pc_rows = static_cast<int>(__atomic_load_n(&pc_control()->screen_rows, __ATOMIC_ACQUIRE));
    bool host_follows = child_pid.load() == 0 && rows >= SCREEN_MIN_ROWS && columns >= SCREEN_COLUMNS;
    if (rows < pc_rows && host_follows) {
      // The host is about to take the new size: nothing is drawn until it has.
    } else if (rows < pc_rows || rows < SCREEN_MIN_ROWS || columns < SCREEN_COLUMNS) {
      render_too_small(rows, columns, pc_rows, &frame, render_pc_last_row());
      if (too_small_shown && frame == too_small_frame) frame.clear();  // nothing new to say
      else too_small_frame = frame;
      too_small_shown = true;
    } else {
      if (too_small_shown) render_invalidate();
      too_small_shown = false;
      render_pc_frame(&frame);
    }
    if (!frame.empty()) write_all(frame.data(), frame.size());
  }
  idlewatch_stop();
}
}  // namespace

int terminal_open(const char* error_log, std::string* error) {
  if (tty >= 0) return 1;
  tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) {
    *error = std::string("cannot open the terminal: ") + strerror(errno);
    return -1;
  }
  int flags = fcntl(tty, F_GETFL);
  if (flags < 0 || fcntl(tty, F_SETFL, flags | O_NONBLOCK) != 0 || tcgetattr(tty, &saved_settings) != 0) {
    *error = std::string("cannot read the terminal's settings: ") + strerror(errno);
    close(tty);
    tty = -1;
    return -1;
  }
  if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    *error = std::string("cannot make the signal pipe: ") + strerror(errno);
    close(tty);
    tty = -1;
    return -1;
  }
  const char* term = getenv("TERM");
  term_name = term && *term ? term : "xterm";  // the display thread reads its description
  // Standard streams off the terminal: only this file writes to it.
  fflush(stdout);
  fflush(stderr);
  for (int fd = 0; fd < 3; fd++) saved_streams[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
    close(null);
  }
  log_path = error_log ? error_log : "";
  int log = open(log_path.empty() ? "/dev/null" : log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (log >= 0) {
    dup2(log, 2);
    close(log);
  }
  signal(SIGPIPE, SIG_IGN);
  signal(SIGTTOU, SIG_IGN);
  struct sigaction action = {};
  action.sa_handler = on_signal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < HANDLED_COUNT; i++) sigaction(handled_signals[i], &action, &kept_handled[i]);
  struct sigaction crash = {};
  crash.sa_handler = on_crash;
  crash.sa_flags = SA_NODEFER;
  sigemptyset(&crash.sa_mask);
  for (size_t i = 0; i < CRASH_COUNT; i++) sigaction(crash_signals[i], &crash, &kept_crash[i]);
  enter_raw();
  return 1;
}

void terminal_size(int* rows, int* columns) {
  struct winsize size = {};
  if (tty >= 0 && ioctl(tty, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    *rows = size.ws_row;
    *columns = size.ws_col;
    return;
  }
  *rows = DEFAULT_ROWS;
  *columns = DEFAULT_COLUMNS;
}

int terminal_start(int screen_rows) {
  if (tty < 0 || display.joinable()) return -1;
  (void)screen_rows;  // the rows are read from the image at every frame
  stop_display = false;
  display = std::thread(display_loop);
  return 1;
}

void terminal_close() {
  if (display.joinable()) {
    stop_display = true;
    pc_idle_nudge();  // wakes a resting display loop at once
    display.join();
  }
  if (tty < 0) return;
  // The actions from before the open: an ending signal from here on is the caller's again
  // (the host removes its private directory), not the default end.
  for (size_t i = 0; i < HANDLED_COUNT; i++) sigaction(handled_signals[i], &kept_handled[i], nullptr);
  for (size_t i = 0; i < CRASH_COUNT; i++) sigaction(crash_signals[i], &kept_crash[i], nullptr);
  leave_raw();
  termkeys_close();
  close(tty);
  tty = -1;
  for (int& fd : signal_pipe) {
    close(fd);
    fd = -1;
  }
  restore_streams();
  if (!log_path.empty()) {
    FILE* log = fopen(log_path.c_str(), "r");
    if (log) {
      char line[1024];
      while (fgets(line, sizeof line, log)) fputs(line, stderr);
      fclose(log);
    }
  }
}

void terminal_set_child(pid_t child) { child_pid = child; }

unsigned terminal_resizes() { return resizes.load(); }

void terminal_on_signal_exit(void (*cleanup)()) { signal_cleanup = cleanup; }

void terminal_on_signal_urgent(void (*urgent)()) { signal_urgent = urgent; }

void terminal_on_crash(void (*cleanup)()) { crash_cleanup = cleanup; }
