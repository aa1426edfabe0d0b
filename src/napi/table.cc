// The process table for lib/table.js:
//
//   fields                 { name: bit } of the fields a table may carry
//   columns                every column, in order: [name, kind, keys...]
//                          (src/common/table_columns.h says what each kind
//                          puts in the numbers and the strings); a table
//                          has those of no field and those of its fields
//   table(fields, first)   the table with those fields (their bits or'ed),
//                          read on this thread, as its first answer
//   tableAsync(fields, first)
//                          a Promise of that answer, the table read on
//                          libuv's pool
//   process(pid, fields)   the first answer of a table of that process
//                          alone, or of none (its error says whether it
//                          was read)
//   tableSlice(handle, from, to)
//                          [numbers, strings] of processes from..to-1 of
//                          the table left behind `handle`, clamped to it;
//                          the slice that reaches its end frees it
//   tableRelease(handle)   frees it now
//   pairsAsync()           a Promise of a Uint32Array of pid, parent pid, ...
//
// The first answer is [size, error, readAt, numbers, strings, handle]: how
// many processes the table holds, 0 or the system's code of the failure
// that left it unread (it then holds none), when it was read (milliseconds
// of a steady clock), the slice of its first `first` processes (all of them
// when `first` is undefined), and only when more are left a handle of the
// rest. A table that fits its first answer is one call and keeps no native
// memory past it. numbers is a Float64Array of each process's numbers,
// strings its strings, each followed by a NUL.
//
// The rest of a large table is handed over in slices so that JavaScript can
// take it over several turns of the event loop: making its values costs the
// main thread fresh memory (page faults), and one turn should not pay for
// all.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "glue.h"
#include "platform.h"
#include "process_id.h"
#include "table_columns.h"

