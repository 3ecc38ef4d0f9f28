// Starts a host executable in a real window on a private Xvfb display and checks it
// from outside, the way a user's desktop sees it.
//
//   host_window_test probe <ordavia_probe>        the probe page: platform features,
//                                                 storage across two runs, downloads
//   host_window_test app <ordavia> <dist dir>     the shipped executable and page
//   host_window_test driven <exe> <dist dir>      the same page with a driver script:
//                                                 pack install, a file dropped on it
//
// It waits for signals from the page (a downloaded report, or the page painting),
// never for a fixed time. Exit status 0: passed; 77: skipped; 1: failed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Counts the failed checks of the whole process, across both probe runs. Each mode turns a count
// above zero into exit status 1.
int failures = 0;
std::vector<pid_t> startedProcesses;  // ended on a fatal failure, so no Xvfb or host outlives the test

void stop(pid_t pid);

// Records a result and carries on, so one run can show several failures. A step that later work
// cannot do without calls fatal instead.
void check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  if (!ok) ++failures;
}

// Ends the test at once. Processes are stopped in reverse order of their start, so a host goes
// before the display it draws on. Entries that have already ended stay in the list, and stop
// passes over them.
[[noreturn]] void fatal(const std::string& what) {
  std::printf("FAIL %s\n", what.c_str());
  for (auto it = startedProcesses.rbegin(); it != startedProcesses.rend(); ++it) stop(*it);
  std::exit(1);
}

// Returns the whole file, or an empty string when it cannot be opened. The polling code relies on
// that: a report that does not exist yet looks the same as an empty one. Reading to the end of the
// stream also suits /proc files, whose reported size is zero.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---- processes ---------------------------------------------------------------------

struct Xvfb {
  pid_t pid = -1;
  std::string display;
};

// Starts a virtual display and returns once the server has written its number to a pipe. With
// -displayfd the server picks a free number itself, so it does not clash with a display already in
// use. The text "99" and a newline become the display name ":99".
Xvfb startXvfb() {
  int fds[2];
  if (pipe(fds) != 0) fatal("pipe");
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    const int null = open("/dev/null", O_WRONLY);
    // The server's own output is discarded. The display number still arrives, because it travels
    // through the separate pipe descriptor, which stays open across the exec.
    dup2(null, 1);
    dup2(null, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    // Reached only when the exec failed. _exit skips the exit handlers and buffered output that
    // the child copied from the test.
    _exit(127);
  }
  // The parent must give up its copy of the write end. Only then does a server that dies early
  // show up as end of file, so the loop below stops at once instead of waiting the full 30
  // seconds.
  close(fds[1]);
  startedProcesses.push_back(pid);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  // The number may come in pieces, so reading goes on until its newline. Each poll lasts at most
  // 200 ms, which keeps the deadline checked while nothing arrives.
  while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
    if (poll(&p, 1, 200) > 0) {
      char buffer[32];
      const ssize_t got = read(fds[0], buffer, sizeof buffer);
      if (got <= 0) break;
      number.append(buffer, static_cast<std::size_t>(got));
    }
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) fatal("Xvfb did not start (is the xvfb package installed?)");
  number.pop_back();
  return {pid, ":" + number};
}

// Asks the process to end, gives it about five seconds (50 waits of 100 ms), then kills it and
// reaps it. Calling it again for the same process does nothing, because waitpid then reports an
// error instead of a running child.
void stop(pid_t pid) {
  // Only a child of ours that is still running (not yet reaped) is signalled.
  if (pid <= 0 || waitpid(pid, nullptr, WNOHANG) != 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

struct HostRun {
  pid_t pid = -1;
  fs::path out, err;
  // Empty while the process has not been seen to end. The first waitpid that succeeds also reaps
  // the process, so its result has to be kept here for later calls.
  std::optional<int> status;

  bool exited() {
    if (status) return true;
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) == pid) {
      // A normal end gives the program's own status; an end by signal gives 128 plus the signal
      // number, as shells do. SIGKILL, signal 9, becomes 137.
      status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      return true;
    }
    return false;
  }
};

