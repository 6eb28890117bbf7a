// line_relay: a virtual null-modem cable between two pseudo-terminals, with
// optional seeded line faults and a bit-rate limit, for tests and benchmarks.
//
//   line_relay [options] [LINK_A LINK_B]
//
// Makes two pty pairs, puts both slaves in raw mode and relays bytes between
// the masters. With LINK_A and LINK_B it makes symlinks there to the slaves;
// it always prints the two slave paths, one per line. At the end (SIGTERM,
// SIGINT, SIGHUP, --max-seconds, or --until-closed) it prints what it relayed
// and the faults it injected, one line per direction; SIGUSR1 prints the same
// without stopping.
//
// A direction is named after the end that writes: "a>b" carries what is
// written on slave A to slave B.
//
// --timeline FILE writes one line per event, the time first (seconds since
// the epoch, to the microsecond, so that a script can set it beside its own
// clock):
//   T open|close END                    an end's slave taken or let go
//   T DIR in|out TYPE SEQ LENGTH        a frame's header as written / delivered
//   T DIR idle SECONDS                  the line stood idle that long before
//                                       this delivery, bytes waiting or not
// LENGTH counts the frame from its mark to its last check character.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// A closed end is looked at again this often: its master reports a hang-up
// on every poll, so it cannot stay in the poll set.
constexpr int kClosedRecheckMs = 20;
constexpr std::size_t kQueueSize = 64 * 1024;
constexpr std::size_t kChunk = 4096;
constexpr std::size_t kSlowLineQueue = 1024;
constexpr std::size_t kSlowLineBatch = 16;

struct FaultRates {
  double flip = 0;
  double drop = 0;
  double dup = 0;
  double stall = 0;
  int stallMs = 200;

  bool any() const { return flip > 0 || drop > 0 || dup > 0 || stall > 0; }
};

struct Options {
  std::optional<std::string> linkA, linkB;
  std::uint64_t seed = 1;
  FaultRates rates;
  bool faultsAB = true, faultsBA = true;
  double bitsPerSecond = 0;  // 0: unlimited
  int latencyMs = 0;         // each way, added to every byte's way
  double maxSeconds = 0;     // 0: no limit
  bool untilClosed = false;
  std::optional<std::string> statsFile;
  int frameMark = -1;  // -1: frames are not counted
  std::optional<std::string> tracePrefix;
  std::optional<std::string> timelineFile;
};

[[noreturn]] void usage(const char* why, bool asked = false) {
  std::fprintf(asked ? stdout : stderr,
               "line_relay: %s\n"
               "usage: line_relay [--seed N] [--flip P] [--drop P] [--dup P] [--stall P] [--stall-ms MS]\n"
               "                  [--faults ab|ba|both] [--bps BITS] [--latency-ms MS] [--max-seconds S] [--until-closed]\n"
               "                  [--stats FILE] [--frames MARK] [--trace PREFIX] [--timeline FILE] [LINK_A LINK_B]\n"
               "  rates P are per byte (0..1); BITS is per second per direction, 10 bits a byte;\n"
               "  --frames counts, as written, the frames that begin with the byte MARK;\n"
               "  --trace keeps every byte as written and as delivered in PREFIX.ab.in, .ab.out, .ba.in, .ba.out;\n"
               "  --timeline logs each frame's header as written and as delivered, with its time (MARK 1 unless\n"
               "  --frames gives one), the ends' opening and closing, and the line's idle times\n",
               why);
  std::exit(asked ? 0 : 2);
}

double rateArg(const char* text, double high) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(value >= 0) || value > high) usage("bad number");
  return value;
}

