// The process table module's only contact with Node-API (the C interface,
// version 8: one build serves every Node from 18 on). The functions here are
// the package's internals; lib/table.js turns their packed results into the
// public API.
//
//   table()                 [numbers, names]: numbers a Float64Array of pid,
//                           parent pid and start time per process, names
//                           their names, each followed by a NUL
//   tableAsync()            a Promise of the same, read on libuv's pool
//   pairsAsync()            a Promise of a Uint32Array of pid, parent pid, ...
//   signalIfStarted(pid, startTime, signal)
//                           0 when signalled, -1 when no such process (any
//                           more), else the system's error code
//   errorText(code)         the system's text for that code
#include <node_api.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform.h"

namespace {

using torv::NameChar;
using torv::NameString;
using torv::TableDetail;

// A table laid out for JavaScript, made off the main thread so that the
// main thread only copies it into a typed array and a string.
struct PackedTable {
  std::vector<uint32_t> pairs;  // kPairs
  std::vector<double> numbers;  // kFull: pid, parent pid, start time
  NameString names;             // kFull: each name and a NUL
};

PackedTable Pack(torv::ProcessTable table, TableDetail detail) {
  PackedTable packed;
  if (detail == TableDetail::kPairs) {
    packed.pairs.reserve(2 * table.size());
    for (const torv::ProcessInfo& p : table) {
      packed.pairs.push_back(p.pid);
      packed.pairs.push_back(p.parentPid);
    }
    return packed;
  }
  packed.numbers.reserve(3 * table.size());
  size_t length = 0;
  for (const torv::ProcessInfo& p : table) length += p.name.size() + 1;
  packed.names.reserve(length);
  for (const torv::ProcessInfo& p : table) {
    packed.numbers.push_back(p.pid);
    packed.numbers.push_back(p.parentPid);
    packed.numbers.push_back(p.startTime);
    // No name from the system holds a NUL: the kernel's and the file
    // system's names end at one.
    packed.names.append(p.name);
    packed.names.push_back(NameChar{0});
  }
  return packed;
}

template <class Char>
napi_status NewString(napi_env env, const std::basic_string<Char>& text, napi_value* result) {
  if constexpr (sizeof(Char) == 1) {
    return napi_create_string_utf8(env, text.data(), text.size(), result);
  } else {
    static_assert(sizeof(Char) == sizeof(char16_t), "UTF-16 names");
    return napi_create_string_utf16(env, reinterpret_cast<const char16_t*>(text.data()),
                                    text.size(), result);
  }
}

// A typed array of `type` holding a copy of `values`.
template <class T>
napi_value NewTypedArray(napi_env env, napi_typedarray_type type, const std::vector<T>& values) {
  void* data = nullptr;
  napi_value buffer;
  napi_value array;
  const size_t bytes = values.size() * sizeof(T);
  if (napi_create_arraybuffer(env, bytes, &data, &buffer) != napi_ok) return nullptr;
  if (bytes > 0) memcpy(data, values.data(), bytes);
  if (napi_create_typedarray(env, type, values.size(), buffer, 0, &array) != napi_ok)
    return nullptr;
  return array;
}

napi_value ToJs(napi_env env, const PackedTable& packed, TableDetail detail) {
  if (detail == TableDetail::kPairs) return NewTypedArray(env, napi_uint32_array, packed.pairs);
  napi_value numbers = NewTypedArray(env, napi_float64_array, packed.numbers);
  napi_value names;
  napi_value result;
  if (numbers == nullptr || NewString(env, packed.names, &names) != napi_ok ||
      napi_create_array_with_length(env, 2, &result) != napi_ok ||
      napi_set_element(env, result, 0, numbers) != napi_ok ||
      napi_set_element(env, result, 1, names) != napi_ok)
    return nullptr;
  return result;
}

napi_value Table(napi_env env, napi_callback_info) {
  return ToJs(env, Pack(torv::CollectProcessTable(TableDetail::kFull), TableDetail::kFull),
              TableDetail::kFull);
}

// --- the walk on libuv's pool -------------------------------------------------
//
// One walk, shared by as many pool threads as the platform finds worth it:
// each runs as a work item of its own, and the one whose share completes
// the table packs it there; its completion, back on the main thread,
// settles the promise. The walk lives until every item has completed.

struct AsyncWalk {
  explicit AsyncWalk(TableDetail d) : detail(d), walk(d) {}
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
    napi_value value = ToJs(env, shared->packed, shared->detail);
    // Either settles the promise; what fails here is the environment itself
    // (a worker being torn down), where no one waits for it any more.
    if (value != nullptr) {
      napi_resolve_deferred(env, shared->deferred, value);
      shared->settled = true;
    } else {
      Reject(env, shared, "torv_table: the table could not be made into JavaScript values");
    }
    shared->packed = PackedTable();
  }
  napi_delete_async_work(env, item->work);
  delete item;
  if (--shared->pending > 0) return;
  if (!shared->settled)
    Reject(env, shared, "torv_table: the walk of the process table was cancelled");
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
  if (napi_create_string_utf8(env, "torv_table:walk", NAPI_AUTO_LENGTH, &name) == napi_ok) {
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
    Reject(env, shared, "torv_table: the walk could not be queued on libuv's thread pool");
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

napi_value NewInt32(napi_env env, int32_t value) {
  napi_value result;
  return napi_create_int32(env, value, &result) == napi_ok ? result : nullptr;
}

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
  return NewString(env, torv::SystemErrorText(code), &result) == napi_ok ? result : nullptr;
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
      method("table", Table),           method("tableAsync", TableAsync),
      method("pairsAsync", PairsAsync), method("signalIfStarted", SignalIfStarted),
      method("errorText", ErrorText),
  };
  if (napi_define_properties(env, exports, sizeof properties / sizeof properties[0], properties) !=
      napi_ok)
    return nullptr;
  return exports;
}