namespace torv::napi {
namespace {

// Tells a table handle from any other external.
constexpr napi_type_tag kTableTag = {0x6a1c0f3e5b7d4c21ull, 0x9e2b84d7f0a35c16ull};

// What a handle holds: the rest of one table, until it is freed (the
// handle itself lives until it is collected).
struct HeldTable {
  std::unique_ptr<PackedTable> table;
};

// The native memory a table holds, as V8 is told of it while a handle
// keeps it.
int64_t HeldBytes(const PackedTable& table) {
  return static_cast<int64_t>(table.numbers.capacity() * sizeof(double) +
                              table.strings.capacity() * sizeof(NameChar) +
                              table.stringOffsets.capacity() * sizeof(size_t));
}

void Free(napi_env env, HeldTable* held) {
  if (held->table == nullptr) return;
  int64_t total = 0;
  napi_adjust_external_memory(env, -HeldBytes(*held->table), &total);
  held->table.reset();
}

// `ascii`: every unit below 0x80, which V8 takes as it is, without decoding.
napi_value NewString(napi_env env, const NameChar* text, size_t length, bool ascii) {
  napi_value result = nullptr;
#ifdef _WIN32
  static_assert(sizeof(NameChar) == sizeof(char16_t), "UTF-16 names");
  (void)ascii;
  napi_create_string_utf16(env, reinterpret_cast<const char16_t*>(text), length, &result);
#else
  if (ascii)
    napi_create_string_latin1(env, text, length, &result);
  else
    napi_create_string_utf8(env, text, length, &result);
#endif
  return result;
}

// Sets `at` and `at + 1` of `out` to the numbers and strings of processes
// first..last-1; false where a value could not be made. The answers are
// made with the C calls, each checked: an environment being torn down (a
// worker terminated while its walk completes) refuses them, and then
// nothing more is asked of it.
bool SetSlice(napi_env env, const PackedTable& table, size_t first, size_t last, napi_value out,
              uint32_t at) {
  const size_t stride = table.stride;
  const size_t count = stride * (last - first);
  void* data = nullptr;
  napi_value buffer;
  napi_value numbers;
  if (napi_create_arraybuffer(env, count * sizeof(double), &data, &buffer) != napi_ok) return false;
  if (count > 0) memcpy(data, table.numbers.data() + stride * first, count * sizeof(double));
  const size_t begin = table.count == 0 ? 0 : table.stringOffsets[first];
  const size_t end = table.count == 0 ? 0 : table.stringOffsets[last];
  napi_value strings = NewString(env, table.strings.data() + begin, end - begin, table.ascii);
  return strings != nullptr &&
         napi_create_typedarray(env, napi_float64_array, count, buffer, 0, &numbers) == napi_ok &&
         napi_set_element(env, out, at, numbers) == napi_ok &&
         napi_set_element(env, out, at + 1, strings) == napi_ok;
}

void FreeHeld(napi_env env, void* data, void*) {
  HeldTable* held = static_cast<HeldTable*>(data);
  Free(env, held);
  delete held;
}

// info[index] as the first answer's count: undefined gives every process.
double FirstArgument(const Napi::CallbackInfo& info, size_t index) {
  const Napi::Value value = info[index];
  return value.IsNumber() ? value.As<Napi::Number>().DoubleValue() : HUGE_VAL;
}

// A count of processes from a script's number, clamped to 0..count, as
// Array.prototype.slice clamps. Compared as doubles first: a size_t cast of
// Infinity, or of any value past its range, is undefined.
size_t Clamp(double at, size_t count) {
  return !(at > 0) ? 0 : at >= static_cast<double>(count) ? count : static_cast<size_t>(at);
}

// The first answer of `table`, or null where it could not be made; takes
// the table over.
napi_value Answer(napi_env env, std::unique_ptr<PackedTable> table, double first) {
  const size_t count = table->count;
  const size_t firstCount = Clamp(first, count);
  napi_value answer;
  napi_value size;
  napi_value error;
  napi_value readAt;
  if (napi_create_array_with_length(env, 6, &answer) != napi_ok ||
      napi_create_double(env, static_cast<double>(count), &size) != napi_ok ||
      napi_create_int32(env, table->error, &error) != napi_ok ||
      napi_create_double(env, table->readAt, &readAt) != napi_ok ||
      napi_set_element(env, answer, 0, size) != napi_ok ||
      napi_set_element(env, answer, 1, error) != napi_ok ||
      napi_set_element(env, answer, 2, readAt) != napi_ok ||
      !SetSlice(env, *table, 0, firstCount, answer, 3))
    return nullptr;
  if (firstCount == count) return answer;
  const int64_t bytes = HeldBytes(*table);
  HeldTable* held = new HeldTable{std::move(table)};
  napi_value handle;
  if (napi_create_external(env, held, FreeHeld, nullptr, &handle) != napi_ok) {
    delete held;
    return nullptr;
  }
  int64_t total = 0;
  napi_adjust_external_memory(env, bytes, &total);
  if (napi_type_tag_object(env, handle, &kTableTag) != napi_ok ||
      napi_set_element(env, answer, 5, handle) != napi_ok)
    return nullptr;
  return answer;
}

std::unique_ptr<PackedTable> Pack(const ProcessTable& table, TableDetail detail, FieldSet fields,
                                  int32_t error, double readAt) {
  auto packed = std::make_unique<PackedTable>(PackTable(table, detail, fields));
  packed->error = error;
  packed->readAt = readAt;
  return packed;
}

// The held table of the handle in info[0], or null with a TypeError thrown.
HeldTable* HandleArgument(const Napi::CallbackInfo& info, const char* usage) {
  const Napi::Value value = info[0];
  if (!Check(info,
             value.IsExternal() && value.As<Napi::External<HeldTable>>().CheckTypeTag(&kTableTag),
             usage))
    return nullptr;
  return value.As<Napi::External<HeldTable>>().Data();
}

// The field bits of info[index]; undefined gives none.
bool FieldsArgument(const Napi::CallbackInfo& info, size_t index, FieldSet* fields) {
  const Napi::Value value = info[index];
  *fields = 0;
  if (value.IsUndefined()) return true;
  if (!Check(info, value.IsNumber(), "fields: a number of field bits")) return false;
  *fields = value.As<Napi::Number>().Uint32Value();
  return true;
}

Napi::Value Table(const Napi::CallbackInfo& info) {
  FieldSet fields = 0;
  if (!FieldsArgument(info, 0, &fields)) return Napi::Value();
  SharedTableWalk walk(TableDetail::kFull, WalkThreads::kCaller, fields);
  walk.Help();
  const ProcessTable table = walk.Take();
  return Napi::Value(
      info.Env(),
      Answer(info.Env(), Pack(table, TableDetail::kFull, fields, walk.Error(), walk.ReadAt()),
             FirstArgument(info, 1)));
}

Napi::Value Process(const Napi::CallbackInfo& info) {
  FieldSet fields = 0;
  if (!Check(info, info[0].IsNumber(), "process(pid, fields): a number first") ||
      !FieldsArgument(info, 1, &fields))
    return Napi::Value();
  const double pid = info[0].As<Napi::Number>();
  const double start = SteadyMs();
  ProcessTable table;
  int32_t error = 0;
  if (IsProcessId(pid)) table = CollectProcess(static_cast<uint32_t>(pid), fields, &error);
  return Napi::Value(
      info.Env(),
      Answer(info.Env(), Pack(table, TableDetail::kFull, fields, error, (start + SteadyMs()) / 2),
             HUGE_VAL));
}

Napi::Value TableSlice(const Napi::CallbackInfo& info) {
  const char* usage =
      "tableSlice(handle, from, to): a table handle, as table() gives it, and two numbers";
  HeldTable* held = HandleArgument(info, usage);
  if (held == nullptr || !Check(info, info[1].IsNumber() && info[2].IsNumber(), usage))
    return Napi::Value();
  const Napi::Env env = info.Env();
  // A freed table holds none.
  const PackedTable none;
  const PackedTable& table = held->table != nullptr ? *held->table : none;
  const size_t first = Clamp(info[1].As<Napi::Number>(), table.count);
  const size_t last = std::max(first, Clamp(info[2].As<Napi::Number>(), table.count));
  napi_value result;
  if (napi_create_array_with_length(env, 2, &result) != napi_ok ||
      !SetSlice(env, table, first, last, result, 0))
    return Napi::Value();
  // The script has the table's last process: nothing more is asked of it.
  if (last == table.count) Free(env, held);
  return Napi::Value(env, result);
}

Napi::Value TableRelease(const Napi::CallbackInfo& info) {
  HeldTable* held =
      HandleArgument(info, "tableRelease(handle): a table handle, as table() gives it");
  if (held != nullptr) Free(info.Env(), held);
  return Napi::Value();
}

// --- the walk on libuv's pool -------------------------------------------------
//
// One walk, shared by as many pool threads as the platform finds worth it:
// each runs as a worker of its own, and the one whose share completes the
// table packs it there; its completion, back on the main thread, settles
// the promise. The walk lives until every worker has completed.

struct PoolWalk {
  PoolWalk(TableDetail d, FieldSet f, double firstCount)
      : detail(d), fields(f), first(firstCount), walk(d, WalkThreads::kPool, f) {}
  const TableDetail detail;
  const FieldSet fields;
  const double first;  // the first answer's count
  napi_deferred deferred = nullptr;
  SharedTableWalk walk;
  std::unique_ptr<PackedTable> packed;  // written by the worker that completed the table
  unsigned pending = 0;                 // workers not yet completed (main thread only)
  bool settled = false;

