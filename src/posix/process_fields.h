// What Linux and macOS share in filling the table's fields.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"

namespace torv {

// commandLine: the arguments joined by spaces.
std::string JoinArguments(const std::vector<std::string>& argv);

// The user database's name for `uid` (getpwuid_r), or none.
std::optional<std::string> UserName(uint32_t uid);

// Sets `user` of each entry whose uid is known, asking `lookup(uid)` (a
// std::optional<std::string>) once per uid: a table holds few users, and a
// lookup may ask a directory service.
template <class Lookup>
void NameUsers(ProcessTable& table, Lookup&& lookup) {
  std::map<uint32_t, std::optional<std::string>> users;
  for (ProcessInfo& p : table) {
    if ((p.known & kFieldUid) == 0) continue;
    auto found = users.find(p.uid);
    if (found == users.end()) found = users.emplace(p.uid, lookup(p.uid)).first;
    if (found->second) {
      p.user = *found->second;
      p.known |= kFieldUser;
    }
  }
}

}  // namespace torv
