/*
 * Flattens an argument vector into one unquoted string and, separately, resolves a uid with a
 * growing buffer.
 */
#include "process_fields.h"

#include <errno.h>
#include <pwd.h>

namespace torv {

std::string JoinArguments(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& argument : argv) {
    // Compares addresses, not text, so an empty or repeated argument still gets its space.
    if (&argument != &argv.front()) line += ' ';
    line += argument;
  }
  return line;
}

std::optional<std::string> UserName(uint32_t uid) {
  std::vector<char> buffer(1024);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int error = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    // Doubles from 1024 bytes up to 1 MiB; ERANGE at that size ends as no name.
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(2 * buffer.size());
      continue;
    }
    if (error != 0 || found == nullptr || found->pw_name == nullptr) return std::nullopt;
    // Copied because pw_name points into buffer, which dies here.
    return std::string(found->pw_name);
  }
}

}  // namespace torv
