// The Node-API module's only contact with Node-API (the C interface: one
// build per platform and arch serves every Node from 18 on, and every other
// host that loads Node-API modules). It serves the whole package: the
// add-on's two functions, for hosts that have no add-on built for them, and
// the internals that lib/table.js, lib/kill.js and lib/async.js make the
// public API of.
//
//   GetProcessListSnapshot()
//   CreateAffinityMask(index, count)
//                           as the add-on's (src/module.cc): same results,
//                           conversions and diagnostic lines
//   fields                  { name: bit } of the fields a table may carry
//   table(fields)           a handle of the table with those fields (their
//                           bits or'ed), read on this thread
//   tableAsync(fields)      a Promise of a handle, the table read on libuv's
//                           pool
//   process(pid, fields)    a handle of a table of that process alone, or
//                           of none (tableError says whether it was read)
//   tableSize(handle)       how many processes it holds
//   tableColumns(handle)    its columns, in order: [name, kind, keys...]
//                           (src/common/table_columns.h says what each
//                           kind puts in the numbers and the strings)
//   tableReadAt(handle)     when it was read: milliseconds of a steady clock
//   tableSlice(handle, from, to)
//                           [numbers, strings] of processes from..to-1:
//                           numbers a Float64Array of each process's
//                           numbers, strings its strings, each followed
//                           by a NUL
//   tableRelease(handle)    frees the table now rather than at the handle's
//                           garbage collection
//   tableError(handle)      0, or the system's code of the failure that left
//                           the table unread (it then holds no process)
//   pairsAsync()            a Promise of a Uint32Array of pid, parent pid, ...
//   signalIfStarted(pid, startTime, signal)
//                           0 when signalled, -1 when no such process (any
//                           more), else the system's error code
//   holdIfStarted(pid, startTime, stop)
//                           stops (stop true) or continues the process, with
//                           signalIfStarted's results
//   tableIdsAreOurs()       false where the table's ids are not those that
//                           signals take (Linux: another pid namespace's /proc)
//   errorText(code)         the system's text for that code
//
// A table is handed over in slices so that JavaScript can take a large one
// over several turns of the event loop: making its values costs the main
// thread fresh memory (page faults), and one turn should not pay for all.
#include <napi.h>
#include <node_api.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "affinity.h"
#include "napi_sockets.h"
#include "platform.h"
#include "table_columns.h"

