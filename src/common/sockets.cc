/*
 * Filters socket entries against a query and turns their states and addresses into text, with no
 * state kept between calls. FormatAddress builds its result through the Append helpers, each of
 * which takes the current end of the text and returns the new one, so calls chain through `at`.
 * SocketMatches and WantedStateBits both read a zero state set as no restriction.
 */
#include "sockets.h"

#include <cstring>

namespace torv {
namespace {

// Indexed by TcpState's value, so the order must follow the enum; the null at 0 is kNone's.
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

// Appends to text[at..] within the buffer (kept NUL-terminated); the new end.
size_t AppendText(char (&text)[kAddressTextCapacity], size_t at, const char* part) {
  while (*part != '\0' && at + 1 < kAddressTextCapacity) text[at++] = *part++;
  text[at] = '\0';
  return at;
}

// `value` in base `base` (10 or 16, lower case).
size_t AppendNumber(char (&text)[kAddressTextCapacity], size_t at, unsigned value, unsigned base) {
  // Eight digits are enough for the callers here: a byte takes at most three decimal digits, a
  // 16-bit word four hex ones.
  char digits[8];
  size_t n = 0;
  // The body runs once even for 0, which gives "0" and not an empty text.
  do {
    digits[n++] = "0123456789abcdef"[value % base];
    value /= base;
  } while (value != 0 && n < sizeof digits);
  char part[9];
  for (size_t k = 0; k < n; ++k) part[k] = digits[n - 1 - k];
  part[n] = '\0';
  return AppendText(text, at, part);
}

size_t AppendDotted(char (&text)[kAddressTextCapacity], size_t at, const uint8_t* bytes) {
  for (int i = 0; i < 4; ++i) {
    if (i > 0) at = AppendText(text, at, ".");
    at = AppendNumber(text, at, bytes[i], 10);
  }
  return at;
}

}  // namespace

const char* TcpStateName(TcpState state) {
  const size_t index = static_cast<size_t>(state);
  return index < static_cast<size_t>(TcpState::kCount) ? kStateNames[index] : nullptr;
}

bool HasRemote(const SocketEntry& entry) {
  return entry.remotePort != 0 || !AllZero(entry.remote, entry.family == 4 ? 4 : 16);
}

size_t FormatAddress(uint8_t family, const uint8_t* bytes, char (&text)[kAddressTextCapacity]) {
  text[0] = '\0';
  if (family == 4) return AppendDotted(text, 0, bytes);
  uint16_t words[8];
  for (int i = 0; i < 8; ++i)
    words[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  // IPv4-mapped: the dotted form after ::ffff:, as Node writes it.
  if (AllZero(bytes, 10) && words[5] == 0xffff)
    return AppendDotted(text, AppendText(text, 0, "::ffff:"), bytes + 12);
  // The longest run of two or more zero words becomes "::" (the first of
  // equal ones).
  int bestStart = -1;
  // Starting at 1 keeps a lone zero word written as "0".
  int bestLength = 1;
  for (int i = 0; i < 8;) {
    if (words[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && words[j] == 0) ++j;
    // Strictly greater, so the first of equal runs wins: 2001:db8:0:0:1:0:0:1 has runs of two at
    // words 2 and 5 and becomes 2001:db8::1:0:0:1.
    if (j - i > bestLength) {
      bestStart = i;
      bestLength = j - i;
    }
    i = j;
  }
  size_t at = 0;
  for (int i = 0; i < 8; ++i) {
    if (i == bestStart) {
      at = AppendText(text, at, "::");
      i += bestLength - 1;
      continue;
    }
    // After "::" the text already ends in a colon, so no other is added.
    if (at > 0 && text[at - 1] != ':') at = AppendText(text, at, ":");
    at = AppendNumber(text, at, words[i], 16);
  }
  return at;
}

bool SocketMatches(const SocketQuery& query, const SocketEntry& entry) {
  if ((query.protocols & entry.protocol) == 0) return false;
  if (query.port >= 0 && entry.localPort != query.port && entry.remotePort != query.port)
    return false;
  // Naming any state shuts out entries without one, UDP sockets included.
  if (query.states != 0 && (entry.state == TcpState::kNone ||
                            (query.states & (1u << static_cast<unsigned>(entry.state))) == 0))
    return false;
  return true;
}

uint32_t WantedStateBits(const SocketQuery& query) {
  return query.states != 0 ? query.states : ~0u;
}

}  // namespace torv
