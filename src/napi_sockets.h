// The socket table's part of the Node-API module (napi_sockets.cc).
#pragma once

#include <napi.h>

// Adds socketStates, sockets and socketsAsync to the module's exports.
void InitSockets(Napi::Env env, Napi::Object exports);
