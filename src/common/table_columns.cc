/*
 * Defines the columns of a process table and packs a table into flat arrays by them. One static
 * list gives each column its kind, its field bit and a function that writes its value; ColumnsOf
 * picks from it, and PackTable runs the picked writers for each process in turn. NumbersOf and the
 * writers must agree on how many numbers a kind takes, since a row is found by a fixed stride.
 */
#include "table_columns.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace torv {
namespace {

// Numbers per process, whether or not the value was read. A writer that put out more or fewer
// would shift every later value.
size_t NumbersOf(const Column& column) {
  switch (column.kind) {
    case ColumnKind::kString:
      return 0;
    case ColumnKind::kRecord:
      return 2;
    default:
      return 1;
  }
}

// The leading 1 tells a text that was read but is empty from one that is null.
void WriteText(const NameString& text, ColumnWriter& out) {
  out.Number(1);
  out.String(text);
}

using K = ColumnKind;
using P = const ProcessInfo&;
using W = ColumnWriter&;

// Constant-initialized: nothing to run at load or at exit.
constexpr Column kColumns[] = {
    {"pid", K::kNumber, 0, {}, [](P p, W out) { out.Number(p.pid); }},
    {"ppid", K::kNumber, 0, {}, [](P p, W out) { out.Number(p.parentPid); }},
    {"startTime", K::kNumber, 0, {}, [](P p, W out) { out.Number(p.startTime); }},
    {"name", K::kString, 0, {}, [](P p, W out) { out.String(p.name); }},
    {"argv",
     K::kList,
     kFieldArgv,
     {},
     [](P p, W out) {
       // A list that was read but is empty gives 0, which differs from the NaN of an unread one.
       out.Number(static_cast<double>(p.argv.size()));
       for (const NameString& argument : p.argv) out.String(argument);
     }},
    {"commandLine",
     K::kText,
     kFieldCommandLine,
     {},
     [](P p, W out) { WriteText(p.commandLine, out); }},
    {"exe", K::kText, kFieldExe, {}, [](P p, W out) { WriteText(p.exe, out); }},
    {"cwd", K::kText, kFieldCwd, {}, [](P p, W out) { WriteText(p.cwd, out); }},
    {"uid", K::kNumber, kFieldUid, {}, [](P p, W out) { out.Number(p.uid); }},
    {"user", K::kText, kFieldUser, {}, [](P p, W out) { WriteText(p.user, out); }},
    {"memory",
     K::kRecord,
     kFieldMemory,
     {"rss", "virtual"},
     [](P p, W out) {
       out.Number(p.rssBytes);
       out.Number(p.virtualBytes);
     }},
    {"cpuTime",
     K::kRecord,
     kFieldCpuTime,
     {"user", "system"},
     [](P p, W out) {
       out.Number(p.userMs);
       out.Number(p.systemMs);
     }},
    {"threads", K::kNumber, kFieldThreads, {}, [](P p, W out) { out.Number(p.threads); }},
    {"state", K::kText, kFieldState, {}, [](P p, W out) { WriteText(p.state, out); }},
};

}  // namespace

ColumnRange AllColumns() { return {std::begin(kColumns), std::end(kColumns)}; }

// The pointers refer to the static list, so they stay valid after the call.
std::vector<const Column*> ColumnsOf(FieldSet fields) {
  std::vector<const Column*> chosen;
  for (const Column& column : AllColumns()) {
    if (column.field == 0 || (fields & column.field) != 0) chosen.push_back(&column);
  }
  return chosen;
}

const char* KindName(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::kNumber:
      return "number";
    case ColumnKind::kString:
      return "string";
    case ColumnKind::kText:
      return "text";
    case ColumnKind::kList:
      return "list";
    case ColumnKind::kRecord:
      return "record";
  }
  return "";
}

PackedTable PackTable(const ProcessTable& table, TableDetail detail, FieldSet fields) {
  PackedTable packed;
  packed.count = table.size();
  // Pairs need no columns: `fields` and `stride` stay 0 and no strings are made.
  if (detail == TableDetail::kPairs) {
    packed.pairs.reserve(2 * table.size());
    for (const ProcessInfo& p : table) {
      packed.pairs.push_back(p.pid);
      packed.pairs.push_back(p.parentPid);
    }
    return packed;
  }
  const std::vector<const Column*> columns = ColumnsOf(fields);
  packed.fields = fields;
  // With exe and memory asked for, the stride is 3 (pid, ppid, startTime) + 0 (name) + 1 + 2 = 6,
  // so two processes take 12 numbers.
  for (const Column* column : columns) packed.stride += NumbersOf(*column);
  packed.numbers.reserve(packed.stride * table.size());
  packed.stringOffsets.reserve(table.size() + 1);
  ColumnWriter out(&packed.numbers, &packed.strings);
  for (const ProcessInfo& p : table) {
    // Rows differ in how many strings they hold, as an unread text or list adds none, so each
    // row's start is recorded.
    packed.stringOffsets.push_back(packed.strings.size());
    for (const Column* column : columns) {
      if (column->field == 0 || (p.known & column->field) != 0) {
        column->write(p, out);
      } else {
        // Fills the column's places to keep the stride; no string goes with them.
        for (size_t i = NumbersOf(*column); i > 0; --i)
          out.Number(std::numeric_limits<double>::quiet_NaN());
      }
    }
  }
  // The closing offset bounds the last row; an empty table has this one alone, 0.
  packed.stringOffsets.push_back(packed.strings.size());
  // A negative char widens with its high bits set, so bytes above 127 fail the test too.
  packed.ascii = std::all_of(packed.strings.begin(), packed.strings.end(),
                             [](NameChar c) { return (static_cast<uint32_t>(c) & ~0x7Fu) == 0; });
  return packed;
}

}  // namespace torv