// Starts the program with its output sent to two files in `logs`. The variables are set in the
// child after the fork, so the test's own environment stays as it was.
HostRun startHost(const std::string& exe, const std::vector<std::pair<std::string, std::string>>& env,
                  const fs::path& logs) {
  HostRun run{-1, logs / "stdout.txt", logs / "stderr.txt", std::nullopt};
  const pid_t pid = fork();
  if (pid == 0) {
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    // A test started from a Wayland session would otherwise pass that session's display on to the
    // host.
    unsetenv("WAYLAND_DISPLAY");
    // Truncating matters for the probe: both of its runs log to the same folder, and the second
    // must not see text from the first.
    const int out = open(run.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(run.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    // Arguments the program must ignore: it has no command-line behaviour.
    execl(exe.c_str(), exe.c_str(), "--display=:12345", "--help", "--inspect", static_cast<char*>(nullptr));
    _exit(127);
  }
  run.pid = pid;
  startedProcesses.push_back(pid);
  return run;
}

// The processes below `root` (its web and network processes, and any sandbox between),
// each with the names of its threads.
std::map<pid_t, std::pair<std::string, std::set<std::string>>> descendants(pid_t root) {
  // The name sits between the first opening and the last closing parenthesis of a stat line.
  // Searching from the end matters, since a name may itself contain a parenthesis: "7 (a) b) S 1"
  // gives "a) b".
  const auto statName = [](const std::string& stat) {
    const auto open = stat.find('('), close = stat.rfind(')');
    return open == std::string::npos || close == std::string::npos ? std::string() : stat.substr(open + 1, close - open - 1);
  };
  // One pass over /proc records the parent of each process; the walk from `root` then uses this
  // snapshot. A process that ends in between reads as an empty stat text and is left out.
  std::map<pid_t, pid_t> parent;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); })) continue;
    const std::string stat = readText(entry.path() / "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 4 > stat.size()) continue;
    // Four characters after the last parenthesis skip ") S ", which leaves the parent's id: "7
    // (sh) S 42 7" gives 42.
    parent[std::stoi(name)] = static_cast<pid_t>(std::strtol(stat.c_str() + close + 4, nullptr, 10));  // ") S ppid"
  }
  std::map<pid_t, std::pair<std::string, std::set<std::string>>> out;
  std::vector<pid_t> queue{root};
  while (!queue.empty()) {
    const pid_t at = queue.back();
    queue.pop_back();
    for (const auto& [pid, ppid] : parent) {
      // Processes already found are skipped, so none is queued twice.
      if (ppid != at || out.contains(pid)) continue;
      auto& [name, threads] = out[pid];
      name = statName(readText(fs::path("/proc") / std::to_string(pid) / "stat"));
      // With the error code passed in, the task folder of a process that has just ended gives an
      // empty range instead of an exception.
      for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", error))
        threads.insert(statName(readText(task.path() / "stat")));
      queue.push_back(pid);
    }
  }
  return out;
}

// Polls `done` every 100 ms until it holds, the host ends or the time is up. The condition is
// tested before the exit check, so a result that is already there counts even if the host has just
// ended. The call after the loop gives the condition one last chance at the deadline.
bool waitUntil(HostRun& host, int seconds, const std::function<bool()>& done) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < deadline) {
    if (done()) return true;
    if (host.exited()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

// ---- X11 -----------------------------------------------------------------------------

std::string windowTitle(Display* display, Window window) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string title;
  const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  // The length is counted in units of four bytes, so 1024 reads up to 4096 bytes of title. A
  // window without this property gives an empty title.
  if (XGetWindowProperty(display, window, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success && data) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return title;
}

// Looks only at the direct children of the root window. That is enough here, because no window
// manager runs on the private display to put the host's window inside a frame.
std::optional<Window> findWindow(Display* display, const std::string& title) {
  Window root = DefaultRootWindow(display), parent, *children = nullptr;
  unsigned int count = 0;
  std::optional<Window> found;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return found;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes{};
    // A window that exists but is not yet mapped is passed over, so a match is one that is really
    // on the screen.
    if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
        windowTitle(display, children[i]) == title)
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

struct Pixels {
  int width = 0, height = 0;
  std::vector<std::uint32_t> rgb;
};

// Reads the window's area from the root window, so the result is what the screen shows there.
// Pixels are stored row by row as 0xRRGGBB, the pixel at (x, y) at index y * width + x. If the
// image cannot be read, the result has zero width and no pixels, and callers must check for that
// before indexing.
Pixels capture(Display* display, Window window) {
  XWindowAttributes attributes;
  XGetWindowAttributes(display, window, &attributes);
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  Pixels out;
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return out;
  out.width = attributes.width;
  out.height = attributes.height;
  out.rgb.reserve(static_cast<std::size_t>(out.width) * out.height);
  for (int j = 0; j < out.height; ++j)
    for (int i = 0; i < out.width; ++i) out.rgb.push_back(static_cast<std::uint32_t>(XGetPixel(image, i, j)) & 0xFFFFFF);
  XDestroyImage(image);
  return out;
}

// Writes a binary PPM: a short text header, then three bytes per pixel in the order red, green,
// blue. The pixel 0x0b1220 becomes the bytes 0b, 12, 20.
void savePpm(const Pixels& pixels, const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << pixels.width << ' ' << pixels.height << "\n255\n";
  for (const auto p : pixels.rgb) {
    const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
    out.write(rgb, 3);
  }
}

// The page's background in the same 0xRRGGBB form that capture returns, so the two can be compared
// directly.
constexpr std::uint32_t kBackground = 0x0b1220;

// Compares the window's size, limits and icon, as other X clients see them, with fixed expected
// values. A change to the configured sizes has to be made here too.
void checkWindowShape(Display* display, Window window) {
  XWindowAttributes attributes;
  XGetWindowAttributes(display, window, &attributes);
  check(attributes.width == 1280 && attributes.height == 820,
        "inner size is 1280 x 820 (got " + std::to_string(attributes.width) + " x " + std::to_string(attributes.height) + ")");
  XSizeHints hints{};
  long supplied = 0;
  const bool hasHints = XGetWMNormalHints(display, window, &hints, &supplied);
  check(hasHints && (hints.flags & PMinSize) && hints.min_width == 360 && hints.min_height == 560,
        "minimum size is 360 x 560");
  check(!(hasHints && (hints.flags & PMaxSize)), "no maximum size");
  Atom type;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 20, False, XA_CARDINAL,
                     &type, &format, &count, &after, &data);
  // Each icon starts with two values, its width and height, so only a count above two means there
  // are pixels as well.
  check(data && count > 2, "the window has an icon");
  if (data) XFree(data);
}

// Sends the message a window manager sends when its close button is pressed; with no window
// manager on this display, the test has to do it itself. Returns false if the process is still
// running after 30 seconds.
bool closeWindow(Display* display, Window window, HostRun& host) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  // The loop below makes no X calls, so without this flush the message could stay in the client's
  // buffer and the window would never hear of it.
  XFlush(display);
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < deadline && !host.exited()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return host.exited();
}