Options parse(int argc, char** argv) {
  Options o;
  std::vector<std::string> links;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto next = [&]() -> const char* {
      if (i + 1 >= argc) usage("missing value");
      return argv[++i];
    };
    if (arg == "--help") {
      usage("a virtual null-modem cable between two pseudo-terminals", true);
    } else if (arg == "--seed")
      o.seed = std::strtoull(next(), nullptr, 10);
    else if (arg == "--flip")
      o.rates.flip = rateArg(next(), 1);
    else if (arg == "--drop")
      o.rates.drop = rateArg(next(), 1);
    else if (arg == "--dup")
      o.rates.dup = rateArg(next(), 1);
    else if (arg == "--stall")
      o.rates.stall = rateArg(next(), 1);
    else if (arg == "--stall-ms")
      o.rates.stallMs = static_cast<int>(rateArg(next(), 600000));
    else if (arg == "--faults") {
      const std::string_view which = next();
      if (which == "ab") o.faultsBA = false;
      else if (which == "ba") o.faultsAB = false;
      else if (which != "both") usage("--faults takes ab, ba or both");
    } else if (arg == "--bps")
      o.bitsPerSecond = rateArg(next(), 1e10);
    else if (arg == "--latency-ms")
      o.latencyMs = static_cast<int>(rateArg(next(), 60000));
    else if (arg == "--max-seconds")
      o.maxSeconds = rateArg(next(), 1e7);
    else if (arg == "--until-closed")
      o.untilClosed = true;
    else if (arg == "--stats")
      o.statsFile = next();
    else if (arg == "--trace")
      o.tracePrefix = next();
    else if (arg == "--timeline")
      o.timelineFile = next();
    else if (arg == "--frames")
      o.frameMark = static_cast<int>(rateArg(next(), 255));
    else if (!arg.empty() && arg[0] == '-')
      usage("unknown option");
    else
      links.emplace_back(arg);
  }
  if (o.timelineFile && o.frameMark < 0) o.frameMark = 1;
  if (links.size() == 2) {
    o.linkA = links[0];
    o.linkB = links[1];
  } else if (!links.empty()) {
    usage("give two link paths or none");
  }
  return o;
}

struct End {
  explicit End(char n) : name(n) {}
  char name;
  int master = -1;
  std::string slavePath;
  bool open = false;         // someone has the slave open
  bool everOpened = false;
  bool everClosed = false;   // closed after having been opened
  Clock::time_point nextCheck{};
  // How long this end takes to start answering what was delivered to it:
  // from our last write to its master to the next byte we read from it.
  bool awaitingAnswer = false;
  Clock::time_point lastDelivery{};
  double answerSeconds = 0;
  std::uint64_t answers = 0;
};

struct Counts {
  std::uint64_t in = 0, out = 0, flips = 0, drops = 0, dups = 0, stalls = 0, lost = 0;
};

// A frame's header read byte by byte: MARK, LEN, SEQ, TYPE and, when LEN
// is 0 (a long frame), LENX1, LENX2 and the header check. Gives the type,
// the sequence number and the frame's length once it has them.
struct FrameHeader {
  struct Seen {
    std::uint8_t type, seq;
    std::size_t length;
  };
  int have = -1;  // bytes after the mark; -1: hunting
  std::uint8_t len = 0, seq = 0, type = 0, lenx1 = 0;

  std::optional<Seen> take(std::uint8_t b, int mark) {
    if (b == mark) {
      have = 0;
      return std::nullopt;
    }
    if (have < 0) return std::nullopt;
    const std::uint8_t v = static_cast<std::uint8_t>(b - 32);
    switch (++have) {
      case 1: len = v; return std::nullopt;
      case 2: seq = v; return std::nullopt;
      case 3:
        type = b;
        if (len != 0) {
          have = -1;
          return Seen{type, seq, std::size_t{2} + len};
        }
        return std::nullopt;
      case 4: lenx1 = v; return std::nullopt;
      case 5:
        have = -1;
        return Seen{type, seq, std::size_t{7} + 95u * lenx1 + v};
      default: have = -1; return std::nullopt;
    }
  }
};

// Frames as a writer sends them, by their headers. A frame with the same
// sequence number and type as the one before it in the same direction is a
// repeat.
struct FrameCounts {
  std::array<std::uint64_t, 128> byType{};
  std::uint64_t total = 0, repeats = 0;
  FrameHeader header;
  int lastSeq = -1, lastType = -1;

