// The waits for a process's end (lib/wait.js makes waitForExit of them):
//
//   waitExit(pid, startTime, callback)
//                           a token (> 0): callback() follows once the process
//                           has ended; 0: it has ended already (no call);
//                           -1: the system gives no way to wait here, poll
//                           processEnded instead
//   cancelWait(token)       ends a pending wait: its callback is not called
//   processEnded(pid, startTime)
//                           whether that process has ended (not there, another
//                           start time, a zombie)
//
// One waiter per environment (src/common/exit_wait.h), made at its first
// wait; while any wait is pending a thread-safe function's reference keeps
// the event loop alive, as a child's exit does, and through it Windows' wait
// threads wake the loop.
#include <map>
#include <memory>

#include "exit_wait.h"
#include "glue.h"
#include "process_id.h"

namespace torv::napi {
namespace {

class Waits final : public ExitSink {
 public:
  explicit Waits(napi_env env) : env_(env) {}

  // False where the environment gives no loop or function; once the
  // thread-safe function exists, its finalizer frees this.
  bool Open() {
    uv_loop_s* loop = nullptr;
    napi_value name;
    if (napi_get_uv_event_loop(env_, &loop) != napi_ok ||
        napi_create_string_utf8(env_, "torv_native:wait", NAPI_AUTO_LENGTH, &name) != napi_ok ||
        napi_create_threadsafe_function(env_, nullptr, nullptr, name, 0, 1, this, Finalize, this,
                                        CallJs, &wake_) != napi_ok ||
        napi_unref_threadsafe_function(env_, wake_) != napi_ok)
      return false;
    waiter_ = ExitWaiter::Create(loop, this, {WakeLoop, this});
    // After the thread-safe function's own: so run before it at teardown.
    if (napi_add_async_cleanup_hook(env_, Teardown, this, &cleanup_) == napi_ok) return true;
    closed_ = true;
    napi_release_threadsafe_function(wake_, napi_tsfn_abort);
    return false;
  }

  bool Shared() const { return wake_ != nullptr; }

  Napi::Value Add(const Napi::CallbackInfo& info) {
    const Napi::Env env = info.Env();
    if (!Check(info, info[0].IsNumber() && info[1].IsNumber() && info[2].IsFunction(),
               "waitExit(pid, startTime, callback): two numbers and a function"))
      return Napi::Value();
    const double pid = info[0].As<Napi::Number>().DoubleValue();
    const double startTime = info[1].As<Napi::Number>().DoubleValue();
    if (!IsProcessId(pid) || closing_) return Napi::Number::New(env, 0);
    const uint64_t token = next_++;
    switch (waiter_->Add(token, static_cast<uint32_t>(pid), startTime)) {
      case WaitStart::kEnded:
        return Napi::Number::New(env, 0);
      case WaitStart::kUnsupported:
        return Napi::Number::New(env, -1);
      case WaitStart::kWaiting:
        break;
    }
    callbacks_[token] = Napi::Persistent(info[2].As<Napi::Function>());
    Hold();
    return Napi::Number::New(env, static_cast<double>(token));
  }

  Napi::Value Cancel(const Napi::CallbackInfo& info) {
    if (!Check(info, info[0].IsNumber(), "cancelWait(token): a number")) return Napi::Value();
    const double token = info[0].As<Napi::Number>().DoubleValue();
    const auto found =
        token >= 1 ? callbacks_.find(static_cast<uint64_t>(token)) : callbacks_.end();
    if (found != callbacks_.end()) {
      waiter_->Remove(found->first);
      callbacks_.erase(found);
      Hold();
    }
    return info.Env().Undefined();
  }

  void OnExit(uint64_t token) override {
    const auto found = callbacks_.find(token);
    if (found == callbacks_.end()) return;
    Napi::FunctionReference callback = std::move(found->second);
    callbacks_.erase(found);
    Hold();
    if (closing_) return;
    Napi::Env env(env_);
    Napi::HandleScope scope(env);
    // Through MakeCallback: the promise's reactions run before the loop
    // goes on, as after any callback from Node.
    callback.MakeCallback(env.Global(), {});
    if (env.IsExceptionPending()) {
      napi_value error = env.GetAndClearPendingException().Value();
      napi_fatal_exception(env_, error);
    }
  }

 private:
  // The loop stays alive while any wait is pending.
  void Hold() {
    if (wake_ == nullptr) return;
    const bool hold = !callbacks_.empty() && !closing_;
    if (hold == held_) return;
    held_ = hold;
    if (hold)
      napi_ref_threadsafe_function(env_, wake_);
    else
      napi_unref_threadsafe_function(env_, wake_);
  }

