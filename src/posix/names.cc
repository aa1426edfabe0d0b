#include "names.h"

namespace torv {
namespace {

std::string_view BaseName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Length of the valid UTF-8 sequence at text[i], or 0 when it is not one.
size_t Utf8SequenceLength(std::string_view text, size_t i, uint32_t* cp) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned lead = byte(i);
  size_t length;
  uint32_t min;
  uint32_t value;
  if (lead < 0x80) {
    *cp = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min = 0x80, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, min = 0x800, value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min = 0x10000, value = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() - i < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    const unsigned next = byte(i + k);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not UTF-8.
  if (value < min || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return 0;
  *cp = value;
  return length;
}

// C0, DEL and C1 controls, and the Unicode bidirectional controls, with which
// a name could make a terminal show the text after it reversed.
bool Unsafe(uint32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

std::string_view WithoutDeletedMark(std::string_view exeTarget) {
  constexpr std::string_view kDeleted = " (deleted)";
  const size_t slash = exeTarget.rfind('/');
  const size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  // Only a base name longer than the mark: a file named " (deleted)" keeps it.
  if (exeTarget.size() - base > kDeleted.size() &&
      exeTarget.substr(exeTarget.size() - kDeleted.size()) == kDeleted)
    exeTarget.remove_suffix(kDeleted.size());
  return exeTarget;
}

std::string ChooseProcessName(std::string_view comm, std::string_view exeTarget,
                              std::string_view argv0, size_t cutLength) {
  if (comm.size() == cutLength) {
    const std::string_view exe = BaseName(WithoutDeletedMark(exeTarget));
    for (std::string_view candidate : {exe, BaseName(argv0)}) {
      if (candidate.size() > comm.size() && StartsWith(candidate, comm))
        return std::string(candidate);
    }
  }
  return std::string(comm);
}

std::string TerminalSafe(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    uint32_t cp = 0;
    const size_t length = Utf8SequenceLength(name, i, &cp);
    if (length == 0) {
      out += '?';
      ++i;
      continue;
    }
    if (Unsafe(cp))
      out += '?';
    else
      out.append(name.data() + i, length);
    i += length;
  }
  return out;
}

}  // namespace torv