  // A run of bytes: between frames only the next mark matters, so the
  // scan skips to it rather than looking at each byte.
  void takeRun(const std::uint8_t* bytes, std::size_t n, int mark) {
    std::size_t i = 0;
    while (i < n) {
      if (header.have < 0) {
        const void* at = std::memchr(bytes + i, mark, n - i);
        if (!at) return;
        i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - bytes);
      }
      take(bytes[i++], mark);
    }
  }

  // The header this byte completes, counted.
  std::optional<FrameHeader::Seen> take(std::uint8_t b, int mark) {
    const auto f = header.take(b, mark);
    if (!f || f->type >= 128) return f;
    ++total;
    ++byType[f->type];
    if (f->seq == lastSeq && f->type == lastType) ++repeats;
    lastSeq = f->seq;
    lastType = f->type;
    return f;
  }
};

// Where --timeline goes; no file, no lines.
struct Timeline {
  FILE* file = nullptr;

  // Realtime for the scripts' clocks, taken once per event.
  static double now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
  }
  void frame(char from, char to, const char* stage, const FrameHeader::Seen& f) const {
    if (!file) return;
    const char type = f.type >= 33 && f.type < 127 ? static_cast<char>(f.type) : '?';
    std::fprintf(file, "%.6f %c>%c %s %c %u %zu\n", now(), from, to, stage, type, f.seq, f.length);
  }
  void end(const char* what, char name) const {
    if (file) std::fprintf(file, "%.6f %s %c\n", now(), what, name);
  }
  void idle(char from, char to, double seconds) const {
    if (file) std::fprintf(file, "%.6f %c>%c idle %.6f\n", now(), from, to, seconds);
  }
};

// Bytes on their way from one end to the other.
struct Direction {
  Direction(End* f, End* t, bool faults, std::uint64_t seed) : from(f), to(t), faulty(faults), rng(seed) {}
  End* from;
  End* to;
  bool faulty;
  std::mt19937_64 rng;
  std::vector<std::uint8_t> ring = std::vector<std::uint8_t>(kQueueSize);
  std::size_t head = 0, size = 0;
  std::uint64_t queuedTotal = 0, sentTotal = 0;  // positions in the stream
  std::deque<std::uint64_t> stallAt;             // stream positions where a stall begins
  Clock::time_point stalledUntil{};
  // Under latency: the stream position each read reached, and when; bytes
  // up to releasedTotal have been on their way long enough.
  std::deque<std::pair<std::uint64_t, Clock::time_point>> arrivals;
  std::uint64_t releasedTotal = 0;
  double tokens = 0;
  Clock::time_point lastRefill = Clock::now();
  Counts counts;
  FrameCounts frames;
  FrameHeader headerOut;  // the frames as delivered, for the timeline
  // On a slow line: when the last bytes were delivered.
  std::optional<Clock::time_point> lastDelivered;
  FILE* traceIn = nullptr;
  FILE* traceOut = nullptr;

  std::size_t room() const { return kQueueSize - size; }
  void push(std::uint8_t b) {
    ring[(head + size) % kQueueSize] = b;
    ++size;
    ++queuedTotal;
  }
  // A clean line takes what was read as it stands, in at most two copies.
  void pushRun(const std::uint8_t* bytes, std::size_t n) {
    const std::size_t tail = (head + size) % kQueueSize;
    const std::size_t first = std::min(n, kQueueSize - tail);
    std::memcpy(ring.data() + tail, bytes, first);
    std::memcpy(ring.data(), bytes + first, n - first);
    size += n;
    queuedTotal += n;
  }
  void pop(std::size_t n) {
    head = (head + n) % kQueueSize;
    size -= n;
    sentTotal += n;
  }
  void clear() {
    counts.lost += size;
    pop(size);
    stallAt.clear();
    arrivals.clear();
    releasedTotal = queuedTotal;
  }
};

bool roll(Direction& d, double p) {
  if (p <= 0) return false;
  return std::uniform_real_distribution<double>(0, 1)(d.rng) < p;
}

