// The floor called from JavaScript, through the thinnest binding there is
// (Node-API, one number back), so that it is timed like the add-on: in the
// same process, by the same clock, with the same cost of a native call.
// threadCpuNs() gives the calling thread's CPU time, a clock that other
// programs on a busy machine do not run.
#include <node_api.h>
#include <time.h>

#include "floor_walk.h"

namespace {

napi_value Walk(napi_env env, napi_callback_info) {
  const FloorResult r = FloorWalk();
  napi_value count;
  napi_create_uint32(env, static_cast<uint32_t>(r.processes), &count);
  return count;
}

napi_value FieldsWalk(napi_env env, napi_callback_info) {
  const FloorResult r = FloorFieldsWalk();
  napi_value count;
  napi_create_uint32(env, static_cast<uint32_t>(r.processes), &count);
  return count;
}

napi_value ThreadCpuNs(napi_env env, napi_callback_info) {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  napi_value ns;
  napi_create_double(env, static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec), &ns);
  return ns;
}

void Export(napi_env env, napi_value exports, const char* name, napi_callback callback) {
  napi_value function;
  napi_create_function(env, name, NAPI_AUTO_LENGTH, callback, nullptr, &function);
  napi_set_named_property(env, exports, name, function);
}

napi_value Init(napi_env env, napi_value exports) {
  Export(env, exports, "walk", Walk);
  Export(env, exports, "fieldsWalk", FieldsWalk);
  Export(env, exports, "threadCpuNs", ThreadCpuNs);
  return exports;
}

}  // namespace

NAPI_MODULE(NODE_GYP_MODULE_NAME, Init)