namespace {

using torv::FieldSet;
using torv::NameString;
using torv::PackedTable;
using torv::TableDetail;

// `ascii`: every unit below 0x80, which V8 takes as it is, without decoding.
template <class Char>
napi_status NewString(napi_env env, const Char* text, size_t length, bool ascii,
                      napi_value* result) {
  if constexpr (sizeof(Char) == 1) {
    if (ascii) return napi_create_string_latin1(env, text, length, result);
    return napi_create_string_utf8(env, text, length, result);
  } else {
    static_assert(sizeof(Char) == sizeof(char16_t), "UTF-16 names");
    return napi_create_string_utf16(env, reinterpret_cast<const char16_t*>(text), length, result);
  }
}

// A typed array of `type` holding a copy of values[0..count).
template <class T>
napi_value NewTypedArray(napi_env env, napi_typedarray_type type, const T* values, size_t count) {
  void* data = nullptr;
  napi_value buffer;
  napi_value array;
  const size_t bytes = count * sizeof(T);
  if (napi_create_arraybuffer(env, bytes, &data, &buffer) != napi_ok) return nullptr;
  if (bytes > 0) memcpy(data, values, bytes);
  if (napi_create_typedarray(env, type, count, buffer, 0, &array) != napi_ok) return nullptr;
  return array;
}

napi_value NewInt32(napi_env env, int32_t value) {
  napi_value result;
  return napi_create_int32(env, value, &result) == napi_ok ? result : nullptr;
}

// --- the add-on's two functions -----------------------------------------------

napi_value GetProcessListSnapshot(napi_env env, napi_callback_info) {
  // The walk runs before any value is made.
  const torv::ProcessPairList pairs = torv::CollectProcessPairs();
  // A plain array grown element by element, as the add-on makes it.
  napi_value result;
  if (napi_create_array(env, &result) != napi_ok) return nullptr;
  const uint32_t length = static_cast<uint32_t>(pairs.size());
  for (uint32_t i = 0; i < length; ++i) {
    napi_value value;
    if (napi_create_uint32(env, pairs[i], &value) != napi_ok ||
        napi_set_element(env, result, i, value) != napi_ok)
      return nullptr;
  }
  return result;
}

// The engine's ToInt32 of `value`: ToNumber (which may run valueOf and throw),
// then the low 32 bits, as napi_get_value_int32 takes them.
napi_status ToInt32(napi_env env, napi_value value, int32_t* result) {
  napi_value number;
  const napi_status status = napi_coerce_to_number(env, value, &number);
  if (status != napi_ok) return status;
  return napi_get_value_int32(env, number, result);
}

bool IsUndefined(napi_env env, napi_value value) {
  napi_valuetype type = napi_undefined;
  return napi_typeof(env, value, &type) == napi_ok && type == napi_undefined;
}

napi_value CreateAffinityMask(napi_env env, napi_callback_info info) {
  size_t argc = 2;
  napi_value argv[2];  // an argument not passed reads as undefined
  if (napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr) != napi_ok) return nullptr;
  // Both tests before either conversion: a missing argument runs no valueOf.
  if (IsUndefined(env, argv[0]) || IsUndefined(env, argv[1])) return nullptr;
  // Both conversions before either result is tested, as the add-on does.
  // Node-API runs no script while an exception is pending, so the first
  // one is held aside while the second argument converts, and thrown again
  // unless the second throws too; then the second's wins.
  int32_t index32 = 0;
  int32_t count32 = 0;
  napi_value firstError = nullptr;
  if (ToInt32(env, argv[0], &index32) != napi_ok) {
    bool pending = false;
    // No exception pending: the environment is going (a worker being
    // terminated), where no more script may run.
    if (napi_is_exception_pending(env, &pending) != napi_ok || !pending ||
        napi_get_and_clear_last_exception(env, &firstError) != napi_ok)
      return nullptr;
  }
  if (ToInt32(env, argv[1], &count32) != napi_ok) return nullptr;
  if (firstError != nullptr) {
    napi_throw(env, firstError);
    return nullptr;
  }

  // Sign extension, then unsigned 64-bit arithmetic: -1 is 2^64-1.
  const uint64_t index = static_cast<uint64_t>(static_cast<int64_t>(index32));
  const uint64_t count = static_cast<uint64_t>(static_cast<int64_t>(count32));
  const uint64_t mask = torv::ComputeAffinityMask(index, count);
  torv::WriteDiagnosticLines(index, count, mask);

  char text[torv::kDecimalCapacity];
  const int length = torv::FormatDecimal(mask, text);
  napi_value result;
  return napi_create_string_latin1(env, text, static_cast<size_t>(length), &result) == napi_ok
             ? result
             : nullptr;
}

// --- tables held for JavaScript ----------------------------------------------

void FreeTable(napi_env, void* data, void*) { delete static_cast<PackedTable*>(data); }

// Takes `packed` over: freed with the handle, or by tableRelease.
napi_value NewHandle(napi_env env, PackedTable packed) {
  PackedTable* held = new PackedTable(std::move(packed));
  napi_value handle;
  if (napi_create_external(env, held, FreeTable, nullptr, &handle) != napi_ok) {
    delete held;
    return nullptr;
  }
  return handle;
}

// The table of the handle among the first of `count` arguments (set there),
// or null with a TypeError thrown.
PackedTable* TableArgument(napi_env env, napi_callback_info info, size_t* count, napi_value* argv) {
  void* data = nullptr;
  napi_valuetype type = napi_undefined;
  if (napi_get_cb_info(env, info, count, argv, nullptr, nullptr) != napi_ok) return nullptr;
  if (*count < 1 || napi_typeof(env, argv[0], &type) != napi_ok || type != napi_external ||
      napi_get_value_external(env, argv[0], &data) != napi_ok || data == nullptr) {
    napi_throw_type_error(env, nullptr, "a table handle, as table() gives it");
    return nullptr;
  }
  return static_cast<PackedTable*>(data);
}