void takeIn(Direction& d, const FaultRates& r, int frameMark, const Timeline& timeline, const std::uint8_t* bytes,
            std::size_t n) {
  d.counts.in += n;
  if (!d.faulty && !timeline.file) {
    if (frameMark >= 0) d.frames.takeRun(bytes, n, frameMark);
    d.pushRun(bytes, n);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t b = bytes[i];
    if (frameMark >= 0)
      if (auto f = d.frames.take(b, frameMark)) timeline.frame(d.from->name, d.to->name, "in", *f);
    if (!d.faulty) {
      d.push(b);
      continue;
    }
    if (roll(d, r.stall)) {
      d.stallAt.push_back(d.queuedTotal);
      ++d.counts.stalls;
    }
    if (roll(d, r.drop)) {
      ++d.counts.drops;
      continue;
    }
    if (roll(d, r.flip)) {
      b ^= static_cast<std::uint8_t>(1u << std::uniform_int_distribution<int>(0, 7)(d.rng));
      ++d.counts.flips;
    }
    d.push(b);
    if (roll(d, r.dup)) {
      d.push(b);
      ++d.counts.dups;
    }
  }
}

bool makeRaw(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return false;
  termios t{};
  bool ok = tcgetattr(fd, &t) == 0;
  if (ok) {
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL;
    ok = tcsetattr(fd, TCSANOW, &t) == 0;
  }
  ::close(fd);
  return ok;
}

bool openEnd(End& e) {
  e.master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (e.master < 0 || grantpt(e.master) != 0 || unlockpt(e.master) != 0) return false;
  const char* name = ptsname(e.master);
  if (!name) return false;
  e.slavePath = name;
  return makeRaw(e.slavePath);
}

