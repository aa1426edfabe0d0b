// The add-on's only contact with NAN and V8: arguments in, values out.
#include <nan.h>

#include "affinity.h"
#include "decimal.h"
#include "platform.h"

namespace {

void GetProcessListSnapshot(const Nan::FunctionCallbackInfo<v8::Value>& info) {
  // The walk runs before any handle is made.
  const torv::ProcessPairList pairs = torv::CollectProcessPairs();
  Nan::HandleScope scope;
  const v8::Local<v8::Array> result = Nan::New<v8::Array>(0);
  const uint32_t length = static_cast<uint32_t>(pairs.size());
  for (uint32_t i = 0; i < length; ++i) {
    Nan::Set(result, i, Nan::New<v8::Integer>(pairs[i]));
  }
  info.GetReturnValue().Set(result);
}

void CreateAffinityMask(const Nan::FunctionCallbackInfo<v8::Value>& info) {
  // Both tests before either conversion: a missing argument runs no valueOf.
  if (info[0]->IsUndefined()) return;
  if (info[1]->IsUndefined()) return;
  // Both conversions before either result is tested; a pending exception
  // reaches the caller. Newer engines (Node 22's and 24's) drop an exception
  // that is still pending when script runs again (the second argument's
  // valueOf), so the first one is held aside and thrown again unless the
  // second throws too; then the second's wins, as on older engines.
  Nan::Maybe<int32_t> index32 = Nan::Just<int32_t>(0);  // set in the block below
  v8::Local<v8::Value> firstError;
  bool terminating = false;
  {
    Nan::TryCatch tryCatch;
    index32 = Nan::To<int32_t>(info[0]);
    if (tryCatch.HasCaught()) {
      // Termination (process.exit() in a worker, Worker#terminate()) must
      // go on at once, with no more script: the TryCatch stopped it, and
      // ReThrow makes a catchable null of it on Node 20's engine.
      if (!tryCatch.CanContinue()) {
        terminating = true;
      } else {
        firstError = tryCatch.Exception();
      }
    }
  }
  if (terminating) {
    v8::Isolate::GetCurrent()->TerminateExecution();
    return;
  }
  const Nan::Maybe<int32_t> count32 = Nan::To<int32_t>(info[1]);
  if (index32.IsNothing() || count32.IsNothing()) {
    if (count32.IsJust() && !firstError.IsEmpty()) Nan::ThrowError(firstError);
    return;
  }

  // Sign extension, then unsigned 64-bit arithmetic: -1 is 2^64-1.
  const uint64_t index = static_cast<uint64_t>(static_cast<int64_t>(index32.FromJust()));
  const uint64_t count = static_cast<uint64_t>(static_cast<int64_t>(count32.FromJust()));
  const uint64_t mask = torv::ComputeAffinityMask(index, count);
  torv::WriteDiagnosticLines(index, count, mask);

  char text[torv::kDecimalCapacity];
  torv::FormatDecimal(mask, text);
  info.GetReturnValue().Set(Nan::New<v8::String>(text).ToLocalChecked());
}

void Install(v8::Local<v8::Object> exports, const char* name, Nan::FunctionCallback callback) {
  const v8::Local<v8::Function> function =
      Nan::GetFunction(Nan::New<v8::FunctionTemplate>(callback)).ToLocalChecked();
  Nan::Set(exports, Nan::New<v8::String>(name).ToLocalChecked(), function);
}

void InitModule(v8::Local<v8::Object> exports) {
  Install(exports, "CreateAffinityMask", CreateAffinityMask);
  Install(exports, "GetProcessListSnapshot", GetProcessListSnapshot);
}

}  // namespace

// Context-aware on hosts with worker threads (Node 10 and later), so that the
// main thread and any number of workers can each load the module; the module
// keeps no per-process state. Older hosts get the static registration.
#if defined(__GNUC__) || defined(__clang__)
// The initialiser that NAN's macro defines does not use its module and context
// parameters; clang warns about that even inside the macro.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#endif
NAN_MODULE_WORKER_ENABLED(torv_native, InitModule)
#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic pop
#endif
