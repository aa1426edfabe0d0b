// macOS's table step on records in macOS's own layout: the records are laid
// out by a mirror of the system's struct kinfo_proc (declared here field by
// field as <sys/sysctl.h> and <sys/proc.h> declare it, not from kinfo.h's
// offsets), so that the step is checked against the layout, not against
// itself.
#include "kinfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct MacTimeval {
  int64_t tv_sec;
  int32_t tv_usec;
};

// struct extern_proc, as far as the step reads it, and its remainder.
struct MacExternProc {
  union {
    struct {
      void* p_forw;
      void* p_back;
    } p_st1;
    MacTimeval p_starttime;
  } p_un;
  void* p_vmspace;
  void* p_sigacts;
  int32_t p_flag;
  char p_stat;
  int32_t p_pid;
  int32_t p_oppid;
  int32_t p_dupfd;
  char* user_stack;
  void* exit_thread;
  int32_t p_debugger;
  int32_t sigwait;
  uint32_t p_estcpu;
  int32_t p_cpticks;
  uint32_t p_pctcpu;
  void* p_wchan;
  char* p_wmesg;
  uint32_t p_swtime;
  uint32_t p_slptime;
  MacTimeval p_realtimer[2];
  MacTimeval p_rtime;
  uint64_t p_uticks;
  uint64_t p_sticks;
  uint64_t p_iticks;
  int32_t p_traceflag;
  void* p_tracep;
  int32_t p_siglist;
  void* p_textvp;
  int32_t p_holdcnt;
  uint32_t p_sigmask;
  uint32_t p_sigignore;
  uint32_t p_sigcatch;
  unsigned char p_priority;
  unsigned char p_usrpri;
  char p_nice;
  char p_comm[16 + 1];
  void* p_pgrp;
  void* p_addr;
  uint16_t p_xstat;
  uint16_t p_acflag;
  void* p_ru;
};

// struct eproc up to e_ppid.
struct MacEprocHead {
  void* e_paddr;
  void* e_sess;
  struct {
    char pc_lock[72];
    void* pc_ucred;
    uint32_t p_ruid, p_svuid, p_rgid, p_svgid;
    int32_t p_refcnt;
  } e_pcred;
  struct {
    int32_t cr_ref;
    uint32_t cr_uid;
    int16_t cr_ngroups;
    uint32_t cr_groups[16];
  } e_ucred;
  struct {
    int32_t vm_refcnt;
    char* vm_shm;
    int32_t vm_rssize, vm_swrss, vm_tsize, vm_dsize, vm_ssize;
    char* vm_taddr;
    char* vm_daddr;
    char* vm_maxsaddr;
  } e_vm;
  int32_t e_ppid;
};

struct MacKinfoProc {
  MacExternProc kp_proc;
  MacEprocHead kp_eproc;
  char eprocRest[648 - sizeof(MacExternProc) - sizeof(MacEprocHead)];
};
static_assert(sizeof(MacKinfoProc) == torv::kinfo::kRecordSize,
              "the mirror is 64-bit macOS's size");

constexpr char kZombie = 5;   // SZOMB
constexpr char kRunning = 2;  // SRUN

// What proc_pidpath and proc_name answer, recorded per pid; every pid asked
// is noted.
class RecordedNames final : public torv::NameSources {
 public:
  std::map<uint32_t, std::string> paths;
  std::map<uint32_t, std::string> names;
  std::set<uint32_t> asked;

  std::string ExecutablePath(uint32_t pid) override { return Answer(paths, pid); }
  std::string ProcessName(uint32_t pid) override { return Answer(names, pid); }

 private:
  std::string Answer(const std::map<uint32_t, std::string>& answers, uint32_t pid) {
    asked.insert(pid);
    const auto it = answers.find(pid);
    return it == answers.end() ? std::string() : it->second;
  }
};