// The field bits of argument `index`; undefined and missing give none.
bool FieldsArgument(napi_env env, napi_callback_info info, size_t index, FieldSet* fields,
                    double* pid = nullptr) {
  size_t argc = 2;
  napi_value argv[2];
  *fields = 0;
  if (napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr) != napi_ok) return false;
  if (pid != nullptr && (argc < 1 || napi_get_value_double(env, argv[0], pid) != napi_ok)) {
    napi_throw_type_error(env, nullptr, "process(pid, fields): a number first");
    return false;
  }
  napi_valuetype type = napi_undefined;
  if (argc <= index || (napi_typeof(env, argv[index], &type) == napi_ok && type == napi_undefined))
    return true;
  if (napi_get_value_uint32(env, argv[index], fields) != napi_ok) {
    napi_throw_type_error(env, nullptr, "fields: a number of field bits");
    return false;
  }
  return true;
}

// A handle of `table` with `fields`, read from `start` until now.
napi_value ReadHandle(napi_env env, const torv::ProcessTable& table, FieldSet fields, double start,
                      int32_t error = 0) {
  PackedTable packed = torv::PackTable(table, TableDetail::kFull, fields);
  packed.readAt = (start + torv::SteadyMs()) / 2;
  packed.error = error;
  return NewHandle(env, std::move(packed));
}

napi_value Table(napi_env env, napi_callback_info info) {
  FieldSet fields = 0;
  if (!FieldsArgument(env, info, 0, &fields)) return nullptr;
  const double start = torv::SteadyMs();
  torv::SharedTableWalk walk(TableDetail::kFull, torv::WalkThreads::kCaller, fields);
  walk.Help();
  const torv::ProcessTable table = walk.Take();
  return ReadHandle(env, table, fields, start, walk.Error());
}

napi_value Process(napi_env env, napi_callback_info info) {
  FieldSet fields = 0;
  double pid = 0;
  if (!FieldsArgument(env, info, 1, &fields, &pid)) return nullptr;
  torv::ProcessTable table;
  int32_t error = 0;
  const double start = torv::SteadyMs();
  // No process has an id that is not a whole number from 1 to 2^32 - 1.
  if (pid >= 1 && pid <= 4294967295.0 && std::floor(pid) == pid)
    table = torv::CollectProcess(static_cast<uint32_t>(pid), fields, &error);
  return ReadHandle(env, table, fields, start, error);
}

napi_value TableColumns(napi_env env, napi_callback_info info) {
  size_t argc = 1;
  napi_value argv[1];
  const PackedTable* table = TableArgument(env, info, &argc, argv);
  if (table == nullptr) return nullptr;
  const std::vector<const torv::Column*> columns = torv::ColumnsOf(table->fields);
  napi_value result;
  if (napi_create_array_with_length(env, columns.size(), &result) != napi_ok) return nullptr;
  for (size_t i = 0; i < columns.size(); ++i) {
    const torv::Column& column = *columns[i];
    std::vector<const char*> parts = {column.name, torv::KindName(column.kind)};
    for (const char* key : column.keys)
      if (key != nullptr) parts.push_back(key);
    napi_value description;
    if (napi_create_array_with_length(env, parts.size(), &description) != napi_ok) return nullptr;
    for (size_t k = 0; k < parts.size(); ++k) {
      napi_value text;
      if (napi_create_string_latin1(env, parts[k], NAPI_AUTO_LENGTH, &text) != napi_ok ||
          napi_set_element(env, description, static_cast<uint32_t>(k), text) != napi_ok)
        return nullptr;
    }
    if (napi_set_element(env, result, static_cast<uint32_t>(i), description) != napi_ok)
      return nullptr;
  }
  return result;
}

napi_value TableReadAt(napi_env env, napi_callback_info info) {
  size_t argc = 1;
  napi_value argv[1];
  const PackedTable* table = TableArgument(env, info, &argc, argv);
  napi_value result;
  if (table == nullptr || napi_create_double(env, table->readAt, &result) != napi_ok)
    return nullptr;
  return result;
}

napi_value TableSize(napi_env env, napi_callback_info info) {
  size_t argc = 1;
  napi_value argv[1];
  const PackedTable* table = TableArgument(env, info, &argc, argv);
  if (table == nullptr) return nullptr;
  return NewInt32(env, static_cast<int32_t>(table->count));
}

