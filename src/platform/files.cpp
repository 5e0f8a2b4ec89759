/*
 * Carries out file changes as sequences of system calls, with an fsync of the file's data where
 * there is any and then of the folder that holds its entry. The durable steps first ask the
 * installed hook for a fault, before they touch the disk, and stop at the first failure. Small
 * helpers turn errno into results, so an injected fault and a real one look alike to callers. The
 * hook is shared by the whole process behind a mutex.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "platform/os_error.h"

namespace orrimel {

namespace fs = std::filesystem;

namespace {

std::mutex& hook_mutex() {
  static std::mutex m;
  return m;
}

StepHook& installed_hook() {
  static StepHook hook;
  return hook;
}

std::error_code errno_code(int err) { return std::error_code(err, std::generic_category()); }

std::unexpected<std::error_code> fail_errno(int err) { return std::unexpected(errno_code(err)); }

FileResult injected(std::string_view step) {
  if (auto err = step_fault(step)) return fail_errno(*err);
  return {};
}

fs::path folder_of(const fs::path& path) {
  fs::path parent = path.parent_path();
  // A bare name such as "a.db" has an empty parent, which open() would reject; "." names the
  // folder it is really in.
  return parent.empty() ? fs::path(".") : parent;
}

FileResult fsync_fd(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return fail_errno(errno);
  }
  return {};
}

FileResult fsync_folder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail_errno(errno);
  // The result is captured before close(), which could overwrite errno.
  FileResult r = fsync_fd(fd);
  ::close(fd);
  return r;
}

FileResult write_all(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail_errno(errno);
    }
    // A write may take fewer bytes than offered: if 4 of 10 are taken, the next round starts at
    // offset 4 with 6 left.
    done += static_cast<size_t>(n);
  }
  return {};
}

FileResult write_and_sync(const fs::path& path, std::span<const uint8_t> bytes) {
  // The mode applies only when the file is created; an existing file is emptied but keeps its
  // permissions.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail_errno(errno);
  FileResult r = write_all(fd, bytes);
  if (r) r = fsync_fd(fd);
  // A close failure counts only when all went well before it, so the first error is the one
  // reported.
  if (::close(fd) != 0 && r) r = fail_errno(errno);
  return r;
}

}  // namespace

std::optional<int> step_fault(std::string_view step) {
  StepHook hook;
  {
    std::lock_guard lock(hook_mutex());
    // The hook is copied under the lock and run after it is released, so a hook may itself call
    // step_fault() without deadlock.
    hook = installed_hook();
  }
  if (!hook) return std::nullopt;
  return hook(step);
}

ScopedStepHook::ScopedStepHook(StepHook hook) {
  std::lock_guard lock(hook_mutex());
  installed_hook() = std::move(hook);
}

ScopedStepHook::~ScopedStepHook() {
  std::lock_guard lock(hook_mutex());
  // This clears the hook and does not bring back an earlier one, so scoped hooks can't be nested.
  installed_hook() = nullptr;
}

std::string io_error_text(const std::error_code& error) { return os_error_text(error.value()); }

// Writes in place: a failure midway can leave `path` empty or partly written.
// replace_file_durably() avoids that.
FileResult write_file_durably(std::string_view step, const fs::path& path,
                              std::span<const uint8_t> bytes) {
  if (auto r = injected(step); !r) return r;
  if (auto r = write_and_sync(path, bytes); !r) return r;
  return fsync_folder(folder_of(path));
}

FileResult replace_file_durably(std::string_view step, const fs::path& path,
                                std::span<const uint8_t> bytes) {
  if (auto r = injected(step); !r) return r;
  fs::path temp = path;
  // Appends to the name, so "a.db" becomes "a.db.tmp" in the same folder, as rename() can't cross
  // file systems.
  temp += ".tmp";
  if (auto r = write_and_sync(temp, bytes); !r) {
    ::unlink(temp.c_str());
    return r;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    // Saved first because unlink() may change errno.
    int err = errno;
    ::unlink(temp.c_str());
    return fail_errno(err);
  }
  return fsync_folder(folder_of(path));
}

FileResult copy_file_durably(std::string_view step, const fs::path& from, const fs::path& to) {
  if (auto r = injected(step); !r) return r;
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail_errno(errno);
  // Opening empties `to` before anything is read, so the two paths must not name the same file.
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) {
    int err = errno;
    ::close(in);
    return fail_errno(err);
  }
  FileResult r;
  std::vector<uint8_t> buffer(1 << 20);
  while (r) {
    ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      r = fail_errno(errno);
      break;
    }
    // Zero bytes means the end of the source; an empty source gives an empty copy.
    if (n == 0) break;
    r = write_all(out, std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)));
  }
  if (r) r = fsync_fd(out);
  ::close(in);
  if (::close(out) != 0 && r) r = fail_errno(errno);
  if (!r) return r;
  return fsync_folder(folder_of(to));
}

namespace {

std::unexpected<EntryFailure> entry_failed(std::error_code error, bool took_effect) {
  return std::unexpected(EntryFailure{error, took_effect});
}

// The fsyncs after a rename or link whose new entry is in place: the folder
// of `to`, and the folder of `from` when it differs.
EntryResult sync_folders_after(std::string_view step, const fs::path& from, const fs::path& to) {
  std::string sync_step = std::string(step) + ".sync_folder";
  // The entry is already in place here, so each failure from this point on carries took_effect =
  // true.
  if (auto r = injected(sync_step); !r) return entry_failed(r.error(), true);
  if (auto r = fsync_folder(folder_of(to)); !r) return entry_failed(r.error(), true);
  // The paths are compared as text; two spellings of one folder only cost a second fsync.
  if (folder_of(from) != folder_of(to)) {
    if (auto r = fsync_folder(folder_of(from)); !r) return entry_failed(r.error(), true);
  }
  return {};
}

}  // namespace

EntryResult rename_durably(std::string_view step, const fs::path& from, const fs::path& to) {
  if (auto r = injected(step); !r) return entry_failed(r.error(), false);
  if (::rename(from.c_str(), to.c_str()) != 0) return entry_failed(errno_code(errno), false);
  return sync_folders_after(step, from, to);
}

EntryResult link_durably(std::string_view step, const fs::path& target, const fs::path& link) {
  if (auto r = injected(step); !r) return entry_failed(r.error(), false);
  if (::link(target.c_str(), link.c_str()) != 0) return entry_failed(errno_code(errno), false);
  return sync_folders_after(step, link, link);  // only the link's folder changed
}

FileResult remove_file(std::string_view step, const fs::path& path) {
  if (auto r = injected(step); !r) return r;
  if (::unlink(path.c_str()) != 0) return fail_errno(errno);
  // An error from this fsync comes after the file is gone, so a failed result does not mean that
  // it still exists.
  return fsync_folder(folder_of(path));
}

FileResult sync_file(std::string_view step, const fs::path& path) {
  if (auto r = injected(step); !r) return r;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail_errno(errno);
  FileResult r = fsync_fd(fd);
  ::close(fd);
  if (!r) return r;
  return fsync_folder(folder_of(path));
}

std::expected<int, int> create_exclusive(int folder_fd, const fs::path& path) {
  int fd = -1;
  do {
    // With O_EXCL an existing entry, even a dangling link, fails with EEXIST; only an interrupted
    // call is retried.
    fd = ::openat(folder_fd, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(errno);
  return fd;
}

std::optional<int> create_private_file(const fs::path& path) {
  auto fd = create_exclusive(AT_FDCWD, path);
  if (!fd) return fd.error();
  ::close(*fd);
  return std::nullopt;
}

void FileGuard::remove() {
  if (!path_.empty()) (void)::unlink(path_.c_str());
  // An empty path marks nothing left to remove, so the destructor does nothing after remove() or
  // keep().
  path_.clear();
}

}  // namespace orrimel