  // Settles the promise, with the C calls (see SetSlice): what fails here
  // is the environment itself, where no one waits for the promise any more.
  void Resolve(napi_env env, napi_value value) {
    napi_resolve_deferred(env, deferred, value);
    settled = true;
  }
  void Reject(napi_env env, const char* message) {
    napi_value text;
    napi_value error;
    if (napi_create_string_utf8(env, message, NAPI_AUTO_LENGTH, &text) == napi_ok &&
        napi_create_error(env, nullptr, text, &error) == napi_ok)
      napi_reject_deferred(env, deferred, error);
    settled = true;
  }
};

class WalkWorker : public Napi::AsyncWorker {
 public:
  // `shared` lives until the last of its workers has completed.
  WalkWorker(Napi::Env env, PoolWalk* shared)
      : Napi::AsyncWorker(env, "torv_native:walk"), shared_(shared) {}

  void Execute() override {
    PoolWalk& shared = *shared_;
    if (!shared.walk.Help()) return;
    // Take() first: it may find the table unreadable (an empty /proc).
    const ProcessTable table = shared.walk.Take();
    shared.packed =
        Pack(table, shared.detail, shared.fields, shared.walk.Error(), shared.walk.ReadAt());
    completedTable_ = true;
  }

  // In place of OnOK: a cancelled worker (the environment going) counts
  // too, so that the last one settles a promise that none resolved.
  void OnWorkComplete(Napi::Env env, napi_status status) override {
    {
      napi_handle_scope scope = nullptr;
      napi_open_handle_scope(env, &scope);
      PoolWalk& shared = *shared_;
      // Only the worker that completed the table touches it: the others may
      // complete before it has written it.
      if (completedTable_) {
        if (status == napi_ok) Settle(env, shared);
        shared.packed.reset();
      }
      if (--shared.pending == 0) {
        if (!shared.settled)
          shared.Reject(env, "torv_native: the walk of the process table was cancelled");
        delete shared_;
      }
      if (scope != nullptr) napi_close_handle_scope(env, scope);
    }
    Destroy();
  }

