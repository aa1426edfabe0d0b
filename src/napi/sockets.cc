// The socket table for lib/sockets.js:
//
//   socketStates            TCP's state names, in the order of the bits below
//   sockets(protocols, port, pid, states)
//                           the entries (lib/sockets.js checked the
//                           arguments: protocols the bits tcp 1, udp 2; port
//                           and pid -1 for any; states a bit per state
//                           name's index, 0 for any), or the system's error
//                           code where the table could not be read
//   socketsAsync(...)       a Promise of the same, read on libuv's pool
#include "sockets.h"
#include "glue.h"

namespace torv::napi {
namespace {

Napi::String Address(Napi::Env env, uint8_t family, const uint8_t* bytes) {
  char text[kAddressTextCapacity];
  const size_t length = FormatAddress(family, bytes, text);
  return Napi::String::New(env, text, length);
}

Napi::Value NumberOrNull(Napi::Env env, bool known, double value) {
  return known ? Napi::Value(Napi::Number::New(env, value)) : env.Null();
}

// The table as JavaScript values, or its error code.
Napi::Value TableValue(Napi::Env env, const SocketTable& table) {
  if (table.error != 0) return Napi::Number::New(env, table.error);
  Napi::Array result = Napi::Array::New(env, table.entries.size());
  uint32_t index = 0;
  for (const SocketEntry& s : table.entries) {
    Napi::Object entry = Napi::Object::New(env);
    const bool remote = HasRemote(s);
    const char* state = TcpStateName(s.state);
    entry.Set("protocol", s.protocol == kProtocolTcp ? "tcp" : "udp");
    entry.Set("family", Napi::Number::New(env, s.family));
    entry.Set("localAddress", Address(env, s.family, s.local));
    entry.Set("localPort", Napi::Number::New(env, s.localPort));
    entry.Set("remoteAddress", remote ? Napi::Value(Address(env, s.family, s.remote)) : env.Null());
    entry.Set("remotePort", NumberOrNull(env, remote, s.remotePort));
    entry.Set("state", state != nullptr ? Napi::Value(Napi::String::New(env, state)) : env.Null());
    entry.Set("pid", NumberOrNull(env, s.hasPid, s.pid));
    entry.Set("uid", NumberOrNull(env, s.hasUid, s.uid));
    if (env.IsExceptionPending()) return env.Null();
    result.Set(index++, entry);
  }
  return result;
}

bool QueryArgument(const Napi::CallbackInfo& info, SocketQuery* query) {
  if (!Check(info,
             info[0].IsNumber() && info[1].IsNumber() && info[2].IsNumber() && info[3].IsNumber(),
             "sockets(protocols, port, pid, states): four numbers"))
    return false;
  query->protocols = static_cast<uint8_t>(info[0].As<Napi::Number>().Uint32Value());
  query->port = info[1].As<Napi::Number>().Int32Value();
  query->pid = info[2].As<Napi::Number>().Int64Value();
  query->states = info[3].As<Napi::Number>().Uint32Value();
  return true;
}

Napi::Value Sockets(const Napi::CallbackInfo& info) {
  SocketQuery query;
  if (!QueryArgument(info, &query)) return info.Env().Null();
  return TableValue(info.Env(), CollectSockets(query));
}

class SocketsWorker : public Napi::AsyncWorker {
 public:
  SocketsWorker(Napi::Env env, const SocketQuery& query)
      : Napi::AsyncWorker(env, "torv_native:sockets"), query_(query), deferred_(env) {}
  Napi::Promise Promise() const { return deferred_.Promise(); }
  void Execute() override { table_ = CollectSockets(query_); }
  void OnOK() override {
    Napi::Value value = TableValue(Env(), table_);
    if (Env().IsExceptionPending()) {
      deferred_.Reject(Env().GetAndClearPendingException().Value());
      return;
    }
    deferred_.Resolve(value);
  }
  void OnError(const Napi::Error& error) override { deferred_.Reject(error.Value()); }

 private:
  const SocketQuery query_;
  SocketTable table_;
  Napi::Promise::Deferred deferred_;
};

Napi::Value SocketsAsync(const Napi::CallbackInfo& info) {
  SocketQuery query;
  if (!QueryArgument(info, &query)) return info.Env().Null();
  SocketsWorker* worker = new SocketsWorker(info.Env(), query);
  const Napi::Promise promise = worker->Promise();
  worker->Queue();  // deletes itself once it has completed
  return promise;
}

}  // namespace

void InitSockets(Napi::Env env, Napi::Object exports) {
  const size_t count = static_cast<size_t>(TcpState::kCount);
  Napi::Array states = Napi::Array::New(env, count);
  for (size_t i = 0; i < count; ++i) {
    const char* name = TcpStateName(static_cast<TcpState>(i));
    states.Set(static_cast<uint32_t>(i),
               name != nullptr ? Napi::Value(Napi::String::New(env, name)) : env.Null());
  }
  exports.Set("socketStates", states);
  Export<Sockets>(env, exports, "sockets");
  Export<SocketsAsync>(env, exports, "socketsAsync");
}

}  // namespace torv::napi
