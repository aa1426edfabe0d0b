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
//   table()                 a handle of the table, read on this thread
//   tableAsync()            a Promise of a handle, the table read on libuv's
//                           pool
//   tableSize(handle)       how many processes it holds
//   tableSlice(handle, from, to)
//                           [numbers, names] of processes from..to-1:
//                           numbers a Float64Array of pid, parent pid and
//                           start time per process, names their names, each
//                           followed by a NUL
//   tableRelease(handle)    frees the table now rather than at the handle's
//                           garbage collection
//   pairsAsync()            a Promise of a Uint32Array of pid, parent pid, ...
//   signalIfStarted(pid, startTime, signal)
//                           0 when signalled, -1 when no such process (any
//                           more), else the system's error code
//   errorText(code)         the system's text for that code
//
// A table is handed over in slices so that JavaScript can take a large one
// over several turns of the event loop: making its values costs the main
// thread fresh memory (page faults), and one turn should not pay for all.
#include <node_api.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "affinity.h"
#include "platform.h"

namespace {

using torv::NameChar;
using torv::NameString;
using torv::TableDetail;

// A table laid out for JavaScript, made off the main thread so that the
// main thread only copies slices of it into typed arrays and strings.
struct PackedTable {
  std::vector<uint32_t> pairs;      // kPairs
  std::vector<double> numbers;      // kFull: pid, parent pid, start time
  NameString names;                 // kFull: each name and a NUL
  std::vector<size_t> nameOffsets;  // kFull: where each name starts, and the end
  bool ascii = false;               // names holds 7-bit units alone
  size_t count = 0;
};

PackedTable Pack(torv::ProcessTable table, TableDetail detail) {
  PackedTable packed;
  packed.count = table.size();
  if (detail == TableDetail::kPairs) {
    packed.pairs.reserve(2 * table.size());
    for (const torv::ProcessInfo& p : table) {
      packed.pairs.push_back(p.pid);
      packed.pairs.push_back(p.parentPid);
    }
    return packed;
  }
  packed.numbers.reserve(3 * table.size());
  packed.nameOffsets.reserve(table.size() + 1);
  size_t length = 0;
  for (const torv::ProcessInfo& p : table) length += p.name.size() + 1;
  packed.names.reserve(length);
  for (const torv::ProcessInfo& p : table) {
    packed.numbers.push_back(p.pid);
    packed.numbers.push_back(p.parentPid);
    packed.numbers.push_back(p.startTime);
    packed.nameOffsets.push_back(packed.names.size());
    // No name from the system holds a NUL: the kernel's and the file
    // system's names end at one.
    packed.names.append(p.name);
    packed.names.push_back(NameChar{0});
  }
  packed.nameOffsets.push_back(packed.names.size());
  packed.ascii = std::all_of(packed.names.begin(), packed.names.end(),
                             [](NameChar c) { return (static_cast<uint32_t>(c) & ~0x7Fu) == 0; });
  return packed;
}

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

napi_value Table(napi_env env, napi_callback_info) {
  return NewHandle(env, Pack(torv::CollectProcessTable(TableDetail::kFull), TableDetail::kFull));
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
  napi_value numbers =
      NewTypedArray(env, napi_float64_array, table->numbers.data() + 3 * first, 3 * (last - first));
  napi_value names;
  napi_value result;
  const size_t begin = count == 0 ? 0 : table->nameOffsets[first];
  const size_t stop = count == 0 ? 0 : table->nameOffsets[last];
  if (numbers == nullptr ||
      NewString(env, table->names.data() + begin, stop - begin, table->ascii, &names) != napi_ok ||
      napi_create_array_with_length(env, 2, &result) != napi_ok ||
      napi_set_element(env, result, 0, numbers) != napi_ok ||
      napi_set_element(env, result, 1, names) != napi_ok)
    return nullptr;
  return result;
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
  explicit AsyncWalk(TableDetail d) : detail(d), walk(d, torv::WalkThreads::kPool) {}
  const TableDetail detail;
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
  if (shared->walk.Help()) {
    shared->packed = Pack(shared->walk.Take(), shared->detail);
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

napi_value StartWalk(napi_env env, TableDetail detail) {
  AsyncWalk* shared = new AsyncWalk(detail);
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

napi_value TableAsync(napi_env env, napi_callback_info) {
  return StartWalk(env, TableDetail::kFull);
}

napi_value PairsAsync(napi_env env, napi_callback_info) {
  return StartWalk(env, TableDetail::kPairs);
}

// --- signals ----------------------------------------------------------------

napi_value SignalIfStarted(napi_env env, napi_callback_info info) {
  size_t argc = 3;
  napi_value argv[3];
  double pid = 0;
  double startTime = 0;
  int32_t signal = 0;
  if (napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr) != napi_ok) return nullptr;
  if (argc < 3 || napi_get_value_double(env, argv[0], &pid) != napi_ok ||
      napi_get_value_double(env, argv[1], &startTime) != napi_ok ||
      napi_get_value_int32(env, argv[2], &signal) != napi_ok) {
    napi_throw_type_error(env, nullptr, "signalIfStarted(pid, startTime, signal): three numbers");
    return nullptr;
  }
  // No process has an id that is not a whole number from 1 to 2^32 - 1.
  if (!(pid >= 1 && pid <= 4294967295.0) || std::floor(pid) != pid) return NewInt32(env, -1);
  const torv::SignalResult result =
      torv::SignalIfStarted(static_cast<uint32_t>(pid), startTime, signal);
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
  const napi_property_descriptor properties[] = {
      method("CreateAffinityMask", CreateAffinityMask),
      method("GetProcessListSnapshot", GetProcessListSnapshot),
      method("table", Table),
      method("tableAsync", TableAsync),
      method("tableSize", TableSize),
      method("tableSlice", TableSlice),
      method("tableRelease", TableRelease),
      method("pairsAsync", PairsAsync),
      method("signalIfStarted", SignalIfStarted),
      method("errorText", ErrorText),
  };
  if (napi_define_properties(env, exports, sizeof properties / sizeof properties[0], properties) !=
      napi_ok)
    return nullptr;
  return exports;
}