napi_value TableSlice(napi_env env, napi_callback_info info) {
  size_t argc = 3;
  napi_value argv[3];
  const PackedTable* table = TableArgument(env, info, &argc, argv);
  if (table == nullptr) return nullptr;
  double from = 0;
  double to = 0;
  if (argc < 3 || napi_get_value_double(env, argv[1], &from) != napi_ok ||
      napi_get_value_double(env, argv[2], &to) != napi_ok) {
    napi_throw_type_error(env, nullptr,
                          "tableSlice(handle, from, to): two numbers after the handle");
    return nullptr;
  }
  // Clamped to the table, as Array.prototype.slice clamps (a released
  // table holds none).
  const size_t count = table->count;
  // Compared as doubles first: a size_t cast of Infinity, or of any value
  // past its range, is undefined.
  const auto index = [count](double at) {
    return !(at > 0) ? 0 : at >= static_cast<double>(count) ? count : static_cast<size_t>(at);
  };
  const size_t first = index(from);
  const size_t end = index(to);
  const size_t last = std::max(first, end);
  const size_t stride = table->stride;
  napi_value numbers = NewTypedArray(
      env, napi_float64_array, table->numbers.data() + stride * first, stride * (last - first));
  napi_value names;
  napi_value result;
  const size_t begin = count == 0 ? 0 : table->stringOffsets[first];
  const size_t stop = count == 0 ? 0 : table->stringOffsets[last];
  if (numbers == nullptr ||
      NewString(env, table->strings.data() + begin, stop - begin, table->ascii, &names) !=
          napi_ok ||
      napi_create_array_with_length(env, 2, &result) != napi_ok ||
      napi_set_element(env, result, 0, numbers) != napi_ok ||
      napi_set_element(env, result, 1, names) != napi_ok)
    return nullptr;
  return result;
}

napi_value TableError(napi_env env, napi_callback_info info) {
  size_t argc = 1;
  napi_value argv[1];
  const PackedTable* table = TableArgument(env, info, &argc, argv);
  if (table == nullptr) return nullptr;
  return NewInt32(env, table->error);
}

napi_value TableRelease(napi_env env, napi_callback_info info) {
  size_t argc = 1;
  napi_value argv[1];
  PackedTable* table = TableArgument(env, info, &argc, argv);
  if (table == nullptr) return nullptr;
  // The handle keeps the emptied record until it is collected.
  *table = PackedTable();
  return nullptr;
}

// --- the walk on libuv's pool -------------------------------------------------
//
// One walk, shared by as many pool threads as the platform finds worth it:
// each runs as a work item of its own, and the one whose share completes
// the table packs it there; its completion, back on the main thread,
// settles the promise. The walk lives until every item has completed.

struct AsyncWalk {
  AsyncWalk(TableDetail d, FieldSet f)
      : detail(d), fields(f), walk(d, torv::WalkThreads::kPool, f) {}
  const TableDetail detail;
  const FieldSet fields;
  std::atomic<double> startedAt{-1};  // when the first item began
  torv::SharedTableWalk walk;
  PackedTable packed;  // written by the item that completed the table
  napi_deferred deferred = nullptr;
  unsigned pending = 0;  // items not yet completed (main thread only)
  bool settled = false;
};

struct WalkItem {
  AsyncWalk* walk;
  napi_async_work work = nullptr;
  bool completedTable = false;
};

void Execute(napi_env, void* data) {
  WalkItem* item = static_cast<WalkItem*>(data);
  AsyncWalk* shared = item->walk;
  double unset = -1;
  shared->startedAt.compare_exchange_strong(unset, torv::SteadyMs(), std::memory_order_relaxed);
  if (shared->walk.Help()) {
    shared->packed = torv::PackTable(shared->walk.Take(), shared->detail, shared->fields);
    shared->packed.error = shared->walk.Error();
    shared->packed.readAt =
        (shared->startedAt.load(std::memory_order_relaxed) + torv::SteadyMs()) / 2;
    item->completedTable = true;
  }
}

void Reject(napi_env env, AsyncWalk* shared, const char* message) {
  napi_value text;
  napi_value error;
  if (napi_create_string_utf8(env, message, NAPI_AUTO_LENGTH, &text) == napi_ok &&
      napi_create_error(env, nullptr, text, &error) == napi_ok)
    napi_reject_deferred(env, shared->deferred, error);
  shared->settled = true;
}

