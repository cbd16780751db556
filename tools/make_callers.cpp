// make_callers: writes a sample callers log of COUNT 64-byte records, caller sessions in
// the order a board writes them (oldest first): activity records as they happen, then
// the logon line as two records, its continuation first. Denied logons, the odd blank
// record of NULs and a few records ending in CR LF are mixed in. The same seed gives the
// same bytes on every platform.

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sample_text.h"

namespace sample {
namespace {

// Simulates the activity of a board and writes it as fixed-size log records. main turns the
// command line into Options and passes them to Run, which opens the target and loops: SampleLog
// appends one stretch of records to a vector, and Output buffers them until COUNT is reached.
// Between stretches SampleLog keeps one random generator, a clock that moves forward, and a pool
// of callers drawn in its constructor. The choices share that generator, so adding, removing or
// reordering a draw changes what follows it for a given seed. Output needs a last Flush, because
// it writes by itself only when its buffer fills.
constexpr std::array<std::string_view, 40> FIRST_NAMES = {
    "JOHN",  "MARY",    "ROBERT",  "LINDA",    "JAMES",   "SUSAN",   "MICHAEL", "KAREN",
    "DAVID", "NANCY",   "WILLIAM", "BETTY",    "RICHARD", "DONNA",   "THOMAS",  "CAROL",
    "MARK",  "SANDRA",  "STEVEN",  "SHARON",   "PAUL",    "DEBORAH", "KEVIN",   "LAURA",
    "GARY",  "CYNTHIA", "FRANK",   "KATHLEEN", "RAYMOND", "JANET",   "BRIAN",   "DIANE",
    "WAYNE", "TERESA",  "DENNIS",  "GLORIA",   "BRUCE",   "PEGGY",   "LARRY",   "JOYCE"};

// The declared size must match the entries: Pick draws over the whole array, and a slot without an
// initializer would give an empty name.
constexpr std::array<std::string_view, 40> LAST_NAMES = {
    "SMITH",    "JOHNSON", "WILLIAMS", "BROWN",    "JONES",  "MILLER",  "DAVIS",    "WILSON",
    "ANDERSON", "TAYLOR",  "THOMAS",   "MOORE",    "MARTIN", "JACKSON", "THOMPSON", "WHITE",
    "HARRIS",   "CLARK",   "LEWIS",    "ROBINSON", "WALKER", "YOUNG",   "ALLEN",    "KING",
    "WRIGHT",   "HILL",    "GREEN",    "ADAMS",    "BAKER",  "NELSON",  "CARTER",   "MITCHELL",
    "ROBERTS",  "TURNER",  "PHILLIPS", "CAMPBELL", "PARKER", "EVANS",   "EDWARDS",  "VANDERWALL"};

constexpr std::array<std::string_view, 24> PLACES = {
    "FAIRFAX VA",      "ARLINGTON VA",  "ALEXANDRIA VA", "VIENNA VA",        "RESTON VA",
    "MCLEAN VA",       "BETHESDA MD",   "ROCKVILLE MD",  "SILVER SPRING MD", "LAUREL MD",
    "WASHINGTON DC",   "BALTIMORE MD",  "RICHMOND VA",   "NORFOLK VA",       "DOVER DE",
    "PHILADELPHIA PA", "PITTSBURGH PA", "NEW YORK NY",   "NEWARK NJ",        "BOSTON MA",
    "CHICAGO IL",      "HOUSTON TX",    "SAN JOSE CA",   "SEATTLE WA"};

constexpr std::array<std::string_view, 32> FILE_STEMS = {
    "PCWRITE", "QMODEM",  "PKZIP", "PROCOMM", "TELIX",   "GAMES",  "LIST",    "SD",
    "PCFILE",  "PCCALC",  "CHESS", "DOSUTIL", "NEWUTIL", "PCTALK", "KERMIT",  "MODEM",
    "XTREE",   "BBSLIST", "RBBS",  "FONTS",   "DISKCAT", "SPELL",  "EDITOR",  "STOCKS",
    "ZORK",    "ADVENT",  "BASIC", "ASSEMBL", "MENU",    "SORT",   "WHEREIS", "TREE"};

constexpr std::array<std::string_view, 10> EXTENSIONS = {"ARC", "ZIP", "LZH", "EXE", "COM",
                                                         "TXT", "DOC", "BAS", "LBR", "PAK"};

// The order matters: Session favours the first text, and Denied picks among the first two only.
constexpr std::array<std::string_view, 4> FAILED_LOGONS = {
    "PASSWORD ATTEMPT FAILED", "LOCKED OUT USER ATTEMPT", "SYSOP NAME ATTEMPTED",
    "REGISTRATION CHECK FAILED"};

// Repeated entries are weights for Pick: B and C each come up three times in eight, A and D once.
constexpr std::array<char, 8> DRIVES = {'A', 'B', 'B', 'B', 'C', 'C', 'C', 'D'};
constexpr std::array<uint32_t, 6> BAUDS = {300, 1200, 1200, 1200, 2400, 2400};
constexpr std::array<uint32_t, 4> SWITCH_BAUDS = {300, 450, 1200, 2400};
constexpr std::array<uint32_t, 7> BOARD_ERRORS = {24, 25, 27, 52, 57, 68, 69};

// Both the number of callers the constructor creates and the index bound in NextStretch, so the
// two stay in step.
constexpr int REGULAR_CALLERS = 300;
// Three fields of three characters fill columns 55 to 63, the end of the 64-byte record.
constexpr int LOGON_TEXT = 55;  // characters of the continuation before the time fields

// Writes the sessions of one board, oldest first.
class SampleLog {
 public:
  explicit SampleLog(uint64_t seed);
  // Appends the next stretch of the log (a session, a denied logon or a blank record).
  void NextStretch(std::vector<Record>& out);

