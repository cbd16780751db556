#include "support/hanging_fs.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#ifdef QS_HAVE_FUSE
#define FUSE_USE_VERSION 34
#include <fuse_lowlevel.h>
#endif

namespace qs::test {

#ifdef QS_HAVE_FUSE

namespace {

constexpr fuse_ino_t FILE_INO = 2;
constexpr const char* FILE_NAME = "CALLERS";
constexpr double FOREVER_S = 3600;  // attributes and names never change

}  // namespace

// libfuse holds this object's address as the session's user data, and the loop thread refers to it
// too, so it must not move or go before both are finished.
struct HangingFs::Impl {
  Options options;
  std::filesystem::path mount_point;
  std::string error;
  fuse_session* session = nullptr;
  bool is_mounted = false;
  int stop[2] = {-1, -1};
  std::thread loop;

  // Recursive: an interrupt handler may run inside fuse_req_interrupt_func(), under it.
  std::recursive_mutex mutex;
  // A request gets exactly one reply, which also frees it; whoever answers one from this list
  // takes it out under the same lock.
  std::vector<fuse_req_t> held;  // reads never answered, until interrupted or the end
  bool ending = false;
  // Atomic because the test reads the counts while the loop thread adds to them. An interrupted
  // read stays counted.
  std::atomic<int> held_count{0};
  std::atomic<int> answered_count{0};

  struct stat FileAttr() const {
    struct stat st {};
    st.st_ino = FILE_INO;
    st.st_mode = S_IFREG | 0444;
    st.st_nlink = 1;
    st.st_size = static_cast<off_t>(options.content.size());
    st.st_blksize = 4096;
    // Rounded up to 512-byte blocks: 513 bytes take 2.
    st.st_blocks = (st.st_size + 511) / 512;
    return st;
  }
  static struct stat DirAttr() {
    struct stat st {};
    st.st_ino = FUSE_ROOT_ID;
    st.st_mode = S_IFDIR | 0555;
    st.st_nlink = 2;
    return st;
  }

  static Impl& Of(fuse_req_t req) { return *static_cast<Impl*>(fuse_req_userdata(req)); }

  static void Lookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
    if (parent != FUSE_ROOT_ID || std::strcmp(name, FILE_NAME) != 0) {
      fuse_reply_err(req, ENOENT);
      return;
    }
    fuse_entry_param entry{};
    entry.ino = FILE_INO;
    entry.attr = Of(req).FileAttr();
    entry.attr_timeout = FOREVER_S;
    entry.entry_timeout = FOREVER_S;
    fuse_reply_entry(req, &entry);
  }
  static void GetAttr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
    const struct stat st = ino == FUSE_ROOT_ID ? DirAttr() : Of(req).FileAttr();
    fuse_reply_attr(req, &st, FOREVER_S);
  }
  static void Open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
    if (ino != FILE_INO) {
      fuse_reply_err(req, EISDIR);
      return;
    }
    if ((fi->flags & O_ACCMODE) != O_RDONLY) {
      fuse_reply_err(req, EACCES);
      return;
    }
    fi->keep_cache = Of(req).options.keep_cache ? 1 : 0;
    fi->direct_io = Of(req).options.direct_io ? 1 : 0;
    fuse_reply_open(req, fi);
  }
  static void Read(fuse_req_t req, fuse_ino_t, size_t size, off_t offset, fuse_file_info*) {
    Impl& fs = Of(req);
    const auto length = static_cast<off_t>(fs.options.content.size());
    const off_t end = std::min(offset + static_cast<off_t>(size), length);
    // Both stretches leave out their end. With a hang from 4096 to 8192, 4096 bytes read at 0 end
    // at 4096 and are answered, the same read at 4096 is held, and one at 8192 is answered. The
    // default, 0 to 0, holds nothing.
    if (offset < fs.options.hang_to && end > fs.options.hang_from) {
      std::lock_guard lock(fs.mutex);
      if (fs.ending) {
        fuse_reply_err(req, EIO);
        return;
      }
      // Listed before the handler is set: a request already interrupted runs the handler at once,
      // and if it were not in the list yet it would get no answer.
      fs.held.push_back(req);
      ++fs.held_count;
      // A reader's signal interrupts its read, as a well-behaved file system lets it.
      fuse_req_interrupt_func(req, &Impl::Interrupted, &fs);
      return;
    }
    ++fs.answered_count;
    // Past the end, `end` is less than `offset` and the length below would be negative; an empty
    // reply means end of file.
    if (offset >= length) {
      fuse_reply_buf(req, nullptr, 0);
      return;
    }
    fuse_reply_buf(req, fs.options.content.data() + offset, static_cast<size_t>(end - offset));
  }

  static void Interrupted(fuse_req_t req, void* data) {
    Impl& fs = *static_cast<Impl*>(data);
    std::lock_guard lock(fs.mutex);
    const auto it = std::find(fs.held.begin(), fs.held.end(), req);
    // Not in the list means already answered, and a second reply would use a freed request.
    if (it == fs.held.end()) return;
    fs.held.erase(it);
    fuse_reply_err(req, EINTR);
  }

  // Serves requests until told to stop (a byte down `stop`).
  void Serve() {
    fuse_buf buf{};
    pollfd fds[2] = {{fuse_session_fd(session), POLLIN, 0}, {stop[0], POLLIN, 0}};
    while (!fuse_session_exited(session)) {
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[1].revents != 0) break;
      const int got = fuse_session_receive_buf(session, &buf);
      // The error comes back as a negative number, not in errno; 0 means the session has ended.
      if (got == -EINTR || got == -EAGAIN) continue;
      if (got <= 0) break;
      fuse_session_process_buf(session, &buf);
    }
    std::free(buf.mem);
  }
};

