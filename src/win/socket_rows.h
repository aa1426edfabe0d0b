// The rows of Windows's socket tables (GetExtendedTcpTable with
// TCP_TABLE_OWNER_PID_ALL, GetExtendedUdpTable with UDP_TABLE_OWNER_PID, for
// IPv4 and IPv6) as socket entries: pure, on the tables' bytes, so that
// every platform's tests read recorded tables. The layouts are those of
// MIB_TCPTABLE_OWNER_PID, MIB_TCP6TABLE_OWNER_PID, MIB_UDPTABLE_OWNER_PID and
// MIB_UDP6TABLE_OWNER_PID: a DWORD count, then the rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sockets.h"

namespace torv {

enum class WindowsSocketTable { kTcp4, kTcp6, kUdp4, kUdp6 };

// The bytes of one row (MIB_TCPROW_OWNER_PID, MIB_TCP6ROW_OWNER_PID, ...).
size_t WindowsRowSize(WindowsSocketTable table);

// Appends the rows of `table`'s bytes that match `query` (its pid too).
// A pid of 0 is no process's (a TIME_WAIT connection; under Wine every TCP
// socket): pid null.
void ReadWindowsRows(const uint8_t* data, size_t size, WindowsSocketTable table,
                     const SocketQuery& query, std::vector<SocketEntry>* entries);

}  // namespace torv