bool makeLink(const std::string& link, const std::string& target) {
  struct stat st{};
  if (lstat(link.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      std::fprintf(stderr, "line_relay: %s exists and is not a symlink\n", link.c_str());
      return false;
    }
    ::unlink(link.c_str());
  }
  if (symlink(target.c_str(), link.c_str()) != 0) {
    std::fprintf(stderr, "line_relay: symlink %s: %s\n", link.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

// A master whose slave nobody holds reports POLLHUP (and read gives EIO).
bool slaveHeld(const End& e) {
  pollfd p{e.master, POLLIN, 0};
  if (poll(&p, 1, 0) < 0) return false;
  return !(p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// What was delivered, for the timeline: the frames whose headers it
// completes, and the idle time of a slow line before it.
void noteDelivered(Direction& d, const Timeline& timeline, int frameMark, double bytesPerSecond,
                   Clock::time_point now, const std::uint8_t* bytes, std::size_t n) {
  if (!timeline.file) return;
  if (bytesPerSecond > 0) {
    // A batch is delivered as its last byte would arrive: the line carried
    // it for its length's time before now. A gap of a few batches is the
    // line standing idle, not the relay's own wake-ups.
    const double began = Seconds(now.time_since_epoch()).count() - static_cast<double>(n) / bytesPerSecond;
    if (d.lastDelivered) {
      const double gap = began - Seconds(d.lastDelivered->time_since_epoch()).count();
      if (gap > 4.0 * kSlowLineBatch / bytesPerSecond) timeline.idle(d.from->name, d.to->name, gap);
    }
    d.lastDelivered = now;
  }
  for (std::size_t i = 0; i < n; ++i)
    if (auto f = d.headerOut.take(bytes[i], frameMark)) timeline.frame(d.from->name, d.to->name, "out", *f);
}

void noteClosed(End& e, Clock::time_point now, const Timeline& timeline) {
  if (e.open) {
    e.everClosed = true;
    timeline.end("close", e.name);
  }
  e.open = false;
  e.nextCheck = now + std::chrono::milliseconds(kClosedRecheckMs);
}

void report(const Options& o, const std::array<Direction, 2>& dirs, double elapsed) {
  std::string text;
  char line[256];
  for (const Direction& d : dirs) {
    std::snprintf(line, sizeof line,
                  "%c>%c in=%llu out=%llu flip=%llu drop=%llu dup=%llu stall=%llu lost=%llu\n", d.from->name,
                  d.to->name, static_cast<unsigned long long>(d.counts.in),
                  static_cast<unsigned long long>(d.counts.out), static_cast<unsigned long long>(d.counts.flips),
                  static_cast<unsigned long long>(d.counts.drops), static_cast<unsigned long long>(d.counts.dups),
                  static_cast<unsigned long long>(d.counts.stalls), static_cast<unsigned long long>(d.counts.lost));
    text += line;
    if (o.frameMark < 0) continue;
    std::snprintf(line, sizeof line, "%c>%c frames=%llu repeats=%llu", d.from->name, d.to->name,
                  static_cast<unsigned long long>(d.frames.total), static_cast<unsigned long long>(d.frames.repeats));
    text += line;
    for (int t = 33; t < 127; ++t) {
      if (d.frames.byType[t] == 0) continue;
      std::snprintf(line, sizeof line, " %c=%llu", t, static_cast<unsigned long long>(d.frames.byType[t]));
      text += line;
    }
    text += "\n";
  }
  for (const Direction& d : dirs) {
    const End& e = *d.from;
    std::snprintf(line, sizeof line, "%c answers=%llu mean-answer-us=%.0f\n", e.name,
                  static_cast<unsigned long long>(e.answers), e.answers ? 1e6 * e.answerSeconds / e.answers : 0.0);
    text += line;
  }
  std::snprintf(line, sizeof line, "seconds=%.3f\n", elapsed);
  text += line;
  std::fputs(text.c_str(), stderr);
  if (o.statsFile) {
    const std::string temp = *o.statsFile + ".tmp";
    if (FILE* f = std::fopen(temp.c_str(), "w")) {
      std::fputs(text.c_str(), f);
      std::fclose(f);
      std::rename(temp.c_str(), o.statsFile->c_str());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Options opt = parse(argc, argv);
  // A slow line's bytes are due at exact times; the default 50 us of timer
  // slack would add to every turnaround we measure.
  prctl(PR_SET_TIMERSLACK, 1000UL);

  sigset_t mask;
  sigemptyset(&mask);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) sigaddset(&mask, s);
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  signal(SIGPIPE, SIG_IGN);
  const int sigFd = signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
  if (sigFd < 0) {
    std::perror("line_relay: signalfd");
    return 1;
  }

  std::array<End, 2> ends{End('a'), End('b')};
  for (End& e : ends) {
    if (!openEnd(e)) {
      std::perror("line_relay: pseudo-terminal");
      return 1;
    }
  }
  if (opt.linkA && (!makeLink(*opt.linkA, ends[0].slavePath) || !makeLink(*opt.linkB, ends[1].slavePath)))
    return 1;
  std::printf("%s\n%s\n", ends[0].slavePath.c_str(), ends[1].slavePath.c_str());
  std::fflush(stdout);

  const bool faults = opt.rates.any();
  std::array<Direction, 2> dirs{Direction(&ends[0], &ends[1], faults && opt.faultsAB, opt.seed * 2),
                                Direction(&ends[1], &ends[0], faults && opt.faultsBA, opt.seed * 2 + 1)};
  Timeline timeline;
  if (opt.timelineFile) {
    timeline.file = std::fopen(opt.timelineFile->c_str(), "w");
    if (!timeline.file) {
      std::perror("line_relay: timeline");
      return 1;
    }
    setvbuf(timeline.file, nullptr, _IOLBF, 0);
  }
  if (opt.tracePrefix) {
    for (Direction& d : dirs) {
      const std::string base = *opt.tracePrefix + "." + d.from->name + d.to->name;
      d.traceIn = std::fopen((base + ".in").c_str(), "wb");
      d.traceOut = std::fopen((base + ".out").c_str(), "wb");
    }
  }
  const double bytesPerSecond = opt.bitsPerSecond / 10.0;
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::duration_cast<Clock::duration>(Seconds(opt.maxSeconds));
  std::array<std::uint8_t, kChunk> buf;
  bool running = true;
  // How much to take from a writer now: room for a read that may double
  // through duplicates; on a slow line no more than a UART's worth of
  // buffering, so that the writer feels the line's speed as it would.
  auto budgetFor = [&](const Direction& d) -> std::size_t {
    std::size_t n = std::min(kChunk, d.room() / 2);
    if (bytesPerSecond > 0) n = d.size >= kSlowLineQueue ? 0 : std::min(n, kSlowLineQueue - d.size);
    return n;
  };

  while (running) {
    auto now = Clock::now();
    if (opt.maxSeconds > 0 && now >= deadline) break;
    if (opt.untilClosed && ends[0].everClosed && ends[1].everClosed && !ends[0].open && !ends[1].open) break;

    // Wake-up times are kept to the microsecond (ppoll), so that a slow line
    // delivers its last byte when a real one would, not a millisecond late.
    std::optional<Clock::time_point> wake;
    auto wantWithin = [&](Clock::time_point t) {
      t = std::clamp(t, now + std::chrono::microseconds(20), now + std::chrono::seconds(1));
      if (!wake || t < *wake) wake = t;
    };
    if (opt.maxSeconds > 0) wantWithin(deadline);

    for (End& e : ends) {
      if (!e.open && now >= e.nextCheck) {
        if (slaveHeld(e)) {
          e.open = e.everOpened = true;
          timeline.end("open", e.name);
        } else {
          e.nextCheck = now + std::chrono::milliseconds(kClosedRecheckMs);
        }
      }
      if (!e.open) wantWithin(e.nextCheck);
    }

    // What each direction may write now, and what it waits for.
    std::array<std::size_t, 2> canWrite{0, 0};
    for (Direction& d : dirs) {
      if (d.to->everClosed && !d.to->open) d.clear();  // nobody at that end: bytes fall off the cable
      if (bytesPerSecond > 0) {
        d.tokens += Seconds(now - d.lastRefill).count() * bytesPerSecond;
        d.lastRefill = now;
        // An idle line saves no credit: the next byte still takes its time.
        const double cap = d.size == 0 || now < d.stalledUntil ? 0.0 : std::max(1.0, bytesPerSecond * 0.05);
        d.tokens = std::min(d.tokens, cap);
      }
      if (d.size == 0 || !d.to->open) continue;
      if (!d.stallAt.empty() && d.stallAt.front() == d.sentTotal) {
        d.stallAt.pop_front();
        d.stalledUntil = now + std::chrono::milliseconds(opt.rates.stallMs);
      }
      if (now < d.stalledUntil) {
        wantWithin(d.stalledUntil);
        continue;
      }
      std::size_t n = d.size;
      if (opt.latencyMs > 0) {
        const auto latency = std::chrono::milliseconds(opt.latencyMs);
        while (!d.arrivals.empty() && d.arrivals.front().second + latency <= now) {
          d.releasedTotal = d.arrivals.front().first;
          d.arrivals.pop_front();
        }
        n = std::min<std::size_t>(n, d.releasedTotal - d.sentTotal);
        if (n == 0) {
          if (!d.arrivals.empty()) wantWithin(d.arrivals.front().second + latency);
          continue;
        }
      }
      if (!d.stallAt.empty()) n = std::min<std::size_t>(n, d.stallAt.front() - d.sentTotal);
      if (bytesPerSecond > 0) {
        // Bytes go in small batches to keep wake-ups down; a batch is never
        // held past the moment its last byte would have arrived.
        const auto whole = static_cast<std::size_t>(d.tokens);
        const double batch = static_cast<double>(std::min<std::size_t>(n, kSlowLineBatch));
        if (static_cast<double>(whole) < batch) {
          wantWithin(now + std::chrono::duration_cast<Clock::duration>(Seconds((batch - d.tokens) / bytesPerSecond)));
          continue;
        }
        n = std::min(n, whole);
      }
      canWrite[&d - dirs.data()] = n;
    }

    std::vector<pollfd> fds;
    fds.push_back({sigFd, POLLIN, 0});
    std::array<int, 2> slot{-1, -1};
    std::array<std::size_t, 2> readBudget{0, 0};
    for (int i = 0; i < 2; ++i) {
      End& e = ends[i];
      if (!e.open) continue;
      short events = 0;
      readBudget[i] = budgetFor(dirs[i]);
      if (readBudget[i] > 0) events |= POLLIN;
      if (canWrite[1 - i] > 0) events |= POLLOUT;
      slot[i] = static_cast<int>(fds.size());
      fds.push_back({e.master, events, 0});
    }
    timespec ts{};
    if (wake) {
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(*wake - now).count();
      ts.tv_sec = static_cast<time_t>(ns / 1000000000);
      ts.tv_nsec = static_cast<long>(ns % 1000000000);
    }
    const int ready = ppoll(fds.data(), fds.size(), wake ? &ts : nullptr, nullptr);
    if (ready < 0) {
      if (errno == EINTR) continue;
      std::perror("line_relay: poll");
      break;
    }
    now = Clock::now();

    if (fds[0].revents & POLLIN) {
      signalfd_siginfo info{};
      while (read(sigFd, &info, sizeof info) == sizeof info) {
        if (info.ssi_signo == SIGUSR1)
          report(opt, dirs, Seconds(now - start).count());
        else
          running = false;
      }
    }

    for (int i = 0; i < 2; ++i) {
      if (slot[i] < 0) continue;
      End& e = ends[i];
      const short rev = fds[slot[i]].revents;
      if (rev & POLLIN) {
        const ssize_t got = read(e.master, buf.data(), readBudget[i]);
        if (got > 0) {
          if (e.awaitingAnswer) {
            e.answerSeconds += Seconds(now - e.lastDelivery).count();
            ++e.answers;
            e.awaitingAnswer = false;
          }
          Direction& d = dirs[i];
          if (d.size == 0) {  // the line was idle until now
            d.tokens = 0;
            d.lastRefill = now;
          }
          takeIn(d, opt.rates, opt.frameMark, timeline, buf.data(), static_cast<std::size_t>(got));
          if (opt.latencyMs > 0) d.arrivals.emplace_back(d.queuedTotal, now);
          if (d.traceIn) std::fwrite(buf.data(), 1, static_cast<std::size_t>(got), d.traceIn);
        } else if (got < 0 && errno != EAGAIN && errno != EINTR) {
          noteClosed(e, now, timeline);
          continue;
        }
      }
      if (rev & POLLOUT) {
        Direction& d = dirs[1 - i];
        std::size_t n = canWrite[1 - i];
        n = std::min({n, d.size, kQueueSize - d.head});
        const ssize_t put = write(e.master, d.ring.data() + d.head, n);
        if (put > 0) {
          if (d.traceOut) std::fwrite(d.ring.data() + d.head, 1, static_cast<std::size_t>(put), d.traceOut);
          noteDelivered(d, timeline, opt.frameMark, bytesPerSecond, now, d.ring.data() + d.head,
                        static_cast<std::size_t>(put));
          d.pop(static_cast<std::size_t>(put));
          d.counts.out += static_cast<std::uint64_t>(put);
          e.awaitingAnswer = true;
          e.lastDelivery = now;
          if (bytesPerSecond > 0) d.tokens -= static_cast<double>(put);
        } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
          noteClosed(e, now, timeline);
          continue;
        }
      }
      if ((rev & (POLLHUP | POLLERR | POLLNVAL)) && !(rev & POLLIN)) noteClosed(e, now, timeline);
    }
  }

  report(opt, dirs, Seconds(Clock::now() - start).count());
  if (timeline.file) std::fclose(timeline.file);
  for (Direction& d : dirs) {
    if (d.traceIn) std::fclose(d.traceIn);
    if (d.traceOut) std::fclose(d.traceOut);
  }
  if (opt.linkA) {
    ::unlink(opt.linkA->c_str());
    ::unlink(opt.linkB->c_str());
  }
  return 0;
}