// Tries only the device and the mount helper a user other than root needs. The mount itself can
// still fail, so mounted() has to be checked as well.
std::optional<std::string> HangingFs::Unavailable() {
  const int fd = open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fd < 0) return std::string("/dev/fuse cannot be opened: ") + std::strerror(errno);
  close(fd);
  if (geteuid() != 0 && access("/usr/bin/fusermount3", X_OK) != 0) {
    return std::string("not root, and no fusermount3 to mount with");
  }
  return std::nullopt;
}

HangingFs::HangingFs(const std::filesystem::path& mount_point, Options options)
    : impl_(std::make_unique<Impl>()) {
  Impl& fs = *impl_;
  fs.options = std::move(options);
  fs.mount_point = mount_point;
  static const fuse_lowlevel_ops ops = [] {
    fuse_lowlevel_ops o{};
    o.lookup = &Impl::Lookup;
    o.getattr = &Impl::GetAttr;
    o.open = &Impl::Open;
    o.read = &Impl::Read;
    return o;
  }();
  char name[] = "hanging_fs";
  char* argv[] = {name, nullptr};
  fuse_args args = FUSE_ARGS_INIT(1, argv);
  fs.session = fuse_session_new(&args, &ops, sizeof ops, &fs);
  fuse_opt_free_args(&args);  // what the session added to them
  if (fs.session == nullptr) {
    fs.error = "fuse_session_new failed";
    return;
  }
  if (fuse_session_mount(fs.session, mount_point.c_str()) != 0) {
    fs.error = "cannot mount on " + mount_point.string();
    return;
  }
  // Set before the pipe is made, so that the destructor unmounts even when that fails; mounted()
  // is false then, because error() is set.
  fs.is_mounted = true;
  if (pipe2(fs.stop, O_CLOEXEC) != 0) {
    fs.error = "no pipe";
    return;
  }
  fs.loop = std::thread([&fs] { fs.Serve(); });
}

HangingFs::~HangingFs() {
  Impl& fs = *impl_;
  {
    // The lock is let go before the join below: the loop may be waiting for it in Read, and would
    // never finish.
    std::lock_guard lock(fs.mutex);
    fs.ending = true;
    for (fuse_req_t req : fs.held) fuse_reply_err(req, EIO);
    fs.held.clear();
  }
  if (fs.loop.joinable()) {
    if (write(fs.stop[1], "x", 1) != 1) fuse_session_exit(fs.session);
    fs.loop.join();
  }
  // Closed only after the join, since Serve polls the reading end.
  for (int fd : fs.stop) {
    if (fd >= 0) close(fd);
  }
  if (fs.session != nullptr) {
    if (fs.is_mounted) fuse_session_unmount(fs.session);  // detached: busy or not
    fuse_session_destroy(fs.session);  // closes the connection: nothing waits on it
  }
}

bool HangingFs::mounted() const {
  return impl_->is_mounted && impl_->error.empty();
}
const std::string& HangingFs::error() const {
  return impl_->error;
}
std::filesystem::path HangingFs::file() const {
  return impl_->mount_point / "CALLERS";
}
int HangingFs::held_reads() const {
  return impl_->held_count;
}
int HangingFs::answered_reads() const {
  return impl_->answered_count;
}

#else  // no libfuse3 at build time

// The same interface without FUSE, so callers build unchanged: Unavailable() always gives a reason
// and mounted() is false.
struct HangingFs::Impl {
  std::string error = "built without libfuse3";
};

std::optional<std::string> HangingFs::Unavailable() {
  return std::string("built without libfuse3 (Debian: libfuse3-dev)");
}
HangingFs::HangingFs(const std::filesystem::path&, Options) : impl_(std::make_unique<Impl>()) {}
HangingFs::~HangingFs() = default;
bool HangingFs::mounted() const {
  return false;
}
const std::string& HangingFs::error() const {
  return impl_->error;
}
std::filesystem::path HangingFs::file() const {
  return {};
}
int HangingFs::held_reads() const {
  return 0;
}
int HangingFs::answered_reads() const {
  return 0;
}

#endif

}  // namespace qs::test