void Complete(napi_env env, napi_status status, void* data) {
  WalkItem* item = static_cast<WalkItem*>(data);
  AsyncWalk* shared = item->walk;
  if (item->completedTable && status == napi_ok) {
    PackedTable& packed = shared->packed;
    napi_value value =
        shared->detail == TableDetail::kPairs
            ? NewTypedArray(env, napi_uint32_array, packed.pairs.data(), packed.pairs.size())
            : NewHandle(env, std::move(packed));
    // Either settles the promise; what fails here is the environment itself
    // (a worker being torn down), where no one waits for it any more.
    if (value != nullptr) {
      napi_resolve_deferred(env, shared->deferred, value);
      shared->settled = true;
    } else {
      Reject(env, shared, "torv_native: the table could not be made into JavaScript values");
    }
    shared->packed = PackedTable();
  }
  napi_delete_async_work(env, item->work);
  delete item;
  if (--shared->pending > 0) return;
  if (!shared->settled)
    Reject(env, shared, "torv_native: the walk of the process table was cancelled");
  delete shared;
}

napi_value StartWalk(napi_env env, TableDetail detail, FieldSet fields) {
  AsyncWalk* shared = new AsyncWalk(detail, fields);
  napi_value promise;
  napi_value name;
  if (napi_create_promise(env, &shared->deferred, &promise) != napi_ok) {
    delete shared;
    return nullptr;
  }
  if (napi_create_string_utf8(env, "torv_native:walk", NAPI_AUTO_LENGTH, &name) == napi_ok) {
    const unsigned helpers = torv::SharedTableWalk::Helpers();
    for (unsigned i = 0; i < helpers; ++i) {
      WalkItem* item = new WalkItem{shared};
      if (napi_create_async_work(env, nullptr, name, Execute, Complete, item, &item->work) !=
          napi_ok) {
        delete item;
        break;
      }
      if (napi_queue_async_work(env, item->work) != napi_ok) {
        napi_delete_async_work(env, item->work);
        delete item;
        break;
      }
      // Those queued so far share the whole walk between them.
      ++shared->pending;
    }
  }
  if (shared->pending == 0) {
    Reject(env, shared, "torv_native: the walk could not be queued on libuv's thread pool");
    delete shared;
  }
  return promise;
}

napi_value TableAsync(napi_env env, napi_callback_info info) {
  FieldSet fields = 0;
  if (!FieldsArgument(env, info, 0, &fields)) return nullptr;
  return StartWalk(env, TableDetail::kFull, fields);
}

napi_value PairsAsync(napi_env env, napi_callback_info) {
  return StartWalk(env, TableDetail::kPairs, 0);
}

// --- signals ----------------------------------------------------------------

// The pid and start time of the first two arguments, and the third (a
// number, or with `flag` a boolean, as an int); false with a TypeError
// thrown, or with `*known` false where no process can have that pid.
bool ConditionalArguments(napi_env env, napi_callback_info info, const char* usage, bool flag,
                          uint32_t* pid, double* startTime, int32_t* third, bool* known) {
  size_t argc = 3;
  napi_value argv[3];
  double id = 0;
  bool value = false;
  if (napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr) != napi_ok) return false;
  if (argc < 3 || napi_get_value_double(env, argv[0], &id) != napi_ok ||
      napi_get_value_double(env, argv[1], startTime) != napi_ok ||
      (flag ? napi_get_value_bool(env, argv[2], &value)
            : napi_get_value_int32(env, argv[2], third)) != napi_ok) {
    napi_throw_type_error(env, nullptr, usage);
    return false;
  }
  if (flag) *third = value ? 1 : 0;
  // No process has an id that is not a whole number from 1 to 2^32 - 1.
  *known = id >= 1 && id <= 4294967295.0 && std::floor(id) == id;
  *pid = *known ? static_cast<uint32_t>(id) : 0;
  return true;
}

napi_value SignalResultValue(napi_env env, const torv::SignalResult& result) {
  switch (result.outcome) {
    case torv::SignalOutcome::kSignalled:
      return NewInt32(env, 0);
    case torv::SignalOutcome::kGone:
      return NewInt32(env, -1);
    case torv::SignalOutcome::kFailed:
      break;
  }
  return NewInt32(env, result.error);
}

