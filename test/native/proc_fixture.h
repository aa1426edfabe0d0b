// A throw-away /proc-like tree for tests of the walks.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

// Fields 4 (the parent pid) to 24 of a stat line, as they follow "PID (COMM)
// S ", with `start` as field 22, the start time in clock ticks.
inline std::string StatTail(const std::string& parent, const std::string& start) {
  return parent + " 1 1 0 -1 4194560 100 0 0 0 5 3 0 0 20 0 1 0 " + start + " 9453568 1000\n";
}

class ProcFixture {
 public:
  ProcFixture() {
    char pattern[] = "/tmp/torv-proc-XXXXXX";
    root_ = mkdtemp(pattern);
  }
  ~ProcFixture() { std::filesystem::remove_all(root_); }
  ProcFixture(const ProcFixture&) = delete;
  ProcFixture& operator=(const ProcFixture&) = delete;

  const char* root() const { return root_.c_str(); }

  // Writes `relative` (for example "12/stat") with `contents`, making folders.
  void Write(const std::string& relative, const std::string& contents) const {
    const std::filesystem::path path = root_ + "/" + relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
  }

  void Link(const std::string& relative, const std::string& target) const {
    const std::filesystem::path path = root_ + "/" + relative;
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::create_symlink(target, path);
  }

  void Fifo(const std::string& relative) const {
    const std::filesystem::path path = root_ + "/" + relative;
    std::filesystem::create_directories(path.parent_path());
    mkfifo(path.c_str(), 0600);
  }

  void Mkdir(const std::string& relative) const {
    std::filesystem::create_directories(root_ + "/" + relative);
  }

 private:
  std::string root_;
};
