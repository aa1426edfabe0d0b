// How the Node-API module lays a table out for JavaScript: its columns,
// which the script reads to build each entry, and the packing of a walk's
// table into one run of numbers and one of strings, made off the main thread
// so that the main thread only copies slices of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform.h"

namespace torv {

// What a column puts in the numbers and the strings for each process.
enum class ColumnKind {
  kNumber,  // one number; NaN for null
  kString,  // one string, always there
  kText,    // one number, NaN for null (then no string) or 1; one string
  kList,    // one number, NaN for null or the count; that many strings
  kRecord,  // one number per key; NaN in each for null
};

class ColumnWriter;

struct Column {
  const char* name;
  ColumnKind kind;
  FieldSet field;       // 0: in every table
  const char* keys[2];  // kRecord: its properties' names
  // Writes the process's value, which was read (its field is in `known`).
  void (*write)(const ProcessInfo& process, ColumnWriter& out);
};

struct ColumnRange {
  const Column* first;
  const Column* last;
  const Column* begin() const { return first; }
  const Column* end() const { return last; }
};

// Every column, in the order of a table's columns: pid, ppid, startTime,
// name, then the fields.
ColumnRange AllColumns();

// A table's columns with `fields`: those of every table, and those asked for.
std::vector<const Column*> ColumnsOf(FieldSet fields);

// The column's kind as the script names it.
const char* KindName(ColumnKind kind);

struct PackedTable {
  std::vector<uint32_t> pairs;  // kPairs: pid, parent pid, ...
  FieldSet fields = 0;
  size_t stride = 0;  // numbers per process
  std::vector<double> numbers;
  NameString strings;                 // each string and a NUL
  std::vector<size_t> stringOffsets;  // where each process's strings start, and the end
  bool ascii = false;                 // strings holds 7-bit units alone
  size_t count = 0;
  double readAt = 0;  // SteadyMs() in the middle of the walk
  int32_t error = 0;  // the walk's failure (the table is then empty)
};

PackedTable PackTable(const ProcessTable& table, TableDetail detail, FieldSet fields);

class ColumnWriter {
 public:
  ColumnWriter(std::vector<double>* numbers, NameString* strings)
      : numbers_(numbers), strings_(strings) {}
  void Number(double value) { numbers_->push_back(value); }
  // No string from the system holds a NUL: the kernel's, the file system's
  // and a command line's end at one.
  void String(const NameString& text) {
    strings_->append(text);
    strings_->push_back(NameChar{0});
  }

 private:
  std::vector<double>* numbers_;
  NameString* strings_;
};

}  // namespace torv
