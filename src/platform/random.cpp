/*
 * Fills buffers from getrandom, looping until every requested byte has arrived or a real error
 * ends the attempt.
 */
#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace orrimel {

std::expected<void, std::string> fill_random(uint8_t* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t got = getrandom(out + done, n - done, 0);
    if (got < 0) {
      // A signal interrupted the call before it delivered anything; ask again.
      if (errno == EINTR) continue;
      int err = errno;
      return std::unexpected(std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")");
    }
    // A call may deliver fewer bytes than asked, so the next one continues behind them.
    done += static_cast<size_t>(got);
  }
  return {};
}

std::expected<std::vector<uint8_t>, std::string> random_bytes(size_t n) {
  std::vector<uint8_t> out(n);
  auto filled = fill_random(out.data(), n);
  if (!filled) return std::unexpected(filled.error());
  return out;
}

}  // namespace orrimel
