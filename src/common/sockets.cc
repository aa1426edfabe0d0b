#include "sockets.h"

#include <cstdio>
#include <cstring>

namespace torv {
namespace {

constexpr const char* kStateNames[] = {
    nullptr,     "ESTABLISHED", "SYN_SENT",   "SYN_RECV", "FIN_WAIT1", "FIN_WAIT2",
    "TIME_WAIT", "CLOSE",       "CLOSE_WAIT", "LAST_ACK", "LISTEN",    "CLOSING",
};
static_assert(sizeof kStateNames / sizeof kStateNames[0] == static_cast<size_t>(TcpState::kCount),
              "a name for each state");

bool AllZero(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

void AppendDotted(const uint8_t* bytes, std::string* out) {
  char text[16];
  snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
  out->append(text);
}

}  // namespace

const char* TcpStateName(TcpState state) {
  const size_t index = static_cast<size_t>(state);
  return index < static_cast<size_t>(TcpState::kCount) ? kStateNames[index] : nullptr;
}

bool HasRemote(const SocketEntry& entry) {
  return entry.remotePort != 0 || !AllZero(entry.remote, entry.family == 4 ? 4 : 16);
}

std::string FormatAddress(uint8_t family, const uint8_t* bytes) {
  std::string out;
  if (family == 4) {
    AppendDotted(bytes, &out);
    return out;
  }
  uint16_t words[8];
  for (int i = 0; i < 8; ++i)
    words[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  // IPv4-mapped: the dotted form after ::ffff:, as Node writes it.
  if (AllZero(bytes, 10) && words[5] == 0xffff) {
    out = "::ffff:";
    AppendDotted(bytes + 12, &out);
    return out;
  }
  // The longest run of two or more zero words becomes "::" (the first of
  // equal ones).
  int bestStart = -1;
  int bestLength = 1;
  for (int i = 0; i < 8;) {
    if (words[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && words[j] == 0) ++j;
    if (j - i > bestLength) {
      bestStart = i;
      bestLength = j - i;
    }
    i = j;
  }
  char text[8];
  for (int i = 0; i < 8; ++i) {
    if (i == bestStart) {
      out += "::";
      i += bestLength - 1;
      continue;
    }
    if (!out.empty() && out.back() != ':') out += ':';
    snprintf(text, sizeof text, "%x", words[i]);
    out += text;
  }
  return out;
}

bool SocketMatches(const SocketQuery& query, const SocketEntry& entry) {
  if ((query.protocols & entry.protocol) == 0) return false;
  if (query.port >= 0 && entry.localPort != query.port && entry.remotePort != query.port)
    return false;
  if (query.states != 0 && (entry.state == TcpState::kNone ||
                            (query.states & (1u << static_cast<unsigned>(entry.state))) == 0))
    return false;
  return true;
}

uint32_t WantedStateBits(const SocketQuery& query) {
  return query.states != 0 ? query.states : ~0u;
}

}  // namespace torv