 private:
  // Name and place are Lines rather than Records so that view() gives them at their real length,
  // without blank padding.
  struct Caller {
    Line name;
    Line from;  // "CITY ST", or "REMOTE" for the sysop
    uint32_t baud;
    bool even_parity;
  };

  // Keeps the first 64 characters; shorter text is padded with blanks and longer text loses its
  // end.
  static Record Text(const Line& line) { return line.Slice(0); }
  static void PutDate(Line& line, Moment at);     // MM-DD-YY
  static void PutClock12(Line& line, Moment at);  // "09:05 AM", " 1:05 PM"
  void PutFileName(Line& line);
  Record Transfer(Moment at);
  Record BoardError(Moment at);
  void Session(const Caller& caller, std::vector<Record>& out);
  void Denied(const Caller& caller, std::vector<Record>& out);

  SplitMix64 rng_;
  Moment now_{8 * 3600};  // the board opens at 8 in the morning of 1 January 1984
  std::vector<Caller> callers_;
  Caller sysop_;
};

// The callers are drawn once and then only read, so a caller who comes back keeps the same place,
// speed and parity. Names are drawn independently and may repeat.
SampleLog::SampleLog(uint64_t seed) : rng_(seed) {
  for (int i = 0; i < REGULAR_CALLERS; ++i) {
    Caller c;
    // In a chained call the object expression is evaluated before the arguments (C++17), so the
    // first name is drawn before the last name.
    c.name.Put(rng_.Pick(FIRST_NAMES)).PutChar(' ').Put(rng_.Pick(LAST_NAMES));
    c.from.Put(rng_.Pick(PLACES));
    c.baud = rng_.Pick(BAUDS);
    c.even_parity = rng_.Chance(150);
    callers_.push_back(c);
  }
  sysop_.name.Put("SYSOP");
  sysop_.from.Put("REMOTE");
  sysop_.baud = 2400;
  sysop_.even_parity = false;
}

void SampleLog::PutDate(Line& line, Moment at) {
  CivilDate d = DateOf(at.Day());
  line.PutDigits(d.month, 2).PutChar('-').PutDigits(d.day, 2).PutChar('-');
  line.PutDigits(static_cast<uint32_t>(d.year % 100), 2);
}

// Morning hours get a leading zero and afternoon hours a leading blank, so the result is eight
// characters wide. Hour 0 gives "12:05 AM", hour 12 "12:05 PM" and hour 13 " 1:05 PM".
void SampleLog::PutClock12(Line& line, Moment at) {
  uint32_t h = at.Hour();
  if (h < 12) {
    line.PutDigits(h == 0 ? 12 : h, 2);
  } else {
    line.PutBlankPadded(h == 12 ? 12 : h - 12);
  }
  line.PutChar(':').PutDigits(at.Minute(), 2).Put(h < 12 ? " AM" : " PM");
}

void SampleLog::PutFileName(Line& line) {
  std::string_view stem = rng_.Pick(FILE_STEMS);
  line.Put(stem);
  // The number keeps the stem within seven characters: up to five letters can take 1 to 99, six
  // letters 1 to 9. Seven-letter stems stop at the size test and use no draw.
  if (stem.size() <= 6 && rng_.Chance(400))
    line.PutDigits(1 + rng_.Below(stem.size() <= 5 ? 99 : 9), 1);
  line.PutChar('.').Put(rng_.Pick(EXTENSIONS));
}

Record SampleLog::Transfer(Moment at) {
  Line line;
  line.Put("     ");
  // One draw decides the kind: 0 to 29 is an upload, 30 to 39 an aborted download, 40 to 99 a
  // finished one. Uploads carry no drive letter.
  uint32_t kind = rng_.Below(100);
  if (kind < 30) {
    PutFileName(line);
    line.Put(" >> uploaded << at ");
  } else {
    line.PutChar(rng_.Pick(DRIVES)).PutChar(':');
    PutFileName(line);
    line.Put(kind < 40 ? " Aborted at " : " Downloaded at ");
  }
  PutClock12(line, at);
  line.Put(" using ").PutChar(rng_.Chance(250) ? 'x' : 'X');
  return Text(line);
}

Record SampleLog::BoardError(Moment at) {
  Line line;
  line.Put("     +++ Error ").PutDigits(rng_.Pick(BOARD_ERRORS), 1);
  // Line numbers run from 100 to 4090 in steps of ten.
  line.Put(" line ").PutDigits(100 + 10 * rng_.Below(400), 1).Put(" at ");
  line.PutDigits(at.Hour(), 2).PutChar(':').PutDigits(at.Minute(), 2).PutChar(':');
  line.PutDigits(at.Second(), 2).Put(" on ");
  CivilDate d = DateOf(at.Day());
  line.PutDigits(d.month, 2).PutChar('-').PutDigits(d.day, 2).PutChar('-');
  line.PutDigits(static_cast<uint32_t>(d.year), 4);
  return Text(line);
}

// A caller's session: activity records as they happen, then at log-off the logon line
// as two records, its continuation (characters 65 on, then hours, minutes and seconds
// on line in three-character fields) first.
void SampleLog::Session(const Caller& caller, std::vector<Record>& out) {
  const Moment on = now_;
  Moment at = on;
  // Moves the session clock on by 20 to most_seconds + 19 seconds and returns the new time, so
  // successive activity records carry rising times.
  auto later = [&](uint32_t most_seconds) {
    at.seconds += 20 + rng_.Below(most_seconds);
    return at;
  };

  if (rng_.Chance(80)) {
    Line failed;
    // The first text comes up in 70% of cases directly, and in a quarter of the remaining 30%
    // through Pick, 77.5% in all.
    failed.Put("     ").Put(rng_.Chance(700) ? FAILED_LOGONS[0] : rng_.Pick(FAILED_LOGONS));
    out.push_back(Text(failed));
  }
  if (rng_.Chance(50)) {
    Line speed;
    speed.Put("   ==Switched to ").PutDigits(rng_.Pick(SWITCH_BAUDS), 1).Put(" baud==");
    out.push_back(Text(speed));
  }
  // Usually 0 to 3 transfers; one session in five can add up to 5 more, so 8 at most.
  const uint32_t transfers = rng_.Below(4) + (rng_.Chance(200) ? rng_.Below(6) : 0);
  for (uint32_t i = 0; i < transfers; ++i) out.push_back(Transfer(later(900)));
  if (rng_.Chance(10)) out.push_back(BoardError(later(300)));
  // The time between the last activity and log-off. It also gives a session without activity at
  // least 20 seconds on line.
  later(600);

  Line line;
  line.Put(caller.name.view());
  line.Put(" on at ");
  // The logon line shows the start time, although it is written at log-off.
  PutDate(line, on);
  line.Put(", ");
  PutClock12(line, on);
  line.Put(" from ").Put(caller.from.view());
  line.Put(", ").PutDigits(caller.baud, 1).Put(" BAUD, ");
  line.Put(caller.even_parity ? "E,7,1" : "N,8,1");

  // The longest line these tables allow is 84 characters, which leaves 20 here, well short of the
  // time fields at column 55. The sysop's line has 60, so its continuation is blank apart from
  // those fields.
  Record continuation = line.Slice(RECORD_LENGTH);
  const int64_t seconds_on = at.seconds - on.seconds;
  const uint32_t fields[3] = {static_cast<uint32_t>(seconds_on / 3600),
                              static_cast<uint32_t>(seconds_on % 3600 / 60),
                              static_cast<uint32_t>(seconds_on % 60)};
  for (int i = 0; i < 3; ++i) {  // each field a blank, the digits, padded with blanks
    Line field;
    field.PutChar(' ').PutDigits(fields[i], 1);
    Record f = field.Slice(0);
    // For 7509 seconds the fields are 2, 5 and 9, stored as " 2 ", " 5 " and " 9 "; a two-digit
    // value such as 37 becomes " 37".
    for (int k = 0; k < 3; ++k) continuation[LOGON_TEXT + 3 * i + k] = f[k];
  }
  out.push_back(continuation);
  out.push_back(line.Slice(0));
  // The board's clock jumps to log-off, so the next caller starts later and sessions do not
  // overlap.
  now_ = at;
}

// A refused call leaves one logon record without place or speed and no continuation, sometimes
// after a failure message.
void SampleLog::Denied(const Caller& caller, std::vector<Record>& out) {
  if (rng_.Chance(400)) {
    Line failed;
    failed.Put("     ").Put(FAILED_LOGONS[rng_.Below(2)]);
    out.push_back(Text(failed));
  }
  Line line;
  line.Put(caller.name.view());
  line.Put(" on at ");
  PutDate(line, now_);
  line.Put(", ");
  PutClock12(line, now_);
  line.Put("***** LOGON DENIED *****");
  out.push_back(Text(line));
  now_.seconds += 30 + rng_.Below(90);
}

void SampleLog::NextStretch(std::vector<Record>& out) {
  now_.seconds += 60 + rng_.Below(40 * 60);  // the line is idle between callers
  // The blank record returns early, after the clock has moved but before the CR LF pass, so it
  // stays all NULs.
  if (rng_.Chance(6)) {
    out.push_back(Record{});  // a record the board pre-extended and never wrote
    return;
  }
  const Caller& caller = rng_.Chance(30) ? sysop_ : callers_[rng_.Below(REGULAR_CALLERS)];
  size_t first = out.size();
  if (rng_.Chance(40)) {
    Denied(caller, out);
  } else {
    Session(caller, out);
  }
  // Now and then a record comes from a board program that ends its records in CR LF.
  for (size_t i = first; i < out.size(); ++i) {
    if (rng_.Chance(8)) {
      out[i][RECORD_LENGTH - 2] = '\r';
      out[i][RECORD_LENGTH - 1] = '\n';
    }
  }
}

// Buffered output to a descriptor, every write() retried until all of it is out.
class Output {
 public:
  // The descriptor stays with the caller: there is no destructor to flush or close it.
  explicit Output(int fd) : fd_(fd) { buffer_.reserve(CAPACITY); }
  bool Add(const Record& r) {
    buffer_.insert(buffer_.end(), r.begin(), r.end());
    // Capacity is a multiple of 64, so the buffer reaches it exactly after 16384 records and is
    // flushed without having to grow.
    return buffer_.size() < CAPACITY || Flush();
  }
  // On failure the buffer is kept although part of it may be out, so a second call would write
  // that part again; Run stops at the first false.
  bool Flush() {
    size_t done = 0;
    while (done < buffer_.size()) {
      ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
      // An interrupted write has put nothing out, so it is repeated from the same offset.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    buffer_.clear();
    return true;
  }

 private:
  static constexpr size_t CAPACITY = size_t{1} << 20;
  int fd_;
  std::vector<char> buffer_;
};

constexpr const char* USAGE =
    "usage: make_callers [-o FILE] [--seed N] [--sparse-size BYTES] COUNT\n"
    "\n"
    "Writes a sample callers log of exactly COUNT 64-byte records: caller sessions\n"
    "oldest first, each logon line as two records (continuation first), denied logons,\n"
    "the odd blank record of NULs and a few records ending in CR LF.\n"
    "\n"
    "  -o FILE              write FILE (created or replaced) instead of standard output\n"
    "  --seed N             the random seed (default 1); the same seed gives the same log\n"
    "  --sparse-size BYTES  make FILE a sparse file of BYTES (rounded down to a multiple\n"
    "                       of 64) whose last COUNT records are generated and the rest a\n"
    "                       hole of NULs; needs -o\n"
    "  --help               show this text\n";

struct Options {
  const char* output = nullptr;
  uint64_t seed = 1;
  uint64_t count = 0;
  // Kept apart from the size so that an explicit 0 differs from an option not given.
  bool sparse = false;
  uint64_t sparse_size = 0;
};

// Accepts plain decimal digits only: a sign, a blank, trailing text as in "12k" or a value beyond
// 64 bits makes it fail.
bool ParseNumber(const char* text, uint64_t& value) {
  std::string_view s(text);
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

// -1 when the usage was asked for, 0 to go on, else the exit status of a bad command.
int ParseOptions(int argc, char** argv, Options& o) {
  bool have_count = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(USAGE, stdout);
      return -1;
    }
    // Checked up front so that each argv[++i] below has an element to read.
    const bool takes_value = arg == "-o" || arg == "--seed" || arg == "--sparse-size";
    if (takes_value && i + 1 >= argc) {
      std::fprintf(stderr, "make_callers: %s needs a value\n", argv[i]);
      return 2;
    }
    bool ok = true;
    if (arg == "-o") {
      // The pointer refers to argv itself, and the value is taken as it stands, even with a
      // leading dash.
      o.output = argv[++i];
    } else if (arg == "--seed") {
      ok = ParseNumber(argv[++i], o.seed);
    } else if (arg == "--sparse-size") {
      ok = ParseNumber(argv[++i], o.sparse_size);
      o.sparse = true;
    } else if (!have_count && !arg.starts_with("-")) {
      ok = have_count = ParseNumber(argv[i], o.count);
    } else {
      ok = false;
    }
    if (!ok) {
      // i has already moved on to an option's value, so the message names the value that failed to
      // parse.
      std::fprintf(stderr, "make_callers: bad argument '%s'\n%s", argv[i], USAGE);
      return 2;
    }
  }
  if (!have_count) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  return 0;
}

int Run(const Options& o) {
  // Keeps count * 64 within 2^62, so the product below cannot wrap.
  constexpr uint64_t MAX_COUNT = (uint64_t{1} << 62) / RECORD_LENGTH;
  if (o.count > MAX_COUNT) {
    std::fputs("make_callers: COUNT is too large\n", stderr);
    return 2;
  }
  const uint64_t bytes = o.count * RECORD_LENGTH;
  const uint64_t total = o.sparse ? o.sparse_size / RECORD_LENGTH * RECORD_LENGTH : bytes;
  // These checks come before open, whose O_TRUNC would otherwise empty an existing file for a
  // command that is then refused.
  if (o.sparse && (o.output == nullptr || total < bytes || total > (uint64_t{1} << 62))) {
    std::fputs(o.output == nullptr ? "make_callers: --sparse-size needs -o FILE\n"
                                   : "make_callers: --sparse-size is too small for COUNT\n",
               stderr);
    return 2;
  }

  int fd = STDOUT_FILENO;
  if (o.output != nullptr) {
    fd = open(o.output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      std::fprintf(stderr, "make_callers: %s: %s\n", o.output, std::strerror(errno));
      return 1;
    }
    // Growing the emptied file makes it read as NULs. With BYTES 1000 and COUNT 5, total is 960
    // and the records take 320 bytes, so writing starts at offset 640.
    if (o.sparse && (ftruncate(fd, static_cast<off_t>(total)) != 0 ||
                     lseek(fd, static_cast<off_t>(total - bytes), SEEK_SET) < 0)) {
      std::fprintf(stderr, "make_callers: %s: %s\n", o.output, std::strerror(errno));
      close(fd);
      return 1;
    }
  }

  SampleLog log(o.seed);
  Output out(fd);
  std::vector<Record> stretch;
  bool ok = true;
  for (uint64_t written = 0; ok && written < o.count;) {
    stretch.clear();
    log.NextStretch(stretch);
    // The last stretch is cut off at COUNT, possibly in the middle of a session and before its
    // logon line. A COUNT of 0 skips the loop altogether.
    for (size_t i = 0; ok && i < stretch.size() && written < o.count; ++i, ++written) {
      ok = out.Add(stretch[i]);
    }
  }
  ok = ok && out.Flush();
  if (!ok) std::fprintf(stderr, "make_callers: write failed: %s\n", std::strerror(errno));
  // close stands before ok in the test so that the file is closed after a failed write too,
  // without a second message. Some file systems report write errors only at close.
  if (o.output != nullptr && close(fd) != 0 && ok) {
    std::fprintf(stderr, "make_callers: %s: %s\n", o.output, std::strerror(errno));
    ok = false;
  }
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace sample

int main(int argc, char** argv) {
  sample::Options options;
  int status = sample::ParseOptions(argc, argv, options);
  // The -1 for requested help becomes exit status 0.
  if (status != 0) return status < 0 ? 0 : status;
  return sample::Run(options);
}