// Drags a file onto `target` at `at` (window coordinates; its centre if none) as a
// file manager would (the XDND protocol, version 5) and answers the target's request
// for the file's address. True once the target reports the drop finished and accepted.
bool dropFile(Display* display, Window target, const fs::path& file, std::optional<std::pair<int, int>> at = {}) {
  const auto atom = [&](const char* name) { return XInternAtom(display, name, False); };
  const Atom aware = atom("XdndAware"), selection = atom("XdndSelection"), enter = atom("XdndEnter"),
             position = atom("XdndPosition"), status = atom("XdndStatus"), drop = atom("XdndDrop"),
             finished = atom("XdndFinished"), copy = atom("XdndActionCopy"), uriList = atom("text/uri-list");
  Atom type;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, target, aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data);
  if (!data) return false;  // the window does not accept drops at all
  XFree(data);

  const Window root = DefaultRootWindow(display);
  // The drag needs a window of its own as its source: it owns the selection and receives the
  // target's answers. It is never mapped, so it cannot cover the host's window.
  const Window source = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, selection, source, CurrentTime);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, target, &attributes);
  int x = 0, y = 0;
  Window child;
  // Position messages carry root coordinates, so the point is translated from window coordinates
  // first. With no point given, a 1280 x 820 window is hit at (640, 410).
  const auto [px, py] = at.value_or(std::pair{attributes.width / 2, attributes.height / 2});
  XTranslateCoordinates(display, target, root, px, py, &x, &y, &child);
  std::string uri = "file://";
  // The path is escaped byte by byte. A space becomes %20, and a byte above 127 from a UTF-8 name
  // becomes a percent sign and two hex digits, such as %E1. The four-character buffer holds
  // exactly that and the final zero.
  for (const unsigned char c : file.string()) {
    if (std::isalnum(c) || std::strchr("/-._~", c)) {
      uri += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    }
  }
  // Each address in a text/uri-list ends with a carriage return and a line feed, even if it is the
  // only one.
  uri += "\r\n";

  // All messages of the protocol share this form: the first value names the source window, and the
  // other four depend on the message.
  const auto send = [&](Atom message, long l1, long l2, long l3, long l4) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = message;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(source);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
  };
  // The target fetches the file's address by asking the selection owner to convert it. The address
  // is written to the property the target named, and a notify event then tells it that the data is
  // there.
  const auto answerRequests = [&](XEvent& event) {
    if (event.type != SelectionRequest) return;
    XSelectionRequestEvent& request = event.xselectionrequest;
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // None tells the requestor that the conversion was refused, so any type other than the address
    // list gets a refusal and not silence.
    reply.xselection.property = None;
    if (request.target == uriList) {
      XChangeProperty(display, request.requestor, request.property, uriList, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(uri.data()), static_cast<int>(uri.size()));
      reply.xselection.property = request.property;
    }
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    XFlush(display);
  };
  // Waits up to `ms` for a client message of `kind`, answering selection requests meanwhile.
  const auto await = [&](Atom kind, int ms, XEvent& found) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < deadline) {
      while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        // Requests are answered inside the wait because the target may need the address before it
        // replies. If they were left until later, both sides could wait for each other. Client
        // messages of other kinds are read and dropped.
        answerRequests(event);
        if (event.type == ClientMessage && event.xclient.message_type == kind) {
          found = event;
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };

  // The top byte of this value is the protocol version, 5. Its lowest bit stays 0, which says that
  // the list of types fits in the message; here that is the address list alone.
  send(enter, 5L << 24, static_cast<long>(uriList), 0, 0);
  XEvent reply{};
  bool accepted = false;
  // The page decides asynchronously; ask again until it accepts the file.
  for (int attempt = 0; attempt < 60 && !accepted; ++attempt) {
    // The root position is packed into one value, x in the upper half and y in the lower. For
    // (640, 410) that is 640 * 65536 + 410 = 41943450.
    send(position, 0, (static_cast<long>(x) << 16) | y, CurrentTime, static_cast<long>(copy));
    // Bit 0 of the status says whether the target would take the drop here. A missing answer
    // counts as a refusal, so 60 attempts of at most 500 ms end after about 30 seconds.
    accepted = await(status, 500, reply) && (reply.xclient.data.l[1] & 1);
  }
  // Move over the page a little longer, as a hand would, so the page sees the drag.
  for (int step = 0; step < 5 && accepted; ++step) {
    send(position, 0, (static_cast<long>(x + step) << 16) | (y + step), CurrentTime, static_cast<long>(copy));
    accepted = await(status, 2000, reply) && (reply.xclient.data.l[1] & 1);
  }
  bool done = false;
  if (accepted) {
    send(drop, 0, CurrentTime, 0, 0);
    // Version 5 also reports the outcome in bit 0 of the finished message, so a drop that ended
    // without being accepted returns false.
    done = await(finished, 20000, reply) && (reply.xclient.data.l[1] & 1);
  }
  XDestroyWindow(display, source);
  XFlush(display);
  return done;
}