  static void WakeLoop(void* self) {
    napi_call_threadsafe_function(static_cast<Waits*>(self)->wake_, nullptr, napi_tsfn_nonblocking);
  }

  static void CallJs(napi_env env, napi_value, void* self, void*) {
    Waits* waits = static_cast<Waits*>(self);
    // No environment: the function is being torn down.
    if (env != nullptr && !waits->closing_) waits->waiter_->Drain();
  }

  // The environment is going (a worker's end, a module instance's): every
  // wait ends, the loop's handles are given back, then the thread-safe
  // function, whose finalizer frees this.
  static void Teardown(napi_async_cleanup_hook_handle, void* self) {
    Waits* waits = static_cast<Waits*>(self);
    waits->closing_ = true;
    waits->callbacks_.clear();
    waits->waiter_->Close(Closed, waits);
  }

  // Freed once both the handles and the thread-safe function are gone: the
  // function's own clean-up may finalize it while the handles still close.
  static void Closed(void* self) {
    Waits* waits = static_cast<Waits*>(self);
    waits->waiter_.reset();
    napi_remove_async_cleanup_hook(waits->cleanup_);
    waits->closed_ = true;
    if (waits->wake_ == nullptr)
      delete waits;
    else
      napi_release_threadsafe_function(waits->wake_, napi_tsfn_abort);
  }

  static void Finalize(napi_env, void* self, void*) {
    Waits* waits = static_cast<Waits*>(self);
    waits->wake_ = nullptr;
    if (waits->closed_) delete waits;
  }

  napi_env env_;
  napi_threadsafe_function wake_ = nullptr;
  napi_async_cleanup_hook_handle cleanup_ = nullptr;
  std::unique_ptr<ExitWaiter> waiter_;
  std::map<uint64_t, Napi::FunctionReference> callbacks_;
  uint64_t next_ = 1;
  bool held_ = false;
  bool closing_ = false;  // the environment is going
  bool closed_ = false;   // and the waiter has given back its handles
};

Napi::Value ProcessEnded(const Napi::CallbackInfo& info) {
  if (!Check(info, info[0].IsNumber() && info[1].IsNumber(),
             "processEnded(pid, startTime): two numbers"))
    return Napi::Value();
  const double pid = info[0].As<Napi::Number>().DoubleValue();
  const double startTime = info[1].As<Napi::Number>().DoubleValue();
  const bool ended = !IsProcessId(pid) || torv::ProcessEnded(static_cast<uint32_t>(pid), startTime);
  return Napi::Boolean::New(info.Env(), ended);
}

// The waiter of an environment, made at its first wait: an environment that
// never waits has no thread-safe function and no clean-up hook (hosts whose
// event loop is not libuv's, Bun and Deno, never wait: lib/wait.js polls
// there). Freed with the exports; a waiter, once made, frees itself.
struct LazyWaits {
  Waits* waits = nullptr;
  bool failed = false;

  Waits* Get(napi_env env) {
    if (waits == nullptr && !failed) {
      Waits* made = new Waits(env);
      if (made->Open()) {
        waits = made;
      } else {
        if (!made->Shared()) delete made;
        failed = true;
      }
    }
    return waits;
  }
};

Napi::Value WaitExit(const Napi::CallbackInfo& info) {
  Waits* waits = static_cast<LazyWaits*>(info.Data())->Get(info.Env());
  // No way to wait here: the caller polls.
  if (waits == nullptr) return Napi::Number::New(info.Env(), -1);
  return waits->Add(info);
}

Napi::Value CancelWait(const Napi::CallbackInfo& info) {
  Waits* waits = static_cast<LazyWaits*>(info.Data())->waits;
  return waits == nullptr ? info.Env().Undefined() : waits->Cancel(info);
}

}  // namespace

void InitWait(Napi::Env env, Napi::Object exports) {
  LazyWaits* lazy = new LazyWaits();
  if (napi_add_finalizer(
          env, exports, lazy,
          [](napi_env, void* data, void*) { delete static_cast<LazyWaits*>(data); }, nullptr,
          nullptr) != napi_ok) {
    delete lazy;
    return;
  }
  // The two that share the environment's waiter take it as their data.
  exports.Set("waitExit", Napi::Function::New(env, WaitExit, "waitExit", lazy));
  exports.Set("cancelWait", Napi::Function::New(env, CancelWait, "cancelWait", lazy));
  Export<ProcessEnded>(env, exports, "processEnded");
}

}  // namespace torv::napi
