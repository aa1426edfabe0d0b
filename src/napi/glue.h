// What the Node-API module's parts share (src/napi/*.cc): node-addon-api,
// without C++ exceptions (a failed call leaves a JavaScript exception
// pending, as the C interface does), and each part's registration.
#pragma once

#ifndef NODE_ADDON_API_DISABLE_CPP_EXCEPTIONS
#define NODE_ADDON_API_DISABLE_CPP_EXCEPTIONS
#endif
// An environment being torn down (a worker terminated mid-call) refuses
// every throw: the failure is then let go, not made a fatal error.
#ifndef NODE_API_SWALLOW_UNTHROWABLE_EXCEPTIONS
#define NODE_API_SWALLOW_UNTHROWABLE_EXCEPTIONS
#endif
#include <napi.h>

namespace torv::napi {

// Each part sets its functions on the module's exports (module.cc calls
// them in the order of its list).
void InitAddonFunctions(Napi::Env env, Napi::Object exports);
void InitTable(Napi::Env env, Napi::Object exports);
void InitSignals(Napi::Env env, Napi::Object exports);
void InitWait(Napi::Env env, Napi::Object exports);
void InitSockets(Napi::Env env, Napi::Object exports);

// False, with a TypeError thrown that names the call as `usage` gives it,
// unless `ok`: the one form of the argument checks, whose callers are the
// package's own scripts.
inline bool Check(const Napi::CallbackInfo& info, bool ok, const char* usage) {
  if (!ok) Napi::TypeError::New(info.Env(), usage).ThrowAsJavaScriptException();
  return ok;
}

// Sets `name` on `exports` as a plain data property, as an ordinary
// module's exports are.
template <Napi::Function::Callback callback>
void Export(Napi::Env env, Napi::Object exports, const char* name) {
  exports.Set(name, Napi::Function::New<callback>(env, name));
}

}  // namespace torv::napi