void showLogs(const HostRun& host) {
  const std::string out = readText(host.out);
  if (!out.empty()) std::printf("--- host stdout ---\n%s-------------------\n", out.c_str());
  const std::string err = readText(host.err);
  if (!err.empty()) std::printf("--- host stderr ---\n%s-------------------\n", err.c_str());
}

// Points the host's storage, cache and settings into the scratch folder, so a run neither reads
// nor changes the user's own data. The data and cache folders are created here; the configuration
// folder is only named.
std::vector<std::pair<std::string, std::string>> hostEnvironment(const std::string& display, const fs::path& home,
                                                                 const fs::path& config) {
  fs::create_directories(home / ".cache");
  fs::create_directories(home / ".local/share");
  return {{"DISPLAY", display},
          {"HOME", home.string()},
          {"XDG_DATA_HOME", (home / ".local/share").string()},
          {"XDG_CACHE_HOME", (home / ".cache").string()},
          {"XDG_CONFIG_HOME", config.string()},
          {"GDK_BACKEND", "x11"},
          {"NO_AT_BRIDGE", "1"}};
}

// ---- the modes ----------------------------------------------------------------------------

// A private display and a scratch folder for one mode's runs.
struct Screen {
  Xvfb x;
  Display* display = nullptr;
  fs::path base;

  // The order matters. The connection is closed while the server is still alive, because Xlib ends
  // the whole process when it finds its server gone. The scratch folder goes last.
  void close() {
    XCloseDisplay(display);
    stop(x.pid);
    fs::remove_all(base);
  }
};

