// The Node-API module (torv_native_napi): one build per platform and arch
// serves every Node from 18 on, and every other host that loads Node-API
// modules. It serves the whole package: the add-on's two functions, for
// hosts that have no add-on built for them, and the internals that
// lib/table.js, lib/kill.js, lib/async.js, lib/wait.js and lib/sockets.js
// make the public API of. Its parts, each in a file of this folder, register
// in the list below:
//
//   module.cc    GetProcessListSnapshot(), CreateAffinityMask(index, count):
//                as the add-on's (src/module.cc): same results, conversions
//                and diagnostic lines
//   table.cc     fields, columns, table, tableAsync, process, tableSlice,
//                tableRelease, pairsAsync
//   signals.cc   signalIfStarted, holdIfStarted, tableIdsAreOurs,
//                errorText
//   wait.cc      waitExit, cancelWait, processEnded
//   sockets.cc   socketStates, sockets, socketsAsync
#include "affinity.h"
#include "decimal.h"
#include "glue.h"
#include "platform.h"

namespace torv::napi {
namespace {

Napi::Value GetProcessListSnapshot(const Napi::CallbackInfo& info) {
  const Napi::Env env = info.Env();
  // The walk runs before any value is made.
  const ProcessPairList pairs = CollectProcessPairs();
  // A plain array grown element by element, as the add-on makes it.
  Napi::Array result = Napi::Array::New(env);
  const uint32_t length = static_cast<uint32_t>(pairs.size());
  for (uint32_t i = 0; i < length; ++i) {
    napi_value value;
    if (napi_create_uint32(env, pairs[i], &value) != napi_ok ||
        napi_set_element(env, result, i, value) != napi_ok)
      return Napi::Value();
  }
  return result;
}

// The engine's ToInt32 of `value`: ToNumber (which may run valueOf and throw),
// then the low 32 bits, as Int32Value takes them.
bool ToInt32(Napi::Env env, napi_value value, int32_t* result) {
  napi_value number;
  return napi_coerce_to_number(env, value, &number) == napi_ok &&
         napi_get_value_int32(env, number, result) == napi_ok;
}

Napi::Value CreateAffinityMask(const Napi::CallbackInfo& info) {
  const Napi::Env env = info.Env();
  // Both tests before either conversion: a missing argument (undefined)
  // runs no valueOf.
  if (info[0].IsUndefined() || info[1].IsUndefined()) return Napi::Value();
  // Both conversions before either result is tested, as the add-on does.
  // Node-API runs no script while an exception is pending, so the first
  // one is held aside while the second argument converts, and thrown again
  // unless the second throws too; then the second's wins. (The C calls
  // here: the thrown value is whatever the script threw, not always an
  // Error, and goes back as it came.)
  int32_t index32 = 0;
  int32_t count32 = 0;
  napi_value firstError = nullptr;
  if (!ToInt32(env, info[0], &index32)) {
    // No exception pending: the environment is going (a worker being
    // terminated), where no more script may run.
    if (!env.IsExceptionPending() || napi_get_and_clear_last_exception(env, &firstError) != napi_ok)
      return Napi::Value();
  }
  if (!ToInt32(env, info[1], &count32)) return Napi::Value();
  if (firstError != nullptr) {
    napi_throw(env, firstError);
    return Napi::Value();
  }

  // Sign extension, then unsigned 64-bit arithmetic: -1 is 2^64-1.
  const uint64_t index = static_cast<uint64_t>(static_cast<int64_t>(index32));
  const uint64_t count = static_cast<uint64_t>(static_cast<int64_t>(count32));
  const uint64_t mask = ComputeAffinityMask(index, count);
  WriteDiagnosticLines(index, count, mask);

  char text[kDecimalCapacity];
  const int length = FormatDecimal(mask, text);
  napi_value result;
  if (napi_create_string_latin1(env, text, static_cast<size_t>(length), &result) != napi_ok)
    return Napi::Value();
  return Napi::Value(env, result);
}

}  // namespace

void InitAddonFunctions(Napi::Env env, Napi::Object exports) {
  // The add-on's two functions first, in its order, as it exports them.
  Export<CreateAffinityMask>(env, exports, "CreateAffinityMask");
  Export<GetProcessListSnapshot>(env, exports, "GetProcessListSnapshot");
}

}  // namespace torv::napi

namespace {

// Every part of the module, in the order of its exports: a new part (its
// own file in this folder and in src/sources.gypi's torv_napi, its Init
// declared in glue.h) adds its Init here and nowhere else.
using Part = void (*)(Napi::Env, Napi::Object);
constexpr Part kParts[] = {
    torv::napi::InitAddonFunctions,  // module.cc
    torv::napi::InitTable,           // table.cc
    torv::napi::InitSignals,         // signals.cc
    torv::napi::InitWait,            // wait.cc
    torv::napi::InitSockets,         // sockets.cc
};

// Node-API modules are context-aware: each instance (a worker's, one loaded
// after its require.cache entry was cleared) gets these functions afresh.
// Nothing is kept between calls but what the platform reads once per
// process (Linux: /proc's boot time).
Napi::Object Init(Napi::Env env, Napi::Object exports) {
  for (const Part part : kParts) {
    part(env, exports);
    if (env.IsExceptionPending()) break;
  }
  return exports;
}

}  // namespace

// Registered by its exported symbol (napi_register_module_v1), which every
// host looks up, rather than by a static constructor.
NAPI_MODULE_INIT() { return Napi::RegisterModule(env, exports, Init); }
