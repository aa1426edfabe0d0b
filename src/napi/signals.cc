// Signals for lib/kill.js, each sent only to the process that started at a
// given time:
//
//   signalIfStarted(pid, startTime, signal)
//                          0 when signalled, -1 when no such process (any
//                          more), else the system's error code
//   holdIfStarted(pid, startTime, stop)
//                          stops (stop true) or continues the process, with
//                          signalIfStarted's results
//   tableIdsAreOurs()      false where the table's ids are not those that
//                          signals take (Linux: another pid namespace's /proc)
//   errorText(code)        the system's text for that code
#include "glue.h"
#include "platform.h"
#include "process_id.h"

namespace torv::napi {
namespace {

// The pid and start time of info[0] and info[1], after `usage`'s checks of
// them and of `third`; false with a TypeError thrown.
bool TimedProcess(const Napi::CallbackInfo& info, bool third, const char* usage, double* pid,
                  double* startTime) {
  if (!Check(info, info[0].IsNumber() && info[1].IsNumber() && third, usage)) return false;
  *pid = info[0].As<Napi::Number>();
  *startTime = info[1].As<Napi::Number>();
  return true;
}

Napi::Value Outcome(Napi::Env env, const SignalResult& result) {
  switch (result.outcome) {
    case SignalOutcome::kSignalled:
      return Napi::Number::New(env, 0);
    case SignalOutcome::kGone:
      break;
    case SignalOutcome::kFailed:
      return Napi::Number::New(env, result.error);
  }
  return Napi::Number::New(env, -1);
}

Napi::Value SignalIfStartedAt(const Napi::CallbackInfo& info) {
  double pid = 0;
  double startTime = 0;
  if (!TimedProcess(info, info[2].IsNumber(),
                    "signalIfStarted(pid, startTime, signal): three numbers", &pid, &startTime))
    return Napi::Value();
  const int32_t signal = info[2].As<Napi::Number>().Int32Value();
  if (!IsProcessId(pid)) return Napi::Number::New(info.Env(), -1);
  return Outcome(info.Env(), SignalIfStarted(static_cast<uint32_t>(pid), startTime, signal));
}

Napi::Value HoldIfStartedAt(const Napi::CallbackInfo& info) {
  double pid = 0;
  double startTime = 0;
  if (!TimedProcess(info, info[2].IsBoolean(),
                    "holdIfStarted(pid, startTime, stop): two numbers and a boolean", &pid,
                    &startTime))
    return Napi::Value();
  const bool stop = info[2].As<Napi::Boolean>();
  if (!IsProcessId(pid)) return Napi::Number::New(info.Env(), -1);
  return Outcome(info.Env(), HoldIfStarted(static_cast<uint32_t>(pid), startTime,
                                           stop ? Hold::kStop : Hold::kContinue));
}

Napi::Value TableIdsAreOursNow(const Napi::CallbackInfo& info) {
  return Napi::Boolean::New(info.Env(), TableIdsAreOurs());
}

Napi::Value ErrorText(const Napi::CallbackInfo& info) {
  if (!Check(info, info[0].IsNumber(), "errorText(code): a number")) return Napi::Value();
  const NameString text = SystemErrorText(info[0].As<Napi::Number>().Int32Value());
#ifdef _WIN32
  return Napi::String::New(info.Env(), reinterpret_cast<const char16_t*>(text.data()), text.size());
#else
  return Napi::String::New(info.Env(), text.data(), text.size());
#endif
}

}  // namespace

void InitSignals(Napi::Env env, Napi::Object exports) {
  Export<SignalIfStartedAt>(env, exports, "signalIfStarted");
  Export<HoldIfStartedAt>(env, exports, "holdIfStarted");
  Export<TableIdsAreOursNow>(env, exports, "tableIdsAreOurs");
  Export<ErrorText>(env, exports, "errorText");
}

}  // namespace torv::napi