Screen openScreen(const char* name) {
  Screen screen{startXvfb(), nullptr, {}};
  // Tries for about ten seconds to connect to the new server before giving up.
  for (int i = 0; i < 100 && !(screen.display = XOpenDisplay(screen.x.display.c_str())); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (!screen.display) fatal("cannot open " + screen.x.display);
  std::string pattern = "/tmp/ordavia-" + std::string(name) + "-test-XXXXXX";
  // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string.
  // Each mode thus gets a folder of its own.
  screen.base = mkdtemp(pattern.data());
  return screen;
}

// The host's window, once shown; the test ends if none appears.
Window awaitWindow(HostRun& host, Display* display) {
  std::optional<Window> window;
  // The predicate keeps the window it finds, so the value is ready as soon as the wait succeeds.
  // On failure the logs are printed before fatal, which does not return.
  if (!waitUntil(host, 60, [&] { return (window = findWindow(display, "Ordavia")).has_value(); })) {
    showLogs(host);
    stop(host.pid);
    fatal("no window titled \"Ordavia\" appeared");
  }
  return *window;
}

// Closes the window as a user would; the process must end with status 0.
void checkClosesCleanly(Display* display, Window window, HostRun& host) {
  check(closeWindow(display, window, host), "closing the window ends the process");
  // A host that is still running has no status, which is not equal to 0, so this check fails too
  // and prints -1.
  check(host.status == 0, "exit status 0 (got " + std::to_string(host.status.value_or(-1)) + ")");
}


// One full pass over the probe page. `run` counts from 0: it names this run's own settings and
// download folders, and it is also the number of earlier visits the page should find in storage.
// The home folder is shared by both runs, which is what lets the second see the first one's data.
void probeRun(const std::string& exe, const Xvfb& x, Display* display, const fs::path& base, int run) {
  std::printf("-- probe run %d\n", run + 1);
  const fs::path home = base / "home";
  const fs::path config = base / ("config-" + std::to_string(run));
  const fs::path downloads = base / ("downloads-" + std::to_string(run));
  fs::create_directories(config);
  fs::create_directories(downloads);
  // GLib reads the download folder from this file in the configuration folder, so it has to be
  // written before the host starts.
  std::ofstream(config / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << downloads.string() << "\"\n";
  // This file takes the name the page is about to use, so the page's report has to be saved as
  // "ordavia-probe (1).json".
  std::ofstream(downloads / "ordavia-probe.json") << "giữ nguyên";  // must never be replaced

  HostRun host = startHost(exe, hostEnvironment(x.display, home, config), base);
  const Window window = awaitWindow(host, display);
  check(true, "window titled \"Ordavia\" is shown");
  checkWindowShape(display, window);

  // The page reports by downloading its results; the host answers with an event that
  // the page downloads in turn.
  const fs::path report = downloads / "ordavia-probe (1).json";
  const fs::path event = downloads / "ordavia-probe-event.json";
  // The event file is written after the report it describes, so waiting for it covers both. The
  // closing brace is awaited because the file can be seen while it is still being filled.
  const bool reported = waitUntil(host, 120, [&] {
    const std::string text = readText(event);
    return !text.empty() && text.back() == '}';
  });
  if (!reported) {
    savePpm(capture(display, window), fs::current_path() / "host-window-probe-timeout.ppm");
    showLogs(host);
    stop(host.pid);
    fatal("the probe page did not report within 120 s");
  }
  const std::string results = readText(report);
  std::printf("probe results: %s\n", results.c_str());
  const std::string runs = std::to_string(run);
  // The storage counters are matched with the comma that follows them, so an expected 1 does not
  // match 10. In the first run both must be 0, in the second both must be 1.
  for (const std::string& expected : std::vector<std::string>{"\"origin\":\"ordavia://localhost\"", "\"secureContext\":true", "\"bridge\":true", "\"bridgeMessage\":true",
        "\"wrongKeyRefused\":true", "\"wrappedPostMessageGetsNoKey\":true", "\"missingKeyRefused\":true", "\"styleNonce\":true", "\"inlineScriptBlocked\":true",
        "\"cryptoSubtle\":true", "\"webAssembly\":true", "\"moduleWorker\":true", "\"queryIgnored\":true",
        "\"missingIsEntryPage\":true", "\"allowOrigin\":\"ordavia://localhost\"", "\"indexedDB\":" + runs + ",",
        "\"localStorageRuns\":" + runs + ",", "\"done\":true"})
    check(results.find(expected) != std::string::npos, "page reports " + expected);
  check(readText(downloads / "ordavia-probe.json") == "giữ nguyên", "an existing download is never replaced");
  const std::string detail = readText(event);
  check(detail.find("\"fileName\":\"ordavia-probe (1).json\"") != std::string::npos &&
            detail.find("\"path\":\"" + report.string() + "\"") != std::string::npos,
        "the page learns where its download went: " + detail);

  const fs::path dropped = base / "lop-thu.geojson";
  std::ofstream(dropped) << "{\"type\":\"FeatureCollection\",\"features\":[]}";
  check(dropFile(display, window, dropped), "the window accepts a dropped file");
  const fs::path dropReport = downloads / "ordavia-drop.json";
  // The result is not looked at here: without a report the text below is empty, and the checks on
  // it fail.
  waitUntil(host, 60, [&] {
    const std::string text = readText(dropReport);
    return !text.empty() && text.back() == '}';
  });
  // The drop event reaches the page's handler and the page stays. (Under this
  // synthetic drag WebKitGTK lists the uri-list type but leaves the FileList empty;
  // the report records what the page received.)
  const std::string dropText = readText(dropReport);
  check(dropText.find("\"types\":[\"text/uri-list\"") != std::string::npos,
        "a dropped file reaches the page's own drop handler: " + dropText);
  // The size is the byte count of the file written above, 42, so a change to its text has to be
  // made here as well. The quotes within the file's text appear escaped, since the report carries
  // it as a JSON string.
  check(dropText.find(R"("listed":[{"name":"lop-thu.geojson","size":42,"url":"ordavia://localhost/.dropped/)") !=
                std::string::npos &&
            dropText.find(R"("text":"{\"type\":\"FeatureCollection\",\"features\":[]}")") != std::string::npos,
        "the page lists the dropped file through the bridge and reads it from the local origin");
  check(dropText.find(R"("pastTheEndRefused":true,"otherTokenRefused":true,"withoutTokenRefused":true)") !=
            std::string::npos,
        "addresses that name no file of the last drop are refused");

  const Pixels pixels = capture(display, window);
  savePpm(pixels, fs::current_path() / ("host-window-probe-" + std::to_string(run + 1) + ".ppm"));
  // Samples one point, (1200, 780). The width is tested first, so an empty capture fails the check
  // and is never indexed. At a width of 1280 the index is 780 * 1280 + 1200 = 999600.
  check(pixels.width > 1200 && pixels.rgb[static_cast<std::size_t>(780) * pixels.width + 1200] == kBackground,
        "the page paints the #0b1220 background");

  checkClosesCleanly(display, window, host);
  check(readText(host.out).empty(), "nothing written to standard output");
  // The page sent itself to a data: address without a click: nothing of it was saved.
  std::set<std::string> saved;
  for (const auto& entry : fs::directory_iterator(downloads)) saved.insert(entry.path().filename().string());
  const std::set<std::string> ownDownloads{"ordavia-probe.json", "ordavia-probe (1).json", "ordavia-probe-event.json",
                                           "ordavia-drop.json"};
  std::string listed;
  for (const auto& name : saved) listed += (listed.empty() ? "" : ", ") + name;
  // Comparing the sets catches a missing file as well as an unexpected one. Each run has its own
  // download folder, so nothing from the other run is counted.
  check(saved == ownDownloads, "the download folder holds only the page's own downloads: " + listed);
  if (failures) showLogs(host);
}

int probe(const std::string& exe) {
  Screen screen = openScreen("host");
  // Two runs on the same per-user storage: what the first stores, the second finds.
  probeRun(exe, screen.x, screen.display, screen.base, 0);
  // The second run is skipped after a failure, because its expected counters depend on a complete
  // first run.
  if (failures == 0) probeRun(exe, screen.x, screen.display, screen.base, 1);
  screen.close();
  std::printf("%s\n", failures ? "host probe test FAILED" : "host probe test passed");
  return failures ? 1 : 0;
}

int app(const std::string& exe, const fs::path& dist) {
  // Both skips return before a display is opened, so there is nothing to clean up. Status 77 keeps
  // a program that was not built apart from one that failed.
  if (!fs::exists(dist / "index.html")) {
    std::printf("skipped: %s has no web edition (run scripts/build.sh)\n", dist.c_str());
    return 77;
  }
  if (!fs::exists(exe)) {
    std::printf("skipped: %s is not built (scripts/build.sh builds it after the web edition)\n", exe.c_str());
    return 77;
  }
  Screen screen = openScreen("app");
  Display* display = screen.display;
  const fs::path base = screen.base;
  fs::create_directories(base / "config");
  HostRun host = startHost(exe, hostEnvironment(screen.x.display, base / "home", base / "config"), base);
  const Window window = awaitWindow(host, display);
  check(true, "window titled \"Ordavia\" is shown");
  checkWindowShape(display, window);
  // The page's own signal here is that it draws: the window is filled (no unpainted
  // black left) and shows more than the bare background colour.
  Pixels pixels;
  // Each poll takes a new capture and leaves it in `pixels`, so the picture saved afterwards is
  // the one the verdict was based on.
  const bool painted = waitUntil(host, 90, [&] {
    pixels = capture(display, window);
    std::size_t black = 0, drawn = 0;
    for (const auto p : pixels.rgb) {
      black += p == 0;
      drawn += p != 0 && p != kBackground;
    }
    // In a 1280 x 820 window there are 1049600 pixels, so fewer than 10496 may be pure black and
    // more than 2000 must be neither black nor background. An empty capture gives 0 < 0 and does
    // not pass.
    return black < pixels.rgb.size() / 100 && drawn > 2000;
  });
  savePpm(pixels, fs::current_path() / "host-window-app.ppm");
  check(painted, "the application page draws in the window");
  // The frame, once the splash has gone: the sidebar's surface beside the footer link,
  // its right border, and the open first tab's bar in the dark theme's active colour.
  Pixels frame;
  const bool framed = waitUntil(host, 30, [&] {
    frame = capture(display, window);
    // The points read below lie as far out as (300, 805), so a smaller or empty capture must be
    // turned away before it is indexed.
    if (frame.width < 1280 || frame.height < 820) return false;
    const auto at = [&](int px, int py) { return frame.rgb[static_cast<std::size_t>(py) * frame.width + px]; };
    int active = 0;
    // Counts pixels of the active colour in a strip 58 wide and 110 high at the left edge. At
    // least 40 are asked for, so the exact place of the bar within the strip does not matter.
    for (int py = 90; py < 200; ++py)
      for (int px = 0; px < 58; ++px) active += at(px, py) == 0xf0a35e;
    return at(300, 805) == 0x111a2b && at(407, 600) == 0x24324d && at(800, 600) != kBackground && active >= 40;
  });
  savePpm(frame, fs::current_path() / "host-window-frame.ppm");
  check(framed, "the frame draws: sidebar surface and border, active tab bar, map area");
  // The page is painted by the processor: painted through OpenGL, its first picture
  // cost a second and more of shader compiling on a software OpenGL, and the map waited.
  bool webProcess = false, glPainting = false;
  // This has to happen before the window is closed, while the host's child processes are still
  // there.
  for (const auto& [pid, process] : descendants(host.pid)) {
    // Linux keeps only 15 characters of a process name, so WebKitWebProcess appears without its
    // last letter.
    webProcess |= process.first.starts_with("WebKitWebProces");
    glPainting |= process.second.contains("SkiaGPUWorker");
  }
  // The web process must have been found as well; otherwise a search that saw no process at all
  // would pass as free of OpenGL painting.
  check(webProcess && !glPainting, "the page is painted by the processor (no web process thread paints through OpenGL)");
  checkClosesCleanly(display, window, host);
  if (failures) showLogs(host);
  // A host that did not react to closing is still running here, and it has to end before its
  // display is taken away.
  if (!host.exited()) stop(host.pid);
  screen.close();
  std::printf("%s\n", failures ? "host app test FAILED" : "host app test passed");
  return failures ? 1 : 0;
}

// A whole JSON document written by a download (the host fills the file as it goes).
std::optional<std::string> finishedJson(const fs::path& path) {
  std::string text = readText(path);
  if (text.empty() || text.back() != '}') return std::nullopt;
  return text;
}

// The number after `"name":` in a flat JSON text, if there is one.
std::optional<long> jsonNumber(const std::string& json, const std::string& name) {
  const auto at = json.find("\"" + name + "\":");
  if (at == std::string::npos) return std::nullopt;
  // Skips the name, its two quotes and the colon: for "x":412 that is 1 + 3 = 4 characters, and
  // parsing starts at the 4.
  const char* start = json.c_str() + at + name.size() + 3;
  char* end = nullptr;
  const long value = std::strtol(start, &end, 10);
  return end == start ? std::nullopt : std::optional<long>(value);
}

// The real application with a driver script in its page (host/testdata/app-driver.js):
// installing the gazetteer pack reopens the search database from the pack cache, and
// a file dropped from outside on the import tab reaches the import panel.
int driven(const std::string& exe, const fs::path& dist) {
  if (!fs::exists(dist / "data/gazetteer-hanoi.dbz") || !fs::exists(exe)) {
    std::printf("skipped: %s or %s is not built (scripts/test.sh builds both)\n", exe.c_str(), dist.c_str());
    return 77;
  }
  Screen screen = openScreen("driven");
  Display* display = screen.display;
  const fs::path base = screen.base;
  const fs::path downloads = base / "downloads";
  fs::create_directories(base / "config");
  fs::create_directories(downloads);
  std::ofstream(base / "config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << downloads.string() << "\"\n";
  HostRun host = startHost(exe, hostEnvironment(screen.x.display, base / "home", base / "config"), base);
  const Window window = awaitWindow(host, display);
  // Waits for the driver's report `name`; a failure report or a silent page ends the test.
  const auto awaitReport = [&](const std::string& name, int seconds) {
    std::optional<std::string> found, failed;
    // The failure report is read first on each poll, so a driver that gives up ends the wait
    // early. Its text then goes into the final message; if the page stayed silent, the default
    // text is used.
    waitUntil(host, seconds, [&] {
      failed = finishedJson(downloads / "ordavia-driver-failed.json");
      return failed || (found = finishedJson(downloads / name));
    });
    if (!found) {
      savePpm(capture(display, window), fs::current_path() / "host-window-driven-timeout.ppm");
      showLogs(host);
      stop(host.pid);
      fatal("the driver did not report " + name + ": " + failed.value_or("nothing within the time"));
    }
    std::printf("driver report %s: %s\n", name.c_str(), found->c_str());
    return *found;
  };

  const std::string installed = awaitReport("ordavia-driver-1.json", 240);
  const auto has = [&](const std::string& json, const std::string& part) { return json.find(part) != std::string::npos; };
  check(has(installed, "\"firstStatus\":\"Gói địa danh: "), "the search database opens from the bundle at start");
  check(has(installed, "\"packBadge\":\"Đã lưu\"") && has(installed, "\"installed\":[\"gazetteer\"]"),
        "the gazetteer pack installs and is recorded");
  // A missing number is unequal to any size, so this fails as well when the report has no such
  // field.
  check(jsonNumber(installed, "storedBytes") == static_cast<long>(fs::file_size(dist / "data/gazetteer-hanoi.dbz")),
        "the pack cache holds the whole database, taken from the bundle");
  check(has(installed, "\"searchAfterInstall\":[\"open\",\"ready\"]") &&
            has(installed, "\"statusAfterInstall\":\"Gói địa danh: "),
        "the search status goes from loading to ready after the install");

  // The driver reports the place of the drop zone itself, so the test holds no layout numbers. If
  // either is missing the check fails, and 0 takes its place in the drop below.
  const auto dropX = jsonNumber(installed, "x"), dropY = jsonNumber(installed, "y");
  check(dropX && dropY, "the driver shows where the drop zone is");
  // The space and the accented letters in the name test the escaping in dropFile and its decoding
  // by the host. The two features written here are the two the import panel must count.
  const fs::path file = base / "Quy hoạch thử.geojson";
  std::ofstream(file) << R"({"type":"FeatureCollection","features":[)"
                      << R"({"type":"Feature","properties":{"name":"Lô A"},"geometry":{"type":"Point","coordinates":[105.85,21.03]}},)"
                      << R"({"type":"Feature","properties":{},"geometry":{"type":"LineString","coordinates":[[105.8,21.0],[105.81,21.01]]}}]})";
  check(dropFile(display, window, file, std::pair{static_cast<int>(dropX.value_or(0)), static_cast<int>(dropY.value_or(0))}),
        "the window accepts a file dropped on the import tab");
  const std::string imported = awaitReport("ordavia-driver-2.json", 120);
  check(has(imported, "\"fileName\":\"Quy hoạch thử.geojson\"") && has(imported, "\"features\":\"2\"") &&
            has(imported, "\"error\":null"),
        "the import panel reads the dropped file and previews its two features");

  checkClosesCleanly(display, window, host);
  if (failures) showLogs(host);
  if (!host.exited()) stop(host.pid);
  screen.close();
  std::printf("%s\n", failures ? "host driven app test FAILED" : "host driven app test passed");
  return failures ? 1 : 0;
}

// Without a display the application cannot start: one line on the error stream,
// exit status 101, and nothing left behind.
int noDisplay(const std::string& exe) {
  // A writable array, because mkdtemp fills in the name in place.
  char pattern[] = "/tmp/ordavia-nodisplay-test-XXXXXX";
  const fs::path base = mkdtemp(pattern);
  auto env = hostEnvironment("", base / "home", base / "config");
  env.emplace_back("GDK_BACKEND", "x11");
  HostRun host = startHost(exe, env, base);
  // The condition is never true, so this simply waits until the host ends, for 60 seconds at most.
  waitUntil(host, 60, [] { return false; });
  const std::string err = readText(host.err);
  check(host.exited() && host.status == 101, "exit status 101 (got " + std::to_string(host.status.value_or(-1)) + ")");
  // The text must begin with the message, and its first newline must also be its last character,
  // which allows exactly one line. For "abc" and a newline the size is 4 and the newline is at 3.
  check(err.rfind("không khởi động được ứng dụng: ", 0) == 0 && err.find('\n') == err.size() - 1,
        "one line on the error stream: " + err);
  stop(host.pid);
  fs::remove_all(base);
  return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Without buffering, each result appears as soon as it is known, even if the test is ended from
  // outside.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  // Windows come and go while we look at them; a vanished one is simply not found.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  // The number of arguments is part of the match, so a known mode with a missing or extra argument
  // gets the usage text and status 2.
  if (argc == 3 && std::strcmp(argv[1], "probe") == 0) return probe(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "app") == 0) return app(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "driven") == 0) return driven(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "nodisplay") == 0) return noDisplay(argv[2]);
  std::fprintf(stderr, "usage: host_window_test probe <exe> | app|driven <exe> <dist dir> | nodisplay <exe>\n");
  return 2;
}
