// The floor called from JavaScript, through the thinnest binding there is
// (Node-API, one number back), so that it is timed like the add-on: in the
// same process, by the same clock, with the same cost of a native call.
#include <node_api.h>

#include "floor_walk.h"

namespace {

napi_value Walk(napi_env env, napi_callback_info) {
  const FloorResult r = FloorWalk();
  napi_value count;
  napi_create_uint32(env, static_cast<uint32_t>(r.processes), &count);
  return count;
}

napi_value Init(napi_env env, napi_value exports) {
  napi_value walk;
  napi_create_function(env, "walk", NAPI_AUTO_LENGTH, Walk, nullptr, &walk);
  napi_set_named_property(env, exports, "walk", walk);
  return exports;
}

}  // namespace

NAPI_MODULE(NODE_GYP_MODULE_NAME, Init)