class Records {
 public:
  Records& Add(int32_t pid, int32_t parent, const char* comm, int64_t seconds = 1700000000,
               int32_t micros = 0, char state = kRunning) {
    MacKinfoProc record;
    memset(&record, 0, sizeof record);
    record.kp_proc.p_pid = pid;
    record.kp_eproc.e_ppid = parent;
    record.kp_proc.p_stat = state;
    record.kp_proc.p_un.p_starttime = {seconds, micros};
    memcpy(record.kp_proc.p_comm, comm, strnlen(comm, sizeof record.kp_proc.p_comm - 1));
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    bytes_.insert(bytes_.end(), bytes, bytes + sizeof record);
    return *this;
  }
  std::vector<unsigned char>& bytes() { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
};

using Row = std::tuple<uint32_t, uint32_t, double, std::string>;  // pid, parent, start, name

std::vector<Row> Rows(const torv::ProcessTable& table) {
  std::vector<Row> rows;
  for (const torv::ProcessInfo& p : table)
    rows.emplace_back(p.pid, p.parentPid, p.startTime, p.name);
  return rows;
}

TEST(KinfoRecords, TableWithStartTimesAndWholeNames) {
  Records records;
  records.Add(0, 0, "kernel_task")
      .Add(1, 0, "launchd", 1700000000, 999)
      // Cut: the executable's name begins with it.
      .Add(310, 1, "com.apple.WebKit", 1700000100, 123999)
      // Cut, and gone before its names were asked for.
      .Add(311, 1, "averyveryverylon")
      // Cut; its id now names another program, whose names do not begin with it.
      .Add(312, 1, "averyveryverylon")
      // Cut; the path is refused (another user's), proc_name's longer name serves.
      .Add(313, 1, "anotherusersdaem")
      // A zombie keeps its command name; its names are not asked for.
      .Add(314, 1, "zombiezombiezomb", 1700000000, 0, kZombie)
      // Its parent is not listed: the id stays as the record gives it.
      .Add(4000, 4242, "orphan")
      // 15 bytes: never cut.
      .Add(4001, 1, "fifteen-letters");
  RecordedNames names;
  names.paths = {{310, "/System/Library/Frameworks/WebKit.framework/com.apple.WebKit.WebContent"},
                 {312, "/bin/zsh"},
                 {314, "/usr/local/bin/zombiezombiezombie"},
                 {4001, "/bin/fifteen-letters-and-more"}};
  names.names = {{312, "zsh"}, {313, "anotherusersdaemon-with-a-long-n"}};
  // A trailing part of a record (the table grew between two reads) is left.
  records.bytes().resize(records.bytes().size() + 100, 0xAB);

  const torv::ProcessTable table = torv::TableFromRecords(
      records.bytes().data(), records.bytes().size(), torv::TableDetail::kFull, names);
  constexpr double kStart = 1700000000000.0;
  const std::vector<Row> expected = {
      {0, 0, kStart, "kernel_task"},
      {1, 0, kStart, "launchd"},
      {310, 1, kStart + 100123, "com.apple.WebKit.WebContent"},
      {311, 1, kStart, "averyveryverylon"},
      {312, 1, kStart, "averyveryverylon"},
      {313, 1, kStart, "anotherusersdaemon-with-a-long-n"},
      {314, 1, kStart, "zombiezombiezomb"},
      {4000, 4242, kStart, "orphan"},
      {4001, 1, kStart, "fifteen-letters"},
  };
  EXPECT_EQ(Rows(table), expected);
  EXPECT_EQ(names.asked, (std::set<uint32_t>{310, 311, 312, 313}));
}

TEST(KinfoRecords, PairsAskForNoNames) {
  Records records;
  records.Add(1, 0, "launchd").Add(500, 1, "averyveryverylon");
  RecordedNames names;
  names.paths = {{500, "/opt/averyveryverylongname"}};
  const torv::ProcessTable table = torv::TableFromRecords(
      records.bytes().data(), records.bytes().size(), torv::TableDetail::kPairs, names);
  EXPECT_EQ(Rows(table), (std::vector<Row>{{1, 0, 0, ""}, {500, 1, 0, ""}}));
  EXPECT_TRUE(names.asked.empty());
}

TEST(KinfoRecords, StartTimesRoundDownToTheMillisecond) {
  // The same record read twice gives the same number: the conditional
  // signal compares with ==.
  EXPECT_EQ(torv::StartTimeMs(1700000000, 0), 1700000000000.0);
  EXPECT_EQ(torv::StartTimeMs(1700000000, 999), 1700000000000.0);
  EXPECT_EQ(torv::StartTimeMs(1700000000, 999999), 1700000000999.0);
  EXPECT_EQ(torv::StartTimeMs(0, 0), 0.0);
}

}  // namespace