napi_value SignalIfStarted(napi_env env, napi_callback_info info) {
  uint32_t pid = 0;
  double startTime = 0;
  int32_t signal = 0;
  bool known = false;
  if (!ConditionalArguments(env, info, "signalIfStarted(pid, startTime, signal): three numbers",
                            false, &pid, &startTime, &signal, &known))
    return nullptr;
  if (!known) return NewInt32(env, -1);
  return SignalResultValue(env, torv::SignalIfStarted(pid, startTime, signal));
}

napi_value HoldIfStarted(napi_env env, napi_callback_info info) {
  uint32_t pid = 0;
  double startTime = 0;
  int32_t stop = 0;
  bool known = false;
  if (!ConditionalArguments(env, info,
                            "holdIfStarted(pid, startTime, stop): two numbers and a boolean", true,
                            &pid, &startTime, &stop, &known))
    return nullptr;
  if (!known) return NewInt32(env, -1);
  return SignalResultValue(
      env, torv::HoldIfStarted(pid, startTime, stop ? torv::Hold::kStop : torv::Hold::kContinue));
}

napi_value TableIdsAreOurs(napi_env env, napi_callback_info) {
  napi_value result;
  return napi_get_boolean(env, torv::TableIdsAreOurs(), &result) == napi_ok ? result : nullptr;
}

napi_value ErrorText(napi_env env, napi_callback_info info) {
  size_t argc = 1;
  napi_value argv[1];
  int32_t code = 0;
  napi_value result;
  if (napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr) != napi_ok) return nullptr;
  if (argc < 1 || napi_get_value_int32(env, argv[0], &code) != napi_ok) {
    napi_throw_type_error(env, nullptr, "errorText(code): a number");
    return nullptr;
  }
  const NameString text = torv::SystemErrorText(code);
  return NewString(env, text.data(), text.size(), false, &result) == napi_ok ? result : nullptr;
}

}  // namespace

void InitWait(Napi::Env env, Napi::Object exports);  // src/napi_wait.cc

// Node-API modules are context-aware: each instance (a worker's, one loaded
// after its require.cache entry was cleared) gets these functions afresh.
// Nothing is kept between calls but what the platform reads once per
// process (Linux: /proc's boot time).
NAPI_MODULE_INIT() {
  // Plain data properties, as an ordinary module's exports are.
  const auto method = [](const char* name, napi_callback callback) {
    return napi_property_descriptor{
        name, nullptr, callback, nullptr, nullptr, nullptr, napi_default_jsproperty, nullptr};
  };
  napi_value fields;
  if (napi_create_object(env, &fields) != napi_ok) return nullptr;
  for (const torv::Column& column : torv::AllColumns()) {
    napi_value bit;
    if (column.field != 0 && (napi_create_uint32(env, column.field, &bit) != napi_ok ||
                              napi_set_named_property(env, fields, column.name, bit) != napi_ok))
      return nullptr;
  }
  const napi_property_descriptor properties[] = {
      // The add-on's two functions first, in its order, as it exports them.
      method("CreateAffinityMask", CreateAffinityMask),
      method("GetProcessListSnapshot", GetProcessListSnapshot),
      {"fields", nullptr, nullptr, nullptr, nullptr, fields, napi_default_jsproperty, nullptr},
      method("table", Table),
      method("tableAsync", TableAsync),
      method("process", Process),
      method("tableSize", TableSize),
      method("tableColumns", TableColumns),
      method("tableReadAt", TableReadAt),
      method("tableSlice", TableSlice),
      method("tableRelease", TableRelease),
      method("tableError", TableError),
      method("pairsAsync", PairsAsync),
      method("signalIfStarted", SignalIfStarted),
      method("holdIfStarted", HoldIfStarted),
      method("tableIdsAreOurs", TableIdsAreOurs),
      method("errorText", ErrorText),
  };
  if (napi_define_properties(env, exports, sizeof properties / sizeof properties[0], properties) !=
      napi_ok)
    return nullptr;
  InitWait(Napi::Env(env), Napi::Object(env, exports));
  InitSockets(Napi::Env(env), Napi::Object(env, exports));
  return exports;
}