 private:
  static void Settle(napi_env env, PoolWalk& shared) {
    const napi_value value = shared.detail == TableDetail::kPairs
                                 ? Pairs(env, shared.packed->pairs)
                                 : Answer(env, std::move(shared.packed), shared.first);
    if (value != nullptr)
      shared.Resolve(env, value);
    else
      shared.Reject(env, "torv_native: the table could not be made into JavaScript values");
  }

  static napi_value Pairs(napi_env env, const std::vector<uint32_t>& pairs) {
    void* data = nullptr;
    napi_value buffer;
    napi_value array;
    const size_t bytes = pairs.size() * sizeof(uint32_t);
    if (napi_create_arraybuffer(env, bytes, &data, &buffer) != napi_ok) return nullptr;
    if (bytes > 0) memcpy(data, pairs.data(), bytes);
    if (napi_create_typedarray(env, napi_uint32_array, pairs.size(), buffer, 0, &array) != napi_ok)
      return nullptr;
    return array;
  }

  PoolWalk* const shared_;
  bool completedTable_ = false;
};

Napi::Value StartWalk(Napi::Env env, TableDetail detail, FieldSet fields, double first) {
  auto shared = std::make_unique<PoolWalk>(detail, fields, first);
  napi_value promise;
  if (napi_create_promise(env, &shared->deferred, &promise) != napi_ok) return Napi::Value();
  const unsigned helpers = SharedTableWalk::Helpers();
  for (unsigned i = 0; i < helpers; ++i) {
    auto* worker = new WalkWorker(env, shared.get());
    if (!env.IsExceptionPending()) worker->Queue();
    if (env.IsExceptionPending()) {
      env.GetAndClearPendingException();
      delete worker;
      break;
    }
    // Those queued so far share the whole walk between them.
    ++shared->pending;
  }
  if (shared->pending == 0)
    shared->Reject(env, "torv_native: the walk could not be queued on libuv's thread pool");
  else
    shared.release();  // to its workers
  return Napi::Value(env, promise);
}

Napi::Value TableAsync(const Napi::CallbackInfo& info) {
  FieldSet fields = 0;
  if (!FieldsArgument(info, 0, &fields)) return Napi::Value();
  return StartWalk(info.Env(), TableDetail::kFull, fields, FirstArgument(info, 1));
}

Napi::Value PairsAsync(const Napi::CallbackInfo& info) {
  return StartWalk(info.Env(), TableDetail::kPairs, 0, HUGE_VAL);
}

// { name: bit } of every field, and every column as [name, kind, keys...].
void ExportColumns(Napi::Env env, Napi::Object exports) {
  Napi::Object fields = Napi::Object::New(env);
  Napi::Array columns = Napi::Array::New(env);
  uint32_t index = 0;
  for (const Column& column : AllColumns()) {
    if (column.field != 0) fields.Set(column.name, Napi::Number::New(env, column.field));
    Napi::Array description = Napi::Array::New(env);
    uint32_t part = 0;
    description.Set(part++, Napi::String::New(env, column.name));
    description.Set(part++, Napi::String::New(env, KindName(column.kind)));
    for (const char* key : column.keys)
      if (key != nullptr) description.Set(part++, Napi::String::New(env, key));
    columns.Set(index++, description);
  }
  exports.Set("fields", fields);
  exports.Set("columns", columns);
}

}  // namespace

void InitTable(Napi::Env env, Napi::Object exports) {
  ExportColumns(env, exports);
  Export<Table>(env, exports, "table");
  Export<TableAsync>(env, exports, "tableAsync");
  Export<Process>(env, exports, "process");
  Export<TableSlice>(env, exports, "tableSlice");
  Export<TableRelease>(env, exports, "tableRelease");
  Export<PairsAsync>(env, exports, "pairsAsync");
}

}  // namespace torv::napi
